// The review page of a run. Everything on it is known only when the run
// ends (the band tables met decide the table's columns and the summary's
// panels), so each recording analysed leaves an entry, and write_page forms
// the page from them in one string.
//
// The page is static HTML that shows the title line, the summary (inline
// SVG) and the whole table without JavaScript; page.js adds the review
// pane, sorting, the filters and the criteria. What the script needs rides
// on the rows: the unrounded figures (as the CSV holds them) in data-v of
// each figure's cell and in data-rep of the row, the band table as the text
// report prints it in data-t, and the figure's link in the file's cell.
#include "html.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "cli.h"
#include "levels.h"
#include "staged.h"
#include "text.h"

std::string html_page;

namespace {

// What a row of the page shows of one recording. Empty figures are NaN.
struct entry {
    std::string name;      // the path analysed, its bytes as given
    std::string href;      // the figure, relative to the page's folder, URL-escaped; empty without one
    std::string no_figure; // why there is no figure
    std::string date;      // from the file
    std::string text;      // the band table as the report prints it
    bool left = false;
    int32_t npts = 0, rate = 0;
    const band_table *tab = nullptr;
    float rep[MAX_BANDS], sn[MAX_BANDS];
    float stim = 0; // of ALL
};

struct skipped {
    std::string name;
    const char *reason;
};

std::vector<entry> entries;
std::vector<skipped> skips;

// The page on its way: created before the first file, written at the end.
staged_file page_file;

bool is_empty(float v)
{
    return std::isnan(v);
}

// --- text -----------------------------------------------------------------

// Text from the file or the command line as HTML text or an attribute
// value: UTF-8 (bytes that are not UTF-8 taken as Latin-1, as the CSV has
// them), markup and quotes as references, and the code points that HTML
// does not allow in a document (controls other than tab and line feed,
// noncharacters) as U+FFFD.
void put_text(std::string &out, std::string_view raw)
{
    const std::string s = as_utf8(raw);
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1fu : n == 3 ? c & 0x0fu : c & 0x07u;
        for (size_t k = 1; k < n; k++)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3fu);
        const bool control = (cp < 0x20 && cp != '\t' && cp != '\n') || (cp >= 0x7f && cp < 0xa0);
        const bool nonchar = (cp >= 0xfdd0 && cp <= 0xfdef) || (cp & 0xfffeu) == 0xfffeu;
        if (control || nonchar)
            out += "\xef\xbf\xbd";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '\'')
            out += "&#39;";
        else
            out.append(s, i, n);
        i += n;
    }
}

// A path as a relative URL: every byte but the unreserved ones and "/"
// percent-encoded (so the link reaches the file whatever its bytes, and no
// ":" makes it look like a scheme).
std::string url_path(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : path) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~' || c == '/') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The folder of the page, absolute and normal, once; empty when the
// working folder can't be had (links then stay relative to it).
const std::filesystem::path &page_folder()
{
    static const std::filesystem::path folder = [] {
        std::error_code ec;
        std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (ec)
            return std::filesystem::path();
        return (cwd / html_page).lexically_normal().parent_path();
    }();
    return folder;
}

std::string figure_href(const std::string &figure)
{
    const std::filesystem::path &folder = page_folder();
    if (folder.empty())
        return url_path(figure);
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    std::filesystem::path rel = (cwd / figure).lexically_normal().lexically_relative(folder);
    return url_path(rel.empty() ? figure : rel.string());
}

// --- numbers ----------------------------------------------------------------

// A figure as the report rounds it (one decimal), nothing when empty.
void put_fixed(std::string &out, float v, int decimals = 1)
{
    if (is_empty(v))
        return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, static_cast<double>(v));
    out += buf;
}

// The unrounded figure, in the shortest form that reads back to the same
// float (as the CSV writes it), and as JavaScript reads infinities.
void put_exact(std::string &out, float v)
{
    if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
        return;
    }
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc())
        out.append(buf, end);
}

