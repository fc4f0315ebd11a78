// What the review page shows of a recording: its figures with the CSV
// table's empty fields as NaN, its band table for the pane, whether it has
// any response; a group's title.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "analysis/levels.h"
#include "page/page.h"
#include "report/labels.h"
#include "report/rows.h"
#include "report/shortest.h"
#include "report/shown.h"
#include "report/title_facts.h"

namespace {

// The band table as the report prints it, with a dash wherever the CSV
// table's field is empty; head gets the length of its header line.
std::string pane_text(const report_rows &rows, size_t &head)
{
    std::string out;
    put_header(out, *rows.tab);
    head = out.size();
    put_rows(out, rows, true);
    return out;
}

// A level that is a measurement of some power.
bool has_power(float level)
{
    return !std::isnan(level) && level != NO_LEVEL;
}

} // namespace

page_entry make_entry(std::string_view name, const patient_info &info, const report_rows &rows)
{
    page_entry e;
    e.name = name;
    e.date = info.date;
    e.left = info.left;
    e.tab = rows.tab;
    e.npts = rows.npts;
    e.nfft = rows.nfft;
    e.rate = rows.rate;
    e.pane = pane_text(rows, e.pane_head);
    e.facts = plain_text(title_facts(info, rows));
    e.no_response = true;
    const shown_rows s = shown(rows);
    for (int k = 0; k < rows.tab->n; k++) {
        e.bands[k] = {s.apb[k], s.sn[k], s.rep[k], rows.apb_se[k]};
        if (k > 0 && (has_power(rows.apb[k]) || has_power(rows.amb[k])))
            e.no_response = false;
    }
    e.stim = s.stim[0];
    return e;
}

std::string number_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

void put_exact(std::string &out, float v)
{
    if (std::isnan(v)) {
        out += "null";
        return;
    }
    if (std::isinf(v)) {
        out += v > 0 ? "1e999" : "-1e999";
        return;
    }
    put_shortest(out, v);
}

std::string group_title(const study_group &g)
{
    std::string s = g.key.tab->name;
    s += g.key.tab->n == 2 ? " band, " : " bands, ";
    s += std::to_string(g.key.nfft);
    // Records shorter than their transform are zero-filled to it: the
    // levels compare by the transform's length.
    s += g.same_npts ? " points, " : "-point transform, ";
    s += khz_text(g.key.rate);
    s += " kHz";
    return s;
}
