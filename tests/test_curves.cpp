// The responses' curves, whose columns are found on the samples themselves
// where the scale keeps their order, against the curve of the same samples
// scaled one by one (the figure's curve of any values, which
// Plot.EachColumnKeepsItsLowestAndHighestInTheirOrder checks against each
// column's points): the same text for records of 2 to 4096 points (columns
// of 1 to 13 samples, the last ones read up to the end of the car), samples
// anywhere in their range, with ties, constant, or at both extremes, and
// scales of every kind: ordinary, negative, the smallest and the largest
// that keep the order, and those that do not (subnormal, zero, 2^100 and
// beyond, where products round together or overflow, infinite, NaN).
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/plot.h"

namespace {

std::string sample_text(const area &a, int n, const std::vector<int16_t> &s, float scale)
{
    const double ms_per = 0.04;
    auto t = [&](int i) { return i * ms_per; };
    const column_runs runs = n > static_cast<int>(a.w) ? runs_of(a, n, t) : column_runs{};
    std::string text;
    svg_text w(text);
    sample_curve(w, a, runs, n, t, s.data(), s.size(), scale);
    return w.text();
}

std::string scaled_text(const area &a, int n, const std::vector<int16_t> &s, float scale)
{
    const double ms_per = 0.04;
    std::string text;
    svg_text w(text);
    curve(
        w, a, n, [&](int i) { return i * ms_per; },
        [&](int i) { return static_cast<double>(scaled_sample(s[static_cast<size_t>(i)], scale)); });
    return w.text();
}

} // namespace

TEST(Curves, SamplesGiveTheCurveOfTheirScaledValues)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float scales[] = {2.5e-3f,
                            -2.5e-3f,
                            31.0f,
                            std::numeric_limits<float>::min(),
                            -std::numeric_limits<float>::min(),
                            0x1p100f * 0.99f,
                            -0x1p100f * 0.99f,
                            0x1p100f,
                            1e38f,
                            -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(),
                            -1e-40f,
                            0.0f,
                            -0.0f,
                            inf,
                            -inf,
                            std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 gen(41);
    for (int n : {2, 3, 17, 340, 341, 512, 700, 1000, 1300, 2048, 3001, 4095, 4096}) {
        for (int kind = 0; kind < 5; kind++) {
            // The car exactly as long as the record, so that the columns at
            // its end can't be read past it.
            std::vector<int16_t> s(static_cast<size_t>(n));
            for (size_t i = 0; i < s.size(); i++) {
                const auto r = static_cast<uint32_t>(gen());
                s[i] = kind == 0   ? static_cast<int16_t>(r)                                        // anywhere
                       : kind == 1 ? static_cast<int16_t>(static_cast<int>(r % 5) - 2)              // ties
                       : kind == 2 ? int16_t{7}                                                     // constant
                       : kind == 3 ? (r % 2 ? std::numeric_limits<int16_t>::min() : int16_t{32767}) // extremes
                                   : static_cast<int16_t>(std::lround(3000 * std::sin(static_cast<double>(i) * 0.05)));
            }
            // The responses' area, and one whose heights leave the table
            // of tenths (written with their check).
            for (const double top : {60.0, -100.0}) {
                const area a(520, top, 340, 190, 0, (n - 1) * 0.04, -1, 1);
                for (float scale : scales)
                    EXPECT_EQ(sample_text(a, n, s, scale), scaled_text(a, n, s, scale))
                        << n << " points, samples of kind " << kind << ", scale " << scale << ", top " << top;
            }
        }
    }
}

TEST(Curves, ShortColumnsKeepTheirLowestAndHighestInOrder)
{
    // Columns of two to four points (the spectrum's), walked without a
    // branch: each column's first lowest and first highest, a NaN passed
    // over and one that begins a column kept as both.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const area a(70, 340, 340, 200, 0, 1, -10, 10);
    for (int per : {2, 3, 4}) {
        const int n = 340 * per;
        std::mt19937 gen(static_cast<uint32_t>(per));
        const double pool[] = {nan, -3, 0.0, -0.0, 2, 2, 5};
        for (int round = 0; round < 50; round++) {
            std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
            for (size_t i = 0; i < x.size(); i++) {
                x[i] = static_cast<double>(i) / (n - 1);
                y[i] = pool[gen() % 7];
            }
            std::string text;
            svg_text w(text);
            curve(
                w, a, n, [&](int i) { return x[static_cast<size_t>(i)]; },
                [&](int i) { return y[static_cast<size_t>(i)]; });
            // The same, point by point, as the walk from each column's first
            // point takes them.
            std::string want;
            const column_runs runs = runs_of(a, n, [&](int i) { return x[static_cast<size_t>(i)]; });
            for (size_t r = 0; r < runs.count(); r++) {
                const int i = runs.start[r], j = runs.start[r + 1];
                int lo = i, hi = i;
                for (int k = i + 1; k < j; k++) {
                    if (y[static_cast<size_t>(k)] < y[static_cast<size_t>(lo)])
                        lo = k;
                    if (y[static_cast<size_t>(k)] > y[static_cast<size_t>(hi)])
                        hi = k;
                }
                char buf[64];
                auto put = [&](int k) {
                    char *p = buf;
                    if (!want.empty())
                        *p++ = ' ';
                    p = tenths(p, runs.col[r] + 0.5);
                    *p++ = ',';
                    p = tenths(p, a.py(y[static_cast<size_t>(k)]));
                    want.append(buf, p);
                };
                put(std::min(lo, hi));
                if (y[static_cast<size_t>(lo)] != y[static_cast<size_t>(hi)])
                    put(std::max(lo, hi));
            }
            EXPECT_EQ(w.text(), want) << per << " points per column, round " << round;
        }
    }
}

