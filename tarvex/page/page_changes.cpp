// The section "Changes since baseline" of the review page: the study's
// series (study/changes.h) as a clinician reads them. A line per series of
// more than one visit: its subject, ear and group, the number of visits,
// the first and the last date, the days between them, and the last visit's
// change of each band's A+B level since the baseline (ALL first), each
// band's flag marked; the ears whose last visit lost or dropped a band
// come first (those that lost one before those that dropped one), the
// others after them, each in the order of its first file. The figures are
// those of the table of changes (--changes): the same comparison of the
// same floats, rounded as the report rounds them.
//
// Each line also carries, for the script, what its trend is drawn from:
// its visits' places among the page's recordings (data-rows, which are the
// study's members in order), their days since the baseline (data-days),
// every band's A+B level of each visit (data-apb, the figures unrounded,
// visits separated by ';'), each band's flag at each visit (data-flags: b
// baseline, l lost, d drop, - none) and the bands' labels (data-b).
#include "page/page_changes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "page/page.h"
#include "report/csv.h"
#include "report/markup.h"
#include "report/rows.h"
#include "report/shown.h"
#include "study/changes.h"

namespace {

char flag_letter(change_flag f)
{
    switch (f) {
    case change_flag::baseline: return 'b';
    case change_flag::lost: return 'l';
    case change_flag::drop: return 'd';
    default: break;
    }
    return '-';
}

// A series as its line shows it.
struct series_line {
    const change_series *s;
    std::vector<band_change> last; // the last visit's bands against the baseline's
    int rank = 2;                  // 0: a band lost, 1: a band dropped (none lost), 2: neither
};

// The flags of the last visit: "lost ALL 1 2; drop 4", or empty.
std::string flags_text(const series_line &l, const band_table &tab)
{
    std::string out;
    for (change_flag f : {change_flag::lost, change_flag::drop}) {
        std::string bands;
        for (size_t k = 0; k < l.last.size(); k++)
            if (l.last[k].flag == f) {
                bands += ' ';
                bands += band_text(tab, static_cast<int>(k));
            }
        if (bands.empty())
            continue;
        if (!out.empty())
            out += "; ";
        out += flag_text(f);
        out += bands;
    }
    return out;
}

void put_line(std::string &out, const series_line &l, const study &run, const std::vector<study_group> &groups,
              const std::vector<size_t> &group_of)
{
    const std::vector<study_member> &members = run.members();
    const change_series &s = *l.s;
    const study_member &base = members[s.visits.front()], &last = members[s.visits.back()];
    const band_table &tab = *base.key.tab;

    out += "<tr class=\"";
    out += l.rank == 0 ? "lost" : l.rank == 1 ? "drop" : "same";
    out += "\" data-rows=\"";
    for (size_t v = 0; v < s.visits.size(); v++) {
        if (v > 0)
            out += ' ';
        out += std::to_string(s.visits[v]);
    }
    out += "\" data-days=\"";
    for (size_t v = 0; v < s.visits.size(); v++) {
        if (v > 0)
            out += ' ';
        out += std::to_string(days_since(members[s.visits[v]], base));
    }
    out += "\" data-apb=\"";
    for (size_t v = 0; v < s.visits.size(); v++) {
        if (v > 0)
            out += ';';
        const study_member &m = members[s.visits[v]];
        for (size_t k = 0; k < m.bands.size(); k++) {
            if (k > 0)
                out += ' ';
            put_exact(out, m.bands[k].apb);
        }
    }
    out += "\" data-flags=\"";
    for (size_t v = 0; v < s.visits.size(); v++) {
        if (v > 0)
            out += ' ';
        for (int k = 0; k < tab.n; k++)
            out += flag_letter(compare_band(members[s.visits[v]], base, v == 0, k, run.rules()).flag);
    }
    out += "\" data-b=\"";
    for (int k = 0; k < tab.n; k++) {
        if (k > 0)
            out += ' ';
        out += band_text(tab, k);
    }
    out += "\"><th>";
    put_markup(out, base.subject);
    out += "</th><td>";
    out += ear_text(base.id.left);
    out += "</td><td>";
    put_markup(out, group_title(groups[group_of[s.visits.front()]]));
    out += "</td><td>";
    out += std::to_string(s.visits.size());
    out += "</td><td>";
    put_markup(out, base.id.date);
    out += "</td><td>";
    put_markup(out, last.id.date);
    out += "</td><td>";
    out += std::to_string(days_since(last, base));
    out += "</td><td class=\"chg\">";
    // Each band: its label and its change, marked by its flag.
    for (size_t k = 0; k < l.last.size(); k++) {
        const change_flag f = l.last[k].flag;
        out += "<span class=\"b";
        if (f == change_flag::lost || f == change_flag::drop) {
            out += ' ';
            out += flag_text(f);
        }
        out += "\"><span class=\"bl\">";
        out += band_text(tab, static_cast<int>(k));
        out += "</span> ";
        put_rounded(out, l.last[k].change_db);
        out += "</span> ";
    }
    out += "</td><td class=\"fl\">";
    put_markup(out, flags_text(l, tab));
    out += "</td></tr>\n";
}

} // namespace

