#include "analysis/measured.h"

#include <cmath>

#include "analysis/levels.h"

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