TEST(Curves, EachRunsFirstLowestAndHighestSampleInEachCopy)
{
    // Runs of 1 to 20 samples (the copies read 16 at a time, and fall back
    // at the car's end and past 16), samples of every kind: anywhere, few
    // values with ties, the two extremes, one value.
    std::mt19937 gen(17);
    for (extremes_copy copy : {extremes_copy::baseline, extremes_copy::sse41}) {
        if (!extremes_copy_runs(copy))
            continue;
        for (int kind = 0; kind < 4; kind++) {
            std::vector<int16_t> s(3000);
            for (int16_t &v : s) {
                const auto r = static_cast<uint32_t>(gen());
                v = kind == 0   ? static_cast<int16_t>(r)
                    : kind == 1 ? static_cast<int16_t>(static_cast<int>(r % 3) - 1)
                    : kind == 2 ? (r % 2 ? std::numeric_limits<int16_t>::min() : int16_t{32767})
                                : int16_t{-5};
            }
            std::vector<int> start{0};
            while (start.back() < static_cast<int>(s.size()))
                start.push_back(std::min(static_cast<int>(s.size()), start.back() + 1 + static_cast<int>(gen() % 20)));
            const int count = static_cast<int>(start.size()) - 1;
            std::vector<int> at_min(static_cast<size_t>(count)), at_max(static_cast<size_t>(count));
            run_extremes(copy, s.data(), s.size(), start.data(), count, at_min.data(), at_max.data());
            for (int k = 0; k < count; k++) {
                const int i = start[static_cast<size_t>(k)], j = start[static_cast<size_t>(k) + 1];
                int lo = i, hi = i;
                for (int m = i + 1; m < j; m++) {
                    lo = s[static_cast<size_t>(m)] < s[static_cast<size_t>(lo)] ? m : lo;
                    hi = s[static_cast<size_t>(m)] > s[static_cast<size_t>(hi)] ? m : hi;
                }
                ASSERT_EQ(at_min[static_cast<size_t>(k)], lo - i)
                    << "copy " << static_cast<int>(copy) << ", kind " << kind << ", run of " << j - i << " at " << i;
                ASSERT_EQ(at_max[static_cast<size_t>(k)], hi - i)
                    << "copy " << static_cast<int>(copy) << ", kind " << kind << ", run of " << j - i << " at " << i;
            }
        }
    }
}

TEST(Curves, LevelCurveIsTheCurveOfItsLevels)
{
    // The spectrum's curves: levels with ties, zeros of both signs and
    // minus infinity (a bin without a level), 1 to 12 of them per column,
    // in the spectrum's area and in one whose heights leave the table.
    const float inf = std::numeric_limits<float>::infinity();
    const float pool[] = {-inf, -inf, -3.5f, 0.0f, -0.0f, 2.25f, 2.25f, 39.9f, -120.0f, 100.0f, inf};
    std::mt19937 gen(5);
    for (const double top : {340.0, -50.0}) {
        const area a(70, top, 340, 200, 0, 1, -80, 40);
        for (int per : {1, 2, 3, 4, 5, 7, 12}) {
            const int n = 341 * per;
            for (int round = 0; round < 20; round++) {
                std::vector<float> v(static_cast<size_t>(n));
                for (float &x : v)
                    x = round % 2 ? pool[gen() % std::size(pool)]
                                  : std::uniform_real_distribution<float>(-100, 50)(gen);
                const column_runs runs = runs_of(a, n, [&](int i) { return static_cast<double>(i) / n; });
                std::string got, want;
                {
                    svg_text w(got);
                    level_curve(w, a, runs, v.data());
                }
                {
                    svg_text w(want);
                    curve(w, a, runs, [&](int i) { return static_cast<double>(v[static_cast<size_t>(i)]); });
                }
                EXPECT_EQ(got, want) << per << " levels per column, round " << round << ", top " << top;
            }
        }
    }
}
