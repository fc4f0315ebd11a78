// The review page of a run: the recordings and refusals as they come, and
// the page's writing.
//
// Some of the page is known only when the run ends: the band tables and
// groups met decide the table's columns and the summary's panels, and the
// title line and the summary, which come first, count the whole run. So
// what the page holds of each recording analysed beyond the study's own
// (its figure's link, its pane's band table, its title's facts) goes, as
// it comes, to spill files with the refusals' lines; the page keeps of it
// a few numbers, what the title counts and the columns' widths. At the end
// the page is written in pieces: the skeleton page.html with its slots
// filled by the title line, the summary (page_summary.cpp), the table's
// style and headings (page_table.cpp), the refusals read back from their
// spill, the run's description (below, read back from the study and the
// spills) and the page's own style and script, all built into the program.
//
// The description is one JSON object in a script element that the browser
// does not run (type application/json), its texts escaped by
// put_json_string, so that no text can end the element: per recording, in
// the study's order, its group, ear, points, name (front-coded), figure's
// link, subject and date (each as a list of the distinct ones and their
// numbers), its pane and facts (skeletons and fields, page_data.cpp) and
// the figures it sorts by (float32, base64). page.js draws the table's
// rows in view from it, and adds the review pane, sorting, the filters and
// the criteria. Without JavaScript the page still shows the title line,
// the refusals, the summary and the section of changes, and says where the
// table is.
#include "page/html.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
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

