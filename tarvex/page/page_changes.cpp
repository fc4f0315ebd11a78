// The section "Changes since baseline" of the review page: the study's
// series (study/changes.h, formed once after the run) as a clinician reads
// them. A line per series of more than one visit (a visit is a date): its
// subject, ear and group, the number of visits, the first and the last
// date, the days between them, the last recording's change of each band's
// A+B level since the baseline (ALL first), each band's flag marked, and
// the ear's course: the first visit flagged and whether the last still is
// ("dropped at visit 4, day 63; recovered at visit 5"), and the
// recordings of the same ear in another group (another length, rate or
// band table), named. The ears flagged at any visit come first (those
// whose last visit lost a band, then dropped one, then recovered), the
// others after them, each in the order of its first file. The figures are
// those of the table of changes (--changes). The recordings not followed
// are listed by name and reason.
//
// Each line also carries, for the script, what its trend is drawn from:
// its recordings' places among the page's recordings (data-rows, which are
// the study's members in order), their visits (data-visit) and days since
// the baseline (data-days), every band's A+B level of each recording
// (data-apb, the figures unrounded, recordings separated by ';'), each
// band's flag at each recording (data-flags: b baseline, l lost, d drop, -
// none), the bands' labels (data-b) and the places of the ear's recordings
// in other groups (data-others, empty when none).
#include "page/page_changes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "page/page.h"
#include "report/labels.h"
#include "report/markup.h"
#include "report/shown.h"
#include "study/changes.h"

namespace {

char flag_letter(change_flag f)
{
    switch (f) {
    case change_flag::baseline: return 'b';
    case change_flag::lost: return 'l';
    case change_flag::drop: return 'd';
    case change_flag::rise: return 'r';
    default: break;
    }
    return '-';
}

const char *rank_class(int rank)
{
    switch (rank) {
    case 0: return "lost";
    case 1: return "drop";
    case 2: return "recovered";
    case 3: return "rose";
    default: break;
    }
    return "same";
}

// The flags of the series' last recording: "lost ALL 1 2; drop 4", or
// empty.
std::string flags_text(const change_series &s, const band_table &tab)
{
    const size_t last = s.visits.size() - 1;
    std::string out;
    for (change_flag f : {change_flag::lost, change_flag::drop}) {
        std::string bands;
        for (int k = 0; k < s.n; k++)
            if (s.band(last, k).flag == f) {
                bands += ' ';
                bands += band_text(tab, k);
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

const char *state_word(visit_state st)
{
    return st == visit_state::lost ? "lost" : st == visit_state::rose ? "rose" : "dropped";
}

// The ear's course: "dropped at visit 4, day 63; recovered at visit 5",
// "dropped at visit 2, day 28; lost at visit 3, day 56", "lost at visit 3,
// day 56"; empty for an ear never flagged.
std::string course_text(const change_series &s)
{
    if (!s.changed())
        return {};
    std::string out = std::string(state_word(s.first_state)) + " at visit " + std::to_string(s.first_flagged) +
                      ", day " + std::to_string(s.first_flagged_day);
    if (s.first_flagged == s.dates)
        return out;
    if (s.last_state == visit_state::steady)
        return out + (s.first_state == visit_state::rose ? "; back at visit " : "; recovered at visit ") +
               std::to_string(s.dates);
    return out + "; " + state_word(s.last_state) + " at visit " + std::to_string(s.dates) + ", day " +
           std::to_string(s.days.back());
}

void put_list(std::string &out, const std::vector<size_t> &v, char sep)
{
    for (size_t i = 0; i < v.size(); i++) {
        if (i > 0)
            out += sep;
        out += std::to_string(v[i]);
    }
}

void put_line(std::string &out, const change_series &s, const study &run, const study_changes &changes,
              const study::grouping &g)
{
    const std::vector<study_member> &members = run.members();
    const study_member &base = members[s.visits.front()], &last = members[s.visits.back()];
    const band_table &tab = *base.key.tab;
    const size_t n_rec = s.visits.size();

    out += "<tr class=\"";
    out += rank_class(s.rank);
    out += "\" data-rows=\"";
    put_list(out, s.visits, ' ');
    out += "\" data-visit=\"";
    for (size_t i = 0; i < n_rec; i++) {
        if (i > 0)
            out += ' ';
        out += std::to_string(s.visit[i]);
    }
    out += "\" data-days=\"";
    for (size_t i = 0; i < n_rec; i++) {
        if (i > 0)
            out += ' ';
        out += std::to_string(s.days[i]);
    }
    out += "\" data-apb=\"";
    for (size_t i = 0; i < n_rec; i++) {
        if (i > 0)
            out += ';';
        const std::span<const band_figures> bands = run.bands(s.visits[i]);
        for (size_t k = 0; k < bands.size(); k++) {
            if (k > 0)
                out += ' ';
            put_exact(out, bands[k].apb);
        }
    }
    out += "\" data-flags=\"";
    for (size_t i = 0; i < n_rec; i++) {
        if (i > 0)
            out += ' ';
        for (int k = 0; k < s.n; k++)
            out += flag_letter(s.band(i, k).flag);
    }
    out += "\" data-b=\"";
    for (int k = 0; k < tab.n; k++) {
        if (k > 0)
            out += ' ';
        out += band_text(tab, k);
    }
    // The ear's recordings in other groups, in the order of the arguments.
    std::vector<size_t> others;
    for (size_t o : s.others)
        others.insert(others.end(), changes.series[o].visits.begin(), changes.series[o].visits.end());
    std::sort(others.begin(), others.end());
    out += "\" data-others=\"";
    put_list(out, others, ' ');
    out += "\"><th>";
    put_markup(out, base.subject);
    out += "</th><td>";
    out += ear_text(base.id.left);
    out += "</td><td>";
    put_markup(out, group_title(g.groups[g.of[s.visits.front()]]));
    out += "</td><td>";
    out += std::to_string(s.dates);
    out += "</td><td>";
    put_markup(out, base.id.date);
    out += "</td><td>";
    put_markup(out, last.id.date);
    out += "</td><td>";
    out += std::to_string(s.days.back());
    out += "</td><td class=\"chg\">";
    // Each band: its label and its change, marked by its flag.
    for (int k = 0; k < s.n; k++) {
        const band_change &c = s.band(n_rec - 1, k);
        out += "<span class=\"b";
        if (c.flag == change_flag::lost || c.flag == change_flag::drop) {
            out += ' ';
            out += flag_text(c.flag);
        }
        out += "\"><span class=\"bl\">";
        out += band_text(tab, k);
        out += "</span> ";
        put_rounded(out, c.change_db);
        out += "</span> ";
    }
    out += "</td><td class=\"fl\">";
    put_markup(out, flags_text(s, tab));
    if (s.changed()) {
        out += "<div class=\"course\">";
        put_markup(out, course_text(s));
        out += "</div>";
    }
    if (!others.empty()) {
        out += "<div class=\"others\">";
        out += others.size() == 1 ? "also 1 recording in another group: "
                                  : "also " + std::to_string(others.size()) + " recordings in other groups: ";
        for (size_t i = 0; i < others.size(); i++) {
            const study_member &m = members[others[i]];
            if (i > 0)
                out += "; ";
            out += "<span class=\"f\">";
            put_markup(out, m.id.file);
            out += "</span> (";
            put_markup(out, group_title(g.groups[g.of[others[i]]]));
            out += ")";
        }
        out += "</div>";
    }
    out += "</td></tr>\n";
}

// Why a recording is not followed, as the list says it.
std::string reason_text(const study_member &m, const unfollowed &u, const study_rules &rules)
{
    if (u.why == change_flag::no_subject)
        return rules.identity.subject.empty() ? "no subject (the file holds no patient name)"
                                              : "no subject (--subject finds none in its path)";
    if (u.unread)
        return "no date (its date, " + m.id.date + ", reads by no format)";
    return "no date (the file holds none)";
}

} // namespace

void put_changes(std::string &out, const study &run)
{
    const study_rules &rules = run.rules();
    const study_changes *changes = run.changes();
    if (!rules.follow || changes == nullptr)
        return;
    const std::vector<study_member> &members = run.members();
    const study::grouping g = run.groups();
    const std::vector<size_t> lines = ears_in_order(*changes);
    const size_t changed = static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](size_t i) { return changes->series[i].changed(); }));

