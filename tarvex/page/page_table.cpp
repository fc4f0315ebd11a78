// The review page's table: a row per recording, its columns described once
// in `columns` below. Each column says where the script finds its cell of
// a recording in the run's description (data-src: the file's name, the
// subject, ..., or a figure among the row's values, data-at), how it shows
// it (data-show: as text, as a figure rounded as the report rounds it, a
// band's S/N with its colour and the criteria's marks, ...) and how it
// sorts (data-sort); and it gives, for a recording, the text the script
// will show, by which the columns' widths are worked out here, and the
// figure it sorts by. Every part of the table walks that list: the
// headings, the values of each recording in the description, the widths
// and the alignment. The script and the style find a column by what its
// heading carries, never by its number. A new column is one entry of the
// list.
//
// The page holds no row: the script draws the rows in view as grids of
// the same fixed columns, so the widths are worked out here, from the
// widths of the font's characters. The file column takes what the window
// leaves (a name too long for it is shortened in the middle by the style,
// keeping the file's own name).
#include <algorithm>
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
// its figure (among the recording's values, data-at), by the day of its
// date, or by the bands meeting the criteria.
enum class sorting { text, number, value, day, meeting };
constexpr const char *sorting_name[] = {"text", "number", "value", "day", "meeting"};

// What the script shows of one recording, as the widths are worked out
// from, and the figure it sorts by.
struct cell {
    std::string text; // as shown, before escaping; the widest the script writes, where it writes others
    float value = 0;  // for a column sorted by value
};

// The cell of recording e in a column (band k of its table, for a band
// column).
using cell_of = void (*)(cell &out, const page_entry &e, int k);

struct column_def {
    const char *kind;    // data-kind
    const char *heading; // the column's own heading
    const char *over;    // the heading over it and its neighbours of the same `over`, if any
    const char *src;     // data-src: the field of the description it shows
    const char *show;    // data-show: how the script shows it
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
    out.value = v;
}

