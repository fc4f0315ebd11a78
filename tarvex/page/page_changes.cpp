// The section "Changes since baseline" of the review page: the study's
// series (study/changes.h, formed once after the run) as a clinician reads
// them. The rules in force stated once: the criteria, and what makes a
// change (each band's limit: the larger of the shift and z of alpha times
// the change's standard error, from both recordings' noise and the retest
// SD; with --retest-sd=study, each band's retest SD as the study found it
// and its number of pairs). A line per series of more than one visit (a
// visit is a date): its subject, ear and group, the number of visits, the
// first and the last date, the days between them, the last recording's
// change of each band's A+B level since the baseline and its limit (ALL
// first; a chip each, marked by its flag: lost and drop as losses, rise
// apart), and the ear's course: the first visit flagged and whether the
// last still is ("dropped at visit 4, day 63; recovered at visit 5"), and
// the recordings of the same ear in another group (another length, rate or
// band table), named. The ears flagged at any visit come first (those
// whose last visit lost a band, then dropped one, then recovered, then
// rose), the others after them, each in the order of its first file. The
// figures are those of the table of changes (--changes). The recordings
// not followed are listed by name and reason.
//
// The section element carries the rules (data-shift, data-alpha, data-z,
// data-retest-sd: the default retest SD; data-retest="study" with
// --retest-sd=study), unrounded. The lines are written once, as static
// HTML, in a table of their own inside <noscript id="ch-lines">: without
// the script they are the section; with it the browser keeps the
// noscript's content as one text and makes no element of it, and the
// script draws into the section's own table (#ch, hidden without the
// script) the lines the reader reaches, each taken from that text by its
// place. The section's data (<script type="application/json"
// id="ch-data">, put_data) gives those places and, per line, what its
// trend and its record are drawn from: its recordings, their visits, days
// and flags, every band's A+B level, change's standard error and limit
// (float32), its band table and the places of the ear's recordings in
// other groups. The section is written as it is formed (flush, after each
// line), never held whole.
#include "page/page_changes.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "page/page.h"
#include "report/labels.h"
#include "report/markup.h"
#include "report/shortest.h"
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

// z as the section states it: 1.96 for alpha 0.05.
std::string z_text(double z)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", z);
    return buf;
}

