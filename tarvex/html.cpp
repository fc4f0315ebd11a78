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
#include "html.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "cli.h"
#include "markup.h"
#include "page.h"
#include "staged.h"

std::string html_page;

namespace {

// The page's run: what page_add and page_skipped collect, and the page's
// file, created before the first file and written at the end.
struct page_run {
    std::vector<page_entry> entries;
    std::vector<page_skip> skips;
    staged_file file;
    // The working folder and the page's folder, absolute and normal, when
    // the page was begun; empty when the working folder can't be had
    // (links then stay relative to it).
    std::filesystem::path cwd, folder;
};

// The one object of the page's entry points.
page_run run_state;

// The path of a figure as a link from the page's folder.
std::string figure_href(const page_run &run, const std::string &figure)
{
    std::string out;
    if (run.folder.empty()) {
        put_url_path(out, figure);
        return out;
    }
    const std::filesystem::path rel = (run.cwd / figure).lexically_normal().lexically_relative(run.folder);
    put_url_path(out, rel.empty() ? figure : rel.string());
    return out;
}

std::string plural(size_t n, const char *one, const char *many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

// The title line: the recordings analysed (those with no response among
// them), and the files refused or missing.
std::string title_line(const page_run &run)
{
    size_t silent = 0;
    for (const page_entry &e : run.entries)
        silent += e.no_response ? 1 : 0;
    std::string s = plural(run.entries.size(), " recording analysed", " recordings analysed");
    if (silent > 0)
        s += " (" + std::to_string(silent) + " with no response)";
    return s + ", " + std::to_string(run.skips.size()) + " refused or missing";
}

void put_skipped(std::string &out, const page_run &run)
{
    if (run.skips.empty())
        return;
    out += "<ul id=\"skipped\">\n";
    for (const page_skip &s : run.skips) {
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

// Fills slot `name` of page.html.
void fill(std::string &out, std::string_view name, page_run &run, const std::vector<page_group> &groups)
{
    const std::vector<page_entry> &entries = run.entries;
    if (name == "recordings") {
        out += plural(entries.size(), " recording", " recordings");
    } else if (name == "count") {
        out += std::to_string(entries.size());
    } else if (name == "style") {
        out += page_css;
    } else if (name == "table-style") {
        put_table_style(out, entries, tables_met(entries));
    } else if (name == "title") {
        out += title_line(run);
    } else if (name == "skipped") {
        put_skipped(out, run);
    } else if (name == "dot-limit") {
        out += std::to_string(SUMMARY_DOT_LIMIT);
    } else if (name == "summary") {
        put_summary(out, entries, groups);
    } else if (name == "c-sn") {
        out += number_text(default_criteria.sn);
    } else if (name == "c-rep") {
        out += number_text(default_criteria.rep);
    } else if (name == "c-n") {
        out += std::to_string(default_criteria.bands);
    } else if (name == "meeting") {
        size_t n = 0;
        for (const page_entry &e : entries)
            n += bands_meeting(e, default_criteria) >= default_criteria.bands ? 1u : 0u;
        out += std::to_string(n);
    } else if (name == "table") {
        put_table(out, entries, tables_met(entries));
    } else if (name == "script") {
        out += page_js;
    }
}

std::string page_text(page_run &run)
{
    const std::vector<page_group> groups = group_entries(run.entries);
    std::string out;
    out.reserve(16384 + run.entries.size() * 1200);
    // The skeleton's text, with each {{name}} replaced by what fill() gives.
    const std::string_view skeleton = page_html;
    for (size_t at = 0; at < skeleton.size();) {
        const size_t open = skeleton.find("{{", at);
        if (open == std::string_view::npos) {
            out += skeleton.substr(at);
            break;
        }
        const size_t close = skeleton.find("}}", open + 2);
        out += skeleton.substr(at, open - at);
        fill(out, skeleton.substr(open + 2, close - open - 2), run, groups);
        at = close + 2;
    }
    return out;
}

} // namespace

void page_skipped(const std::string &name, const char *reason)
{
    if (!html_page.empty())
        run_state.skips.push_back({name, reason});
}

void page_add(std::string_view name, const patient_info &info, const std::string &figure, const std::string &no_figure,
              const report_rows &rows)
{
    if (html_page.empty())
        return;
    page_entry e = make_entry(name, info, rows);
    if (no_figure.empty())
        e.href = figure_href(run_state, figure);
    else
        e.no_figure = no_figure;
    run_state.entries.push_back(std::move(e));
}

bool page_begin()
{
    if (html_page.empty())
        return true;
    std::error_code ec;
    run_state.cwd = std::filesystem::current_path(ec);
    if (!ec)
        run_state.folder = (run_state.cwd / html_page).lexically_normal().parent_path();
    // The page is for sharing: permissions as the umask gives them.
    if (run_state.file.create(html_page, ".tarvex-", static_cast<mode_t>(0666 & ~current_umask()), true))
        return true;
    say_err("can't write %s: %s\n", html_page.c_str(), std::strerror(run_state.file.error()));
    return false;
}

bool write_page()
{
    if (html_page.empty())
        return true;
    const std::string text = page_text(run_state);
    if (run_state.file.write(text.data(), text.size()) && run_state.file.commit())
        return true;
    say_err("can't write %s: %s\n", html_page.c_str(), std::strerror(run_state.file.error()));
    return false;
}
