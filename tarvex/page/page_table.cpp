// The review page's table: a row per recording, its columns described once
// in `columns` below. Each column gives its cell of a recording (the text
// it shows, its classes and, for a column sorted by value, the value the
// script sorts by), and every part of the table walks that list: the
// headings, each row's cells, the values the row hands the script
// (data-v), the columns' widths and alignment. The script and the style
// find a column by the kind its heading carries (data-kind), never by its
// number. A new column is one entry of the list.
//
// A row's markup depends only on its own recording: the columns of the
// other band tables met are empty cells that the table puts in when the
// page is written (put_row), so that a row can be formed, and set aside,
// as soon as its recording is analysed.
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
#include "report/font.h"
#include "report/labels.h"
#include "report/markup.h"
#include "report/shown.h"
#include "text.h"

namespace {

// How a column is sorted: by its text, by the number its text shows, by
// the value its cell gives (the row's data-v), or by the bands meeting the
// criteria.
enum class sorting { text, number, value, meeting };
constexpr const char *sorting_name[] = {"text", "number", "value", "meeting"};

// What a column shows of one recording.
struct cell {
    std::string text;   // as shown, before escaping
    std::string cls;    // its classes, if any
    std::string value;  // what the script sorts it by, as data-v holds it (empty: none)
    std::string widest; // the widest text the script may write into it, when not `text`
};

// The cell of recording e in a column (band k of its table, for a band
// column), marked by the criteria c.
using cell_of = void (*)(cell &out, const page_entry &e, int k, const criteria &c);

struct column_def {
    const char *kind;    // data-kind
    const char *heading; // the column's own heading
    const char *over;    // the heading over it and its neighbours of the same `over`, if any
    sorting sort;
    bool left;     // text aligned to the left
    double extra;  // room beyond the padding in px: the criteria's mark
    bool per_band; // one column for each band of each table met
    bool name;     // the row's own heading: the file's name, as the link to its figure
    cell_of fill;
};

// A figure as the report rounds it, and unrounded as the value it sorts by.
void figure_cell(cell &out, float v)
{
    put_rounded(out.text, v);
    put_exact(out.value, v);
}

// The colour step of a band's S/N: below 0, 0 to 3, 3 to 6, 6 to 10, 10 to
// 20, and 20 dB or more.
const char *sn_step(float v)
{
    return v < 0 ? "s0" : v < 3 ? "s1" : v < 6 ? "s2" : v < 10 ? "s3" : v < 20 ? "s4" : "s5";
}

// The columns in their order. The band columns (S/N and REP of a band)
// stand, next to each other, once for each band of each table met, in the
// order of the tables and the bands.
constexpr column_def columns[] = {
    {"file", "file", nullptr, sorting::text, true, 0, false, true,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = e.name; }},
    {"subject", "subject", nullptr, sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = e.subject; }},
    {"ear", "ear", nullptr, sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = e.left ? "Left" : "Right"; }},
    // The date as the file holds it, sorted by the day the study reads in
    // it (ISO or --date-format): an undated recording sorts last.
    {"date", "date", nullptr, sorting::value, true, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) {
         out.text = e.date;
         if (e.day)
             out.value = std::to_string(*e.day);
     }},
    {"points", "points", nullptr, sorting::number, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = std::to_string(e.npts); }},
    {"rate", "rate (Hz)", nullptr, sorting::number, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = std::to_string(e.rate); }},
    {"table", "bands", nullptr, sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { out.text = e.tab->name; }},
    {"all-rep", "REP (%)", "ALL", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { figure_cell(out, e.bands[0].rep); }},
    {"all-sn", "S/N (dB)", "ALL", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { figure_cell(out, e.bands[0].sn); }},
    {"stim", "stim (dB)", "ALL", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &) { figure_cell(out, e.stim); }},
    // A band's S/N: its colour step, "y" where the band meets the criteria,
    // "lo" below its criterion.
    {"band-sn", "S/N", nullptr, sorting::value, false, 9, true, false,
     [](cell &out, const page_entry &e, int k, const criteria &c) {
         const float v = e.bands[k].sn;
         figure_cell(out, v);
         if (std::isnan(v))
             return;
         out.cls = sn_step(v);
         if (meets(e.bands[k], c) == band_met::yes)
             out.cls += " y";
         if (v < c.sn)
             out.cls += " lo";
     }},
    {"band-rep", "REP", nullptr, sorting::value, false, 0, true, false,
     [](cell &out, const page_entry &e, int k, const criteria &c) {
         figure_cell(out, e.bands[k].rep);
         if (e.bands[k].rep < c.rep)
             out.cls = "lo";
     }},
    // The bands meeting the criteria, which the script writes again for
    // other criteria (at most all of them), or "no response".
    {"meeting", "bands meeting", nullptr, sorting::meeting, false, 0, false, false,
     [](cell &out, const page_entry &e, int, const criteria &c) {
         const std::string all = std::to_string(e.tab->n - 1);
         if (e.no_response) {
             out.text = "no response";
             out.cls = "nr";
             return;
         }
         out.text = std::to_string(bands_meeting(e.figures(), c)) + " of " + all;
         out.widest = all + " of " + all;
     }},
};
constexpr size_t NCOLUMNS = std::size(columns);

