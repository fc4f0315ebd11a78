// The figure's parts, drawn in this process from values set here.
//
// The curves: where a curve has more points than its plot area has pixel
// columns, each column keeps its lowest and its highest value, in the
// order they come, a NaN passed over (and one that begins a column kept,
// as both). Checked against the column's points sorted out here, one by
// one, for values that tie, zeros of both signs, NaNs anywhere and runs of
// 1 to 15 points per column, and of 88 (more than 64).
//
// The spectrum's level axis: its bottom moves below -80 dB only where the
// median A-B level per bin does, at the counts of bins below -80 where the
// median changes sides.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "figure/plot.h"
#include "run.h"
#include "tarvex.h"
#include "tokwrite.h"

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
        for (int n : {341, 700, 2049, 4096, 5100, 30000}) {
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

// The spectrum's level axis: its tick labels, at their heights.
std::string level_axis(const std::string &svg)
{
    const size_t g = svg.find("<g class=\"level-ticks\"");
    if (g == std::string::npos)
        return "(no level axis)";
    return svg.substr(g, svg.find("</g>", g) - g);
}

TEST(Figure, LevelAxisBottomFollowsTheMedianNoiseLevel)
{
    // A 512-point recording at 25 kHz: its spectrum's bins up to 6 kHz are
    // 1 .. 122 (122 * 25000 / 512 = 5957 Hz), each A-B bin set here to a
    // level of its own.
    const int n = 512, rate = 25000;
    const int bins = 6000 * n / rate;
    ASSERT_EQ(bins, 122);
    temp_dir d;
    ASSERT_TRUE(write_file(d / "S.tok", tok_bytes(teoae_recording(n))));
    recording rec;
    auto room = std::make_unique<file_room>();
    ASSERT_TRUE(load(d / "S.tok", room->bytes, rec).loaded());
    const report_rows rows = measure(rec, options{}, room->ws, &room->sp);
    const level_terms lt = level_terms_of(n, rate);
    // The power of a bin whose level (sum_level, per band) is `level`.
    auto set_level = [&](int k, double level) {
        const double power = 2 * std::pow(10.0, (level + lt.norm) / 10);
        room->sp.amb[2 * k] = static_cast<float>(std::sqrt(power));
        room->sp.amb[2 * k + 1] = 0;
    };
    auto axis_of = [&](int below, double low, double high) {
        for (int k = 1; k <= n / 2; k++)
            set_level(k, k <= below ? low : high);
        return level_axis(make_figure(rec, room->sp, rows));
    };
    // A spectrum of one level gives the axis of each bottom.
    const std::string at_80 = axis_of(0, -75, -75), at_90 = axis_of(n / 2, -86, -86);
    ASSERT_NE(at_80, at_90);
    struct bottom_case {
        int below;        // bins 1 .. below at low, the rest at high
        double low, high; // dB per bin
        const std::string &axis;
    };
    // With 122 bins the two middle ones are the 61st and the 62nd lowest.
    const bottom_case cases[] = {
        {60, -98, -75, at_80},  // both middle bins above -80
        {61, -98, -75, at_90},  // their mean -86.5
        {61, -84, -75, at_80},  // their mean -79.5
        {62, -86, -75, at_90},  // both below
        {61, -110, -75, at_80}, // below the sentinel -99: no level, not counted
    };
    for (const bottom_case &c : cases)
        EXPECT_EQ(axis_of(c.below, c.low, c.high), c.axis)
            << c.below << " bins at " << c.low << ", the rest at " << c.high;
}

} // namespace
