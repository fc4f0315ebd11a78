#include "report/shown.h"

#include <cmath>

#include "report/shortest.h"

void put_rounded(std::string &out, float v)
{
    if (std::isnan(v)) {
        out += NO_MEASUREMENT;
        return;
    }
    put_fixed(out, v, 1); // "%.1f"
}

std::string rounded_text(float v)
{
    std::string s;
    put_rounded(s, v);
    return s;
}
