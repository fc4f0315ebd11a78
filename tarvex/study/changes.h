// tarvex: every recording of a study against its ear's baseline
// (changes.cpp). A series is the recordings of one subject and ear in one
// group (band table, transform length, rate: only like with like); its
// visits are ordered by test date, the recordings of one date in the order
// of the arguments, and the first visit is the baseline. A band of a visit
// compares with the same band of the baseline: the change of its A+B level
// and of its S/N, whether each meets the criteria, and a flag when the
// band's emission was lost or dropped by the shift. A recording without a
// subject or a date is not followed, and says which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "study/rules.h"
#include "study/study.h"

enum class change_flag { none, baseline, lost, drop, no_subject, no_date };
// "", "baseline", "lost", "drop", "no subject", "no date".
const char *flag_text(change_flag f);

// Whether a band meets the criteria: unknown where its S/N or REP is no
// measurement.
enum class band_met { unknown, yes, no };
// "", "yes", "no".
const char *met_text(band_met m);
band_met meets(const band_figures &b, const band_criteria &c);

// A band of a visit against the same band of its series' baseline.
struct band_change {
    float change_db = 0;    // A+B level minus the baseline's; NaN where either is no measurement
    float sn_change_db = 0; // the same of S/N
    band_met met = band_met::unknown, baseline_met = band_met::unknown;
    // baseline for the first visit; lost when the baseline's band met the
    // criteria and this one does not (also when it has no measurement);
    // else drop when the baseline's band met them and the level fell by the
    // shift or more; else none.
    change_flag flag = change_flag::none;
};
// Band k of visit against baseline (the same member for the first visit),
// by the rules' criteria and shift; both members keep their band figures.
band_change compare_band(const study_member &visit, const study_member &baseline, bool first_visit, int k,
                         const change_rules &rules);
// Whole days from the baseline's date to the visit's (both have one).
int32_t days_since(const study_member &visit, const study_member &baseline);

// One subject's ear in one group: its members (indexes into the study's
// members) in the order of the visits; visits[0] is the baseline.
struct change_series {
    std::vector<size_t> visits;
};

// A recording that is not followed, and why (no_subject or no_date).
struct unfollowed {
    size_t member;
    change_flag why;
};

struct study_changes {
    std::vector<change_series> series;    // in the order of their first file in the arguments
    std::vector<unfollowed> not_followed; // in the order of the arguments
};
// The series of the study's members by its rules.
study_changes follow_ears(const study &s);
