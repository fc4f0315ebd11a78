// The review page of a run: the recordings and refusals as they come, and
// the page's writing.
//
// Some of the page is known only when the run ends: the band tables and
// groups met decide the table's columns and the summary's panels, and the
// title line and the summary, which come first, count the whole run. So
// each recording analysed gives its row of the table at once (its cells
// depend on it alone, page_table.cpp), which goes to a spill file with
// the refusals' lines; the page keeps of it what the title and the summary
// need. At the end the page is written in pieces: the skeleton page.html
// with its slots filled by the title line, the summary (page_summary.cpp),
// the table's style and headings, the rows and refusals read back from the
// spill, and the page's own style and script, all built into the program.
//
// The page is static HTML that shows the title line, the summary and the
// whole table without JavaScript; page.js adds the review pane, sorting,
// the filters and the criteria.
#include "page/html.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "page/page.h"
#include "page/page_changes.h"
#include "report/markup.h"
#include "staged.h"

namespace {

// The path of a figure as a link from the page's folder: relative to it
// where the two paths can be related, else (the working folder gone, the
// page's path relative to it) a figure's absolute path; empty where the
// figure's place is not known (the working folder gone, the figure's path
// relative to it, the page's absolute). cwd and folder are absolute and
// normal, each empty where the working folder is gone (folder known all
// the same for a page of an absolute path); page is the page's path.
std::string figure_href(const std::filesystem::path &cwd, const std::filesystem::path &folder,
                        const std::filesystem::path &page, const std::string &figure)
{
    const std::filesystem::path f(figure);
    std::filesystem::path rel;
    if (!folder.empty() && (!cwd.empty() || f.is_absolute()))
        rel = (cwd / f).lexically_normal().lexically_relative(folder);
    else if (cwd.empty() && f.is_relative() && page.is_relative())
        // Both relative to the folder that is gone: related all the same.
        rel = f.lexically_normal().lexically_relative(page.has_parent_path() ? page.parent_path().lexically_normal()
                                                                             : std::filesystem::path("."));
    else if (cwd.empty() && f.is_absolute())
        rel = f;
    std::string out;
    if (!rel.empty())
        put_url_path(out, rel.string());
    else if (!cwd.empty())
        put_url_path(out, figure);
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
struct title_counts {
    size_t recordings, silent, skipped, no_figure;
    const std::string &first_no_figure;
};

std::string title_line(const title_counts &c)
{
    std::string s = plural(c.recordings, " recording analysed", " recordings analysed");
    if (c.silent > 0)
        s += " (" + std::to_string(c.silent) + " with no response)";
    s += ", " + std::to_string(c.skipped) + " refused or missing";
    if (c.no_figure > 0)
        s +=
            ", " + plural(c.no_figure, " figure not written", " figures not written") + " (" + c.first_no_figure + ")";
    return s;
}

// What the page's slots are filled from: the counts, the summary's groups
// (the study's, in their order, each with its figures), the table, the
// spilled rows and refusals, and the sink that takes the page's text as it
// is formed (`flush` writes out what `out` holds so far).
struct page_parts {
    title_counts counts;
    const criteria &crit; // the criteria the page opens with
    size_t meeting;
    const study &run;                // the run's study: its members, groups and series
    const study::grouping &grouping; // its groups, and each member's
    const page_table &table;
    spill &rows, &skips;
    const std::function<void(std::string &)> &flush;
};

// Each slot of page.html by its name, with what fills it.
using slot_writer = void (*)(std::string &out, const page_parts &p);
constexpr std::pair<std::string_view, slot_writer> page_slots[] = {
    {"recordings",
     [](std::string &out, const page_parts &p) { out += plural(p.counts.recordings, " recording", " recordings"); }},
    {"count", [](std::string &out, const page_parts &p) { out += std::to_string(p.counts.recordings); }},
    {"style", [](std::string &out, const page_parts &) { out += page_css; }},
    {"table-style", [](std::string &out, const page_parts &p) { p.table.put_style(out); }},
    {"title", [](std::string &out, const page_parts &p) { put_markup(out, title_line(p.counts)); }},
    {"skipped",
     [](std::string &out, const page_parts &p) {
         if (p.counts.skipped == 0)
             return;
         out += "<ul id=\"skipped\">\n";
         uint32_t key;
         std::vector<std::string> line;
         while (p.skips.next(key, line)) {
             out += line[0];
             p.flush(out);
         }
         out += "</ul>\n";
     }},
    {"dot-limit", [](std::string &out, const page_parts &) { out += std::to_string(SUMMARY_DOT_LIMIT); }},
    {"summary", [](std::string &out, const page_parts &p) { put_summary(out, p.run, p.grouping); }},
    {"changes", [](std::string &out, const page_parts &p) { put_changes(out, p.run); }},
    {"c-sn", [](std::string &out, const page_parts &p) { out += number_text(p.crit.sn); }},
    {"c-rep", [](std::string &out, const page_parts &p) { out += number_text(p.crit.rep); }},
    {"c-n", [](std::string &out, const page_parts &p) { out += std::to_string(p.crit.bands); }},
    {"meeting", [](std::string &out, const page_parts &p) { out += std::to_string(p.meeting); }},
    {"table",
     [](std::string &out, const page_parts &p) {
         p.table.put_head(out);
         const size_t n = p.rows.size();
         uint32_t member;
         std::vector<std::string> parts;
         for (size_t i = 0; i < n && p.rows.next(member, parts); i++) {
             page_table::put_group(out, i, n);
             const size_t group = p.grouping.of[member];
             const table_row r{p.grouping.groups[group].key.tab, std::move(parts[0]), std::move(parts[1]),
                               std::move(parts[2]), std::move(parts[3])};
             p.table.put_row(out, r, group);
             p.flush(out);
         }
         page_table::put_end(out, n);
     }},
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

review_page::review_page(std::string path, const study &run)
    : path_(std::move(path)), study_(run), crit_(run.rules().crit), table_(crit_)
{
}

write_result review_page::begin()
{
    std::error_code ec;
    cwd_ = std::filesystem::current_path(ec);
    if (!ec || std::filesystem::path(path_).is_absolute())
        folder_ = (cwd_ / path_).lexically_normal().parent_path();
    // The page is for sharing: permissions as the umask gives them.
    const write_result made = file_.create(path_, ".tarvex-", shared_mode(), true);
    if (!made.done())
        return made;
    file_.name_on_stop();
    // The rows wait beside the page, on its disk.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    if (int err = rows_.create(folder); err != 0)
        return {err};
    return {skips_.create(folder)};
}

void review_page::skipped(const std::string &name, const char *reason)
{
    std::string line = "<li><span class=\"f\">";
    put_markup(line, name);
    line += "</span>: ";
    put_markup(line, reason);
    line += "</li>\n";
    skips_.add(0, {line});
}

void review_page::add(size_t member, const patient_info &info, const std::string &figure, const std::string &no_figure,
                      const report_rows &rows)
{
    const study_member &m = study_.members()[member];
    page_entry e = make_entry(m.id.file, info, rows);
    // Whose recording it is and its day, as the study's rules read them.
    e.subject = m.subject;
    e.day = m.day;
    if (no_figure.empty()) {
        e.href = figure_href(cwd_, folder_, path_, figure);
        if (e.href.empty())
            e.no_figure = "its figure, " + figure + ", is not linked: the working folder is gone";
    } else {
        e.no_figure = no_figure;
        if (no_figure_++ == 0)
            first_no_figure_ = no_figure;
    }
    recordings_++;
    silent_ += e.no_response ? 1u : 0u;
    meeting_ += bands_meeting(e.figures(), crit_) >= crit_.bands ? 1u : 0u;
    // The row, under its member's index (which gives its group when the
    // page is written).
    const table_row r = table_.row(e);
    rows_.add(static_cast<uint32_t>(member), {r.open, r.rest, r.bands, r.after});
}

write_result review_page::write()
{
    // The summary's groups are the study's, in its order; the page's
    // recordings are the study's members.
    const study::grouping grouping = study_.groups();

    int err = 0;
    const std::function<void(std::string &)> flush = [&](std::string &out) {
        if (out.size() < (1u << 16))
            return;
        if (const write_result w = file_.write(out.data(), out.size()); !w.done() && err == 0)
            err = w.err;
        out.clear();
    };
    const page_parts parts{{recordings_, silent_, skips_.size(), no_figure_, first_no_figure_},
                           crit_,
                           meeting_,
                           study_,
                           grouping,
                           table_,
                           rows_,
                           skips_,
                           flush};
    std::string out;
    out.reserve(1u << 17);
    // The skeleton's text, with each {{name}} replaced by what fill() gives;
    // a slot it does not know stays as it is, where the page's tests see it.
    walk_skeleton(
        page_html, [&](std::string_view text) { out += text; },
        [&](std::string_view whole, std::string_view name) {
            if (!fill(out, name, parts))
                out += whole;
            flush(out);
        });
    if (err == 0)
        err = rows_.error() != 0 ? rows_.error() : skips_.error();
    if (err != 0)
        return {err};
    return file_.finish(out);
}
