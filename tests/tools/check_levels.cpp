// check_levels [THREADS]: the levels of the figure's spectrum, run by hand
// (a minute or two on 8 cores; `make check-levels`). power_levels, in every
// copy of its loop that this processor runs, against sum_level, the C
// library's log10 (tarvex/analysis/power_levels.cpp argues why they agree),
// bit for bit, for every transform length's norm (n = 1, 2, 4, ..., 4096):
//
//   - every positive finite float as a power (the powers of a spectrum are
//     sums of two squares of floats, and all of them lie in that range or
//     beyond it on either side);
//   - 2^15 powers in each binade of the doubles whose half is normal (the
//     binade's mantissas in steps, each with random low bits);
//   - 10^8 sums of two squares of random floats, as a spectrum's bin forms
//     its power;
//   - 2^20 powers per norm whose level lies within a few units in the last
//     place of a float rounding boundary (the midpoint between two floats),
//     where the fast path must leave the level to the library;
//   - zeros, negatives, infinities, NaNs and the ends of the range.
//
// It also measures how far the fast path's 10 log10 x lies from the
// library's (in units of 2^-53 (|w| + 1), against the bound of 10 that the
// tolerance of 512 covers), and how far the library's log10 lies from
// log10l (in units in the last place, against the 4 the bound allows).
// Prints the counts and exits with status 1 on any mismatch.
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "analysis/arctan.h"
#include "analysis/levels.h"

namespace {

constexpr int CHUNK = 4096;

std::vector<lane_copy> copies_here()
{
    std::vector<lane_copy> c;
    for (lane_copy copy : {lane_copy::baseline, lane_copy::avx2, lane_copy::avx512})
        if (lane_copy_runs(copy))
            c.push_back(copy);
    return c;
}

const char *copy_name(lane_copy c)
{
    return c == lane_copy::avx512 ? "avx512" : c == lane_copy::avx2 ? "avx2" : "baseline";
}

struct tally {
    std::atomic<uint64_t> values{0}, mismatches{0}, from_library{0};
    std::mutex m;
    double worst_w = 0;   // |fast 10 log10 x - library's| / (2^-53 (|w| + 1))
    double worst_lib = 0; // |log10(x) - log10l(x)| in units in the last place of log10(x)
};

const std::vector<lane_copy> copies = copies_here();
std::vector<double> norms;

// Every copy's levels of pw[0 .. n-1] against sum_level's, for every norm;
// and the fast 10 log10 against the library's (and, with lib_error, the
// library's log10 against log10l).
void check_chunk(const double *pw, int n, tally &t, bool lib_error)
{
    std::vector<float> got(static_cast<size_t>(n));
    std::vector<uint32_t> want(static_cast<size_t>(n));
    for (double norm : norms) {
        const level_terms lt{norm, 0};
        for (int k = 0; k < n; k++)
            want[static_cast<size_t>(k)] = std::bit_cast<uint32_t>(sum_level(pw[k], lt, true));
        for (lane_copy c : copies) {
            t.from_library += static_cast<uint64_t>(power_levels(c, pw, n, lt, got.data()));
            for (int k = 0; k < n; k++) {
                if (std::bit_cast<uint32_t>(got[static_cast<size_t>(k)]) != want[static_cast<size_t>(k)]) {
                    if (t.mismatches++ < 20) {
                        std::lock_guard<std::mutex> lock(t.m);
                        std::printf("MISMATCH %s: pw %a, norm %a: %a, sum_level %a\n", copy_name(c), pw[k], norm,
                                    static_cast<double>(got[static_cast<size_t>(k)]),
                                    static_cast<double>(std::bit_cast<float>(want[static_cast<size_t>(k)])));
                    }
                }
            }
        }
        t.values += static_cast<uint64_t>(n) * copies.size();
    }
    // The fast path's 10 log10 x against the library's, where x is normal.
    std::vector<double> x, w;
    for (int k = 0; k < n; k++) {
        const double h = 0.5 * pw[k];
        if (h >= 0x1p-1022 && h <= std::numeric_limits<double>::max())
            x.push_back(h);
    }
    w.resize(x.size());
    double worst_w = 0, worst_lib = 0;
    for (lane_copy c : copies) {
        ten_log10s(c, x.data(), static_cast<int>(x.size()), w.data());
        for (size_t k = 0; k < x.size(); k++) {
            const double lib = 10.0 * std::log10(x[k]);
            worst_w = std::max(worst_w, std::fabs(w[k] - lib) / (0x1p-53 * (std::fabs(lib) + 1)));
        }
    }
    if (lib_error) {
        for (size_t k = 0; k < x.size(); k += 16) {
            const double l = std::log10(x[k]);
            if (l == 0)
                continue;
            const long double exact = log10l(static_cast<long double>(x[k]));
            const double ulp = std::nextafter(std::fabs(l), HUGE_VAL) - std::fabs(l);
            worst_lib = std::max(worst_lib, static_cast<double>(std::fabs(static_cast<long double>(l) - exact) / ulp));
        }
    }
    std::lock_guard<std::mutex> lock(t.m);
    t.worst_w = std::max(t.worst_w, worst_w);
    t.worst_lib = std::max(t.worst_lib, worst_lib);
}

// Runs job(first, end, rng) over [0, total) in chunks on every thread.
template <class Job>
void in_parallel(unsigned threads, uint64_t total, Job job)
{
    std::atomic<uint64_t> next{0};
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; i++)
        pool.emplace_back([&, i] {
            std::mt19937_64 rng(1234 + i);
            for (;;) {
                const uint64_t first = next.fetch_add(CHUNK);
                if (first >= total)
                    break;
                job(first, std::min(total, first + CHUNK), rng);
            }
        });
    for (std::thread &t : pool)
        t.join();
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char *what, const tally &t, std::chrono::steady_clock::time_point start)
{
    std::printf("%-44s %13llu levels, %9llu from the library, %llu mismatches (%.0f s)\n", what,
                static_cast<unsigned long long>(t.values.load()),
                static_cast<unsigned long long>(t.from_library.load()),
                static_cast<unsigned long long>(t.mismatches.load()), seconds_since(start));
    std::fflush(stdout);
}

