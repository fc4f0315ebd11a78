// tarvex: how a study follows each ear over time (rules.cpp): who a
// recording's subject is (the patient name, or a pattern over the file's
// path, --subject; subjects compare without letter case or runs of white
// space), how its test date is read (ISO YYYY-MM-DD, then each strptime
// format of --date-format in turn), and what counts as a change of a band
// (the criteria of S/N and REP, --criteria, and the shift in dB, --shift).
// The rules are a value: the run makes them from its options and hands
// them to its study.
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

// The criteria a band meets when its S/N (dB) and REP (%) reach them.
struct band_criteria {
    double sn = 6.0, rep = 70.0;
};

struct change_rules {
    // Whether the run follows the ears (--changes): only then does a
    // study keep each recording's band figures.
    bool follow = false;
    // A POSIX extended pattern (subject_pattern): the subject comes from
    // the file's path; empty: from the patient name.
    std::string subject;
    // The strptime formats of the test dates (--date-format, once or
    // more), tried in their order after ISO YYYY-MM-DD; empty: ISO only.
    std::vector<std::string> date_formats;
    band_criteria criteria;
    // A band whose A+B level falls by at least this much (dB) since the
    // baseline has dropped.
    double shift = 6.0;
};

// The rules' texts as a user gives them: each false for a value it can't
// take, which then leaves the rules as they were.
// A POSIX extended pattern that compiles.
bool set_subject(change_rules &r, const std::string &text);
// A strptime format that reads back a whole date it wrote (year, month and
// day): "%d.%m.%Y", not "" nor "%H:%M"; it joins the formats given before.
bool set_date_format(change_rules &r, const std::string &text);
// "SN,REP": two finite numbers.
bool set_criteria(change_rules &r, const std::string &text);
// A finite number of dB, not negative.
bool set_shift(change_rules &r, const std::string &text);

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