void put_changes(std::string &out, const study &run)
{
    const change_rules &rules = run.rules();
    if (!rules.follow)
        return;
    const std::vector<study_member> &members = run.members();
    const study_changes changes = follow_ears(run);
    const study::grouping g = run.groups();

    std::vector<series_line> lines;
    for (const change_series &s : changes.series) {
        if (s.visits.size() < 2)
            continue;
        series_line l{&s, {}, 2};
        const study_member &base = members[s.visits.front()], &last = members[s.visits.back()];
        for (int k = 0; k < base.key.tab->n; k++) {
            l.last.push_back(compare_band(last, base, false, k, rules));
            if (l.last.back().flag == change_flag::lost)
                l.rank = 0;
            else if (l.last.back().flag == change_flag::drop)
                l.rank = std::min(l.rank, 1);
        }
        lines.push_back(std::move(l));
    }
    // The ears that changed first; each kind in the order of the series.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const series_line &a, const series_line &b) { return a.rank < b.rank; });
    const size_t changed = static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [](const series_line &l) { return l.rank < 2; }));

    out += "<section id=\"changes\" data-shift=\"";
    out += number_text(rules.shift);
    out += "\"><h2>Changes since baseline</h2>\n<p>Each ear followed over more than one visit: its last visit "
           "against its first (the baseline), as the change of each band&#39;s A+B level in dB. A band is "
           "<span class=\"b lost\">lost</span> when it met the criteria (S/N at least ";
    out += number_text(rules.criteria.sn);
    out += " dB, REP at least ";
    out += number_text(rules.criteria.rep);
    out += " %) at the baseline and does not now, <span class=\"b drop\">drop</span> when it met them and its "
           "level fell by ";
    out += number_text(rules.shift);
    out += " dB or more. <strong id=\"ch-count\">";
    out += std::to_string(changed);
    out += " of ";
    out += std::to_string(lines.size());
    out += lines.size() == 1 ? " ear" : " ears";
    out += " changed</strong>";
    out += changed > 0 ? ", listed first." : ".";
    if (!changes.not_followed.empty()) {
        size_t no_subject = 0;
        for (const unfollowed &u : changes.not_followed)
            no_subject += u.why == change_flag::no_subject ? 1u : 0u;
        const size_t no_date = changes.not_followed.size() - no_subject;
        out += " Not followed: ";
        if (no_subject > 0)
            out +=
                std::to_string(no_subject) + (no_subject == 1 ? " recording" : " recordings") + " without a subject";
        if (no_subject > 0 && no_date > 0)
            out += ", ";
        if (no_date > 0)
            out += std::to_string(no_date) + (no_date == 1 ? " recording" : " recordings") + " without a date";
        out += '.';
    }
    out += "</p>\n";
    if (lines.empty()) {
        out += "<p id=\"ch-none\">No ear has more than one visit.</p>\n</section>\n";
        return;
    }
    out += "<form id=\"ch-controls\" autocomplete=\"off\" hidden><label><input id=\"f-changed\" "
           "type=\"checkbox\"> only ears that changed</label> <output id=\"ch-shown\">";
    out += std::to_string(lines.size()) + " of " + std::to_string(lines.size());
    out += " shown</output> <span class=\"hint\">Open an ear (click, or Enter) for its trend; Escape closes "
           "it.</span></form>\n";
    out += "<div id=\"ch-list\"><table id=\"ch\"><thead><tr><th>subject</th><th>ear</th><th>group</th>"
           "<th>visits</th><th>first</th><th>last</th><th>days</th><th>last visit against the baseline: band "
           "(kHz) and change (dB)</th><th>flags</th></tr></thead>\n<tbody>\n";
    for (const series_line &l : lines)
        put_line(out, l, run, g.groups, g.of);
    out += "</tbody></table></div>\n</section>\n";
}
