#include "study/study.h"

#include <algorithm>
#include <tuple>

#include "tokname.h"

namespace {

auto order(const group_key &k)
{
    return std::tuple(k.tab->n, k.nfft, k.rate);
}

} // namespace

study::study(change_rules rules) : rules_(std::move(rules))
{
    if (!rules_.subject.empty())
        subject_ = std::make_unique<subject_pattern>(rules_.subject);
}

void study::add(std::string_view file, const patient_info &info, const report_rows &rows,
                std::vector<band_figures> bands)
{
    study_member m;
    m.id.file = file;
    m.id.patient = patient_name(info.last, info.first);
    m.id.left = info.left;
    m.id.date = info.date;
    m.key = {rows.tab, rows.nfft, rows.rate};
    m.npts = rows.npts;
    m.subject = subject_ ? subject_->subject(m.id.file) : m.id.patient;
    m.day = read_day(m.id.date, rules_.date_formats);
    if (rules_.follow)
        m.bands = std::move(bands);
    members_.push_back(std::move(m));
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
    for (const study_member &m : members_) {
        const auto at = std::find_if(g.groups.begin(), g.groups.end(),
                                     [&](const study_group &h) { return order(h.key) == order(m.key); });
        at->count++;
        at->same_npts = at->same_npts && m.npts == m.key.nfft;
        g.of.push_back(static_cast<size_t>(at - g.groups.begin()));
    }
    return g;
}
