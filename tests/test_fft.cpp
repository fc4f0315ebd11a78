// The real FFT: worked examples, accuracy against a direct DFT, the
// reorderings, the error exit, the twiddles, and bit-for-bit agreement with
// the plain scalar copy in support/fft_reference.cpp.
//
// Built once per copy of the passes (test_fft_avx512, test_fft_avx2,
// test_fft_baseline) with FFT_TEST_COPY naming the copy the binary is for:
// such a binary skips every test on a processor that does not run its copy.
// The widest copy that runs is the one the programs use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fasubs.h"
#include "fft.h"
#include "fft_reference.h"

namespace {

#ifdef FFT_TEST_COPY
class one_copy : public ::testing::Environment {
public:
    void SetUp() override
    {
        const pass_copy want = pass_copy::FFT_TEST_COPY;
        // Skipped here, no test runs; the marker lets ctest count each as skipped.
        if (!copy_runs(want))
            GTEST_SKIP() << "[  SKIPPED ] this processor does not run the " << copy_name(want)
                         << " copy of the FFT passes";
        ASSERT_EQ(chosen_copy(), want) << "the transform uses the " << copy_name(chosen_copy()) << " copy";
    }
};
[[maybe_unused]] ::testing::Environment *const one_copy_env = ::testing::AddGlobalTestEnvironment(new one_copy);
#endif

// The powers of two from 2 to max.
std::vector<int> lengths(int max)
{
    std::vector<int> v;
    for (int n = 2; n <= max; n *= 2)
        v.push_back(n);
    return v;
}

std::vector<float> transform(std::vector<float> x)
{
    int n = static_cast<int>(x.size());
    x.resize(n + 2);
    EXPECT_TRUE(fast(x.data(), n)) << "n " << n;
    return x;
}

std::vector<float> uniform_input(int n, float range, std::mt19937 &gen)
{
    std::uniform_real_distribution<float> dist(-range, range);
    std::vector<float> x(n);
    for (float &v : x)
        v = dist(gen);
    return x;
}

// Magnitudes spread evenly in log scale over 1e-30 .. 1e30, random signs:
// every rounding of the sums and products meets a wide mix of exponents.
std::vector<float> wide_input(int n, std::mt19937 &gen)
{
    std::uniform_real_distribution<double> exponent(-30.0, 30.0);
    std::bernoulli_distribution negative(0.5);
    std::vector<float> x(n);
    for (float &v : x) {
        v = static_cast<float>(std::pow(10.0, exponent(gen)));
        if (negative(gen))
            v = -v;
    }
    return x;
}

bool same_bits(const std::vector<float> &a, const std::vector<float> &b, int &first)
{
    for (size_t i = 0; i < a.size(); i++) {
        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
            first = static_cast<int>(i);
            return false;
        }
    }
    return true;
}

// ---- Worked examples ----

TEST(Fast, TwoPoints)
{
    EXPECT_EQ(transform({5, 2}), (std::vector<float>{7, 0, 3, 0}));
}

TEST(Fast, FourPoints)
{
    // X_1 = -2 + 2i, X_2 = -2.
    EXPECT_EQ(transform({1, 2, 3, 4}), (std::vector<float>{10, 0, -2, 2, -2, 0}));
}

TEST(Fast, ImpulseAtOneEightPoints)
{
    std::vector<float> y = transform({0, 1, 0, 0, 0, 0, 0, 0});
    const double h = std::sqrt(0.5);
    const double want[10] = {1, 0, h, -h, 0, -1, -h, -h, -1, 0};
    for (int i = 0; i < 10; i++)
        EXPECT_NEAR(y[i], want[i], 1e-7) << "index " << i;
    EXPECT_EQ(y[1], 0.0f);
    EXPECT_EQ(y[9], 0.0f);
}

