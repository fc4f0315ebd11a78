#include "study/rules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "text.h"

subject_pattern::subject_pattern(const std::string &text)
{
    ok_ = ::regcomp(&re_, text.c_str(), REG_EXTENDED) == 0;
}

subject_pattern::~subject_pattern()
{
    if (ok_)
        ::regfree(&re_);
}

std::string subject_pattern::subject(const std::string &path) const
{
    if (!ok_)
        return {};
    regmatch_t m[2];
    if (::regexec(&re_, path.c_str(), 2, m, 0) != 0)
        return {};
    const regmatch_t &at = re_.re_nsub >= 1 ? m[1] : m[0];
    if (at.rm_so < 0)
        return {};
    return path.substr(static_cast<size_t>(at.rm_so), static_cast<size_t>(at.rm_eo - at.rm_so));
}

namespace {

bool leap(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int days_in_month(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap(year) ? 29 : days[month - 1];
}

// The years a test date may name: four digits, as the recorders write
// them (a count of seconds, %s, can name any other).
constexpr int MIN_YEAR = 1, MAX_YEAR = 9999;

bool exists(int year, int month, int day)
{
    return year >= MIN_YEAR && year <= MAX_YEAR && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month);
}

// The whole of text as a finite number: no blank before it, nothing after.
bool read_number(const std::string &text, double &v)
{
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
        return false;
    char *end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(d))
        return false;
    v = d;
    return true;
}

bool digits(std::string_view s, size_t from, size_t n)
{
    for (size_t i = from; i < from + n; i++)
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

int number_at(std::string_view s, size_t from, size_t n)
{
    int v = 0;
    for (size_t i = from; i < from + n; i++)
        v = v * 10 + (s[i] - '0');
    return v;
}

// YYYY-MM-DD at the start of the text, not followed by another digit.
std::optional<int32_t> read_iso(std::string_view date)
{
    if (!digits(date, 0, 4) || date.size() < 10 || date[4] != '-' || !digits(date, 5, 2) || date[7] != '-' ||
        !digits(date, 8, 2) || digits(date, 10, 1))
        return std::nullopt;
    const int y = number_at(date, 0, 4), m = number_at(date, 5, 2), d = number_at(date, 8, 2);
    if (!exists(y, m, d))
        return std::nullopt;
    return day_number(y, m, d);
}

} // namespace

int32_t day_number(int year, int month, int day)
{
    // Days from civil dates in the proleptic Gregorian calendar, with
    // years beginning in March so that the leap day ends them.
    const int y = month <= 2 ? year - 1 : year;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

namespace {

// The day date names by one strptime format, read at the start of the text
// and ending where the text does or before white space.
std::optional<int32_t> read_with(std::string_view date, const std::string &format)
{
    const std::string text(date);
    std::tm tm{};
    tm.tm_year = INT_MIN;
    tm.tm_mon = -1;
    tm.tm_mday = 0;
    const char *rest = ::strptime(text.c_str(), format.c_str(), &tm);
    if (rest == nullptr || (*rest != '\0' && !std::isspace(static_cast<unsigned char>(*rest))) ||
        tm.tm_year < MIN_YEAR - 1900 || tm.tm_year > MAX_YEAR - 1900)
        return std::nullopt;
    const int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    if (!exists(y, m, d))
        return std::nullopt;
    return day_number(y, m, d);
}

// The code point of upper-case letter c in lower case (Latin-1, Latin
// Extended-A, Greek and Cyrillic); any other code point as it is.
char32_t lower(char32_t c)
{
    if ((c >= U'A' && c <= U'Z') || (c >= 0xc0 && c <= 0xde && c != 0xd7) ||
        (c >= 0x391 && c <= 0x3ab && c != 0x3a2) || (c >= 0x410 && c <= 0x42f))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40f)
        return c + 0x50;
    // Latin Extended-A: pairs, the capital first, but for the stretch
    // whose pairs begin on an odd code point (U+0139 .. U+0148, U+0179 ..
    // U+017E); U+0130 (I with a dot), U+0138 and U+0149 have no pair here.
    if ((c >= 0x100 && c <= 0x12f) || (c >= 0x132 && c <= 0x137) || (c >= 0x14a && c <= 0x177))
        return c % 2 == 0 ? c + 1 : c;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
        return c % 2 == 1 ? c + 1 : c;
    if (c == 0x178)
        return 0xff;
    return c;
}

void put_utf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

} // namespace

