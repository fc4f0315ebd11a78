#include "report/labels.h"

#include <cstdio>

#include "report/shortest.h"

const char *ear_text(bool left)
{
    return left ? "Left" : "Right";
}

std::string band_text(const band_table &tab, int k)
{
    return k == 0 ? std::string("ALL") : centre_text(tab.centres[k]);
}

std::string centre_text(float c)
{
    std::string s;
    put_fixed(s, c, 2); // "%.2f"
    return s;
}

std::string khz_text(int32_t hz)
{
    std::string s = std::to_string(hz / 1000);
    if (const int32_t frac = hz % 1000; frac != 0) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ".%03d", static_cast<int>(frac));
        std::string f = buf;
        while (f.back() == '0')
            f.pop_back();
        s += f;
    }
    return s;
}

const char *flag_text(change_flag f)
{
    switch (f) {
    case change_flag::baseline: return "baseline";
    case change_flag::lost: return "lost";
    case change_flag::drop: return "drop";
    case change_flag::rise: return "rise";
    case change_flag::no_subject: return "no subject";
    case change_flag::no_date: return "no date";
    case change_flag::none: break;
    }
    return "";
}

const char *met_text(band_met m)
{
    switch (m) {
    case band_met::yes: return "yes";
    case band_met::no: return "no";
    case band_met::unknown: break;
    }
    return "";
}
