// The review page's table: a row per recording, its columns described once
// in `kinds` below. Every part of the table walks that list: the headings,
// each row's cells, the figures the row hands the script (data-v), the
// columns' widths and alignment; the script and the style find a column by
// the kind its heading carries (data-kind), never by its number.
//
// The rows are grids of the same fixed columns, in groups of 100 rows (a
// tbody each) that the browser lays out only when in view; so the widths
// are worked out here, from the widths of the font's characters. The file
// column takes what the window leaves (a name too long for it is shortened
// in the middle by the style, keeping the file's own name).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "report/markup.h"
#include "report/text.h"

namespace {

// How a column is sorted: by its text, by the number it shows, by a figure
// of the row's data-v (unrounded), or by the bands meeting the criteria.
enum class sorting { text, number, figure, meeting };

enum class kind { file, ear, date, points, rate, table, all_rep, all_sn, stim, band_sn, band_rep, meeting };

struct column_kind {
    kind k;
    const char *name;    // data-kind
    const char *heading; // the column's own heading
    const char *over;    // the heading over it and its neighbours of the same `over`, if any
    sorting sort;
    bool left;    // text aligned to the left
    double extra; // room beyond the padding in px: the criteria's mark
};

// The columns in their order; the band columns (S/N and REP of a band)
// stand once for each band of each table met, in the order of the tables
// and the bands.
constexpr column_kind kinds[] = {
    {kind::file, "file", "file", nullptr, sorting::text, true, 0},
    {kind::ear, "ear", "ear", nullptr, sorting::text, true, 0},
    {kind::date, "date", "date", nullptr, sorting::text, true, 0},
    {kind::points, "points", "points", nullptr, sorting::number, false, 0},
    {kind::rate, "rate", "rate (Hz)", nullptr, sorting::number, false, 0},
    {kind::table, "table", "bands", nullptr, sorting::text, true, 0},
    {kind::all_rep, "all-rep", "REP (%)", "ALL", sorting::figure, false, 0},
    {kind::all_sn, "all-sn", "S/N (dB)", "ALL", sorting::figure, false, 0},
    {kind::stim, "stim", "stim (dB)", "ALL", sorting::figure, false, 0},
    {kind::band_sn, "band-sn", "S/N", nullptr, sorting::figure, false, 9},
    {kind::band_rep, "band-rep", "REP", nullptr, sorting::figure, false, 0},
    {kind::meeting, "meeting", "bands meeting", nullptr, sorting::meeting, false, 0},
};

constexpr const char *sorting_name[] = {"text", "number", "figure", "meeting"};

// A cell's padding and right border, px.
constexpr double CELL_PX = 9;

// A column of this run's table: its kind, and for a band its table and
// band; `at` is the place of its figure in data-v of a row it applies to.
struct column {
    const column_kind *def;
    const band_table *tab = nullptr;
    int band = 0;
    int at = -1;
};

bool is_band(kind k)
{
    return k == kind::band_sn || k == kind::band_rep;
}

std::vector<column> columns_of(const std::vector<const band_table *> &tabs)
{
    std::vector<column> cols;
    for (const column_kind &d : kinds) {
        if (d.k == kind::band_rep)
            continue; // taken with band_sn
        if (d.k != kind::band_sn) {
            cols.push_back({&d});
            continue;
        }
        for (const band_table *tab : tabs)
            for (int k = 1; k < tab->n; k++)
                for (const column_kind &b : kinds)
                    if (is_band(b.k))
                        cols.push_back({&b, tab, k});
    }
    // A figure's place among the figures of a row of its table.
    for (size_t i = 0; i < cols.size(); i++) {
        if (cols[i].def->sort != sorting::figure)
            continue;
        int at = 0;
        for (size_t j = 0; j < i; j++)
            if (cols[j].def->sort == sorting::figure && (cols[j].tab == nullptr || cols[j].tab == cols[i].tab))
                at++;
        cols[i].at = at;
    }
    return cols;
}

// Whether column c shows anything of e.
bool applies(const column &c, const page_entry &e)
{
    return c.tab == nullptr || c.tab == e.tab;
}

// The figure of e in a figure column.
float figure_of(const column &c, const page_entry &e)
{
    switch (c.def->k) {
    case kind::all_rep: return e.rep[0];
    case kind::all_sn: return e.sn[0];
    case kind::stim: return e.stim;
    case kind::band_sn: return e.sn[c.band];
    case kind::band_rep: return e.rep[c.band];
    default: return NAN;
    }
}

// --- widths -----------------------------------------------------------------

// The room text takes in the table's font, in ch (the width of a digit, and
// of each digit of a figure with the table's tabular digits), by the
// widths of DejaVu Sans rounded up; characters beyond ASCII 1.2, those
// beyond the Latin, Greek and Cyrillic ones 2.
double text_width(std::string_view raw)
{
    const std::string s = as_utf8(raw);
    double w = 0;
    for (size_t i = 0; i < s.size(); i++) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xc0u) == 0x80u)
            continue;
        if (c >= 0xe1)
            w += 2;
        else if (c >= 0x80 || c < 0x20)
            w += 1.2;
        else if (std::strchr("ijl", c) != nullptr)
            w += 0.45;
        else if (std::strchr(" .,:;'!|`", c) != nullptr)
            w += 0.55;
        else if (std::strchr("frt()[]{}-/\\\"", c) != nullptr)
            w += 0.7;
        else if (c == '_')
            w += 0.8;
        else if (std::strchr("MWmw%@", c) != nullptr)
            w += 1.6;
        else if (c >= 'A' && c <= 'Z')
            w += 1.15;
        else
            w += 1;
    }
    return w;
}