// A cell of a figure: its rounded text, and the unrounded one for sorting
// and the criteria; cls, when given, is the cell's class.
void put_cell(std::string &out, float v, const char *cls = nullptr)
{
    out += "<td";
    if (cls != nullptr) {
        out += " class=\"";
        out += cls;
        out += '"';
    }
    if (!is_empty(v)) {
        out += " data-v=\"";
        put_exact(out, v);
        out += '"';
    }
    out += '>';
    put_fixed(out, v);
    out += "</td>";
}

// The colour step of a band's S/N: below 0, 0 to 3, 3 to 6, 6 to 10, 10 to
// 20, and 20 dB or more.
const char *sn_class(float v)
{
    if (is_empty(v))
        return "b";
    if (v < 0)
        return "b s0";
    if (v < 3)
        return "b s1";
    if (v < 6)
        return "b s2";
    if (v < 10)
        return "b s3";
    if (v < 20)
        return "b s4";
    return "b s5";
}

void put_coord(std::string &out, double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    out += buf;
}

// A path's move to (x, y): "Mx y".
void put_move(std::string &out, double x, double y)
{
    out += 'M';
    put_coord(out, x);
    out += ' ';
    put_coord(out, y);
}

// --- the summary ------------------------------------------------------------

// The band tables met, in the order of the band tables' sizes (so the
// page's columns do not depend on the order of the files).
std::vector<const band_table *> tables_met()
{
    std::vector<const band_table *> tabs;
    for (const entry &e : entries)
        if (std::find(tabs.begin(), tabs.end(), e.tab) == tabs.end())
            tabs.push_back(e.tab);
    std::sort(tabs.begin(), tabs.end(), [](const band_table *x, const band_table *y) { return x->n < y->n; });
    return tabs;
}

double median(std::vector<float> &v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (static_cast<double>(v[n / 2 - 1]) + v[n / 2]) / 2.0;
}