// A rule's number unrounded, for the script.
void put_rule(std::string &out, const char *name, double v)
{
    out += ' ';
    out += name;
    out += "=\"";
    put_shortest(out, v);
    out += '"';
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

// The bands of the series' last recording flagged f: " ALL 1.00 2.00", or
// empty.
std::string flagged_bands(const change_series &s, const band_table &tab, change_flag f)
{
    const size_t last = s.visits.size() - 1;
    std::string bands;
    for (int k = 0; k < s.n; k++)
        if (s.band(last, k).flag == f) {
            bands += ' ';
            bands += band_text(tab, k);
        }
    return bands;
}

// The losses of the series' last recording: "lost ALL 1 2; drop 4", or
// empty (its rises are said apart).
std::string flags_text(const change_series &s, const band_table &tab)
{
    std::string out;
    for (change_flag f : {change_flag::lost, change_flag::drop}) {
        const std::string bands = flagged_bands(s, tab, f);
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

// The ear's recordings in other groups, in the order of the arguments.
std::vector<size_t> others_of(const change_series &s, const study_changes &changes)
{
    std::vector<size_t> others;
    for (size_t o : s.others)
        others.insert(others.end(), changes.series[o].visits.begin(), changes.series[o].visits.end());
    std::sort(others.begin(), others.end());
    return others;
}

// A band's chip on its ear's line: its label, the last recording's change
// and, after a slash, its limit; marked by its flag (lost and drop as
// losses, rise apart). The change's standard error is in the ear's trend
// (the rule that makes the limit of it is stated once, in the section's
// text).
void put_chip(std::string &out, const band_table &tab, int k, const band_change &c)
{
    const bool flagged = c.flag == change_flag::lost || c.flag == change_flag::drop || c.flag == change_flag::rise;
    out += "<span class=\"b";
    if (flagged) {
        out += ' ';
        out += flag_text(c.flag);
    }
    out += "\"><span class=\"bl\">";
    out += band_text(tab, k);
    out += "</span> ";
    put_rounded(out, c.change_db);
    out += "<span class=\"lm\"> / ";
    put_rounded(out, c.change_limit_db);
    out += "</span></span> ";
}

// The line of series s, the at-th of the section: every text a reader
// sees of it, and its place (data-s), by which the script finds what its
// trend is drawn from in the section's data. Every text goes through
// put_markup, which writes '<' as "&lt;": no line can hold the end tag of
// the <noscript> the lines stand in.
void put_line(std::string &out, size_t at, const change_series &s, const study &run, const study_changes &changes,
              const study::grouping &g)
{
    const std::vector<study_member> &members = run.members();
    const study_member &base = members[s.visits.front()], &last = members[s.visits.back()];
    const band_table &tab = *base.key.tab;
    const size_t n_rec = s.visits.size();

    out += "<tr class=\"";
    out += rank_class(s.rank);
    out += "\" data-s=\"";
    out += std::to_string(at);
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
    // Each band: its label, its change and its limit, marked by its flag.
    for (int k = 0; k < s.n; k++)
        put_chip(out, tab, k, s.band(n_rec - 1, k));
    out += "</td><td class=\"fl\">";
    put_markup(out, flags_text(s, tab));
    if (const std::string rose = flagged_bands(s, tab, change_flag::rise); !rose.empty()) {
        out += "<div class=\"rise\">rise";
        put_markup(out, rose);
        out += "</div>";
    }
    if (s.changed()) {
        out += "<div class=\"course\">";
        put_markup(out, course_text(s));
        out += "</div>";
    }
    if (const std::vector<size_t> others = others_of(s, changes); !others.empty()) {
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

// Each line's series, in the order of the lines, each one's figures one
// after the other: its recordings' A+B levels (every band of the first
// recording, then of the next), then their changes' standard errors, then
// their changes' limits.
void put_line_figures(std::string &out, float_writer &w, const change_series &s, const study &run)
{
    for (size_t i = 0; i < s.visits.size(); i++) {
        const std::span<const band_figures> bands = run.bands(s.visits[i]);
        for (int k = 0; k < s.n; k++)
            w.put(out, bands[static_cast<size_t>(k)].apb);
    }
    for (size_t i = 0; i < s.visits.size(); i++)
        for (int k = 0; k < s.n; k++)
            w.put(out, s.band(i, k).change_se_db);
    for (size_t i = 0; i < s.visits.size(); i++)
        for (int k = 0; k < s.n; k++)
            w.put(out, s.band(i, k).change_limit_db);
}

// The section's data (JSON in <script type="application/json"
// id="ch-data">): where each line stands in the <noscript>'s text (from:
// the first line's start, len: each line's length, in UTF-16 code units as
// the script counts them), each line's rank (a digit: 0 lost, 1 drop, 2
// recovered, 3 rose, 4 same), its band table (t, into tables: each table's
// name, its bands' labels and each band's retest SD), its recordings (k of
// them: rows, their places among the study's members, which are the
// table's recordings; visit, their visit numbers; days, their days since
// the baseline; flags, each recording's bands' flags, a letter each: b
// baseline, l lost, d drop, r rise, - none), its figures (v: float32,
// little-endian, in base64; put_line_figures) and its ear's recordings in
// other groups (others: the line, then their places).
void put_data(std::string &out, const std::vector<size_t> &lines, const std::vector<size_t> &units, size_t from,
              const study &run, const study_changes &changes, const std::function<void(std::string &)> &flush)
{
    const std::vector<study_member> &members = run.members();
    auto series = [&](size_t at) -> const change_series & { return changes.series[lines[at]]; };
    out += "<script type=\"application/json\" id=\"ch-data\">{\"from\":";
    out += std::to_string(from);
    out += ",\"len\":";
    put_numbers(out, units);
    out += ",\"rank\":\"";
    for (size_t at = 0; at < lines.size(); at++)
        out += static_cast<char>('0' + series(at).rank);
    // The band tables of the lines, in the order met.
    out += "\",\"tables\":[";
    std::vector<const band_table *> tables;
    std::vector<size_t> table_of(lines.size());
    for (size_t at = 0; at < lines.size(); at++) {
        const band_table *tab = members[series(at).visits.front()].key.tab;
        const auto found = std::find(tables.begin(), tables.end(), tab);
        table_of[at] = static_cast<size_t>(found - tables.begin());
        if (found != tables.end())
            continue;
        tables.push_back(tab);
        // A band's retest SD is its table's (the study's, or the default):
        // the first series of the table gives it.
        const change_series &s = series(at);
        out += tables.size() == 1 ? "{\"name\":" : ",{\"name\":";
        put_json_string(out, tab->name);
        out += ",\"b\":[";
        for (int k = 0; k < tab->n; k++) {
            if (k > 0)
                out += ',';
            put_json_string(out, band_text(*tab, k));
        }
        out += "],\"rsd\":[";
        for (int k = 0; k < s.n; k++) {
            if (k > 0)
                out += ',';
            put_exact(out, s.band(0, k).retest_sd_db);
        }
        out += "]}";
    }
    out += "],\"t\":";
    put_numbers(out, table_of);
    flush(out);
    auto per_recording = [&](const char *name, auto value) {
        out += ",\"";
        out += name;
        out += "\":[";
        bool first = true;
        for (size_t at = 0; at < lines.size(); at++) {
            const change_series &s = series(at);
            for (size_t i = 0; i < s.visits.size(); i++) {
                if (!first)
                    out += ',';
                first = false;
                out += std::to_string(value(s, i));
            }
            flush(out);
        }
        out += ']';
    };
    out += ",\"k\":[";
    for (size_t at = 0; at < lines.size(); at++) {
        if (at > 0)
            out += ',';
        out += std::to_string(series(at).visits.size());
    }
    out += ']';
    per_recording("rows", [](const change_series &s, size_t i) { return s.visits[i]; });
    per_recording("visit", [](const change_series &s, size_t i) { return s.visit[i]; });
    per_recording("days", [](const change_series &s, size_t i) { return s.days[i]; });
    out += ",\"flags\":\"";
    for (size_t at = 0; at < lines.size(); at++) {
        const change_series &s = series(at);
        for (size_t i = 0; i < s.visits.size(); i++)
            for (int k = 0; k < s.n; k++)
                out += flag_letter(s.band(i, k).flag);
        flush(out);
    }
    out += "\",\"others\":[";
    bool first = true;
    for (size_t at = 0; at < lines.size(); at++) {
        const std::vector<size_t> others = others_of(series(at), changes);
        if (others.empty())
            continue;
        out += first ? "[" : ",[";
        first = false;
        out += std::to_string(at);
        for (size_t o : others) {
            out += ',';
            out += std::to_string(o);
        }
        out += ']';
    }
    out += "],\"v\":\"";
    float_writer w;
    for (size_t at = 0; at < lines.size(); at++) {
        put_line_figures(out, w, series(at), run);
        flush(out);
    }
    w.end(out);
    out += "\"}</script>\n";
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

// The rules in force, stated once: what makes a change (the limit, from
// the shift, alpha's z, both recordings' noise and the retest SD) and the
// flags by the criteria; with --retest-sd=study, each band's retest SD as
// the study found it, its pairs and the SD used.
void put_rules(std::string &out, const study_rules &rules, const study_changes &changes)
{
    const change_rules &r = rules.changes;
    out += "<p id=\"ch-rules\">Each ear followed over more than one visit (a visit is a date): each visit against "
           "the first (the baseline), as the change of each band&#39;s A+B level in dB, judged against the band&#39;s "
           "limit at that visit: the larger of the shift, ";
    out += number_text(r.shift);
    out += " dB, and ";
    out += z_text(changes.z);
    out += " times the change&#39;s standard error (alpha ";
    out += number_text(r.alpha);
    out += ", two-sided), which comes from both recordings&#39; own noise and twice the retest SD";
    if (r.from_study) {
        out += ": each band&#39;s own from the study&#39;s same-day retests (every pair of one ear&#39;s recordings "
               "on one date) where it has ";
        out += std::to_string(change_rules::min_pairs);
        out += " pairs or more, else ";
        out += number_text(r.retest_sd);
        out += " dB (below)";
    } else {
        out += ", ";
        out += number_text(r.retest_sd);
        out += " dB";
    }
    out += ". A band is <span class=\"b lost\">lost</span> when it met the criteria (S/N at least ";
    out += number_text(rules.crit.sn);
    out += " dB, REP at least ";
    out += number_text(rules.crit.rep);
    out += " %) at the baseline and has no measurement left, or fell by its limit or more and no longer meets them; "
           "<span class=\"b drop\">drop</span> when it met them and fell by its limit or more; <span class=\"b "
           "rise\">rise</span> when it meets them and rose by its limit or more. Each band shows its change / its "
           "limit.</p>\n";
    if (!r.from_study || changes.retest.empty())
        return;
    // A block of rows per band table, its bands across.
    out += "<table id=\"ch-retest\"><caption>The retest SD (dB) of each band from the study&#39;s same-day "
           "retests: the pairs, the SD found and the SD used (the default, ";
    out += number_text(r.retest_sd);
    out += " dB, in italics, where fewer than ";
    out += std::to_string(change_rules::min_pairs);
    out += " pairs)</caption>\n";
    std::vector<const band_table *> tables;
    for (const retest_estimate &e : changes.retest)
        if (std::find(tables.begin(), tables.end(), e.tab) == tables.end())
            tables.push_back(e.tab);
    for (const band_table *tab : tables) {
        std::vector<const retest_estimate *> bands;
        for (const retest_estimate &e : changes.retest)
            if (e.tab == tab)
                bands.push_back(&e);
        out += "<tbody data-table=\"";
        put_markup(out, tab->name);
        out += "\"><tr><th scope=\"row\">";
        put_markup(out, tab->name);
        out += tab->n == 2 ? " band" : " bands";
        out += "</th>";
        for (const retest_estimate *e : bands) {
            out += "<th scope=\"col\">";
            out += band_text(*tab, e->band);
            out += "</th>";
        }
        out += "</tr>\n<tr><th scope=\"row\">pairs</th>";
        for (const retest_estimate *e : bands)
            out += "<td>" + std::to_string(e->pairs) + "</td>";
        out += "</tr>\n<tr><th scope=\"row\">SD found</th>";
        for (const retest_estimate *e : bands) {
            out += "<td>";
            if (e->pairs > 0)
                put_rounded(out, static_cast<float>(e->sd));
            else
                out += NO_MEASUREMENT;
            out += "</td>";
        }
        out += "</tr>\n<tr><th scope=\"row\">SD used</th>";
        for (const retest_estimate *e : bands) {
            out += e->pairs >= change_rules::min_pairs ? "<td>" : "<td class=\"dflt\">";
            put_rounded(out, static_cast<float>(e->used));
            out += "</td>";
        }
        out += "</tr></tbody>\n";
    }
    out += "</table>\n";
}

} // namespace

void put_changes(std::string &out, const study &run, const study::grouping &g,
                 const std::function<void(std::string &)> &flush)
{
    const study_rules &rules = run.rules();
    const study_changes *changes = run.changes();
    if (!rules.follow || changes == nullptr)
        return;
    const std::vector<study_member> &members = run.members();
    const std::vector<size_t> lines = ears_in_order(*changes);
    const size_t changed = static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](size_t i) { return changes->series[i].changed(); }));

    const change_rules &rules_of = rules.changes;
    out += "<section id=\"changes\"";
    put_rule(out, "data-shift", rules_of.shift);
    put_rule(out, "data-alpha", rules_of.alpha);
    put_rule(out, "data-z", changes->z);
    put_rule(out, "data-retest-sd", rules_of.retest_sd);
    if (rules_of.from_study)
        out += " data-retest=\"study\"";
    out += "><h2>Changes since baseline</h2>\n";
    put_rules(out, rules, *changes);
    out += "<p id=\"ch-summary\">An ear changed when any of its visits was flagged. <strong id=\"ch-count\">";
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
        // Each recording not followed, by name and reason: the first
        // UNFOLLOWED_LISTED of them (an archive whose recordings are all
        // undated would make a list as long as the table), then how many
        // more.
        out += "<details id=\"ch-unfollowed\"><summary>The recordings not followed (";
        out += std::to_string(changes->not_followed.size());
        out += ")</summary><ul>\n";
        const size_t listed = std::min(changes->not_followed.size(), UNFOLLOWED_LISTED);
        for (size_t k = 0; k < listed; k++) {
            const unfollowed &u = changes->not_followed[k];
            const study_member &m = members[u.member];
            out += "<li><span class=\"f\">";
            put_markup(out, m.id.file);
            out += "</span>: ";
            put_markup(out, reason_text(m, u, rules));
            out += "</li>\n";
            flush(out);
        }
        if (listed < changes->not_followed.size()) {
            out += "<li class=\"more\">and ";
            out += std::to_string(changes->not_followed.size() - listed);
            out += " more; the table of changes names them</li>\n";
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
    // The script's table (hidden without the script), then the lines in a
    // table of their own inside <noscript>: without the script they are
    // the section; with it the browser keeps them as one text, from which
    // the script takes each line it draws by its place (the section's
    // data) and makes no element of the others.
    const std::string head = "<thead><tr><th>subject</th><th>ear</th><th>group</th><th>visits</th><th>first</th>"
                             "<th>last</th><th>days</th><th>last visit against the baseline: band (kHz), change / "
                             "limit (dB)</th><th>flags</th></tr></thead>";
    out += "<div id=\"ch-list\"><table id=\"ch\" class=\"ch\">" + head +
           "<tbody></tbody></table>\n<noscript id=\"ch-lines\">";
    // What follows <noscript> up to its end is the text the script reads:
    // each line's place in it is counted as it is written.
    std::string line = "<table class=\"ch\" id=\"ch-static\">" + head + "\n<tbody>\n";
    const size_t from = utf16_units(line);
    out += line;
    std::vector<size_t> units;
    units.reserve(lines.size());
    for (size_t at = 0; at < lines.size(); at++) {
        line.clear();
        put_line(line, at, changes->series[lines[at]], run, *changes, g);
        units.push_back(utf16_units(line));
        out += line;
        flush(out);
    }
    out += "</tbody></table></noscript></div>\n";
    put_data(out, lines, units, from, run, *changes, flush);
    out += "</section>\n";
}