TEST(Fast, ImpulseAtOneHasNegativeSine)
{
    // X_k = e^{-2 pi i k / n}: real cos, imaginary -sin.
    for (int n : lengths(8192)) {
        std::vector<float> x(n, 0.0f);
        x[1] = 1;
        std::vector<float> y = transform(x);
        for (int k = 0; k <= n / 2; k++) {
            double a = 2 * std::numbers::pi * k / n;
            ASSERT_NEAR(y[2 * k], std::cos(a), 2e-6) << "n " << n << " bin " << k;
            ASSERT_NEAR(y[2 * k + 1], k == n / 2 ? 0.0 : -std::sin(a), 2e-6) << "n " << n << " bin " << k;
        }
    }
}

TEST(Fast, ImpulseAtZeroIsFlat)
{
    for (int n : lengths(8192)) {
        std::vector<float> x(n, 0.0f);
        x[0] = 1;
        std::vector<float> y = transform(x);
        for (int i = 0; i <= n; i += 2) {
            ASSERT_EQ(y[i], 1.0f) << "n " << n << " index " << i;
            ASSERT_EQ(y[i + 1], 0.0f) << "n " << n << " index " << i + 1;
        }
    }
}

TEST(Fast, ConstantGoesToBinZeroOnly)
{
    for (int n : lengths(8192)) {
        std::vector<float> y = transform(std::vector<float>(n, -0.375f));
        ASSERT_EQ(y[0], -0.375f * n) << "n " << n;
        for (int i = 1; i <= n + 1; i++)
            ASSERT_EQ(y[i], 0.0f) << "n " << n << " index " << i;
    }
}

// ---- Accuracy ----

// Every output within 3e-7 of the largest bin magnitude of the direct DFT,
// computed in double with the exact angle.
TEST(Fast, AgreesWithDirectDft)
{
    std::mt19937 gen(20240601);
    for (int n : lengths(8192)) {
        std::vector<float> x = uniform_input(n, 1000.0f, gen);
        std::vector<double> cs(n), sn(n);
        for (int t = 0; t < n; t++) {
            cs[t] = std::cos(2 * std::numbers::pi * t / n);
            sn[t] = std::sin(2 * std::numbers::pi * t / n);
        }
        std::vector<double> re(n / 2 + 1), im(n / 2 + 1);
        double largest = 0;
        for (int k = 0; k <= n / 2; k++) {
            double r = 0, i = 0;
            for (int t = 0; t < n; t++) {
                int kt = static_cast<int>((static_cast<int64_t>(k) * t) % n);
                r += x[t] * cs[kt];
                i -= x[t] * sn[kt];
            }
            re[k] = r;
            im[k] = i;
            largest = std::max(largest, std::hypot(r, i));
        }
        std::vector<float> y = transform(x);
        double worst = 0;
        for (int k = 0; k <= n / 2; k++) {
            worst = std::max(worst, std::abs(y[2 * k] - re[k]));
            worst = std::max(worst, std::abs(y[2 * k + 1] - im[k]));
        }
        EXPECT_LE(worst, 3e-7 * largest) << "n " << n;
    }
}

TEST(Fast, EntryValuesPastTheEndAreIgnored)
{
    std::mt19937 gen(7);
    for (int n : lengths(8192)) {
        std::vector<float> x = uniform_input(n, 1000.0f, gen);
        std::vector<float> a = x, b = x;
        a.push_back(0.0f), a.push_back(0.0f);
        b.push_back(std::numeric_limits<float>::quiet_NaN()), b.push_back(-1e30f);
        fast(a.data(), n);
        fast(b.data(), n);
        int first = -1;
        EXPECT_TRUE(same_bits(a, b, first)) << "n " << n << " first difference at " << first;
    }
}

// ---- Bit-for-bit agreement with the plain scalar transform ----

