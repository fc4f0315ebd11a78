// check_fixed [DECIMALS...]: put_fixed against printf for every float whose
// digits it forms itself (below 2^24 in magnitude; it leaves the others to
// printf), run by hand (about a minute per number of decimals on 8 cores;
// default 1 and 2, the "%.1f" and "%.2f" the outputs write). Prints the
// first differences and the count for each, and exits with status 1 on any.
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "report/shortest.h"

namespace {

uint64_t check(int d)
{
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> differ{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            std::string s;
            char want[128];
            for (uint64_t b = t; b < (uint64_t{1} << 32); b += threads) {
                const float v = std::bit_cast<float>(static_cast<uint32_t>(b));
                if (!(std::fabs(v) < 0x1p24f))
                    continue;
                s.clear();
                put_fixed(s, v, d);
                const int n = std::snprintf(want, sizeof want, "%.*f", d, static_cast<double>(v));
                if (static_cast<size_t>(n) != s.size() || std::memcmp(want, s.data(), s.size()) != 0)
                    if (differ++ < 10)
                        std::printf("%%.%df of %a: %s, printf %s\n", d, static_cast<double>(v), s.c_str(), want);
            }
        });
    for (std::thread &t : pool)
        t.join();
    return differ.load();
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<int> decimals;
    for (int i = 1; i < argc; i++)
        decimals.push_back(std::atoi(argv[i]));
    if (decimals.empty())
        decimals = {1, 2};
    uint64_t all = 0;
    for (int d : decimals) {
        const uint64_t differ = check(d);
        std::printf("%d decimals: %llu of the floats below 2^24 differ from printf\n", d,
                    static_cast<unsigned long long>(differ));
        all += differ;
    }
    return all == 0 ? 0 : 1;
}
