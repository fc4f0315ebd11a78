// tarvex: every recording of a study against its ear's baseline
// (changes.cpp). A series is the recordings of one subject and ear in one
// group (band table, transform length, rate: only like with like); its
// recordings are ordered by test date, the recordings of one date in the
// order of the arguments. A visit is a date: the recordings of one date
// share its number, and the first recording of the first date is the
// baseline (a retest on its day is flagged baseline too, and compared with
// it). A band of a recording compares with the same band of the baseline:
// the change of its A+B level and of its S/N, whether each meets the
// criteria, and a flag when the band's emission was lost or dropped by the
// shift. A recording without a subject or a date is not followed, and says
// which. The changes are formed once, after the run, and every output reads
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "study/rules.h"
#include "study/study.h"

// A band's flag ("", "baseline", "lost", "drop", "rise", "no subject",
// "no date" as report/labels.h names them).
enum class change_flag { none, baseline, lost, drop, rise, no_subject, no_date };

// A band of a recording against the same band of its series' baseline,
// judged against the change's own standard error.
struct band_change {
    float change_db = 0;    // A+B level minus the baseline's; NaN where either is no measurement
    float sn_change_db = 0; // the same of S/N
    // The change's standard error: the square root of the recording's SE
    // squared, the baseline's squared and twice the retest SD squared
    // (formed in double from the floats, rounded once); NaN where either
    // SE is.
    float change_se_db = 0;
    float retest_sd_db = 0; // the retest SD it was formed with
    // The larger of the shift and z times change_se_db; NaN where the
    // standard error is.
    float change_limit_db = 0;
    band_met met = band_met::unknown, baseline_met = band_met::unknown;
    // baseline on the baseline's date; else, where the baseline's band met
    // the criteria: lost when this one has no measurement left, or when it
    // fell by its limit or more and no longer meets them; drop when it fell
    // by its limit or more; else rise where this band meets the criteria
    // and rose by its limit or more; else none.
    change_flag flag = change_flag::none;
};
// Band k of a recording (its band figures) against the same band of the
// baseline's (the same recording for the baseline itself), on the
// baseline's date or a later one, by the criteria c, the rules' shift and
// z, with the retest SD retest_sd (dB).
band_change compare_band(std::span<const band_figures> visit, std::span<const band_figures> baseline,
                         bool baseline_date, int k, const criteria &c, const change_rules &rules, double z,
                         double retest_sd);
// Whole days from the baseline's date to the visit's (both have one).
int32_t days_since(const study_member &visit, const study_member &baseline);

// What a visit (a date) says of an ear: the worst flag of its recordings'
// bands (lost before drop before rise), or none.
enum class visit_state { steady, rose, dropped, lost };

// One subject's ear in one group: its members (indexes into the study's
// members) in the order of the visits, visits[0] the baseline; each one's
// visit number (1 for the baseline's date, one more for each later date),
// its days since the baseline, and its bands against the baseline's (the
// table's band count per member, ALL first).
struct change_series {
    std::vector<size_t> visits;
    std::vector<uint32_t> visit;
    std::vector<int32_t> days;
    std::vector<band_change> bands; // bands[i * n + k]: member visits[i], band k
    int n = 0;                      // the bands of the series' table
    uint32_t dates = 0;             // the number of visits (dates)

    const band_change &band(size_t i, int k) const
    {
        return bands[i * static_cast<size_t>(n) + static_cast<size_t>(k)];
    }

    // The ear's course over its visits after the baseline's date: the
    // first visit flagged (0: none) and its state, and the last visit's
    // state (its last recording's bands against the baseline's, and any
    // other recording of that date).
    uint32_t first_flagged = 0;
    visit_state first_state = visit_state::steady, last_state = visit_state::steady;
    int32_t first_flagged_day = 0; // its days since the baseline (every recording of a date has the same)
    // Where its line stands among the ears: 0 the last visit lost a band,
    // 1 it dropped one, 2 an earlier visit lost or dropped one and the last
    // does not (recovered), 3 it rose and never fell, 4 never flagged.
    int rank = 4;
    bool changed() const { return first_flagged > 0; }

    // The other series of the same subject's ear (another band table,
    // transform length or rate), by their place among the study's series.
    std::vector<size_t> others;
};

// A recording that is not followed, and why (no_subject or no_date; for
// no_date, whether the file holds a date text that no rule reads).
struct unfollowed {
    size_t member;
    change_flag why;
    bool unread = false;
};

// The retest SD of one band of a band table as the study found it
// (--retest-sd=study): from `pairs` pairs of same-day recordings of one
// series, the square root of the mean over them of (difference squared
// less both SEs squared) / 2, at least 0; used where there are at least
// change_rules::min_pairs of them, else the default.
struct retest_estimate {
    const band_table *tab;
    int band;
    int pairs = 0;
    double sd = 0;   // as found (0 without pairs)
    double used = 0; // sd, or the default where too few pairs
};

struct study_changes {
    std::vector<change_series> series;    // in the order of their first file in the arguments
    std::vector<unfollowed> not_followed; // in the order of the arguments
    double z = 0;                         // the rules' z
    // With --retest-sd=study: each band of each table met, in the order
    // met.
    std::vector<retest_estimate> retest;
};
// The series of the study's members by its rules, every member compared
// with its baseline.
study_changes follow_ears(const study &s);

// The series of ears that changed first (rank 0 to 3), then the others,
// each rank in the order of the series: their places among s.series, only
// those of more than one visit.
std::vector<size_t> ears_in_order(const study_changes &s);