TEST(Fast, SameBitsAsScalarTransform)
{
    std::mt19937 gen(99);
    for (int n : lengths(1 << 18)) {
        int trials = n <= 8192 ? 12 : 2;
        for (int t = 0; t < trials; t++) {
            std::vector<float> x;
            if (t % 3 == 0)
                x = wide_input(n, gen);
            else
                x = uniform_input(n, t % 3 == 1 ? 1000.0f : 1e-3f, gen);
            x.resize(n + 2);
            std::vector<float> want = x;
            ASSERT_TRUE(fftref::fast(want.data(), n));
            fast(x.data(), n);
            int first = -1;
            ASSERT_TRUE(same_bits(x, want, first)) << "n " << n << " trial " << t << " first difference at index "
                                                   << first << ": " << x[first] << " against " << want[first];
        }
    }
}

// Threads that meet a length at the same time share the plan one of them
// makes for it; every result is still the scalar transform's, whichever
// thread made the plan and however far it had got. (ctest runs each test in
// a process of its own, so the plans are made here, not by a test before.)
TEST(Fast, FirstCallsOnSeveralThreadsGiveTheSameBits)
{
    const std::vector<int> ns = lengths(1 << 16);
    std::mt19937 gen(5);
    std::vector<std::vector<float>> inputs, wants;
    for (int n : ns) {
        std::vector<float> x = uniform_input(n, 1000.0f, gen);
        x.resize(n + 2);
        inputs.push_back(x);
        ASSERT_TRUE(fftref::fast(x.data(), n));
        wants.push_back(x);
    }
    const int threads = 4;
    std::atomic<int> ready{0};
    std::vector<std::string> faults(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; t++) {
        pool.emplace_back([&, t] {
            // Each thread takes the lengths in an order of its own.
            std::vector<size_t> order(ns.size());
            for (size_t i = 0; i < order.size(); i++)
                order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937(static_cast<unsigned>(t)));
            ready++;
            while (ready.load() < threads) {
            }
            for (int round = 0; round < 3; round++) {
                for (size_t i : order) {
                    std::vector<float> x = inputs[i];
                    fast(x.data(), ns[i]);
                    int first = -1;
                    if (faults[t].empty() && !same_bits(x, wants[i], first))
                        faults[t] = "n " + std::to_string(ns[i]) + " first difference at " + std::to_string(first);
                }
            }
        });
    }
    for (std::thread &th : pool)
        th.join();
    for (int t = 0; t < threads; t++)
        EXPECT_EQ(faults[t], "") << "thread " << t;
}

// The output bits of one fixed input, a checksum over n = 2 .. 8192. The
// transform is defined to the bit, so every build, at any optimisation level,
// must give this same number; fast-math or x87 arithmetic would not. (The
// number was worked out with the plain scalar transform built at -O0 and -O2.)
TEST(Fast, OutputBitsAreFixed)
{
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    uint64_t state = 1;
    for (int n : lengths(8192)) {
        std::vector<float> x(n + 2);
        for (int t = 0; t < n; t++) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            // Integers below 2^24 in magnitude over 2^14: exact floats in (-1024, 1024).
            x[t] = static_cast<float>(static_cast<int32_t>(state >> 40) - (1 << 23)) / 16384.0f;
        }
        fast(x.data(), n);
        for (float v : x) {
            uint32_t bits = std::bit_cast<uint32_t>(v);
            for (int b = 0; b < 4; b++) {
                hash ^= (bits >> (8 * b)) & 0xff;
                hash *= 1099511628211ull;
            }
        }
    }
    EXPECT_EQ(hash, 0x7b1ceafe0ddc9deeull);
}

// ---- The passes ----

TEST(Passes, BitrevExample)
{
    const int want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int j = 0; j < 8; j++)
        EXPECT_EQ(bitrev(j, 4), want[j]) << "j " << j;
    EXPECT_EQ(bitrev(5, 2), 1);
    EXPECT_EQ(bitrev(6, 1), 0);
}