// One panel: every recording's figure per band (S/N or REP) as a dot, the
// left ear's to the left of the band's place and the right ear's to the
// right, with the median of each ear as a bar.
void put_panel(std::string &out, const band_table &tab, bool rep)
{
    const int nb = tab.n - 1;
    const double col = nb > 6 ? 48 : 72;
    const double x0 = 52, y0 = 28, h = 180;
    const double w = col * nb;

    double lo = rep ? 0 : -10, hi = rep ? 100 : 30;
    for (const entry &e : entries) {
        if (e.tab != &tab)
            continue;
        for (int k = 1; k <= nb; k++) {
            const float v = rep ? e.rep[k] : e.sn[k];
            if (std::isfinite(v)) {
                lo = std::min(lo, static_cast<double>(v));
                hi = std::max(hi, static_cast<double>(v));
            }
        }
    }
    const double step = rep ? 20 : hi - lo > 80 ? 20 : 10;
    lo = std::floor(lo / step) * step;
    hi = std::ceil(hi / step) * step;
    auto y_of = [&](double v) { return y0 + h - (v - lo) / (hi - lo) * h; };

    out += "<svg class=\"panel\" xmlns=\"http://www.w3.org/2000/svg\" width=\"";
    put_coord(out, x0 + w + 12);
    out += "\" height=\"";
    put_coord(out, y0 + h + 40);
    out += "\" role=\"img\"><title>";
    out += rep ? "REP (%)" : "S/N (dB)";
    out += ", ";
    out += tab.name;
    out += " bands</title>";
    out += "<text class=\"pt\" x=\"";
    put_coord(out, x0);
    out += "\" y=\"16\">";
    out += rep ? "REP (%)" : "S/N (dB)";
    out += " \xe2\x80\x94 ";
    out += tab.name;
    out += " bands</text>";

    // Grid lines and their values.
    for (double v = lo; v <= hi + step / 2; v += step) {
        const double y = y_of(v);
        out += "<path class=\"g\" d=\"";
        put_move(out, x0, y);
        out += 'h';
        put_coord(out, w);
        out += "\"/><text class=\"yl\" x=\"";
        put_coord(out, x0 - 6);
        out += "\" y=\"";
        put_coord(out, y + 4);
        out += "\">";
        put_fixed(out, static_cast<float>(v), 0);
        out += "</text>";
    }
    // The bands' names.
    for (int k = 1; k <= nb; k++) {
        out += "<text class=\"xl\" x=\"";
        put_coord(out, x0 + col * (k - 0.5));
        out += "\" y=\"";
        put_coord(out, y0 + h + 16);
        out += "\">";
        out += centre_text(tab.centres[k]);
        out += "</text>";
    }
    out += "<text class=\"xl\" x=\"";
    put_coord(out, x0 + w / 2);
    out += "\" y=\"";
    put_coord(out, y0 + h + 34);
    out += "\">band centre (kHz)</text>";

    // The dots: one path per ear, a dot a zero-length stroke with round
    // caps; a recording's place within its ear's half of the band is fixed
    // by its place in the run.
    for (bool left : {true, false}) {
        std::vector<std::vector<float>> per_band(static_cast<size_t>(nb) + 1);
        out += left ? "<path class=\"dl\" d=\"" : "<path class=\"dr\" d=\"";
        size_t i = 0;
        for (const entry &e : entries) {
            if (e.tab != &tab || e.left != left)
                continue;
            const double jitter = std::fmod(static_cast<double>(i++) * 0.6180339887, 1.0);
            for (int k = 1; k <= nb; k++) {
                const float v = rep ? e.rep[k] : e.sn[k];
                if (!std::isfinite(v))
                    continue;
                per_band[static_cast<size_t>(k)].push_back(v);
                const double x = x0 + col * (k - 1) + (left ? 0.1 : 0.55) * col + jitter * 0.35 * col;
                put_move(out, x, y_of(v));
                out += "h0";
            }
        }
        out += "\"/>";
        for (int k = 1; k <= nb; k++) {
            std::vector<float> &v = per_band[static_cast<size_t>(k)];
            if (v.empty())
                continue;
            out += left ? "<path class=\"ml\" d=\"" : "<path class=\"mr\" d=\"";
            put_move(out, x0 + col * (k - 1) + (left ? 0.06 : 0.51) * col, y_of(median(v)));
            out += 'h';
            put_coord(out, 0.43 * col);
            out += "\"/>";
        }
    }
    out += "<path class=\"fr\" d=\"";
    put_move(out, x0, y0);
    out += 'h';
    put_coord(out, w);
    out += 'v';
    put_coord(out, h);
    out += 'h';
    put_coord(out, -w);
    out += "z\"/></svg>\n";
}

void put_summary(std::string &out, const std::vector<const band_table *> &tabs)
{
    out += "<section id=\"summary\"><h2>Summary</h2>\n"
           "<p class=\"legend\"><span class=\"kl\">\xe2\x97\x8f left ear</span> "
           "<span class=\"kr\">\xe2\x97\x8f right ear</span> "
           "<span class=\"km\">\xe2\x80\x94 median of each ear</span></p>\n";
    if (tabs.empty())
        out += "<p>No recording was analysed.</p>\n";
    for (const band_table *tab : tabs) {
        out += "<div class=\"panels\">";
        put_panel(out, *tab, false);
        put_panel(out, *tab, true);
        out += "</div>\n";
    }
    out += "</section>\n";
}

// --- the table --------------------------------------------------------------

