#include "study/rules.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <ctime>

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

std::optional<int32_t> read_day(std::string_view date, const std::string &format)
{
    if (format.empty())
        return read_iso(date);
    const std::string text(date);
    std::tm tm{};
    tm.tm_year = INT_MIN;
    tm.tm_mon = -1;
    tm.tm_mday = 0;
    if (::strptime(text.c_str(), format.c_str(), &tm) == nullptr || tm.tm_year < MIN_YEAR - 1900 ||
        tm.tm_year > MAX_YEAR - 1900)
        return std::nullopt;
    const int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    if (!exists(y, m, d))
        return std::nullopt;
    return day_number(y, m, d);
}

bool set_subject(change_rules &r, const std::string &text)
{
    if (!subject_pattern(text).ok())
        return false;
    r.subject = text;
    return true;
}

bool set_date_format(change_rules &r, const std::string &text)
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
    if (n == 0 || read_day(std::string_view(buf, n), text) != day_number(2001, 2, 3))
        return false;
    r.date_format = text;
    return true;
}

bool set_criteria(change_rules &r, const std::string &text)
{
    const size_t comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    band_criteria c;
    if (!read_number(text.substr(0, comma), c.sn) || !read_number(text.substr(comma + 1), c.rep))
        return false;
    r.criteria = c;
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