TEST(Passes, Ford1SixteenPoints)
{
    std::vector<float> x(18);
    for (int i = 0; i < 18; i++)
        x[i] = static_cast<float>(i);
    std::vector<float> want = x;
    ford1(4, x.data());
    std::swap(want[5], want[7]);
    std::swap(want[9], want[15]);
    std::swap(want[11], want[13]);
    EXPECT_EQ(x, want);
}

// Within each range [2^p, 2^(p+1)), p >= 2, the odd-index values are reversed.
TEST(Passes, Ford1ReversesOddValuesPerOctave)
{
    for (int m = 1; m <= 14; m++) {
        int n = 1 << m;
        std::vector<float> x(n + 2);
        for (int i = 0; i < n + 2; i++)
            x[i] = static_cast<float>(i);
        ford1(m, x.data());
        for (int i = 0; i < n + 2; i++) {
            int from = i;
            if (i >= 4 && i < n && i % 2 == 1) {
                int lo = static_cast<int>(std::bit_floor(static_cast<unsigned>(i)));
                from = 3 * lo - i; // lo + 1 <-> 2lo - 1, lo + 3 <-> 2lo - 3, ...
            }
            ASSERT_EQ(x[i], static_cast<float>(from)) << "m " << m << " index " << i;
        }
    }
}

// Pair i ends up holding pair rev(i), i's m-1 bits reversed.
TEST(Passes, Ford2ReversesPairIndexBits)
{
    for (int m = 1; m <= 14; m++) {
        int n = 1 << m, bits = m - 1;
        std::vector<float> x(n + 2);
        for (int i = 0; i < n + 2; i++)
            x[i] = static_cast<float>(i);
        ford2(m, x.data());
        for (int i = 0; i < n / 2; i++) {
            int r = 0;
            for (int b = 0; b < bits; b++)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            ASSERT_EQ(x[2 * i], static_cast<float>(2 * r)) << "m " << m << " pair " << i;
            ASSERT_EQ(x[2 * i + 1], static_cast<float>(2 * r + 1)) << "m " << m << " pair " << i;
        }
        EXPECT_EQ(x[n], static_cast<float>(n));
        EXPECT_EQ(x[n + 1], static_cast<float>(n + 1));
    }
}

// ---- Twiddles ----

uint32_t bits_of(float f)
{
    return std::bit_cast<uint32_t>(f);
}

// C1 and S1 of every angle r * 2 pii / c, r = 1 .. c/8 - 1, that the passes
// of spans c up to 2^18 use, eight at a time as the passes take them: each
// must be the library's cos and sin rounded to float.
TEST(Twiddles, AreTheLibrarysCosAndSinRoundedToFloat)
{
    const pass_copy copy = chosen_copy();
    for (int c = 16; c <= (1 << 18); c *= 2) {
        const double step = 2.0 * pii / c;
        for (int r0 = 1; r0 < c / 8; r0 += 8) {
            int r[8];
            int count = std::min(8, c / 8 - r0);
            for (int k = 0; k < count; k++)
                r[k] = r0 + k;
            float c1[8], s1[8];
            unit_twiddles(copy, r, count, step, c1, s1);
            for (int k = 0; k < count; k++) {
                double theta = r[k] * step;
                ASSERT_EQ(bits_of(c1[k]), bits_of(static_cast<float>(std::cos(theta)))) << "c " << c << " r " << r[k];
                ASSERT_EQ(bits_of(s1[k]), bits_of(static_cast<float>(std::sin(theta)))) << "c " << c << " r " << r[k];
            }
        }
    }
}