    out += "<section id=\"changes\" data-shift=\"";
    out += number_text(rules.changes.shift);
    out += "\"><h2>Changes since baseline</h2>\n<p>Each ear followed over more than one visit (a visit is a date): "
           "each visit against the first (the baseline), as the change of each band&#39;s A+B level in dB. A band is "
           "<span class=\"b lost\">lost</span> when it met the criteria (S/N at least ";
    out += number_text(rules.crit.sn);
    out += " dB, REP at least ";
    out += number_text(rules.crit.rep);
    out += " %) at the baseline and does not now, <span class=\"b drop\">drop</span> when it met them and its "
           "level fell by ";
    out += number_text(rules.changes.shift);
    out += " dB or more. An ear changed when any of its visits was flagged. <strong id=\"ch-count\">";
    out += std::to_string(changed);
    out += " of ";
    out += std::to_string(lines.size());
    out += lines.size() == 1 ? " ear" : " ears";
    out += " changed</strong>";
    out += changed > 0 ? ", listed first." : ".";
    if (!changes->not_followed.empty()) {
        size_t no_subject = 0;
        for (const unfollowed &u : changes->not_followed)
            no_subject += u.why == change_flag::no_subject ? 1u : 0u;
        const size_t no_date = changes->not_followed.size() - no_subject;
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
    if (!changes->not_followed.empty()) {
        // Each recording not followed, by name and reason.
        out += "<details id=\"ch-unfollowed\"><summary>The recordings not followed (";
        out += std::to_string(changes->not_followed.size());
        out += ")</summary><ul>\n";
        for (const unfollowed &u : changes->not_followed) {
            const study_member &m = members[u.member];
            out += "<li><span class=\"f\">";
            put_markup(out, m.id.file);
            out += "</span>: ";
            put_markup(out, reason_text(m, u, rules));
            out += "</li>\n";
        }
        out += "</ul></details>\n";
    }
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
    for (size_t i : lines)
        put_line(out, changes->series[i], run, *changes, g);
    out += "</tbody></table></div>\n</section>\n";
}
