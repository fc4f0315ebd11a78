// The figure's curves: where a curve has more points than its plot area
// has pixel columns, each column keeps its lowest and its highest value, in
// the order they come, a NaN passed over (and one that begins a column
// kept, as both). Checked against the column's points sorted out here, one
// by one, for values that tie, zeros of both signs, NaNs anywhere and runs
// of 1 to 15 points per column.
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/plot.h"

namespace {

// The curve's points as the figure writes them, found here from each
// column's points: the first lowest and the first highest of those that
// are not NaN, the earlier first.
std::string expected(const area &a, const std::vector<double> &x, const std::vector<double> &y)
{
    std::string out;
    char buf[2 * TENTHS_MAX + 2];
    auto put = [&](double px, double py) {
        char *p = buf;
        if (!out.empty())
            *p++ = ' ';
        p = tenths(p, px);
        *p++ = ',';
        p = tenths(p, py);
        out.append(buf, p);
    };
    size_t i = 0;
    while (i < x.size()) {
        const int col = static_cast<int>(a.px(x[i]));
        size_t end = i;
        while (end < x.size() && static_cast<int>(a.px(x[end])) == col)
            end++;
        const double cx = col + 0.5;
        if (std::isnan(y[i])) {
            put(cx, a.py(y[i]));
            put(cx, a.py(y[i]));
        } else {
            size_t lo = i, hi = i;
            for (size_t k = i; k < end; k++) {
                if (y[k] < y[lo])
                    lo = k;
                if (y[k] > y[hi])
                    hi = k;
            }
            if (lo == hi) {
                put(cx, a.py(y[lo]));
            } else {
                put(cx, a.py(y[std::min(lo, hi)]));
                put(cx, a.py(y[std::max(lo, hi)]));
            }
        }
        i = end;
    }
    return out;
}

TEST(Plot, EachColumnKeepsItsLowestAndHighestInTheirOrder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct kind {
        const char *what;
        std::vector<double> values; // drawn from at random
    };
    const kind kinds[] = {
        {"spread", {}},
        {"few values, many ties", {-1, 0.5, 2}},
        {"zeros of both signs", {0.0, -0.0, 1, -1}},
        {"NaNs among values", {nan, 3, -2, 0.25, nan, 7}},
        {"all one value", {4}},
        {"NaN or zero", {nan, 0.0, -0.0}},
    };
    std::mt19937 gen(33);
    for (const kind &k : kinds) {
        for (int n : {341, 700, 2049, 4096, 5100}) {
            std::vector<double> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
            const double step = 0.04 + 0.01 * (n % 7);
            for (size_t i = 0; i < x.size(); i++) {
                x[i] = static_cast<double>(i) * step;
                if (k.values.empty())
                    y[i] = std::uniform_real_distribution<double>(-50, 50)(gen);
                else
                    y[i] = k.values[std::uniform_int_distribution<size_t>(0, k.values.size() - 1)(gen)];
            }
            const area a(70, 60, 340, 190, 0, x.back(), -60, 60);
            std::string text;
            svg_text w(text);
            curve(
                w, a, n, [&](int i) { return x[static_cast<size_t>(i)]; },
                [&](int i) { return y[static_cast<size_t>(i)]; });
            EXPECT_EQ(text, expected(a, x, y)) << k.what << ", " << n << " points";
        }
    }
}

} // namespace
