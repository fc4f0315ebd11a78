// tarvex: the rules of a study (rules.cpp): who a recording's subject is
// (the patient name, or a pattern over the file's path, --subject;
// subjects compare without letter case or runs of white space), how its
// test date is read (ISO YYYY-MM-DD, then each strptime format of
// --date-format in turn), when a band meets the criteria (S/N and REP,
// --criteria), and what counts as a change of a band (the shift in dB,
// --shift; the chance of a false call, --alpha; the retest SD,
// --retest-sd). The rules are a value: the run makes them from its options and
// hands them to its study.
#pragma once

#include <regex.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A POSIX extended regular expression, compiled once (regcomp) and freed
// with it.
class subject_pattern {
public:
    // Compiles text; ok() is false when it is not a valid pattern.
    explicit subject_pattern(const std::string &text);
    ~subject_pattern();
    subject_pattern(const subject_pattern &) = delete;
    subject_pattern &operator=(const subject_pattern &) = delete;

    bool ok() const { return ok_; }
    // The subject path names: the first parenthesised group of the first
    // match, or the whole match when the pattern has no group; empty when
    // nothing matches (or the group takes no part in the match).
    std::string subject(const std::string &path) const;

private:
    regex_t re_{};
    bool ok_ = false;
};

// The criteria a band meets when its S/N (dB) and REP (%) reach them, and a
// recording when `bands` of its bands (ALL apart) do: a common research
// convention for calling a TEOAE band present (--criteria sets the first
// two; the page opens with them, the table of changes flags by them).
struct criteria {
    double sn = 6.0, rep = 70.0;
    int bands = 3;
};

// Who a recording is and when, for the whole study: its subject (the
// patient name, or a POSIX extended pattern over the file's path,
// subject_pattern; --subject) and how its test date is read (ISO
// YYYY-MM-DD, then each strptime format in turn; --date-format, once or
// more).
struct identity_rules {
    std::string subject;                   // empty: the patient name
    std::vector<std::string> date_formats; // empty: ISO only
};

// What counts as a change of a band since its ear's baseline. A change is
// judged against its own standard error: the two recordings' noise (each
// band's apb_se) and what refitting the probe adds between two visits (the
// retest SD, twice: once for each visit). A band has changed when its A+B
// level moved by at least the larger of the shift and z times that
// standard error, z the two-sided normal quantile of alpha.
struct change_rules {
    // The smallest change (dB) a programme acts on (--shift).
    double shift = 3.0;
    // The chance of calling a steady band changed (--alpha), in (0, 0.5].
    double alpha = 0.05;
    // The retest SD (dB, --retest-sd); with from_study, each band's own
    // from the study's same-day retests (at least min_pairs pairs, else
    // this one).
    double retest_sd = 1.0;
    bool from_study = false;
    static constexpr int min_pairs = 10;

    // The two-sided normal quantile of alpha: 1.96 for 0.05.
    double z() const;
};

// The rules of a run's study: who and when, the criteria, the changes;
// whether the run follows the ears (--changes), and whether an output
// reads each recording's band figures (the page, the table of changes):
// only then does the study keep them.
struct study_rules {
    identity_rules identity;
    criteria crit;
    change_rules changes;
    bool follow = false;
    bool keep_bands = false;
};

// The rules' texts as a user gives them: each false for a value it can't
// take, which then leaves the rules as they were.
// A POSIX extended pattern that compiles.
bool set_subject(identity_rules &r, const std::string &text);
// A strptime format that reads back a whole date it wrote (year, month and
// day): "%d.%m.%Y", not "" nor "%H:%M"; it joins the formats given before.
bool set_date_format(identity_rules &r, const std::string &text);
// "SN,REP": two finite numbers.
bool set_criteria(criteria &c, const std::string &text);
// A finite number of dB, not negative.
bool set_shift(change_rules &r, const std::string &text);
// A number above 0 and at most 0.5.
bool set_alpha(change_rules &r, const std::string &text);
// A finite number of dB, not negative, or "study".
bool set_retest_sd(change_rules &r, const std::string &text);

// The upper quantile of the standard normal distribution for a tail of p
// (0 < p < 1): the z with P(Z > z) = p.
double normal_quantile(double p);

// A day as a number: the days since 1970-01-01 (negative before it).
int32_t day_number(int year, int month, int day);

// The day a test date names, read at the start of its text: as ISO
// YYYY-MM-DD (not followed by another digit), else by the first of formats
// that reads the date whole (its reading ends at the end of the text or
// before white space: "%d.%m.%y" does not take "09.03.2026" for 2020);
// none when no rule reads it as a date that exists.
std::optional<int32_t> read_day(std::string_view date, std::span<const std::string> formats = {});

// A subject as subjects compare: without letter case (Latin, Greek and
// Cyrillic letters; bytes that are not UTF-8 taken as Latin-1), each run of
// white space one space, none at either end or before a comma. "CHEN,  Wei",
// "Chen , Wei" and "Chen, Wei" are one subject.
std::string subject_key(std::string_view subject);
