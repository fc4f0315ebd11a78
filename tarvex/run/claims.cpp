#include "run/claims.h"

#include "cli.h"

figure_claims::figure_claims(const output_paths &paths) : paths_(paths) {}

std::string figure_claims::reserved(const std::string &dest) const
{
    if (const char *what = paths_.owner(dest))
        return std::string("it would replace ") + what;
    if (is_standard_output(dest))
        return "it would replace standard output";
    return {};
}

void figure_claims::expect(uint64_t seq, const std::string &dest)
{
    std::string k = paths_.key(dest);
    std::lock_guard<std::mutex> lock(m_);
    figures_[k].by.push_back({seq});
    key_of_.emplace(seq, std::move(k));
}

bool figure_claims::settle(uint64_t seq, bool analysed)
{
    std::unique_lock<std::mutex> lock(m_);
    auto k = key_of_.find(seq);
    if (k == key_of_.end())
        return analysed; // never expected: nobody else wants its figure
    figure &f = figures_[k->second];
    key_of_.erase(k);
    auto mine_at = [&] {
        size_t i = 0;
        while (f.by[i].seq != seq)
            i++;
        return i;
    };
    f.by[mine_at()].s = analysed ? state::analysed : state::not_analysed;
    // The earlier files of this figure decide first.
    settled_.wait(lock, [&] {
        for (size_t i = 0, n = mine_at(); i < n; i++)
            if (f.by[i].s == state::waiting)
                return false;
        return true;
    });
    // The first one analysed takes it.
    const size_t me = mine_at();
    for (size_t i = 0; i <= me && !f.taken; i++)
        if (f.by[i].s == state::analysed) {
            f.taken = true;
            f.owner = f.by[i].seq;
        }
    f.by[me].done = true;
    size_t done = 0;
    while (done < f.by.size() && f.by[done].done)
        done++;
    f.by.erase(f.by.begin(), f.by.begin() + static_cast<std::ptrdiff_t>(done));
    settled_.notify_all();
    return f.taken && f.owner == seq;
}