// The band columns stand together: the columns before them and after them
// are the same for every row.
constexpr size_t first_band_column()
{
    size_t i = 0;
    while (i < NCOLUMNS && !columns[i].per_band)
        i++;
    return i;
}
constexpr size_t BANDS_FROM = first_band_column();
constexpr size_t bands_end()
{
    size_t i = BANDS_FROM;
    while (i < NCOLUMNS && columns[i].per_band)
        i++;
    return i;
}
constexpr size_t BANDS_TO = bands_end();
constexpr size_t PER_BAND = BANDS_TO - BANDS_FROM;
static_assert(std::none_of(columns + BANDS_TO, columns + NCOLUMNS, [](const column_def &d) { return d.per_band; }),
              "the band columns stand together");
static_assert(columns[0].name, "the file's name heads the row");

// A cell's padding and right border, px.
constexpr double CELL_PX = 9;

// --- widths -----------------------------------------------------------------

// The room text takes in the table's font, in ch (the width of a digit in
// the body's regular face, which the grid's widths are given in; each
// digit of a figure takes one with the table's tabular digits), by the
// widths of the font the figure's texts are measured by (report/font.h);
// a heading is bold.
double room_ch(std::string_view raw, bool bold = false)
{
    return text_width(as_utf8(raw), 1, bold) / text_width("0", 1);
}

// A heading may wrap between its words: the room of its widest word.
double heading_width(std::string_view text)
{
    double w = 0;
    for (size_t at = 0; at <= text.size();) {
        size_t end = std::min(text.find(' ', at), text.size());
        w = std::max(w, room_ch(text.substr(at, end - at), true));
        at = end + 1;
    }
    return w;
}

// A name's two parts: the part kept whole when the column is too narrow
// (the file's own name, or the end of a long one) and the rest, which the
// style shortens.
struct name_parts {
    std::string head, tail;
};