// A heading is bold (about a tenth wider) and may wrap between its words:
// the room of its widest word.
double heading_width(std::string_view text)
{
    double w = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = std::min(text.find(' ', at), text.size());
        w = std::max(w, 1.1 * text_width(text.substr(at, end - at)));
        at = end + 1;
    }
    return w;
}

// The widths of a name's two parts: the part kept whole when the column is
// too narrow (the file's own name, or the end of a long one) and the rest,
// which the style shortens.
struct name_parts {
    std::string head, tail;
};

name_parts split_name(std::string_view raw)
{
    const std::string s = as_utf8(raw);
    const size_t slash = s.rfind('/');
    size_t cut = slash == std::string::npos ? 0 : slash + 1;
    // An own name wider than 20 ch keeps about its last 14 ch whole.
    if (text_width(std::string_view(s).substr(cut)) > 20) {
        cut = s.size();
        while (cut > 0 && text_width(std::string_view(s).substr(cut)) < 14) {
            cut--;
            while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0u) == 0x80u)
                cut--;
        }
    }
    return {s.substr(0, cut), s.substr(cut)};
}

std::string px_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

void put_table_style(std::string &out, const std::vector<page_entry> &entries,
                     const std::vector<const band_table *> &tabs)
{
    const std::vector<column> cols = columns_of(tabs);
    // Each column's room in ch: its widest cell or heading word.
    std::vector<double> w(cols.size(), 0);
    double file_min = heading_width("file");
    for (size_t i = 0; i < cols.size(); i++)
        w[i] = heading_width(cols[i].def->heading);
    for (const page_entry &e : entries) {
        for (size_t i = 0; i < cols.size(); i++) {
            const column &c = cols[i];
            if (!applies(c, e))
                continue;
            std::string t;
            switch (c.def->k) {
            case kind::file: {
                const name_parts p = split_name(e.name);
                t = p.head + p.tail;
                // The shortened head still shows its ellipsis.
                file_min = std::max(file_min, text_width(p.tail) + (p.head.empty() ? 0 : 1.5));
                break;
            }
            case kind::ear: t = e.left ? "Left" : "Right"; break;
            case kind::date: t = e.date; break;
            case kind::points: t = std::to_string(e.npts); break;
            case kind::rate: t = std::to_string(e.rate); break;
            case kind::table: t = e.tab->name; break;
            case kind::meeting:
                t = e.no_response ? "no response"
                                  : std::to_string(e.tab->n - 1) + " of " + std::to_string(e.tab->n - 1);
                break;
            default: put_rounded(t, figure_of(c, e)); break;
            }
            w[i] = std::max(w[i], text_width(t));
        }
    }
    // The table is as wide as its widest file name asks, or as the window
    // allows, but never narrower than the file column's least.
    double fixed_ch = 0, fixed_px = 0;
    std::string tracks;
    for (size_t i = 0; i < cols.size(); i++) {
        const double px = CELL_PX + cols[i].def->extra;
        if (cols[i].def->k == kind::file) {
            tracks += "minmax(0, 1fr)";
            fixed_px += px;
            continue;
        }
        fixed_ch += w[i];
        fixed_px += px;
        tracks += " calc(" + px_text(w[i]) + "ch + " + px_text(px) + "px)";
    }
    const double file_w = cols.empty() ? 0 : w[0];
    out += "<style>\n#t thead, #t tbody tr { grid-template-columns: " + tracks + "; }\n";
    out += "#t { width: clamp(calc(" + px_text(fixed_ch + file_min) + "ch + " + px_text(fixed_px) +
           "px), 100%, calc(" + px_text(fixed_ch + file_w) + "ch + " + px_text(fixed_px) + "px)); }\n";
    // The headings over several columns or rows.
    out += "#t th[rowspan=\"2\"] { grid-row: span 2; }\n#t th[rowspan=\"3\"] { grid-row: span 3; }\n";
    std::vector<int> spans = {2, 3};
    for (const band_table *tab : tabs)
        spans.push_back(2 * (tab->n - 1));
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    for (int n : spans)
        out += "#t th[colspan=\"" + std::to_string(n) + "\"] { grid-column: span " + std::to_string(n) + "; }\n";
    for (size_t i = 0; i < cols.size(); i++)
        if (cols[i].def->left && cols[i].def->k != kind::file)
            out += "#t tbody td:nth-child(" + std::to_string(i + 1) + ") { text-align: left; }\n";
    out += "</style>\n";
}

