#include "study/changes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "text.h"

band_change compare_band(std::span<const band_figures> visit, std::span<const band_figures> baseline,
                         bool baseline_date, int k, const criteria &crit, const change_rules &rules, double z,
                         double retest_sd)
{
    const band_figures &v = visit[static_cast<size_t>(k)];
    const band_figures &b = baseline[static_cast<size_t>(k)];
    band_change c;
    // Differences of two floats, rounded to float; NaN where either is.
    c.change_db = v.apb - b.apb;
    c.sn_change_db = v.sn - b.sn;
    c.met = meets(v, crit);
    c.baseline_met = meets(b, crit);
    // The change's standard error from the floats as the table shows them,
    // so that a reader of the table forms the same.
    c.retest_sd_db = static_cast<float>(retest_sd);
    const double sv = v.se, sb = b.se, r = c.retest_sd_db;
    c.change_se_db = static_cast<float>(std::sqrt(sv * sv + sb * sb + 2.0 * r * r));
    c.change_limit_db =
        std::isnan(c.change_se_db) ? NAN : static_cast<float>(std::max(rules.shift, z * c.change_se_db));
    const bool fell = c.change_db <= -c.change_limit_db; // false for a NaN
    const bool rose = c.change_db >= c.change_limit_db;
    const bool nothing_left = std::isnan(v.apb) || c.met == band_met::unknown;
    if (baseline_date)
        c.flag = change_flag::baseline;
    else if (c.baseline_met == band_met::yes && (nothing_left || (fell && c.met != band_met::yes)))
        c.flag = change_flag::lost;
    else if (c.baseline_met == band_met::yes && fell)
        c.flag = change_flag::drop;
    else if (c.met == band_met::yes && rose)
        c.flag = change_flag::rise;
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
    switch (f) {
    case change_flag::lost: return visit_state::lost;
    case change_flag::drop: return visit_state::dropped;
    case change_flag::rise: return visit_state::rose;
    default: break;
    }
    return visit_state::steady;
}

// The retest SD each band of a table is judged with.
using retest_of = std::map<std::pair<const band_table *, int>, double>;

// A series' visits and days, in order: each recording's visit number (its
// date's) and days since the baseline.
void number_visits(change_series &c, const study &s)
{
    const std::vector<study_member> &members = s.members();
    const study_member &base = members[c.visits.front()];
    c.n = base.key.tab->n;
    for (size_t i = 0; i < c.visits.size(); i++) {
        const int32_t days = days_since(members[c.visits[i]], base);
        if (i == 0 || days != c.days.back())
            c.dates++;
        c.visit.push_back(c.dates);
        c.days.push_back(days);
    }
}

// A series' bands against its baseline, and its course.
void compare_series(change_series &c, const study &s, double z, const retest_of &retest)
{
    const study_member &base = s.members()[c.visits.front()];
    const std::span<const band_figures> base_bands = s.bands(c.visits.front());
    const change_rules &rules = s.rules().changes;
    std::vector<visit_state> state(c.dates, visit_state::steady); // of each visit (date)
    for (size_t i = 0; i < c.visits.size(); i++) {
        for (int k = 0; k < c.n; k++) {
            const auto r = retest.find({base.key.tab, k});
            c.bands.push_back(compare_band(s.bands(c.visits[i]), base_bands, c.days[i] == 0, k, s.rules().crit, rules,
                                           z, r != retest.end() ? r->second : rules.retest_sd));
            state[c.visit[i] - 1] = worse(state[c.visit[i] - 1], state_of(c.bands.back().flag));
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
    const bool fell = std::any_of(state.begin() + 1, state.end(),
                                  [](visit_state v) { return v == visit_state::lost || v == visit_state::dropped; });
    c.rank = c.last_state == visit_state::lost      ? 0
             : c.last_state == visit_state::dropped ? 1
             : fell                                 ? 2
             : c.changed()                          ? 3
                                                    : 4;
}

// The retest SD of each band of each table the series meet, from the
// study's same-day retests: every pair of recordings of one series on one
// date, (d^2 - se1^2 - se2^2) / 2 averaged over a band's pairs, where both
// levels and both SEs are measurements.
std::vector<retest_estimate> estimate_retest(const study_changes &out, const study &s)
{
    struct sums {
        double total = 0;
        int pairs = 0;
    };
    std::vector<std::pair<std::pair<const band_table *, int>, sums>> by_band; // in the order met
    auto at = [&](const band_table *tab, int k) -> sums & {
        for (auto &[key, sum] : by_band)
            if (key.first == tab && key.second == k)
                return sum;
        by_band.push_back({{tab, k}, {}});
        return by_band.back().second;
    };
    for (const change_series &c : out.series) {
        const band_table *tab = s.members()[c.visits.front()].key.tab;
        for (int k = 0; k < c.n; k++)
            at(tab, k);
        for (size_t i = 0; i < c.visits.size(); i++)
            for (size_t j = i + 1; j < c.visits.size() && c.visit[j] == c.visit[i]; j++) {
                const std::span<const band_figures> a = s.bands(c.visits[i]), b = s.bands(c.visits[j]);
                for (int k = 0; k < c.n; k++) {
                    const band_figures &x = a[static_cast<size_t>(k)], &y = b[static_cast<size_t>(k)];
                    const double d = static_cast<double>(x.apb) - y.apb;
                    const double term =
                        (d * d - static_cast<double>(x.se) * x.se - static_cast<double>(y.se) * y.se) / 2;
                    if (std::isnan(term))
                        continue;
                    sums &sum = at(tab, k);
                    sum.total += term;
                    sum.pairs++;
                }
            }
    }
    const change_rules &rules = s.rules().changes;
    std::vector<retest_estimate> found;
    for (const auto &[key, sum] : by_band) {
        retest_estimate e{key.first, key.second, sum.pairs};
        e.sd = sum.pairs > 0 ? std::sqrt(std::max(0.0, sum.total / sum.pairs)) : 0.0;
        e.used = sum.pairs >= change_rules::min_pairs ? e.sd : rules.retest_sd;
        found.push_back(e);
    }
    return found;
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
        number_visits(c, s);
    }
    // The retest SD: the rules', or each band's from the study's own
    // same-day retests.
    const change_rules &rules = s.rules().changes;
    out.z = rules.z();
    retest_of retest;
    if (rules.from_study) {
        out.retest = estimate_retest(out, s);
        for (const retest_estimate &e : out.retest)
            retest[{e.tab, e.band}] = e.used;
    }
    for (change_series &c : out.series)
        compare_series(c, s, out.z, retest);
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