// Angles whose vector cosine or sine lies too near the midpoint between two
// floats to be rounded with certainty (found by tests/tools/check_twiddles,
// the first of each span): that value comes from the library, alone or
// among seven other angles.
TEST(Twiddles, ValuesNearARoundingBoundaryComeFromTheLibrary)
{
    const struct {
        int span_bits, r;
    } cases[] = {{22, 320741}, {23, 641482}, {24, 567561}, {25, 596599}, {26, 271335}, {27, 23899}};
    const pass_copy copy = chosen_copy();
    for (const auto &t : cases) {
        const double step = 2.0 * pii / (1 << t.span_bits);
        for (int lane = 0; lane < 8; lane++) {
            int r[8];
            for (int k = 0; k < 8; k++)
                r[k] = t.r + k - lane;
            float c1[8], s1[8];
            EXPECT_GE(unit_twiddles(copy, r, 8, step, c1, s1), 1) << "span 2^" << t.span_bits << " r " << t.r;
            for (int k = 0; k < 8; k++) {
                double theta = r[k] * step;
                ASSERT_EQ(bits_of(c1[k]), bits_of(static_cast<float>(std::cos(theta)))) << "r " << r[k];
                ASSERT_EQ(bits_of(s1[k]), bits_of(static_cast<float>(std::sin(theta)))) << "r " << r[k];
            }
        }
    }
}

// A transform whose last pass meets such an angle (span 2^22, r = 320741).
TEST(Fast, SameBitsAsScalarTransformWithATwiddleFromTheLibrary)
{
    const int n = 1 << 22;
    std::mt19937 gen(4);
    std::vector<float> x = uniform_input(n, 1000.0f, gen);
    x.resize(n + 2);
    std::vector<float> want = x;
    ASSERT_TRUE(fftref::fast(want.data(), n));
    fast(x.data(), n);
    int first = -1;
    ASSERT_TRUE(same_bits(x, want, first)) << "first difference at index " << first;
}

// ---- The passes on their own, against the scalar copy ----

// fr4tr with every kind of block: long blocks (L a multiple of eight and
// L = 4), single elements in fast()'s layout, and blocks of 1, 2 and 8 in
// two separate arrays for the A and the B values.
TEST(Passes, Fr4trSameBitsAsScalarPass)
{
    const struct {
        int L, c;
        bool split;
    } cases[] = {{64, 64, false},  {16, 256, false}, {8, 16, false}, {4, 1024, false}, {4, 16, false},
                 {1, 4096, false}, {1, 256, false},  {1, 32, false}, {1, 16, false},   {1, 4, false},
                 {1, 512, true},   {2, 128, true},   {8, 64, true},  {4, 256, true}};
    std::mt19937 gen(11);
    for (const auto &t : cases) {
        const int n = t.L * t.c;
        std::vector<float> a = wide_input(n, gen), b = uniform_input(n, 1000.0f, gen);
        std::vector<float> a2 = a, b2 = b;
        auto run = [&](auto pass, float *pa, float *pb) {
            const int L = t.L;
            float *qb = t.split ? pb : pa;
            pass(L, t.c, pa, pa + L, pa + 2 * L, pa + 3 * L, qb, qb + L, qb + 2 * L, qb + 3 * L);
        };
        run(fr4tr, a.data(), b.data());
        run(fftref::fr4tr, a2.data(), b2.data());
        int first = -1;
        ASSERT_TRUE(same_bits(a, a2, first)) << "L " << t.L << " c " << t.c << " first difference at " << first;
        ASSERT_TRUE(same_bits(b, b2, first)) << "L " << t.L << " c " << t.c << " first difference at " << first;
    }
}

// ---- Lengths that are not a power of two ----

class BadLength : public ::testing::TestWithParam<int32_t> {};

TEST_P(BadLength, IsRefusedBeforeTheArrayIsTouched)
{
    std::vector<float> x(64);
    for (int i = 0; i < 64; i++)
        x[i] = static_cast<float>(i + 1);

    EXPECT_FALSE(fast(x.data(), GetParam()));

    for (int i = 0; i < 64; i++)
        EXPECT_EQ(x[i], static_cast<float>(i + 1)) << "index " << i;
}

INSTANTIATE_TEST_SUITE_P(Fast, BadLength, ::testing::Values(0, 1, 3, 6, 12, 48, -2, -8, INT32_MIN, INT32_MAX));

} // namespace