name_parts split_name(std::string_view raw)
{
    const std::string s = as_utf8(raw);
    const size_t slash = s.rfind('/');
    size_t cut = slash == std::string::npos ? 0 : slash + 1;
    // An own name wider than 20 ch keeps about its last 14 ch whole.
    if (room_ch(std::string_view(s).substr(cut)) > 20) {
        cut = s.size();
        while (cut > 0 && room_ch(std::string_view(s).substr(cut)) < 14) {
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

// The file's cell: the name as the link to its figure, or no link without
// one; its head in a span of its own, which the style shortens where the
// column is narrow, its kept end as plain text.
void put_name_cell(std::string &out, const page_entry &e, const name_parts &p)
{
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

// A cell as the row holds it; the cells' end tags are left out, as HTML
// allows.
void put_cell(std::string &out, const cell &c)
{
    if (c.cls.empty()) {
        out += "<td>";
    } else {
        out += "<td class=\"";
        out += c.cls;
        out += "\">";
    }
    put_markup(out, c.text);
}

// A column of this run's table: its definition, and for a band its table
// and band; `at` is the place of its value in data-v of a row it applies
// to (the values of the columns every row has first, then those of the
// row's own table), -1 for a column sorted otherwise.
struct column {
    const column_def *def;
    const band_table *tab = nullptr;
    int band = 0;
    int at = -1;
};

size_t band_columns(const band_table &tab)
{
    return PER_BAND * static_cast<size_t>(tab.n - 1);
}

void put_span(std::string &out, size_t n, const std::string &text)
{
    out += "<th colspan=\"";
    out += std::to_string(n);
    out += "\">";
    out += text;
    out += "</th>";
}

// A column's own heading, with what the script needs to know of it.
void put_leaf(std::string &out, const column &c, size_t i, int rows)
{
    out += "<th data-kind=\"";
    out += c.def->kind;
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

bool same_over(const column &a, const column &b)
{
    return a.def->over != nullptr && b.def->over != nullptr && std::strcmp(a.def->over, b.def->over) == 0;
}

} // namespace

page_table::page_table(const criteria &crit)
    : crit_(crit), room_(NCOLUMNS, 0), file_min_(heading_width(columns[0].heading))
{
    for (size_t i = 0; i < NCOLUMNS; i++)
        room_[i] = heading_width(columns[i].heading);
}

page_table::table_room &page_table::room_of(const band_table *tab)
{
    auto at = std::find_if(tabs_.begin(), tabs_.end(), [&](const table_room &t) { return t.tab == tab; });
    if (at != tabs_.end())
        return *at;
    table_room t{tab, std::vector<double>(band_columns(*tab))};
    for (size_t j = 0; j < t.room.size(); j++)
        t.room[j] = heading_width(columns[BANDS_FROM + j % PER_BAND].heading);
    // In the order of the tables' sizes.
    at = std::find_if(tabs_.begin(), tabs_.end(), [&](const table_room &u) { return u.tab->n > tab->n; });
    return *tabs_.insert(at, std::move(t));
}

table_row page_table::row(const page_entry &e)
{
    const criteria &crit = crit_;
    table_room &own = room_of(e.tab);
    std::vector<cell> common(NCOLUMNS), bands(own.room.size());
    for (size_t i = 0; i < NCOLUMNS; i++)
        if (!columns[i].per_band)
            columns[i].fill(common[i], e, 0, crit);
    for (size_t j = 0; j < bands.size(); j++)
        columns[BANDS_FROM + j % PER_BAND].fill(bands[j], e, static_cast<int>(j / PER_BAND) + 1, crit);

    // Each column as wide as its widest cell.
    const name_parts name = split_name(common[0].text);
    room_[0] = std::max(room_[0], room_ch(name.head + name.tail));
    // The shortened head still shows its ellipsis.
    file_min_ = std::max(file_min_, room_ch(name.tail) + (name.head.empty() ? 0 : 1.5));
    auto room_of_cell = [](const cell &c) { return room_ch(c.widest.empty() ? c.text : c.widest); };
    for (size_t i = 1; i < NCOLUMNS; i++)
        if (!columns[i].per_band)
            room_[i] = std::max(room_[i], room_of_cell(common[i]));
    for (size_t j = 0; j < bands.size(); j++)
        own.room[j] = std::max(own.room[j], room_of_cell(bands[j]));

    table_row r;
    r.tab = e.tab;
    // The row carries for the script the values of its cells (data-v, in
    // the order of their headings' data-at), the band table for the pane
    // (data-t), the title's facts as the figure gives them (data-f), its
    // group in the summary (data-g, when not the first) and why it has no
    // figure (data-nofig).
    r.open =
        bands_meeting(e.figures(), crit) >= crit.bands ? "<tr class=\"ok\" data-v=\"" : "<tr class=\"no\" data-v=\"";
    bool first = true;
    auto put_value = [&](const column_def &d, const cell &c) {
        if (d.sort != sorting::value)
            return;
        if (!first)
            r.open += ' ';
        first = false;
        r.open += c.value;
    };
    for (size_t i = 0; i < NCOLUMNS; i++)
        if (!columns[i].per_band)
            put_value(columns[i], common[i]);
    for (size_t j = 0; j < bands.size(); j++)
        put_value(columns[BANDS_FROM + j % PER_BAND], bands[j]);
    r.open += "\" data-t=\"";
    put_markup(r.open, e.pane);
    r.open += "\" data-f=\"";
    put_markup(r.open, e.facts);
    r.open += '"';
    if (e.href.empty()) {
        r.rest += " data-nofig=\"";
        put_markup(r.rest, e.no_figure);
        r.rest += '"';
    }
    r.rest += '>';
    put_name_cell(r.rest, e, name);
    for (size_t i = 1; i < BANDS_FROM; i++)
        put_cell(r.rest, common[i]);
    for (const cell &c : bands)
        put_cell(r.bands, c);
    for (size_t i = BANDS_TO; i < NCOLUMNS; i++)
        put_cell(r.after, common[i]);
    // The row's end tag is written, so that the line's end stays out of
    // the last cell.
    r.after += "</tr>\n";
    return r;
}

std::vector<const band_table *> page_table::tables() const
{
    std::vector<const band_table *> tabs;
    for (const table_room &t : tabs_)
        tabs.push_back(t.tab);
    return tabs;
}

void page_table::put_row(std::string &out, const table_row &r, size_t group) const
{
    out += r.open;
    if (group != 0) {
        out += " data-g=\"";
        out += std::to_string(group);
        out += '"';
    }
    out += r.rest;
    // The cells of the other tables met stay empty.
    for (const table_room &t : tabs_) {
        if (t.tab == r.tab) {
            out += r.bands;
            continue;
        }
        for (size_t j = 0; j < t.room.size(); j++)
            out += "<td>";
    }
    out += r.after;
}

namespace {

// This run's columns in their order, with their places in data-v.
std::vector<column> columns_of(const std::vector<const band_table *> &tabs)
{
    std::vector<column> cols;
    int common_values = 0;
    for (const column_def &d : columns)
        if (!d.per_band && d.sort == sorting::value)
            common_values++;
    int at = 0;
    for (size_t i = 0; i < NCOLUMNS; i++) {
        const column_def &d = columns[i];
        if (i == BANDS_FROM) {
            for (const band_table *tab : tabs) {
                int band_at = common_values;
                for (int k = 1; k < tab->n; k++)
                    for (size_t j = BANDS_FROM; j < BANDS_TO; j++)
                        cols.push_back({&columns[j], tab, k, columns[j].sort == sorting::value ? band_at++ : -1});
            }
        }
        if (d.per_band)
            continue;
        cols.push_back({&d, nullptr, 0, d.sort == sorting::value ? at++ : -1});
    }
    return cols;
}

} // namespace

void page_table::put_style(std::string &out) const
{
    const std::vector<column> cols = columns_of(tables());
    std::vector<double> w;
    for (size_t i = 0; i < NCOLUMNS; i++) {
        if (i == BANDS_FROM)
            for (const table_room &t : tabs_)
                w.insert(w.end(), t.room.begin(), t.room.end());
        if (!columns[i].per_band)
            w.push_back(room_[i]);
    }
    // The table is as wide as its widest file name asks, or as the window
    // allows, but never narrower than the file column's least.
    double fixed_ch = 0, fixed_px = 0;
    std::string tracks;
    for (size_t i = 0; i < cols.size(); i++) {
        const double px = CELL_PX + cols[i].def->extra;
        fixed_px += px;
        if (cols[i].def->name) {
            tracks += "minmax(0, 1fr)";
            continue;
        }
        fixed_ch += w[i];
        tracks += " calc(" + px_text(w[i]) + "ch + " + px_text(px) + "px)";
    }
    out += "<style>\n#t thead, #t tbody tr { grid-template-columns: " + tracks + "; }\n";
    out += "#t { width: clamp(calc(" + px_text(fixed_ch + file_min_) + "ch + " + px_text(fixed_px) +
           "px), 100%, calc(" + px_text(fixed_ch + room_[0]) + "ch + " + px_text(fixed_px) + "px)); }\n";
    // The headings over several columns or rows.
    out += "#t th[rowspan=\"2\"] { grid-row: span 2; }\n#t th[rowspan=\"3\"] { grid-row: span 3; }\n";
    std::vector<size_t> spans = {PER_BAND};
    for (size_t i = 0; i < cols.size(); i++)
        if (cols[i].def->over != nullptr && (i == 0 || !same_over(cols[i - 1], cols[i])))
            spans.push_back(static_cast<size_t>(std::find_if(cols.begin() + static_cast<long>(i), cols.end(),
                                                             [&](const column &c) { return !same_over(c, cols[i]); }) -
                                                cols.begin() - static_cast<long>(i)));
    for (const table_room &t : tabs_)
        spans.push_back(t.room.size());
    std::sort(spans.begin(), spans.end());
    spans.erase(std::unique(spans.begin(), spans.end()), spans.end());
    for (size_t n : spans)
        out += "#t th[colspan=\"" + std::to_string(n) + "\"] { grid-column: span " + std::to_string(n) + "; }\n";
    for (size_t i = 0; i < cols.size(); i++)
        if (cols[i].def->left && !cols[i].def->name)
            out += "#t tbody td:nth-child(" + std::to_string(i + 1) + ") { text-align: left; }\n";
    out += "</style>\n";
}

// Three rows of headings: the columns of the record and the criteria's
// count span all three; the figures of ALL stand under "ALL"; a band's S/N
// and REP under its centre, the bands under their table.
void page_table::put_head(std::string &out) const
{
    const std::vector<column> cols = columns_of(tables());
    out += "<table id=\"t\"><thead><tr>";
    for (size_t i = 0; i < cols.size(); i++) {
        const column &c = cols[i];
        if (c.def->per_band) {
            if (c.band == 1 && c.def == &columns[BANDS_FROM])
                put_span(out, band_columns(*c.tab),
                         std::string(c.tab->name) + (c.tab->n == 2 ? " band" : " bands") + " (kHz)");
        } else if (c.def->over != nullptr) {
            if (i == 0 || !same_over(cols[i - 1], c)) {
                size_t n = 0;
                while (i + n < cols.size() && same_over(cols[i + n], c))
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
        if (c.def->over != nullptr && !c.def->per_band)
            put_leaf(out, c, i, 2);
        else if (c.def == &columns[BANDS_FROM])
            put_span(out, PER_BAND, centre_text(c.tab->centres[c.band]));
    }
    out += "</tr>\n<tr>";
    for (size_t i = 0; i < cols.size(); i++)
        if (cols[i].def->per_band)
            put_leaf(out, cols[i], i, 1);
    out += "</tr></thead>\n";
}

// The rows in groups of ROW_GROUP, each group its own tbody: the browser
// sets aside the groups out of view as blocks of the height their rows
// would take (--n rows, when not ROW_GROUP), without laying them out.
void page_table::put_group(std::string &out, size_t i, size_t rows)
{
    if (i % ROW_GROUP != 0)
        return;
    if (i > 0)
        out += "</tbody>\n";
    const size_t n = std::min(ROW_GROUP, rows - i);
    if (n == ROW_GROUP) {
        out += "<tbody>\n";
    } else {
        out += "<tbody style=\"--n:";
        out += std::to_string(n);
        out += "\">\n";
    }
}

void page_table::put_end(std::string &out, size_t rows)
{
    if (rows == 0)
        put_group(out, 0, 0);
    out += "</tbody></table>\n";
}
