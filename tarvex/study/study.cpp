#include "study/study.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "analysis/measured.h"
#include "tokname.h"

namespace {

// Tables are told apart by band count, not by address; tab is dereferenced, so it must not be
// null.
auto order(const group_key &k)
{
    return std::tuple(k.tab->n, k.nfft, k.rate);
}

} // namespace

study::study(study_rules rules) : rules_(std::move(rules))
{
    if (!rules_.identity.subject.empty())
        subject_ = std::make_unique<subject_pattern>(rules_.identity.subject);
}

band_met meets(const band_figures &b, const criteria &c)
{
    if (std::isnan(b.sn) || std::isnan(b.rep))
        return band_met::unknown;
    return b.sn >= c.sn && b.rep >= c.rep ? band_met::yes : band_met::no;
}

int bands_meeting(std::span<const band_figures> bands, const criteria &c)
{
    int met = 0;
    for (size_t k = 1; k < bands.size(); k++)
        met += meets(bands[k], c) == band_met::yes ? 1 : 0;
    return met;
}

std::span<const band_figures> study::bands(size_t i) const
{
    const size_t at = members_[i].bands_at;
    const size_t end = i + 1 < members_.size() ? members_[i + 1].bands_at : bands_.size();
    return std::span<const band_figures>(bands_.data() + at, end - at);
}

study::entry study::entry_of(std::string_view file, const patient_info &info, const report_rows &rows) const
{
    entry e;
    study_member &m = e.member;
    m.id.file = file;
    m.id.patient = patient_name(info.last, info.first);
    m.id.left = info.left;
    m.id.date = info.date;
    m.key = {rows.tab, rows.nfft, rows.rate};
    m.npts = rows.npts;
    m.subject = subject_ ? subject_->subject(m.id.file) : m.id.patient;
    m.day = read_day(m.id.date, rules_.identity.date_formats);
    if (rules_.keep_bands) {
        const shown_rows s = shown(rows);
        for (int k = 0; k < rows.tab->n; k++)
            e.bands[k] = {s.apb[k], s.sn[k], s.rep[k], rows.apb_se[k]};
        e.n_bands = rows.tab->n;
    }
    return e;
}

void study::add(entry &&e)
{
    e.member.bands_at = bands_.size();
    bands_.insert(bands_.end(), e.bands, e.bands + e.n_bands);
    members_.push_back(std::move(e.member));
}

void study::add(std::string_view file, const patient_info &info, const report_rows &rows)
{
    add(entry_of(file, info, rows));
}

study::grouping study::groups() const
{
    grouping g;
    for (const study_member &m : members_)
        if (std::none_of(g.groups.begin(), g.groups.end(),
                         [&](const study_group &h) { return order(h.key) == order(m.key); }))
            g.groups.push_back({m.key, true, 0});
    std::sort(g.groups.begin(), g.groups.end(),
              [](const study_group &x, const study_group &y) { return order(x.key) < order(y.key); });
    g.of.reserve(members_.size());
    // Indexes are taken only after the sort, which moves the groups; the first pass guarantees
    // that each search finds one.
    for (const study_member &m : members_) {
        const auto at = std::find_if(g.groups.begin(), g.groups.end(),
                                     [&](const study_group &h) { return order(h.key) == order(m.key); });
        at->count++;
        at->same_npts = at->same_npts && m.npts == m.key.nfft;
        g.of.push_back(static_cast<size_t>(at - g.groups.begin()));
    }
    return g;
}
