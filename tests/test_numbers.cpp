// Numbers with a fixed number of decimals (put_fixed) against the C
// library's printf, byte for byte: the report's "%.1f" figures and the band
// centres' "%.2f" as the figure, the page and the CSV table write them.
// Every float below 2^24 in magnitude, for one and two decimals, is checked
// by tests/tools/check_fixed.cpp (run by hand); here, those that decide the
// rounding (exact halves at each of 0 to 3 decimals, their neighbours, zeros
// of both signs and values that round to zero from below), the values the
// figures take, random bit patterns over the whole range, and the values
// left to printf (2^24 and above, infinities, NaNs).
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/shortest.h"
#include "report/shown.h"

namespace {

std::string printf_fixed(float v, int d)
{
    char buf[1024];
    std::snprintf(buf, sizeof buf, "%.*f", d, static_cast<double>(v));
    return buf;
}

std::string fixed(float v, int d)
{
    std::string s;
    put_fixed(s, v, d);
    return s;
}

} // namespace

TEST(Numbers, FixedDecimalsAsPrintfWritesThem)
{
    std::vector<float> values;
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f,
                    1.0f,
                    0.05f,
                    0.5f,
                    9.95f,
                    99.95f,
                    0.125f,
                    2.5f,
                    3.5f,
                    1e-3f,
                    1e-30f,
                    0x1p24f,
                    0x1p24f - 1,
                    0x1p23f + 0.5f,
                    1e30f,
                    std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::denorm_min(),
                    std::numeric_limits<float>::max(),
                    inf,
                    std::numeric_limits<float>::quiet_NaN()}) {
        values.push_back(v);
        values.push_back(-v);
        values.push_back(std::nextafter(v, inf));
        values.push_back(std::nextafter(v, -inf));
    }
    // Exact halves at 1, 2 and 3 decimals (k/4, k/8, k/16) and at 0
    // (k/2), with the floats beside each.
    for (int k = -40000; k <= 40000; k++)
        for (float den : {2.0f, 4.0f, 8.0f, 16.0f, 32.0f}) {
            const float v = static_cast<float>(k) / den;
            values.push_back(v);
            values.push_back(std::nextafter(v, inf));
            values.push_back(std::nextafter(v, -inf));
        }
    std::mt19937 gen(2027);
    // The figures' range, and near zero (negative values that round to -0.0).
    std::uniform_real_distribution<float> figure(-1000, 1000), small(-0.2f, 0.2f);
    for (int i = 0; i < 200000; i++) {
        values.push_back(figure(gen));
        values.push_back(small(gen));
    }
    // Any bit pattern.
    std::uniform_int_distribution<uint32_t> bits;
    for (int i = 0; i < 400000; i++)
        values.push_back(std::bit_cast<float>(bits(gen)));

    for (int d : {0, 1, 2, 3, FIXED_DECIMALS_MAX}) {
        int differ = 0;
        for (float v : values) {
            const std::string want = printf_fixed(v, d), got = fixed(v, d);
            if (got != want && ++differ <= 10)
                ADD_FAILURE() << "%." << d << "f of " << std::hexfloat << v << ": " << got << ", printf " << want;
        }
        EXPECT_EQ(differ, 0) << d << " decimals, " << values.size() << " values";
    }
    // More decimals than put_fixed forms itself, also more than the 64
    // characters of its own room (FLT_MAX has 39 digits before the point),
    // and a precision below zero (printf's default, 6): printf's text.
    for (int d : {FIXED_DECIMALS_MAX + 1, 30, 400, -1})
        for (size_t i = 0; i < 80; i++)
            EXPECT_EQ(fixed(values[i], d), printf_fixed(values[i], d)) << d << " decimals of " << values[i];
}

TEST(Numbers, RoundedFiguresAndTheirDashes)
{
    // What the outputs show of a figure: "%.1f", and a dash for NaN.
    EXPECT_EQ(rounded_text(0.25f), "0.2");
    EXPECT_EQ(rounded_text(0.75f), "0.8");
    EXPECT_EQ(rounded_text(-0.04f), "-0.0");
    EXPECT_EQ(rounded_text(-99.0f), "-99.0");
    EXPECT_EQ(rounded_text(std::numeric_limits<float>::infinity()), "inf");
    EXPECT_EQ(rounded_text(std::numeric_limits<float>::quiet_NaN()), NO_MEASUREMENT);
}
