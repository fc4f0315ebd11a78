// tarvex: the run's recordings as a study (study.cpp). The run keeps every
// recording it analysed, in the order of the arguments, with its identity
// (file, patient, ear, date) and its group: the recordings whose levels
// compare directly, of one band table, transform length and sample rate.
// What compares recordings with each other (the page's summary, the table
// of changes since each ear's baseline) reads them here, by index. A member
// holds a few names and, when an output reads them, a few figures per
// band, not the recording: a study of 100,000 recordings stays small.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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

// What the study keeps of one band (row 0: ALL) of a recording: its A+B
// level (dB), S/N (dB) and REP (%), NaN where it is no measurement (as the
// CSV table leaves its field empty), and the standard error of the A+B
// level (dB; NaN where it can't be formed).
struct band_figures {
    float apb = 0, sn = 0, rep = 0, se = 0;
};

// Whether a band meets the criteria: unknown where its S/N or REP is no
// measurement ("", "yes", "no" as report/labels.h names them).
enum class band_met { unknown, yes, no };
band_met meets(const band_figures &b, const criteria &c);
// How many of a recording's bands (ALL, bands[0], apart) meet c.
int bands_meeting(std::span<const band_figures> bands, const criteria &c);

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
    // Where its band figures begin among the study's (study::bands).
    size_t bands_at = 0;
};

struct study_changes;
void drop_changes(const study_changes *c);

class study {
public:
    explicit study(study_rules rules = {});
    study(const study &) = delete;
    study &operator=(const study &) = delete;
    const study_rules &rules() const { return rules_; }
    // Before the first recording: an output reads the band figures, so
    // the study keeps them (rules().keep_bands).
    void keep_bands() { rules_.keep_bands = true; }
    // Before the first recording: an output reads the ears' series, so the
    // study forms them after the run (follow_up; rules().follow).
    void follow() { rules_.follow = rules_.keep_bands = true; }

    // A recording analysed as file, with its patient figures and rows: the
    // next member, in the order of the arguments; with rules().keep_bands,
    // its band figures are kept (shown(rows): NaN where no measurement).
    void add(std::string_view file, const patient_info &info, const report_rows &rows);
    // The same in two steps: the member a recording makes and its band
    // figures, formed by the rules alone (on any thread, several at once),
    // then added as the next member.
    struct entry {
        study_member member;
        band_figures bands[MAX_BANDS]{};
        int n_bands = 0; // kept (rules().keep_bands): the band table's rows
    };
    entry entry_of(std::string_view file, const patient_info &info, const report_rows &rows) const;
    void add(entry &&e);
    const std::vector<study_member> &members() const { return members_; }
    // The band figures of member i, one per row of its band table (ALL
    // first); empty without rules().keep_bands. Valid until the next add.
    std::span<const band_figures> bands(size_t i) const;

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
    study_rules rules_;
    std::unique_ptr<subject_pattern> subject_; // rules_.identity.subject compiled; null without one
    std::vector<study_member> members_;
    std::vector<band_figures> bands_; // every member's, in the order of the members
    // Formed in study/changes.cpp, and let go there (drop_changes): this
    // file needs only its name.
    std::unique_ptr<const study_changes, void (*)(const study_changes *)> changes_{nullptr, drop_changes};
};
