#include "run/claims.h"

#include <algorithm>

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
    // In seq order: a batch may be expected after a later one.
    std::vector<wanted> &by = figures_[k].by;
    const auto at = std::upper_bound(by.begin(), by.end(), seq, [](uint64_t s, const wanted &w) { return s < w.seq; });
    by.insert(at, {seq});
    key_of_.emplace(seq, std::move(k));
}

void figure_claims::known(uint64_t first, uint64_t end)
{
    std::lock_guard<std::mutex> lock(m_);
    bool moved = first == known_;
    if (moved)
        known_ = end;
    else
        ahead_.emplace(first, end);
    for (auto next = ahead_.find(known_); next != ahead_.end(); next = ahead_.find(known_)) {
        known_ = next->second;
        ahead_.erase(next);
        moved = true;
    }
    if (moved)
        settled_.notify_all();
}

bool figure_claims::settle(uint64_t seq, bool analysed)
{
    std::unique_lock<std::mutex> lock(m_);
    auto k = key_of_.find(seq);
    if (k == key_of_.end())
        return analysed; // never expected: nobody else wants its figure
    // No earlier file may still be about to want the same figure.
    settled_.wait(lock, [&] { return known_ >= seq; });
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
