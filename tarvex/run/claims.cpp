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

void figure_claims::expect(std::span<wanting> files)
{
    for (wanting &w : files)
        w.key = paths_.key(w.dest);
    std::lock_guard<std::mutex> lock(m_);
    for (const wanting &w : files) {
        // In seq order: a batch may be expected after a later one.
        std::vector<wanted> &by = figures_[w.key].by;
        const auto at =
            std::upper_bound(by.begin(), by.end(), w.seq, [](uint64_t s, const wanted &e) { return s < e.seq; });
        by.insert(at, {w.seq});
    }
}

template <class Ready>
void figure_claims::wait(std::unique_lock<std::mutex> &lock, Ready ready)
{
    if (ready())
        return;
    waiting_++;
    settled_.wait(lock, ready);
    waiting_--;
}

void figure_claims::changed()
{
    if (waiting_ > 0)
        settled_.notify_all();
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
        changed();
}

bool figure_claims::settle(uint64_t seq, const std::string &key, bool analysed)
{
    std::unique_lock<std::mutex> lock(m_);
    // No earlier file may still be about to want the same figure.
    wait(lock, [&] { return known_ >= seq; });
    figure &f = figures_[key];
    auto mine_at = [&] {
        size_t i = 0;
        while (f.by[i].seq != seq)
            i++;
        return i;
    };
    f.by[mine_at()].s = analysed ? state::analysed : state::not_analysed;
    // The earlier files of this figure decide first.
    wait(lock, [&] {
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
    changed();
    return f.taken && f.owner == seq;
}
