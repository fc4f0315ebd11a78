#include "report/shown.h"

#include <cmath>
#include <cstdio>

void put_rounded(std::string &out, float v)
{
    if (std::isnan(v)) {
        out += NO_MEASUREMENT;
        return;
    }
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    if (n > 0 && static_cast<size_t>(n) < sizeof buf)
        out.append(buf, static_cast<size_t>(n));
}

std::string rounded_text(float v)
{
    std::string s;
    put_rounded(s, v);
    return s;
}