std::optional<int32_t> read_day(std::string_view date, std::span<const std::string> formats)
{
    if (const std::optional<int32_t> iso = read_iso(date))
        return iso;
    for (const std::string &f : formats)
        if (const std::optional<int32_t> day = read_with(date, f))
            return day;
    return std::nullopt;
}

std::string subject_key(std::string_view subject)
{
    // As UTF-8 first, so that a name written in Latin-1 by one recorder and
    // in UTF-8 by another is one name.
    const std::string text = as_utf8(subject);
    std::string key;
    key.reserve(text.size());
    bool blank = false;
    for (size_t i = 0; i < text.size();) {
        size_t n;
        const char32_t c = code_point_at(text, i, n);
        i += n;
        if (c == U' ' || (c >= U'\t' && c <= U'\r')) {
            blank = true;
            continue;
        }
        // One space for a run of white space, none at the ends nor before a
        // comma (a last name padded with blanks: "Chen   , Wei").
        if (blank && !key.empty() && c != U',')
            key += ' ';
        blank = false;
        put_utf8(key, lower(c));
    }
    return key;
}

bool set_subject(identity_rules &r, const std::string &text)
{
    if (!subject_pattern(text).ok())
        return false;
    r.subject = text;
    return true;
}

bool set_date_format(identity_rules &r, const std::string &text)
{
    // Saturday 3 February 2001: day, month and year all differ.
    std::tm tm{};
    tm.tm_year = 101;
    tm.tm_mon = 1;
    tm.tm_mday = 3;
    tm.tm_wday = 6;
    tm.tm_yday = 33;
    char buf[256];
    // The format is the user's, read as strptime will read it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const size_t n = text.empty() ? 0 : std::strftime(buf, sizeof buf, text.c_str(), &tm);
#pragma GCC diagnostic pop
    if (n == 0 || read_with(std::string_view(buf, n), text) != day_number(2001, 2, 3))
        return false;
    r.date_formats.push_back(text);
    return true;
}

bool set_criteria(criteria &c, const std::string &text)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    double sn = 0, rep = 0;
    if (!read_number(text.substr(0, comma), sn))
        return false;
    if (!read_number(text.substr(comma + 1), rep))
        return false;
    c.sn = sn;
    c.rep = rep;
    return true;
}

bool set_shift(change_rules &r, const std::string &text)
{
    double v = 0;
    if (!read_number(text, v) || v < 0)
        return false;
    r.shift = v;
    return true;
}

bool set_alpha(change_rules &r, const std::string &text)
{
    double v = 0;
    if (!read_number(text, v) || !(v > 0 && v <= 0.5))
        return false;
    r.alpha = v;
    return true;
}

bool set_retest_sd(change_rules &r, const std::string &text)
{
    if (text == "study") {
        r.from_study = true;
        return true;
    }
    double v = 0;
    if (!read_number(text, v) || v < 0)
        return false;
    r.retest_sd = v;
    r.from_study = false;
    return true;
}

double normal_quantile(double p)
{
    // Newton's method on the tail P(Z > z) = erfc(z / sqrt 2) / 2, from a
    // start that the tail's logarithm gives; the tail is smooth and
    // decreasing, so a few steps reach the double's precision.
    constexpr double sqrt2 = 1.4142135623730951, sqrt2pi = 2.5066282746310002;
    double z = p < 0.5 ? std::sqrt(-2.0 * std::log(p)) - 0.8 : 0.0;
    for (int i = 0; i < 60; i++) {
        const double tail = 0.5 * std::erfc(z / sqrt2);
        const double density = std::exp(-0.5 * z * z) / sqrt2pi;
        const double step = (tail - p) / density;
        z += step;
        if (std::fabs(step) < 1e-15 * std::max(1.0, std::fabs(z)))
            break;
    }
    return z;
}

double change_rules::z() const
{
    return normal_quantile(alpha / 2);
}
