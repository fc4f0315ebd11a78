#include "report/shown.h"

#include <cmath>

#include "analysis/levels.h"
#include "report/shortest.h"

namespace {

// A level, or NaN for its sentinel.
float level(float v, float sentinel)
{
    return v == sentinel ? NAN : v;
}

} // namespace

shown_rows shown(const report_rows &rows)
{
    shown_rows s;
    for (int k = 0; k < rows.tab->n; k++) {
        s.rep[k] = rows.rep[k];
        s.axb[k] = level(rows.axb[k], NO_CROSS);
        s.apb[k] = level(rows.apb[k], NO_LEVEL);
        s.amb[k] = level(rows.amb[k], NO_LEVEL);
        s.sn[k] = sn_measured(rows, k) ? rows.sn[k] : NAN;
        s.dly[k] = rows.dly[k];
        s.stim[k] = level(rows.stim[k], NO_LEVEL);
    }
    return s;
}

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
