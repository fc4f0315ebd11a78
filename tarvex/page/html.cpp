// The review page of a run: the collection of the run's recordings and
// refusals, and the page's writing.
//
// Everything on the page is known only when the run ends (the band tables
// and groups met decide the table's columns and the summary's panels), so
// each recording analysed leaves an entry (page_model.cpp), and write_page
// forms the page from them in one string: the skeleton page.html with its
// slots filled by the title line, the summary (page_summary.cpp), the
// table (page_table.cpp) and the page's own style and script, all built
// into the program.
//
// The page is static HTML that shows the title line, the summary and the
// whole table without JavaScript; page.js adds the review pane, sorting,
// the filters and the criteria.
#include "page/html.h"

#include <cstdio>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page.h"
#include "report/markup.h"
#include "staged.h"

namespace {

// The path of a figure as a link from the page's folder.
std::string figure_href(const std::filesystem::path &cwd, const std::filesystem::path &folder,
                        const std::string &figure)
{
    std::string out;
    if (folder.empty()) {
        put_url_path(out, figure);
        return out;
    }
    const std::filesystem::path rel = (cwd / figure).lexically_normal().lexically_relative(folder);
    put_url_path(out, rel.empty() ? figure : rel.string());
    return out;
}

std::string plural(size_t n, const char *one, const char *many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

// The title line: the recordings analysed (those with no response among
// them), the files refused or missing, and the figures that could not be
// written, with the first one's reason (a page whose figures are all
// missing says so where it is read first).
std::string title_line(const std::vector<page_entry> &entries, const std::vector<page_skip> &skips)
{
    size_t silent = 0, no_figure = 0;
    const std::string *first_reason = nullptr;
    for (const page_entry &e : entries) {
        silent += e.no_response ? 1 : 0;
        if (!e.no_figure.empty()) {
            no_figure++;
            if (first_reason == nullptr)
                first_reason = &e.no_figure;
        }
    }
    std::string s = plural(entries.size(), " recording analysed", " recordings analysed");
    if (silent > 0)
        s += " (" + std::to_string(silent) + " with no response)";
    s += ", " + std::to_string(skips.size()) + " refused or missing";
    if (first_reason != nullptr)
        s += ", " + plural(no_figure, " figure not written", " figures not written") + " (" + *first_reason + ")";
    return s;
}

void put_skipped(std::string &out, const std::vector<page_skip> &skips)
{
    if (skips.empty())
        return;
    out += "<ul id=\"skipped\">\n";
    for (const page_skip &s : skips) {
        out += "<li><span class=\"f\">";
        put_markup(out, s.name);
        out += "</span>: ";
        put_markup(out, s.reason);
        out += "</li>\n";
    }
    out += "</ul>\n";
}

std::string number_text(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// What the page's slots are filled from.
struct page_parts {
    const std::vector<page_entry> &entries;
    const std::vector<page_skip> &skips;
    const std::vector<study_group> &groups;
};

// Each slot of page.html by its name, with what fills it.
using slot_writer = void (*)(std::string &out, const page_parts &p);
constexpr std::pair<std::string_view, slot_writer> page_slots[] = {
    {"recordings",
     [](std::string &out, const page_parts &p) { out += plural(p.entries.size(), " recording", " recordings"); }},
    {"count", [](std::string &out, const page_parts &p) { out += std::to_string(p.entries.size()); }},
    {"style", [](std::string &out, const page_parts &) { out += page_css; }},
    {"table-style",
     [](std::string &out, const page_parts &p) { put_table_style(out, p.entries, tables_met(p.entries)); }},
    {"title", [](std::string &out, const page_parts &p) { put_markup(out, title_line(p.entries, p.skips)); }},
    {"skipped", [](std::string &out, const page_parts &p) { put_skipped(out, p.skips); }},
    {"dot-limit", [](std::string &out, const page_parts &) { out += std::to_string(SUMMARY_DOT_LIMIT); }},
    {"summary", [](std::string &out, const page_parts &p) { put_summary(out, p.entries, p.groups); }},
    {"c-sn", [](std::string &out, const page_parts &) { out += number_text(default_criteria.sn); }},
    {"c-rep", [](std::string &out, const page_parts &) { out += number_text(default_criteria.rep); }},
    {"c-n", [](std::string &out, const page_parts &) { out += std::to_string(default_criteria.bands); }},
    {"meeting",
     [](std::string &out, const page_parts &p) {
         size_t n = 0;
         for (const page_entry &e : p.entries)
             n += bands_meeting(e, default_criteria) >= default_criteria.bands ? 1u : 0u;
         out += std::to_string(n);
     }},
    {"table", [](std::string &out, const page_parts &p) { put_table(out, p.entries, tables_met(p.entries)); }},
    {"script", [](std::string &out, const page_parts &) { out += page_js; }},
};

slot_writer slot_named(std::string_view name)
{
    for (const auto &[n, w] : page_slots)
        if (n == name)
            return w;
    return nullptr;
}

// Fills slot `name` of page.html: false, with nothing written, for a name
// the page has no slot of (a misspelled one).
bool fill(std::string &out, std::string_view name, const page_parts &p)
{
    const slot_writer w = slot_named(name);
    if (w == nullptr)
        return false;
    w(out, p);
    return true;
}

// The skeleton's text in pieces: each run of text before a slot, then the
// slot's name, by turns; `{{` without its `}}` is text.
template <typename Text, typename Slot>
void walk_skeleton(std::string_view skeleton, Text text, Slot slot)
{
    for (size_t at = 0; at < skeleton.size();) {
        const size_t open = skeleton.find("{{", at);
        const size_t close = open == std::string_view::npos ? open : skeleton.find("}}", open + 2);
        if (close == std::string_view::npos) {
            text(skeleton.substr(at));
            break;
        }
        text(skeleton.substr(at, open - at));
        slot(skeleton.substr(open, close + 2 - open), skeleton.substr(open + 2, close - open - 2));
        at = close + 2;
    }
}

std::string page_text(std::vector<page_entry> &entries, const std::vector<page_skip> &skips, const study &run)
{
    // The study's members are the page's entries, in one order.
    const study::grouping grouped = run.groups();
    for (size_t i = 0; i < entries.size() && i < grouped.of.size(); i++)
        entries[i].group = grouped.of[i];
    const std::vector<study_group> &groups = grouped.groups;
    const page_parts parts{entries, skips, groups};
    std::string out;
    out.reserve(16384 + entries.size() * 1200);
    // The skeleton's text, with each {{name}} replaced by what fill() gives;
    // a slot it does not know stays as it is, where the page's tests see it.
    walk_skeleton(
        page_html, [&](std::string_view text) { out += text; },
        [&](std::string_view whole, std::string_view name) {
            if (!fill(out, name, parts))
                out += whole;
        });
    return out;
}

} // namespace

std::vector<std::string> unknown_slots(std::string_view skeleton)
{
    std::vector<std::string> unknown;
    walk_skeleton(
        skeleton,
        [&](std::string_view text) {
            if (text.find("{{") != std::string_view::npos)
                unknown.emplace_back(text.substr(text.find("{{")));
        },
        [&](std::string_view whole, std::string_view name) {
            if (slot_named(name) == nullptr)
                unknown.emplace_back(whole);
        });
    return unknown;
}

review_page::review_page(std::string path, const study &run) : path_(std::move(path)), study_(run) {}

write_result review_page::begin()
{
    std::error_code ec;
    cwd_ = std::filesystem::current_path(ec);
    if (!ec)
        folder_ = (cwd_ / path_).lexically_normal().parent_path();
    // The page is for sharing: permissions as the umask gives them.
    write_result made = file_.create(path_, ".tarvex-", shared_mode(), true);
    if (made.done())
        file_.name_on_stop();
    return made;
}

void review_page::skipped(const std::string &name, const char *reason)
{
    skips_.push_back({name, reason});
}

void review_page::add(std::string_view name, const patient_info &info, const std::string &figure,
                      const std::string &no_figure, const report_rows &rows)
{
    page_entry e = make_entry(name, info, rows);
    if (no_figure.empty())
        e.href = figure_href(cwd_, folder_, figure);
    else
        e.no_figure = no_figure;
    entries_.push_back(std::move(e));
}

write_result review_page::write()
{
    return file_.finish(page_text(entries_, skips_, study_));
}