// The length of the end of a name after its last '/', in UTF-16 code
// units: what the script keeps whole unless told otherwise.
size_t own_name_units(std::string_view shown)
{
    const size_t slash = shown.rfind('/');
    return utf16_units(slash == std::string_view::npos ? shown : shown.substr(slash + 1));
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

// What the page's slots are filled from: the counts, the criteria, the
// study and its groups (in their order), the table's columns, the spilled
// refusals, the run's description (formed from the study and the spilled
// columns), where the CSV table is, and the sink that takes the page's
// text as it is formed (`flush` writes out what `out` holds so far).
struct page_parts {
    title_counts counts;
    const criteria &crit; // the criteria the page opens with
    size_t meeting;
    const study &run;                // the run's study: its members, groups and series
    const study::grouping &grouping; // its groups, and each member's
    const page_table &table;
    spill &skips;
    const std::function<void(std::string &)> &flush;
    const std::function<void(std::string &)> &data; // the run's description
    const std::string &table_file;                  // where the CSV table is, as markup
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
    {"changes", [](std::string &out, const page_parts &p) { put_changes(out, p.run, p.grouping, p.flush); }},
    {"c-sn", [](std::string &out, const page_parts &p) { out += number_text(p.crit.sn); }},
    {"c-rep", [](std::string &out, const page_parts &p) { out += number_text(p.crit.rep); }},
    {"c-n", [](std::string &out, const page_parts &p) { out += std::to_string(p.crit.bands); }},
    {"meeting", [](std::string &out, const page_parts &p) { out += std::to_string(p.meeting); }},
    {"table", [](std::string &out, const page_parts &p) { p.table.put_table(out); }},
    {"data", [](std::string &out, const page_parts &p) { p.data(out); }},
    {"table-file", [](std::string &out, const page_parts &p) { out += p.table_file; }},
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
    : path_(std::move(path)), study_(run), crit_(run.rules().crit)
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
    // What the page holds of each recording waits beside it, on its disk.
    const std::string folder = std::filesystem::path(path_).parent_path().string();
    for (spill *s : {&names_, &links_, &panes_, &facts_, &values_})
        if (int err = s->create(folder); err != 0)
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

review_page::row review_page::row_of(const study_member &m, const patient_info &info, const std::string &figure,
                                     const std::string &no_figure, const report_rows &rows) const
{
    page_entry e = make_entry(m.id.file, info, rows);
    // Whose recording it is and its day, as the study's rules read them.
    e.subject = m.subject;
    e.day = m.day;
    row r;
    if (!no_figure.empty()) {
        r.no_figure = no_figure;
        r.figure_failed = true;
    } else if (!figure.empty()) {
        r.href = figure_href(cwd_, folder_, path_, figure);
        if (r.href.empty())
            r.no_figure = "its figure, " + figure + ", is not linked: the working folder is gone";
    }
    r.no_response = e.no_response;
    r.meets = bands_meeting(e.figures(), crit_) >= crit_.bands;
    r.room = page_table::room_of_row(e);
    std::string fields;
    r.pane_skeleton = text_packer::skeleton_of(allowed_text(e.pane), e.pane_head, fields);
    put_json_string(r.pane, fields);
    fields.clear();
    r.fact_skeleton = text_packer::skeleton_of(allowed_text(e.facts), 0, fields);
    put_json_string(r.facts, fields);
    page_table::put_values(r.values, e);
    r.shown = allowed_text(m.id.file);
    if (const size_t kept = kept_end(r.shown); kept != own_name_units(r.shown))
        r.cut = kept;
    return r;
}

void review_page::add(size_t member, row &&r)
{
    if (r.figure_failed && no_figure_++ == 0)
        first_no_figure_ = r.no_figure;
    const bool first = recordings_++ == 0;
    silent_ += r.no_response ? 1u : 0u;
    meeting_ += r.meets ? 1u : 0u;
    table_.take(r.room);
    // The row's item of each column, after a comma from the one before.
    std::string item;
    auto put = [&](spill &column) {
        if (!first)
            column.put(",");
        column.put(item);
        item.clear();
    };
    name_coder_.put(item, r.shown);
    item.pop_back(); // the coder's own comma
    put(names_);
    // The figure's link, or -1 and why there is none (empty when no
    // figure was asked for).
    if (r.href.empty()) {
        item += "-1,";
        put_json_string(item, r.no_figure);
    } else {
        link_coder_.put(item, r.href);
        item.pop_back();
    }
    put(links_);
    item += std::to_string(pane_forms_.number(std::move(r.pane_skeleton)));
    item += ',';
    item += r.pane; // a JSON string already
    put(panes_);
    item += std::to_string(fact_forms_.number(std::move(r.fact_skeleton)));
    item += ',';
    item += r.facts;
    put(facts_);
    for (const float v : r.values)
        value_writer_.put(item, v);
    values_.put(item);
    silent_flag_.push_back(r.no_response ? 1 : 0);
    if (r.cut)
        cuts_.emplace_back(member, *r.cut);
}

namespace {

// A column of texts as the distinct ones, in the order met, and each
// recording's number among them: {"d":[...],"i":[...]}; more gives what
// goes after "d" (a field of each distinct text).
template <typename Text, typename More>
void put_distinct(std::string &out, size_t n, Text text, More more, const std::function<void(std::string &)> &flush)
{
    std::map<std::string_view, uint32_t> index;
    std::vector<uint32_t> of(n);
    std::vector<size_t> first; // each distinct text's first recording
    for (size_t i = 0; i < n; i++) {
        const auto [at, made] = index.emplace(text(i), static_cast<uint32_t>(first.size()));
        if (made)
            first.push_back(i);
        of[i] = at->second;
    }
    out += "{\"d\":[";
    for (size_t k = 0; k < first.size(); k++) {
        if (k > 0)
            out += ',';
        put_json_string(out, text(first[k]));
        flush(out);
    }
    out += ']';
    more(out, first);
    out += ",\"i\":";
    put_numbers(out, of);
    out += '}';
}

} // namespace

void review_page::put_data(std::string &out, const study::grouping &g, const std::function<void(std::string &)> &flush)
{
    const std::vector<study_member> &members = study_.members();
    const size_t n = std::min(members.size(), silent_flag_.size());
    out += "{\"n\":";
    out += std::to_string(n);
    out += ",\"groups\":[";
    for (size_t k = 0; k < g.groups.size(); k++) {
        out += k > 0 ? ",{\"table\":" : "{\"table\":";
        put_json_string(out, g.groups[k].key.tab->name);
        out += ",\"rate\":";
        out += std::to_string(g.groups[k].key.rate);
        out += '}';
    }
    out += "],\"g\":";
    put_numbers(out, std::span(g.of).first(n));
    flush(out);
    out += ",\"ear\":\"";
    for (size_t i = 0; i < n; i++)
        out += members[i].id.left ? 'L' : 'R';
    out += "\",\"npts\":[";
    for (size_t i = 0; i < n; i++) {
        if (i > 0)
            out += ',';
        out += std::to_string(members[i].npts);
        flush(out);
    }
    out += "],\"silent\":[";
    bool first = true;
    for (size_t i = 0; i < n; i++)
        if (silent_flag_[i] != 0) {
            if (!first)
                out += ',';
            first = false;
            out += std::to_string(i);
        }
    out += "],\"subject\":";
    put_distinct(
        out, n, [&](size_t i) -> std::string_view { return members[i].subject; },
        [](std::string &, const std::vector<size_t> &) {}, flush);
    out += ",\"date\":";
    put_distinct(
        out, n, [&](size_t i) -> std::string_view { return members[i].id.date; },
        [&](std::string &o, const std::vector<size_t> &firsts) {
            // The day each date names, by the study's rules; null: none.
            o += ",\"day\":[";
            for (size_t k = 0; k < firsts.size(); k++) {
                if (k > 0)
                    o += ',';
                const std::optional<int32_t> &day = members[firsts[k]].day;
                o += day ? std::to_string(*day) : "null";
            }
            o += ']';
        },
        flush);
    // The columns as the rows filled them. The names, each against the
    // one before; where the end kept whole is not the own name (a long
    // one), its length.
    auto column = [&](spill &c) {
        while (c.next_piece(out))
            flush(out);
    };
    out += ",\"name\":[";
    column(names_);
    out += "],\"cut\":[";
    for (size_t k = 0; k < cuts_.size(); k++) {
        out += k > 0 ? ",[" : "[";
        out += std::to_string(cuts_[k].first);
        out += ',';
        out += std::to_string(cuts_[k].second);
        out += ']';
    }
    // The figures' links (-1 for none, then why).
    out += "],\"href\":[";
    column(links_);
    // The panes and the facts: their skeletons, then each row's.
    out += "],\"pane\":{\"k\":";
    pane_forms_.put_skeletons(out);
    out += ",\"r\":[";
    column(panes_);
    out += "]},\"facts\":{\"k\":";
    fact_forms_.put_skeletons(out);
    out += ",\"r\":[";
    column(facts_);
    // The figures each recording sorts by, in the order of the headings'
    // data-at.
    out += "]},\"v\":\"";
    column(values_);
    value_writer_.end(out);
    out += "\"}";
}

write_result review_page::write()
{
    // The summary's groups are the study's, in its order, formed once for
    // the summary, the description and the section of changes; the page's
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
    const std::function<void(std::string &)> data = [&](std::string &out) { put_data(out, grouping, flush); };
    // Where the table's figures are without the script: the run's CSV
    // table, by its name where it has one.
    std::string table_file =
        "Every figure of the table is also in the CSV table that <code>tarvex --csv</code> writes.";
    if (has_csv_ && csv_.empty()) {
        table_file = "Every figure of the table is also in this run's CSV table, on its standard output.";
    } else if (has_csv_) {
        const std::string name = cwd_.empty() ? csv_ : std::filesystem::path(csv_).lexically_relative(cwd_).string();
        table_file = "Every figure of the table is also in this run's CSV table, <a href=\"" +
                     figure_href(cwd_, folder_, path_, name.empty() ? csv_ : name) + "\">";
        put_markup(table_file, name.empty() ? csv_ : name);
        table_file += "</a>.";
    }
    const page_parts parts{{recordings_, silent_, skips_.size(), no_figure_, first_no_figure_},
                           crit_,
                           meeting_,
                           study_,
                           grouping,
                           table_,
                           skips_,
                           flush,
                           data,
                           table_file};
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
    for (const spill *sp : {&names_, &links_, &panes_, &facts_, &values_, &skips_})
        if (err == 0)
            err = sp->error();
    if (err != 0)
        return {err};
    return file_.finish(out);
}