// Adds t's counts to all's, and its largest distances.
void fold(tally &all, const tally &t)
{
    all.values += t.values;
    all.from_library += t.from_library;
    all.mismatches += t.mismatches;
    all.worst_w = std::max(all.worst_w, t.worst_w);
    all.worst_lib = std::max(all.worst_lib, t.worst_lib);
}

} // namespace

int main(int argc, char **argv)
{
    const unsigned threads =
        argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : std::max(1u, std::thread::hardware_concurrency());
    if (threads < 1 || threads > 1024) {
        std::fprintf(stderr, "usage: check_levels [THREADS]\n");
        return 2;
    }
    for (int n = 1; n <= 4096; n *= 2)
        norms.push_back(level_terms_of(n, 25000).norm);
    std::printf("copies checked:");
    for (lane_copy c : copies)
        std::printf(" %s", copy_name(c));
    std::printf("; %zu norms, %u threads\n", norms.size(), threads);
    const auto start = std::chrono::steady_clock::now();
    tally all;

    // Every positive finite float.
    {
        tally t;
        const uint64_t floats = 0x7f800000u - 1;
        in_parallel(threads, floats, [&](uint64_t first, uint64_t end, std::mt19937_64 &) {
            double pw[CHUNK];
            int n = 0;
            for (uint64_t b = first; b < end; b++)
                pw[n++] = static_cast<double>(std::bit_cast<float>(static_cast<uint32_t>(b + 1)));
            check_chunk(pw, n, t, (first / CHUNK) % 64 == 0);
        });
        report("every positive finite float", t, start);
        fold(all, t);
    }
    // 2^15 per binade of x = pw / 2, over every normal binade.
    {
        tally t;
        const uint64_t per = uint64_t{1} << 15, binades = 2046;
        in_parallel(threads, per * binades, [&](uint64_t first, uint64_t end, std::mt19937_64 &rng) {
            double pw[CHUNK];
            int n = 0;
            for (uint64_t i = first; i < end; i++) {
                const uint64_t binade = i / per, step = i % per;
                const uint64_t mantissa = (step << 37) | (rng() & ((uint64_t{1} << 37) - 1));
                const double x = std::bit_cast<double>(((binade + 1) << 52) | mantissa);
                pw[n++] = 2 * x;
            }
            check_chunk(pw, n, t, true);
        });
        report("2^15 powers in each binade", t, start);
        fold(all, t);
    }
    // Sums of two squares of random finite floats.
    {
        tally t;
        in_parallel(threads, 100000000, [&](uint64_t first, uint64_t end, std::mt19937_64 &rng) {
            double pw[CHUNK];
            int n = 0;
            auto any_float = [&] {
                for (;;) {
                    const float f = std::bit_cast<float>(static_cast<uint32_t>(rng()));
                    if (std::isfinite(f))
                        return static_cast<double>(f);
                }
            };
            for (uint64_t i = first; i < end; i++) {
                const double re = any_float(), im = any_float();
                pw[n++] = re * re + im * im;
            }
            check_chunk(pw, n, t, true);
        });
        report("10^8 sums of two squares of floats", t, start);
        fold(all, t);
    }
    // Levels next to a float rounding boundary: for a random float F of a
    // level, the power whose level is the midpoint between F and the next
    // float up, and the doubles around it.
    {
        tally t;
        const uint64_t per_norm = uint64_t{1} << 20;
        in_parallel(threads, per_norm * norms.size(), [&](uint64_t first, uint64_t end, std::mt19937_64 &rng) {
            double pw[CHUNK];
            int n = 0;
            const double norm = norms[first / per_norm];
            std::uniform_real_distribution<float> level(-200.0f, 200.0f);
            for (uint64_t i = first; i + 5 <= end; i += 5) {
                const float f = level(rng);
                const double mid = (static_cast<double>(f) + std::nextafter(f, HUGE_VALF)) / 2;
                const long double x = powl(10.0L, (static_cast<long double>(mid) + norm) / 10);
                double p = static_cast<double>(2 * x);
                p = std::nextafter(std::nextafter(p, 0.0), 0.0);
                for (int k = 0; k < 5; k++, p = std::nextafter(p, HUGE_VAL))
                    pw[n++] = p;
            }
            // (A chunk lies within one norm's share; every norm's levels
            // of these powers are checked.)
            check_chunk(pw, n, t, false);
        });
        report("2^20 levels at a rounding boundary per norm", t, start);
        fold(all, t); // (its worst_lib is 0: the library is not measured here)
    }
    // The ends and what is not a power.
    {
        tally t;
        const double inf = HUGE_VAL, nan = std::numeric_limits<double>::quiet_NaN();
        const double dmin = std::numeric_limits<double>::min(), dmax = std::numeric_limits<double>::max();
        const double special[] = {0.0,
                                  -0.0,
                                  -1.0,
                                  inf,
                                  -inf,
                                  nan,
                                  -nan,
                                  dmin,
                                  2 * dmin,
                                  dmax,
                                  dmax / 2,
                                  dmin / 4,
                                  std::numeric_limits<double>::denorm_min(),
                                  1.0,
                                  2.0,
                                  0x1p-298,
                                  0x1p257,
                                  0.5};
        check_chunk(special, static_cast<int>(std::size(special)), t, false);
        report("zeros, infinities, NaNs and the ends", t, start);
        all.values += t.values;
        all.from_library += t.from_library;
        all.mismatches += t.mismatches;
    }
    std::printf("levels: %llu; from the library: %llu\n", static_cast<unsigned long long>(all.values.load()),
                static_cast<unsigned long long>(all.from_library.load()));
    std::printf("largest distance of the fast 10 log10 from the library's: %.3f units of 2^-53 (|w| + 1) "
                "(bound 10, tolerance 512)\n",
                all.worst_w);
    std::printf("largest error of the library's log10 seen: %.3f units in the last place (the bound allows 4)\n",
                all.worst_lib);
    std::printf("mismatches: %llu\n", static_cast<unsigned long long>(all.mismatches.load()));
    return all.mismatches == 0 && all.worst_w <= 10 && all.worst_lib <= 4 ? 0 : 1;
}
