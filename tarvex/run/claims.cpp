#include "run/claims.h"

#include <algorithm>
#include <functional>

#include "cli.h"

figure_claims::figure_claims(const output_paths &paths) : paths_(paths) {}

std::string figure_claims::reserved(const std::string &dest) const
{
    if (const char *what = paths_.owner(dest))
        return std::string("it would replace ") + what;
    if (stdout_.is(dest))
        return "it would replace standard output";
    return {};
}

figure_claims::shard &figure_claims::shard_of(const std::string &key)
{
    return shards_[std::hash<std::string>{}(key) % SHARDS];
}

void figure_claims::expect(std::span<wanting> files)
{
    for (wanting &w : files) {
        w.key = paths_.key(w.dest);
        shard &s = shard_of(w.key);
        std::lock_guard<std::mutex> lock(s.m);
        // In seq order: a batch may be expected after a later one.
        std::vector<wanted> &by = s.figures[w.key].by;
        const auto at =
            std::upper_bound(by.begin(), by.end(), w.seq, [](uint64_t q, const wanted &e) { return q < e.seq; });
        by.insert(at, {w.seq});
    }
}

void figure_claims::known(uint64_t first, uint64_t end)
{
    std::lock_guard<std::mutex> lock(known_m_);
    const uint64_t before = known_.load();
    uint64_t k = before;
    if (first == k)
        k = end;
    else
        ahead_.emplace(first, end);
    for (auto next = ahead_.find(k); next != ahead_.end(); next = ahead_.find(k)) {
        k = next->second;
        ahead_.erase(next);
    }
    if (k == before)
        return;
    known_.store(k);
    if (known_waiting_ > 0)
        known_cv_.notify_all();
}

bool figure_claims::settle(uint64_t seq, const std::string &key, bool analysed)
{
    // No earlier file may still be about to want the same figure.
    if (known_.load() < seq) {
        std::unique_lock<std::mutex> lock(known_m_);
        known_waiting_++;
        known_cv_.wait(lock, [&] { return known_.load() >= seq; });
        known_waiting_--;
    }
    shard &s = shard_of(key);
    std::unique_lock<std::mutex> lock(s.m);
    figure &f = s.figures[key];
    auto mine_at = [&] {
        size_t i = 0;
        while (f.by[i].seq != seq)
            i++;
        return i;
    };
    f.by[mine_at()].s = analysed ? state::analysed : state::not_analysed;
    // The earlier files of this figure decide first.
    const auto earlier_settled = [&] {
        for (size_t i = 0, n = mine_at(); i < n; i++)
            if (f.by[i].s == state::waiting)
                return false;
        return true;
    };
    if (!earlier_settled()) {
        s.waiting++;
        s.changed.wait(lock, earlier_settled);
        s.waiting--;
    }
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
    // Settled by every file that wants it: its key alone is kept.
    if (f.by.empty())
        std::vector<wanted>().swap(f.by);
    if (s.waiting > 0)
        s.changed.notify_all();
    return f.taken && f.owner == seq;
}

void figure_claims::release()
{
    for (shard &s : shards_) {
        std::unordered_map<std::string, figure> figures;
        {
            std::lock_guard<std::mutex> lock(s.m);
            figures.swap(s.figures);
        }
    }
}
