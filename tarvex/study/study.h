// tarvex: the run's recordings as a study (study.cpp). The run keeps every
// recording it analysed, in the order of the arguments, with its identity
// (file, patient, ear, date) and its group: the recordings whose levels
// compare directly, of one band table, transform length and sample rate.
// What compares recordings with each other (the page's summary, the table
// of changes since each ear's baseline) reads them here. A member holds a
// few names and, when the run follows the ears, a few figures per band,
// not the recording: a study of 100,000 recordings stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/band_table.h"
#include "analysis/measure.h"
#include "analysis/recording.h"
#include "study/rules.h"

// Who and what a recording is.
struct recording_identity {
    std::string file;    // the path analysed, its bytes as given
    std::string patient; // "last, first", empty when the file holds no name
    bool left = false;   // the ear
    std::string date;    // the test date as the file holds it
};

// What decides whether two recordings' levels compare: one band table, one
// transform length, one sample rate.
struct group_key {
    const band_table *tab = nullptr;
    int32_t nfft = 0, rate = 0;
};

// A group of the study, with its members' count, and whether every
// member's points are its transform length (else some were zero-filled).
struct study_group {
    group_key key;
    bool same_npts = true;
    size_t count = 0;
};

// What a followed recording leaves of one band (row 0: ALL): its A+B
// level (dB), S/N (dB) and REP (%) as the CSV table holds them, NaN where
// its field is empty (no measurement).
struct band_figures {
    float apb = 0, sn = 0, rep = 0;
};

struct study_member {
    recording_identity id;
    group_key key;
    int32_t npts = 0;
    // Whose recording it is, by the study's rules (the patient name, or
    // what --subject finds in the path); empty: no subject.
    std::string subject;
    // The test date as read by the study's rules (days since 1970-01-01);
    // none: no date.
    std::optional<int32_t> day;
    // With change_rules::follow, one per row of key.tab (ALL first); else
    // empty.
    std::vector<band_figures> bands;
};

struct study_changes;

class study {
public:
    explicit study(change_rules rules = {});
    study(const study &) = delete;
    study &operator=(const study &) = delete;
    const change_rules &rules() const { return rules_; }

    // A recording analysed as file, with its patient figures and rows: the
    // next member, in the order of the arguments. With rules().follow,
    // bands are its figures per row of its band table (ALL first), NaN
    // where the CSV table's field is empty.
    void add(std::string_view file, const patient_info &info, const report_rows &rows,
             std::vector<band_figures> bands = {});
    const std::vector<study_member> &members() const { return members_; }

    // The groups met, ordered by band table (its band count), transform
    // length and rate, and the group of each member, by index.
    struct grouping {
        std::vector<study_group> groups;
        std::vector<size_t> of;
    };
    grouping groups() const;

    // After the last recording, with rules().follow: each ear's series
    // against its baseline (follow_ears, study/changes.h), formed once for
    // every output that reads them. Null before, and without --changes.
    void follow_up();
    const study_changes *changes() const { return changes_.get(); }

private:
    change_rules rules_;
    std::unique_ptr<subject_pattern> subject_; // rules_.subject compiled; null without one
    std::vector<study_member> members_;
    // Formed in study/changes.cpp (a shared_ptr: this file needs only its
    // name).
    std::shared_ptr<const study_changes> changes_;
};
