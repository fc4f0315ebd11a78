#include "study/changes.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

const char *flag_text(change_flag f)
{
    switch (f) {
    case change_flag::baseline: return "baseline";
    case change_flag::lost: return "lost";
    case change_flag::drop: return "drop";
    case change_flag::no_subject: return "no subject";
    case change_flag::no_date: return "no date";
    case change_flag::none: break;
    }
    return "";
}

const char *met_text(band_met m)
{
    switch (m) {
    case band_met::yes: return "yes";
    case band_met::no: return "no";
    case band_met::unknown: break;
    }
    return "";
}

band_met meets(const band_figures &b, const band_criteria &c)
{
    if (std::isnan(b.sn) || std::isnan(b.rep))
        return band_met::unknown;
    return b.sn >= c.sn && b.rep >= c.rep ? band_met::yes : band_met::no;
}

band_change compare_band(const study_member &visit, const study_member &baseline, bool first_visit, int k,
                         const change_rules &rules)
{
    const band_figures &v = visit.bands[static_cast<size_t>(k)];
    const band_figures &b = baseline.bands[static_cast<size_t>(k)];
    band_change c;
    // Differences of two floats, rounded to float; NaN where either is.
    c.change_db = v.apb - b.apb;
    c.sn_change_db = v.sn - b.sn;
    c.met = meets(v, rules.criteria);
    c.baseline_met = meets(b, rules.criteria);
    if (first_visit)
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

study_changes follow_ears(const study &s)
{
    study_changes out;
    const std::vector<study_member> &members = s.members();
    // A series by its subject, ear and group.
    using series_key = std::tuple<std::string, bool, const band_table *, int32_t, int32_t>;
    std::map<series_key, size_t> series_of;
    for (size_t i = 0; i < members.size(); i++) {
        const study_member &m = members[i];
        if (m.subject.empty()) {
            out.not_followed.push_back({i, change_flag::no_subject});
            continue;
        }
        if (!m.day) {
            out.not_followed.push_back({i, change_flag::no_date});
            continue;
        }
        const auto [at, added] = series_of.try_emplace(
            series_key(m.subject, m.id.left, m.key.tab, m.key.nfft, m.key.rate), out.series.size());
        if (added)
            out.series.emplace_back();
        out.series[at->second].visits.push_back(i);
    }
    // By date; a stable sort keeps one date's recordings in the order of
    // the arguments.
    for (change_series &c : out.series)
        std::stable_sort(c.visits.begin(), c.visits.end(),
                         [&](size_t a, size_t b) { return *members[a].day < *members[b].day; });
    return out;
}