// The columns in their order. The band columns (S/N and REP of a band)
// stand, next to each other, once for each band of each table met, in the
// order of the tables and the bands.
constexpr column_def columns[] = {
    {"file", "file", nullptr, "name", "name", sorting::text, true, 0, false, true,
     [](cell &out, const page_entry &e, int) { out.text = e.name; }},
    {"subject", "subject", nullptr, "subject", "text", sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = e.subject; }},
    {"ear", "ear", nullptr, "ear", "text", sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = e.left ? "Left" : "Right"; }},
    // The date as the file holds it, sorted by the day the study reads in
    // it (ISO or --date-format): an undated recording sorts last.
    {"date", "date", nullptr, "date", "text", sorting::day, true, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = e.date; }},
    {"points", "points", nullptr, "npts", "text", sorting::number, false, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = std::to_string(e.npts); }},
    {"rate", "rate (Hz)", nullptr, "rate", "text", sorting::number, false, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = std::to_string(e.rate); }},
    {"table", "bands", nullptr, "table", "text", sorting::text, true, 0, false, false,
     [](cell &out, const page_entry &e, int) { out.text = e.tab->name; }},
    {"all-rep", "REP (%)", "ALL", "v", "figure", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int) { figure_cell(out, e.bands[0].rep); }},
    {"all-sn", "S/N (dB)", "ALL", "v", "figure", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int) { figure_cell(out, e.bands[0].sn); }},
    {"stim", "stim (dB)", "ALL", "v", "figure", sorting::value, false, 0, false, false,
     [](cell &out, const page_entry &e, int) { figure_cell(out, e.stim); }},
    // A band's S/N, shown with its colour step, "y" where the band meets
    // the criteria, "lo" below its criterion (the script's).
    {"band-sn", "S/N", nullptr, "v", "sn", sorting::value, false, 9, true, false,
     [](cell &out, const page_entry &e, int k) { figure_cell(out, e.bands[k].sn); }},
    {"band-rep", "REP", nullptr, "v", "rep", sorting::value, false, 0, true, false,
     [](cell &out, const page_entry &e, int k) { figure_cell(out, e.bands[k].rep); }},
    // The bands meeting the criteria, which the script counts (at most all
    // of them), or "no response".
    {"meeting", "bands meeting", nullptr, "silent", "meeting", sorting::meeting, false, 0, false, false,
     [](cell &out, const page_entry &e, int) {
         const std::string all = std::to_string(e.tab->n - 1);
         out.text = e.no_response ? "no response" : all + " of " + all;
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
    const std::string s = allowed_text(raw);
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

// A column of this run's table: its definition, and for a band its table
// and band; `at` is the place of its figure among the values of a
// recording it applies to (data-at; those of the columns every recording
// has first, then those of its own band table, as put_values gives them),
// -1 for a column sorted otherwise.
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
    out += " data-src=\"";
    out += c.def->src;
    out += "\" data-show=\"";
    out += c.def->show;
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

size_t kept_end(std::string_view name)
{
    return utf16_units(split_name(name).tail);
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

page_table::page_table() : room_(NCOLUMNS, 0)
{
    for (size_t i = 0; i < NCOLUMNS; i++)
        room_[i] = heading_width(columns[i].heading);
    file_min_ = room_[0];
}

page_table::row_room page_table::room_of_row(const page_entry &e)
{
    row_room r;
    r.tab = e.tab;
    r.room.assign(NCOLUMNS + 1 + band_columns(*e.tab), 0);
    cell c;
    for (size_t i = 0; i < NCOLUMNS; i++) {
        if (columns[i].per_band)
            continue;
        c = cell{};
        columns[i].fill(c, e, 0);
        if (columns[i].name) {
            // Each column as wide as its widest cell; the shortened head
            // still shows its ellipsis.
            const name_parts name = split_name(c.text);
            r.room[i] = room_ch(name.head + name.tail);
            r.room[NCOLUMNS] = room_ch(name.tail) + (name.head.empty() ? 0 : 1.5);
            continue;
        }
        r.room[i] = room_ch(c.text);
    }
    for (size_t j = 0; j < band_columns(*e.tab); j++) {
        c = cell{};
        columns[BANDS_FROM + j % PER_BAND].fill(c, e, static_cast<int>(j / PER_BAND) + 1);
        r.room[NCOLUMNS + 1 + j] = room_ch(c.text);
    }
    return r;
}

void page_table::take(const row_room &r)
{
    table_room &own = room_of(r.tab);
    for (size_t i = 0; i < NCOLUMNS; i++)
        room_[i] = std::max(room_[i], r.room[i]);
    file_min_ = std::max(file_min_, r.room[NCOLUMNS]);
    for (size_t j = 0; j < own.room.size(); j++)
        own.room[j] = std::max(own.room[j], r.room[NCOLUMNS + 1 + j]);
}

void page_table::put_values(std::vector<float> &out, const page_entry &e)
{
    cell c;
    for (size_t i = 0; i < NCOLUMNS; i++) {
        if (columns[i].per_band || columns[i].sort != sorting::value)
            continue;
        c = cell{};
        columns[i].fill(c, e, 0);
        out.push_back(c.value);
    }
    for (int k = 1; k < e.tab->n; k++)
        for (size_t j = BANDS_FROM; j < BANDS_TO; j++) {
            if (columns[j].sort != sorting::value)
                continue;
            c = cell{};
            columns[j].fill(c, e, k);
            out.push_back(c.value);
        }
}

std::vector<const band_table *> page_table::tables() const
{
    std::vector<const band_table *> tabs;
    for (const table_room &t : tabs_)
        tabs.push_back(t.tab);
    return tabs;
}

namespace {

// This run's columns in their order, with their places among a
// recording's values.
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
void page_table::put_table(std::string &out) const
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
    out += "</tr></thead>\n<tbody></tbody></table>\n";
}
