#include "study/changes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "text.h"

band_change compare_band(std::span<const band_figures> visit, std::span<const band_figures> baseline,
                         bool baseline_date, int k, const criteria &crit, const change_rules &rules)
{
    const band_figures &v = visit[static_cast<size_t>(k)];
    const band_figures &b = baseline[static_cast<size_t>(k)];
    band_change c;
    // Differences of two floats, rounded to float; NaN where either is.
    c.change_db = v.apb - b.apb;
    c.sn_change_db = v.sn - b.sn;
    c.met = meets(v, crit);
    c.baseline_met = meets(b, crit);
    if (baseline_date)
        c.flag = change_flag::baseline;
    else if (c.baseline_met == band_met::yes && c.met != band_met::yes)
        c.flag = change_flag::lost;
    else if (c.baseline_met == band_met::yes && !std::isnan(c.change_db) && c.change_db <= -rules.shift)
        c.flag = change_flag::drop;
    return c;
}

int32_t days_since(const study_member &visit, const study_member &baseline)
{
    return *visit.day - *baseline.day;
}

namespace {

// Whether a recording without a date has a date text that no rule reads
// (else it has none, or a blank one).
bool date_unread(const study_member &m)
{
    return !m.day && m.id.date.find_first_not_of(" \t") != std::string::npos;
}

visit_state worse(visit_state a, visit_state b)
{
    return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

visit_state state_of(change_flag f)
{
    return f == change_flag::lost   ? visit_state::lost
           : f == change_flag::drop ? visit_state::dropped
                                    : visit_state::steady;
}

// A series' visits, days and bands against its baseline, and its course.
void compare_series(change_series &c, const study &s)
{
    const std::vector<study_member> &members = s.members();
    const study_member &base = members[c.visits.front()];
    const std::span<const band_figures> base_bands = s.bands(c.visits.front());
    c.n = base.key.tab->n;
    std::vector<visit_state> state; // of each visit (date), from 1
    for (size_t i = 0; i < c.visits.size(); i++) {
        const study_member &m = members[c.visits[i]];
        const int32_t days = days_since(m, base);
        if (i == 0 || days != c.days.back()) {
            c.dates++;
            state.push_back(visit_state::steady);
        }
        c.visit.push_back(c.dates);
        c.days.push_back(days);
        for (int k = 0; k < c.n; k++) {
            c.bands.push_back(
                compare_band(s.bands(c.visits[i]), base_bands, days == 0, k, s.rules().crit, s.rules().changes));
            state.back() = worse(state.back(), state_of(c.bands.back().flag));
        }
    }
    for (uint32_t v = 1; v < c.dates; v++)
        if (state[v] != visit_state::steady) {
            c.first_flagged = v + 1;
            c.first_state = state[v];
            c.first_flagged_day = c.days[static_cast<size_t>(
                std::find(c.visit.begin(), c.visit.end(), c.first_flagged) - c.visit.begin())];
            break;
        }
    if (c.dates > 1)
        c.last_state = state.back();
    c.rank = !c.changed() ? 3 : c.last_state == visit_state::lost ? 0 : c.last_state == visit_state::dropped ? 1 : 2;
}

} // namespace

study_changes follow_ears(const study &s)
{
    study_changes out;
    const std::vector<study_member> &members = s.members();
    // A series by its subject (as subjects compare), ear and group.
    using series_key = std::tuple<std::string, bool, const band_table *, int32_t, int32_t>;
    std::map<series_key, size_t> series_of;
    std::map<std::pair<std::string, bool>, std::vector<size_t>> of_ear;
    for (size_t i = 0; i < members.size(); i++) {
        const study_member &m = members[i];
        if (m.subject.empty()) {
            out.not_followed.push_back({i, change_flag::no_subject});
            continue;
        }
        if (!m.day) {
            out.not_followed.push_back({i, change_flag::no_date, date_unread(m)});
            continue;
        }
        std::string subject = subject_key(m.subject);
        const auto [at, added] = series_of.try_emplace(
            series_key(subject, m.id.left, m.key.tab, m.key.nfft, m.key.rate), out.series.size());
        if (added) {
            of_ear[{std::move(subject), m.id.left}].push_back(out.series.size());
            out.series.emplace_back();
        }
        out.series[at->second].visits.push_back(i);
    }
    // By date; a stable sort keeps one date's recordings in the order of
    // the arguments.
    for (change_series &c : out.series) {
        std::stable_sort(c.visits.begin(), c.visits.end(),
                         [&](size_t a, size_t b) { return *members[a].day < *members[b].day; });
        compare_series(c, s);
    }
    for (const auto &[ear, series] : of_ear)
        for (size_t a : series)
            for (size_t b : series)
                if (a != b)
                    out.series[a].others.push_back(b);
    return out;
}

// The study keeps its changes, formed here where the series are (study.cpp
// knows nothing of them but their type).
void drop_changes(const study_changes *c)
{
    delete c;
}

void study::follow_up()
{
    if (rules_.follow)
        changes_.reset(new study_changes(follow_ears(*this)));
}

std::vector<size_t> ears_in_order(const study_changes &s)
{
    std::vector<size_t> order;
    for (size_t i = 0; i < s.series.size(); i++)
        if (s.series[i].dates > 1)
            order.push_back(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return s.series[a].rank < s.series[b].rank; });
    return order;
}

namespace {

std::string count_of(size_t n, const char *one, const char *many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

} // namespace

std::vector<std::string> follow_notes(const study &s, const study_changes *c, const char *prog)
{
    std::vector<std::string> lines;
    const std::vector<study_member> &members = s.members();
    if (!s.rules().identity.subject.empty() && !members.empty() &&
        std::all_of(members.begin(), members.end(), [](const study_member &m) { return m.subject.empty(); }))
        lines.push_back(std::string(prog) + ": --subject '" + s.rules().identity.subject +
                        "' matches no file of the run\n");
    if (c == nullptr || c->not_followed.empty())
        return lines;
    size_t no_subject = 0, no_date = 0, unread = 0;
    const study_member *first_unread = nullptr;
    for (const unfollowed &u : c->not_followed) {
        const study_member &m = members[u.member];
        if (u.why == change_flag::no_subject) {
            no_subject++;
        } else if (u.unread) {
            unread++;
            if (first_unread == nullptr)
                first_unread = &m;
        } else {
            no_date++;
        }
    }
    std::string why;
    auto part = [&](const std::string &p) { why += (why.empty() ? "" : ", ") + p; };
    if (no_subject > 0)
        part(std::to_string(no_subject) + " without a subject");
    if (no_date > 0)
        part(std::to_string(no_date) + " without a date");
    if (unread > 0) {
        // The date as the file holds it, its control characters shown as
        // '?' (it goes to a terminal).
        std::string date = as_utf8(first_unread->id.date);
        date.erase(date.find_last_not_of(" \t") + 1);
        for (char &ch : date)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
                ch = '?';
        part(std::to_string(unread) + " with a date that reads by no format, e.g. " + date);
    }
    lines.push_back(std::string(prog) + ": " +
                    count_of(c->not_followed.size(), " recording not followed", " recordings not followed") + " (" +
                    why + "); the table of changes names them\n");
    return lines;
}