// The room text takes in the table's font, in ch (the width of a digit, and
// of each digit of a figure with the table's tabular digits), by the
// widths of DejaVu Sans rounded up; characters beyond ASCII 1.2, those
// beyond the Latin, Greek and Cyrillic ones 2. Headings are bold: about a
// tenth wider (heading()). A file name wider than its column wraps.
double text_width(std::string_view raw)
{
    const std::string s = as_utf8(raw);
    double w = 0;
    for (size_t i = 0; i < s.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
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

double heading(std::string_view text)
{
    return 1.1 * text_width(text);
}

double figure_width(float v)
{
    std::string t;
    put_fixed(t, v);
    return text_width(t);
}

// The width of each column, so that every row can be laid out on its own
// (the rows are grids of the same columns, and the browser lays out only
// those in view): the widest of its cells and its heading (the sorting mark
// sits in the heading's padding). As a style for the table, with the spans of the
// headings over several columns.
void put_columns(std::string &out, const std::vector<const band_table *> &tabs)
{
    std::vector<double> w;
    for (const char *h : {"file", "ear", "date", "points", "rate (Hz)", "bands", "REP (%)", "S/N (dB)", "stim (dB)"})
        w.push_back(heading(h));
    w[1] = std::max(w[1], text_width("Right"));
    for (const band_table *tab : tabs)
        for (int k = 1; k < tab->n; k++)
            w.push_back(heading(centre_text(tab->centres[k])));
    int most = 0;
    for (const band_table *tab : tabs)
        most = std::max(most, tab->n - 1);
    const std::string of = std::to_string(most);
    w.push_back(std::max(heading("bands meeting"), 3.6 + 2.0 * static_cast<double>(of.size())));
    for (const entry &e : entries) {
        w[0] = std::max(w[0], text_width(e.name));
        w[2] = std::max(w[2], text_width(e.date));
        w[3] = std::max(w[3], text_width(std::to_string(e.npts)));
        w[4] = std::max(w[4], text_width(std::to_string(e.rate)));
        w[5] = std::max(w[5], text_width(e.tab->name));
        w[6] = std::max(w[6], figure_width(e.rep[0]));
        w[7] = std::max(w[7], figure_width(e.sn[0]));
        w[8] = std::max(w[8], figure_width(e.stim));
        size_t c = 9;
        for (const band_table *tab : tabs) {
            for (int k = 1; k < tab->n; k++, c++)
                if (tab == e.tab)
                    w[c] = std::max(w[c], figure_width(e.sn[k]));
        }
    }
    // A heading over a table's bands on one line, as far as its columns
    // allow: they share what it needs beyond them.
    size_t c = 9;
    for (const band_table *tab : tabs) {
        const size_t n = static_cast<size_t>(tab->n - 1);
        double have = 0;
        for (size_t k = 0; k < n; k++)
            have += w[c + k] + 13 / 7.0; // a cell's padding and border are about 2 ch
        const double need = heading(std::string("S/N (dB), ") + tab->name + " bands (kHz)") + 2;
        if (need > have)
            for (size_t k = 0; k < n; k++)
                w[c + k] += (need - have) / static_cast<double>(n);
        c += n;
    }
    // A cell's padding and border: 6 + 6 + 1 px.
    double sum = 0;
    std::string cols;
    char buf[64];
    for (double x : w) {
        sum += x;
        std::snprintf(buf, sizeof buf, "%scalc(%.1fch + 13px)", cols.empty() ? "" : " ", x);
        cols += buf;
    }
    out += "<style>\n#t thead, #t tbody tr { grid-template-columns: ";
    out += cols;
    std::snprintf(buf, sizeof buf, "; }\n#t { width: calc(%.1fch + %zupx); }\n", sum, 13 * w.size());
    out += buf;
    std::vector<int> spans = {3};
    for (const band_table *tab : tabs)
        if (std::find(spans.begin(), spans.end(), tab->n - 1) == spans.end())
            spans.push_back(tab->n - 1);
    std::sort(spans.begin(), spans.end());
    for (int n : spans) {
        out += "#t th[colspan=\"";
        out += std::to_string(n);
        out += "\"] { grid-column: span ";
        out += std::to_string(n);
        out += "; }\n";
    }
    out += "</style>\n";
}

// A row of the table: one recording.
void put_row(std::string &out, const entry &e, const std::vector<const band_table *> &tabs)
{
    out += "<tr data-rep=\"";
    for (int k = 1; k < e.tab->n; k++) {
        if (k > 1)
            out += ' ';
        if (!is_empty(e.rep[k]))
            put_exact(out, e.rep[k]);
    }
    out += "\" data-t=\"";
    put_text(out, e.text);
    if (e.href.empty()) {
        out += "\" data-nofig=\"";
        put_text(out, e.no_figure);
        out += "\"><td><span>";
        put_text(out, e.name);
        out += "</span></td><td>";
    } else {
        out += "\"><td><a href=\"";
        out += e.href;
        out += "\">";
        put_text(out, e.name);
        out += "</a></td><td>";
    }
    out += e.left ? "Left" : "Right";
    out += "</td><td>";
    put_text(out, e.date);
    out += "</td><td>";
    out += std::to_string(e.npts);
    out += "</td><td>";
    out += std::to_string(e.rate);
    out += "</td><td>";
    out += e.tab->name;
    out += "</td>";
    put_cell(out, e.rep[0]);
    put_cell(out, e.sn[0]);
    put_cell(out, e.stim);
    for (const band_table *tab : tabs) {
        for (int k = 1; k < tab->n; k++) {
            if (tab == e.tab)
                put_cell(out, e.sn[k], sn_class(e.sn[k]));
            else
                out += "<td></td>";
        }
    }
    out += "<td class=\"m\"></td></tr>\n";
}

// The columns of the table: file, ear, date, points, rate, table, the three
// figures of ALL, then a column per band of each table met, then the
// criteria's mark.
void put_table(std::string &out, const std::vector<const band_table *> &tabs)
{
    out += "<table id=\"t\"><thead><tr>"
           "<th rowspan=\"2\" data-c=\"0\">file</th>"
           "<th rowspan=\"2\" data-c=\"1\">ear</th>"
           "<th rowspan=\"2\" data-c=\"2\">date</th>"
           "<th rowspan=\"2\" data-c=\"3\" data-n=\"\">points</th>"
           "<th rowspan=\"2\" data-c=\"4\" data-n=\"\">rate (Hz)</th>"
           "<th rowspan=\"2\" data-c=\"5\">bands</th>"
           "<th colspan=\"3\">ALL</th>";
    for (const band_table *tab : tabs) {
        out += "<th colspan=\"";
        out += std::to_string(tab->n - 1);
        out += "\">S/N (dB), ";
        out += tab->name;
        out += " bands (kHz)</th>";
    }
    out += "<th rowspan=\"2\" data-c=\"m\" data-n=\"\" class=\"m\">bands meeting</th></tr>\n<tr>"
           "<th data-c=\"6\">REP (%)</th><th data-c=\"7\">S/N (dB)</th><th data-c=\"8\">stim (dB)</th>";
    int c = 9;
    for (const band_table *tab : tabs) {
        for (int k = 1; k < tab->n; k++) {
            out += "<th data-c=\"";
            out += std::to_string(c++);
            out += "\">";
            out += centre_text(tab->centres[k]);
            out += "</th>";
        }
    }
    out += "</tr></thead>\n";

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
            put_row(out, entries[j], tabs);
    }
    out += "</tbody></table>\n";
}

std::string page_text()
{
    const std::vector<const band_table *> tabs = tables_met();
    std::string out;
    out.reserve(4096 + entries.size() * 1200);
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src file: data: blob:; "
           "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
           "<link rel=\"icon\" href=\"data:,\">\n<title>tarvex: ";
    out += std::to_string(entries.size());
    out += entries.size() == 1 ? " recording" : " recordings";
    out += "</title>\n<style>\n";
    out += page_css;
    out += "</style>\n";
    put_columns(out, tabs);
    out += "</head>\n<body>\n<header>\n<h1 id=\"title\">";
    out += std::to_string(entries.size());
    out += entries.size() == 1 ? " recording analysed" : " recordings analysed";
    out += ", ";
    out += std::to_string(skips.size());
    out += " refused or missing</h1>\n";
    if (!skips.empty()) {
        out += "<ul id=\"skipped\">\n";
        for (const skipped &s : skips) {
            out += "<li><span class=\"f\">";
            put_text(out, s.name);
            out += "</span>: ";
            out += s.reason;
            out += "</li>\n";
        }
        out += "</ul>\n";
    }
    out += "</header>\n";
    put_summary(out, tabs);

    out += "<section id=\"review\"><h2>Recordings</h2>\n"
           "<form id=\"controls\" hidden>"
           "<fieldset><legend>Criteria</legend><label>S/N at least "
           "<input id=\"c-sn\" type=\"number\" step=\"any\" value=\"6\"> dB</label> "
           "<label>and REP at least <input id=\"c-rep\" type=\"number\" step=\"any\" value=\"70\"> %</label> "
           "<label>in at least <input id=\"c-n\" type=\"number\" step=\"1\" min=\"0\" value=\"3\"> bands</label>: "
           "<output id=\"count\"></output></fieldset>"
           "<fieldset><legend>Show</legend><label>file name containing "
           "<input id=\"f-name\" type=\"search\"></label> "
           "<label>ear <select id=\"f-ear\"><option value=\"\">both</option><option value=\"Left\">Left</option>"
           "<option value=\"Right\">Right</option></select></label> <output id=\"shown\"></output></fieldset>"
           "</form>\n"
           "<p class=\"key\">Band S/N (dB): <span class=\"s0\">below 0</span> <span class=\"s1\">0 to 3</span> "
           "<span class=\"s2\">3 to 6</span> <span class=\"s3\">6 to 10</span> <span class=\"s4\">10 to 20</span> "
           "<span class=\"s5\">20 or more</span></p>\n"
           "<div id=\"main\"><div id=\"list\">\n";
    put_table(out, tabs);
    // The review pane keeps its place from the start, so that showing a
    // figure does not lay the table out again.
    out += "</div>\n<aside id=\"pane\"><h3 id=\"pane-name\">Click a file name to see its figure.</h3>"
           "<img id=\"fig\" alt=\"\"><pre id=\"pane-text\"></pre></aside></div>\n</section>\n<script>\n";
    out += page_js;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace

void page_skipped(const std::string &name, const char *reason)
{
    if (!html_page.empty())
        skips.push_back({name, reason});
}

void page_add(std::string_view name, const patient_info &info, const std::string &figure, const std::string &no_figure,
              const report_rows &rows)
{
    if (html_page.empty())
        return;
    entry e;
    e.name = name;
    if (no_figure.empty())
        e.href = figure_href(figure);
    else
        e.no_figure = no_figure;
    e.date = info.date;
    e.left = info.left;
    e.npts = rows.npts;
    e.rate = rows.rate;
    e.tab = rows.tab;
    put_header(e.text, *rows.tab);
    put_rows(e.text, rows);
    for (int k = 0; k < rows.tab->n; k++) {
        e.rep[k] = rows.rep[k];
        const bool no_power = !sn_measured(rows, k);
        e.sn[k] = no_power ? NAN : rows.sn[k];
    }
    e.stim = rows.stim[0] == NO_LEVEL ? NAN : rows.stim[0];
    entries.push_back(std::move(e));
}

bool page_begin()
{
    if (html_page.empty())
        return true;
    // The page is for sharing: permissions as the umask gives them.
    if (page_file.create(html_page, ".tarvex-", static_cast<mode_t>(0666 & ~current_umask()), true))
        return true;
    say_err("can't write %s: %s\n", html_page.c_str(), std::strerror(page_file.error()));
    return false;
}

bool write_page()
{
    if (html_page.empty())
        return true;
    const std::string text = page_text();
    if (page_file.write(text.data(), text.size()) && page_file.commit())
        return true;
    say_err("can't write %s: %s\n", html_page.c_str(), std::strerror(page_file.error()));
    return false;
}