namespace {

// A column's own heading, with what the script needs to know of it.
void put_leaf(std::string &out, const column &c, size_t i, int rows)
{
    out += "<th data-kind=\"";
    out += c.def->name;
    out += "\" data-i=\"";
    out += std::to_string(i);
    out += "\" data-sort=\"";
    out += sorting_name[static_cast<int>(c.def->sort)];
    out += '"';
    if (c.at >= 0) {
        out += " data-at=\"";
        out += std::to_string(c.at);
        out += '"';
    }
    if (c.tab != nullptr) {
        out += " data-table=\"";
        out += c.tab->name;
        out += "\" data-band=\"";
        out += std::to_string(c.band);
        out += '"';
    }
    if (rows > 1) {
        out += " rowspan=\"";
        out += std::to_string(rows);
        out += '"';
    }
    out += '>';
    out += c.def->heading;
    out += "</th>";
}

void put_span(std::string &out, int n, const std::string &text)
{
    out += "<th colspan=\"";
    out += std::to_string(n);
    out += "\">";
    out += text;
    out += "</th>";
}

// Three rows of headings: the columns of the record and the criteria's
// count span all three; the figures of ALL stand under "ALL"; a band's S/N
// and REP under its centre, the bands under their table.
void put_head(std::string &out, const std::vector<column> &cols)
{
    out += "<thead><tr>";
    for (size_t i = 0; i < cols.size(); i++) {
        const column &c = cols[i];
        if (is_band(c.def->k)) {
            if (c.band == 1 && c.def->k == kind::band_sn)
                put_span(out, 2 * (c.tab->n - 1),
                         std::string(c.tab->name) + (c.tab->n == 2 ? " band" : " bands") + " (kHz)");
        } else if (c.def->over != nullptr) {
            if (i == 0 || cols[i - 1].def->over == nullptr || std::strcmp(cols[i - 1].def->over, c.def->over) != 0) {
                int n = 0;
                while (i + static_cast<size_t>(n) < cols.size() &&
                       cols[i + static_cast<size_t>(n)].def->over != nullptr &&
                       std::strcmp(cols[i + static_cast<size_t>(n)].def->over, c.def->over) == 0)
                    n++;
                put_span(out, n, c.def->over);
            }
        } else {
            put_leaf(out, c, i, 3);
        }
    }
    out += "</tr>\n<tr>";
    for (size_t i = 0; i < cols.size(); i++) {
        const column &c = cols[i];
        if (c.def->over != nullptr && !is_band(c.def->k))
            put_leaf(out, c, i, 2);
        else if (c.def->k == kind::band_sn)
            put_span(out, 2, centre_text(c.tab->centres[c.band]));
    }
    out += "</tr>\n<tr>";
    for (size_t i = 0; i < cols.size(); i++)
        if (is_band(cols[i].def->k))
            put_leaf(out, cols[i], i, 1);
    out += "</tr></thead>\n";
}

// The colour step of a band's S/N: below 0, 0 to 3, 3 to 6, 6 to 10, 10 to
// 20, and 20 dB or more.
const char *sn_step(float v)
{
    return v < 0 ? "s0" : v < 3 ? "s1" : v < 6 ? "s2" : v < 10 ? "s3" : v < 20 ? "s4" : "s5";
}

// A figure's cell: its classes (the S/N's colour step; "y" on the S/N of a
// band that meets the criteria; "lo" on a figure below its criterion) and
// the figure as the report rounds it.
void put_figure_cell(std::string &out, const column &c, const page_entry &e, const page_criteria &crit)
{
    const float v = figure_of(c, e);
    std::string cls;
    if (c.def->k == kind::band_sn && !std::isnan(v)) {
        cls = sn_step(v);
        if (band_meets(e, c.band, crit))
            cls += " y";
        if (v < crit.sn)
            cls += " lo";
    } else if (c.def->k == kind::band_rep && v < crit.rep) {
        cls = "lo";
    }
    if (cls.empty()) {
        out += "<td>";
    } else {
        out += "<td class=\"";
        out += cls;
        out += "\">";
    }
    put_rounded(out, v);
}

// The file's cell: the name as the link to its figure, or no link without
// one; its head in a span of its own, which the style shortens where the
// column is narrow, its kept end as plain text.
void put_file_cell(std::string &out, const page_entry &e)
{
    const name_parts p = split_name(e.name);
    out += "<th>";
    if (e.href.empty()) {
        out += "<a>";
    } else {
        out += "<a href=\"";
        out += e.href;
        out += "\">";
    }
    if (!p.head.empty()) {
        out += "<span class=\"h\">";
        put_markup(out, p.head);
        out += "</span>";
    }
    put_markup(out, p.tail);
    out += "</a>";
}

// A row of the table: one recording. The row carries for the script its
// figures unrounded (data-v, in the order of their headings' data-at), the
// band table for the pane (data-t), the title's facts as the figure gives
// them (data-f), its group in the summary (data-g, when not the first) and
// why it has no figure (data-nofig).
void put_row(std::string &out, const std::vector<column> &cols, const page_entry &e, const page_criteria &crit)
{
    const int met = bands_meeting(e, crit);
    out += met >= crit.bands ? "<tr class=\"ok\" data-v=\"" : "<tr class=\"no\" data-v=\"";
    bool first = true;
    for (const column &c : cols) {
        if (c.at < 0 || !applies(c, e))
            continue;
        if (!first)
            out += ' ';
        first = false;
        put_exact(out, figure_of(c, e));
    }
    out += "\" data-t=\"";
    put_markup(out, e.pane);
    out += "\" data-f=\"";
    put_markup(out, e.facts);
    out += '"';
    if (e.group != 0) {
        out += " data-g=\"";
        out += std::to_string(e.group);
        out += '"';
    }
    if (e.href.empty()) {
        out += " data-nofig=\"";
        put_markup(out, e.no_figure);
        out += '"';
    }
    out += '>';
    for (const column &c : cols) {
        if (c.def->k == kind::file) {
            put_file_cell(out, e);
            continue;
        }
        if (!applies(c, e)) {
            out += "<td>";
            continue;
        }
        switch (c.def->k) {
        case kind::ear: out += e.left ? "<td>Left" : "<td>Right"; break;
        case kind::date:
            out += "<td>";
            put_markup(out, e.date);
            break;
        case kind::points: out += "<td>" + std::to_string(e.npts); break;
        case kind::rate: out += "<td>" + std::to_string(e.rate); break;
        case kind::table:
            out += "<td>";
            out += e.tab->name;
            break;
        case kind::meeting:
            if (e.no_response)
                out += "<td class=\"nr\">no response";
            else
                out += "<td>" + std::to_string(met) + " of " + std::to_string(e.tab->n - 1);
            break;
        default: put_figure_cell(out, c, e, crit); break;
        }
    }
    // The cells' end tags are left out, as HTML allows; the row's is
    // written, so that the line's end stays out of the last cell.
    out += "</tr>\n";
}

} // namespace

void put_table(std::string &out, const std::vector<page_entry> &entries, const std::vector<const band_table *> &tabs,
               const page_criteria &crit)
{
    const std::vector<column> cols = columns_of(tabs);
    out += "<table id=\"t\">";
    put_head(out, cols);
    // The rows in groups of CHUNK, each group its own tbody: the browser
    // sets aside the groups out of view as blocks of the height their rows
    // would take (--n rows, when not CHUNK), without laying them out.
    constexpr size_t CHUNK = 100;
    for (size_t i = 0; i < entries.size() || i == 0; i += CHUNK) {
        const size_t n = std::min(CHUNK, entries.size() - i);
        if (i > 0)
            out += "</tbody>\n";
        if (n == CHUNK) {
            out += "<tbody>\n";
        } else {
            out += "<tbody style=\"--n:";
            out += std::to_string(n);
            out += "\">\n";
        }
        for (size_t j = i; j < i + n; j++)
            put_row(out, cols, entries[j], crit);
    }
    out += "</tbody></table>\n";
}
