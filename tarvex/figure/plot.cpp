#include "figure/plot.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "analysis/lanes.h"
#include "report/shown.h"

namespace {

// The offsets of the first lowest and of the first highest of the len
// samples at s (len at least 1); room16: 16 samples may be read at s.
void sample_extremes(const int16_t *s, int len, bool room16, int &at_min, int &at_max)
{
    if (len <= 4) {
        // Each sample with its place as one key, 8 s + place, whose lowest
        // is the first lowest sample, and 8 s + 7 - place, whose highest is
        // the first highest: no branch on the values. The places past the
        // run take sample 0 again, which changes neither.
        int lo = 8 * s[0], hi = 8 * s[0] + 7;
        for (int k = 1; k < 4; k++) {
            const int at = k < len ? k : 0;
            lo = std::min(lo, 8 * s[at] + at);
            hi = std::max(hi, 8 * s[at] + 7 - at);
        }
        at_min = lo & 7;
        at_max = 7 - (hi & 7);
        return;
    }
#if defined(__SSE2__)
    if (len <= 16 && room16) {
        // Two registers of eight samples, the lanes past the run holding the
        // run's first sample, which moves neither extreme and, where it is
        // one, is also its first place. Each extreme is then spread over
        // the lanes, and its first place is the first lane that holds it.
        const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
        const __m128i in0 = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(len)), lane);
        const __m128i in1 = _mm_cmpgt_epi16(_mm_set1_epi16(static_cast<int16_t>(len - 8)), lane);
        const __m128i fill = _mm_set1_epi16(s[0]);
        __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
        __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + 8));
        v0 = _mm_or_si128(_mm_and_si128(in0, v0), _mm_andnot_si128(in0, fill));
        v1 = _mm_or_si128(_mm_and_si128(in1, v1), _mm_andnot_si128(in1, fill));
        __m128i lo = _mm_min_epi16(v0, v1), hi = _mm_max_epi16(v0, v1);
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(1, 0, 3, 2)));
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(1, 0, 3, 2)));
        lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm_min_epi16(lo, _mm_shufflelo_epi16(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        hi = _mm_max_epi16(hi, _mm_shufflelo_epi16(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        lo = _mm_shuffle_epi32(_mm_shufflelo_epi16(lo, 0), 0);
        hi = _mm_shuffle_epi32(_mm_shufflelo_epi16(hi, 0), 0);
        // Two bits per lane.
        const auto bits = [&](__m128i x) {
            return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(v0, x))) |
                   static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi16(v1, x))) << 16;
        };
        at_min = std::countr_zero(bits(lo)) / 2;
        at_max = std::countr_zero(bits(hi)) / 2;
        return;
    }
#endif
    (void)room16;
    at_min = at_max = 0;
    for (int k = 1; k < len; k++) {
        at_min = s[k] < s[at_min] ? k : at_min;
        at_max = s[k] > s[at_max] ? k : at_max;
    }
}

void extremes_baseline(const int16_t *s, size_t room, const int *start, int count, int *at_min, int *at_max)
{
    for (int k = 0; k < count; k++) {
        const int i = start[k];
        sample_extremes(s + i, start[k + 1] - i, static_cast<size_t>(i) + 16 <= room, at_min[k], at_max[k]);
    }
}

#if ANALYSIS_X86
// The lanes past a run of len samples (0 .. 16) in its two registers of
// eight: all ones.
struct past_lanes {
    int16_t lane[16];
};
constexpr auto PAST = [] {
    std::array<past_lanes, 17> t{};
    for (int len = 0; len <= 16; len++)
        for (int l = 0; l < 16; l++)
            t[static_cast<size_t>(len)].lane[l] = static_cast<int16_t>(l >= len ? -1 : 0);
    return t;
}();

// SSE4.1's minimum of eight unsigned 16-bit lanes gives the lowest and the
// first lane that holds it. A run of up to 16 samples is two registers, the
// lanes past it all ones (the largest key, and later than every lane of
// the run): the samples' order as keys s ^ 0x8000 for the lowest and
// s ^ 0x7fff (larger samples smaller keys) for the highest. Each minimum,
// its key above its lane (the second register's lanes counted from 8), is
// compared as one 32-bit number with the other register's, so that the
// smaller is the first lowest (or highest) of the run; the lowest and the
// highest side by side.
__attribute__((target("sse4.1"))) void extremes_sse41(const int16_t *s, size_t room, const int *start, int count,
                                                      int *at_min, int *at_max)
{
    const __m128i low_key = _mm_set1_epi16(static_cast<int16_t>(0x8000)), high_key = _mm_set1_epi16(0x7fff);
    const __m128i second = _mm_set_epi32(0, 0, 8 << 16, 8 << 16); // lane + 8
    for (int k = 0; k < count; k++) {
        const int i = start[k], len = start[k + 1] - i;
        if (len > 16 || static_cast<size_t>(i) + 16 > room) {
            sample_extremes(s + i, len, false, at_min[k], at_max[k]);
            continue;
        }
        const int16_t *past = PAST[static_cast<size_t>(len)].lane;
        const __m128i past0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(past));
        const __m128i past1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(past + 8));
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
        const __m128i lo0 = _mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v0, low_key), past0));
        const __m128i hi0 = _mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v0, high_key), past0));
        const __m128i lo1 = _mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v1, low_key), past1));
        const __m128i hi1 = _mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v1, high_key), past1));
        // Each register's lowest and highest as (lane, key) words, then as
        // key * 2^16 + lane.
        const __m128i first = _mm_shufflelo_epi16(_mm_unpacklo_epi32(lo0, hi0), _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i later =
            _mm_shufflelo_epi16(_mm_or_si128(_mm_unpacklo_epi32(lo1, hi1), second), _MM_SHUFFLE(2, 3, 0, 1));
        const __m128i both = _mm_min_epu32(first, later);
        at_min[k] = _mm_cvtsi128_si32(both) & 15;
        at_max[k] = _mm_extract_epi32(both, 1) & 15;
    }
}
#endif

} // namespace

bool extremes_copy_runs(extremes_copy copy)
{
#if ANALYSIS_X86
    return copy == extremes_copy::baseline || __builtin_cpu_supports("sse4.1");
#else
    return copy == extremes_copy::baseline;
#endif
}

void run_extremes(extremes_copy copy, const int16_t *s, size_t room, const int *start, int count, int *at_min,
                  int *at_max)
{
#if ANALYSIS_X86
    if (copy == extremes_copy::sse41) {
        extremes_sse41(s, room, start, count, at_min, at_max);
        return;
    }
#endif
    (void)copy;
    extremes_baseline(s, room, start, count, at_min, at_max);
}

void run_extremes(const int16_t *s, size_t room, const int *start, int count, int *at_min, int *at_max)
{
    run_extremes(extremes_copy_runs(extremes_copy::sse41) ? extremes_copy::sse41 : extremes_copy::baseline, s, room,
                 start, count, at_min, at_max);
}

// Rounds span / n to 1, 2, 5 or 10 times a power of ten, so the count of ticks only comes near n.
// A span of 74 in 4 parts gives 18.5, that is 1.85 x 10, hence a step of 20. The span must be
// above zero, as its logarithm is taken.
double nice_step(double span, int n)
{
    double raw = span / n;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

// Counts the decimals from the step's leading digit: 0.2 gives 1, 20 gives 0. That suffices for
// the one-digit steps of nice_step; 0.25 would also get 1. The small addend keeps a logarithm that
// lands just under a whole number from adding a decimal.
int decimals(double step)
{
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

double symmetric_top(const float *v, int n)
{
    // The largest finite magnitude, taken on the floats' bits: for floats
    // of one sign their bits, read as integers, are in the order of their
    // values, and an integer maximum needs no branch.
    // (Signed: a magnitude's bits are below 2^31, and the baseline
    // instruction set compares signed 32-bit integers only.)
    constexpr int32_t MAGNITUDE = 0x7fffffff, INFINITE = 0x7f800000;
    int32_t top_bits = 0;
    for (int i = 0; i < n; i++) {
        const int32_t bits = std::bit_cast<int32_t>(v[i]) & MAGNITUDE;
        const int32_t finite = bits < INFINITE ? bits : 0;
        top_bits = finite > top_bits ? finite : top_bits;
    }
    return symmetric_top(static_cast<double>(std::bit_cast<float>(top_bits)));
}

double symmetric_top(double m)
{
    if (m == 0)
        return 1;
    double step = nice_step(2 * m, 4);
    return std::ceil(m / step) * step;
}

void level_curve(svg_text &w, const area &box, const column_runs &runs, const float *v)
{
    const int n = runs.start.empty() ? 0 : runs.start.back();
    // Each level's order as an unsigned number: the float's bits read as a
    // signed integer keep the order of the positive ones and reverse that
    // of the negative ones, which the flip of their other bits restores;
    // zeros of both signs (one value) are made one by adding 0.
    const auto key = std::make_unique_for_overwrite<uint32_t[]>(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); i++) {
        const auto b = std::bit_cast<int32_t>(v[i] + 0.0f);
        key[i] = static_cast<uint32_t>(b ^ ((b >> 31) & 0x7fffffff)) ^ 0x80000000u;
    }
    // The lowest of key * 2^32 + place is the first lowest level, the
    // highest of key * 2^32 + (2^32 - 1 - place) the first highest.
    auto low = [&](int at) {
        return static_cast<uint64_t>(key[static_cast<size_t>(at)]) << 32 | static_cast<uint32_t>(at);
    };
    auto high = [&](int at) {
        return static_cast<uint64_t>(key[static_cast<size_t>(at)]) << 32 | ~static_cast<uint32_t>(at);
    };
    // Each column's two points: the first lowest and the first highest,
    // in their order, the second unless it is the first's level.
    auto column = [&](int r, int &first, int &second) {
        const int i = runs.start[static_cast<size_t>(r)], j = runs.start[static_cast<size_t>(r) + 1];
        uint64_t lo, hi;
        if (j - i <= 4) {
            // Four places, those past the run taking place i again (which
            // moves neither): no branch on the run's length.
            const int k1 = i + 1 < j ? i + 1 : i, k2 = i + 2 < j ? i + 2 : i, k3 = i + 3 < j ? i + 3 : i;
            lo = std::min(std::min(low(i), low(k1)), std::min(low(k2), low(k3)));
            hi = std::max(std::max(high(i), high(k1)), std::max(high(k2), high(k3)));
        } else {
            lo = low(i);
            hi = high(i);
            for (int k = i + 1; k < j; k++) {
                lo = std::min(lo, low(k));
                hi = std::max(hi, high(k));
            }
        }
        const int at_lo = static_cast<int>(static_cast<uint32_t>(lo)),
                  at_hi = static_cast<int>(~static_cast<uint32_t>(hi));
        const bool lo_first = at_lo <= at_hi;
        first = lo_first ? at_lo : at_hi;
        second = lo_first ? at_hi : at_lo;
        return !lo_first | ((lo >> 32) != (hi >> 32));
    };
    point_text out(w.text());
    if (!box.heights_in_table()) {
        // (An area of another figure: each height checked.)
        out.put_each(static_cast<int>(runs.count()), 2 * LABELLED_MAX, [&](char *p, int r) {
            int first, second;
            const bool two = column(r, first, second);
            const column_label &l = runs.label[static_cast<size_t>(r)];
            p = put_labelled(p, l, box.py(static_cast<double>(v[first])));
            char *q = put_labelled(p, l, box.py(static_cast<double>(v[second])));
            return two ? q : p;
        });
        return;
    }
    // A batch's columns found, then their levels' heights formed several at
    // a time, then written.
    float picked[2 * COLUMN_BATCH];
    uint32_t q[2 * COLUMN_BATCH];
    bool two[COLUMN_BATCH];
    const int count = static_cast<int>(runs.count());
    for (int r0 = 0; r0 < count; r0 += COLUMN_BATCH) {
        const int m = std::min(COLUMN_BATCH, count - r0);
        for (int k = 0; k < m; k++) {
            int first, second;
            two[k] = column(r0 + k, first, second);
            picked[2 * k] = v[first];
            picked[2 * k + 1] = v[second];
        }
        level_tenths(box, picked, 2 * m, q);
        out.put_each(m, 2 * LABELLED_MAX, [&](char *p, int k) {
            const column_label &l = runs.label[static_cast<size_t>(r0 + k)];
            p = put_labelled_tenths(p, l, q[2 * k]);
            char *later = put_labelled_tenths(p, l, q[2 * k + 1]);
            return two[k] ? later : p;
        });
    }
}

namespace {

// py(v) * 10 + 0.5 truncated, as tenths() forms it: py's clamp as two
// steps, each the lower or higher of two (a maximum and a minimum, several
// lanes at a time), the truncation of a count below 2^31 through a signed
// integer.
__attribute__((always_inline)) inline uint32_t height_tenths(double top, double bottom, double y0, double sy, double y)
{
    double v = bottom - (y - y0) * sy;
    v = top > v ? top : v;
    v = bottom < v ? bottom : v;
    return static_cast<uint32_t>(static_cast<int32_t>(v * 10.0 + 0.5));
}

__attribute__((always_inline)) inline void level_tenths_of_body(const area &box, const float *v, int count,
                                                                uint32_t *q)
{
    const double top = box.top, bottom = box.top + box.h, y0 = box.y0, sy = box.sy;
    for (int k = 0; k < count; k++)
        q[k] = height_tenths(top, bottom, y0, sy, static_cast<double>(v[k]));
}

__attribute__((always_inline)) inline void sample_tenths_of_body(const area &box, const int16_t *s, int count,
                                                                 float scale, uint32_t *q)
{
    const double top = box.top, bottom = box.top + box.h, y0 = box.y0, sy = box.sy;
    for (int k = 0; k < count; k++)
        q[k] = height_tenths(top, bottom, y0, sy, static_cast<double>(scaled_sample(s[k], scale)));
}

ANALYSIS_COPIES(level_tenths_of, (const area &box, const float *v, int count, uint32_t *q), (box, v, count, q))
ANALYSIS_COPIES(sample_tenths_of, (const area &box, const int16_t *s, int count, float scale, uint32_t *q),
                (box, s, count, scale, q))

} // namespace

void level_tenths(const area &box, const float *v, int count, uint32_t *q)
{
    level_tenths_of(box, v, count, q);
}

void sample_tenths(const area &box, const int16_t *s, int count, float scale, uint32_t *q)
{
    sample_tenths_of(box, s, count, scale, q);
}

void axes(svg_text &w, const area &box, double xstep, double ystep, const char *xtitle, const char *ytitle,
          bool xticks, const char *ycls)
{
    const double y_first = std::ceil(box.t0 / ystep - 1e-9) * ystep,
                 x_first = std::ceil(box.x0 / xstep - 1e-9) * xstep;
    auto each_y = [&](auto f) {
        for (double y = y_first; y <= box.t1 + 1e-9 * ystep; y += ystep)
            f(y);
    };
    auto each_x = [&](auto f) {
        for (double x = x_first; xticks && x <= box.x1 + 1e-9 * xstep; x += xstep)
            f(x);
    };
    // The grid, the frame and the tick marks, each one path.
    w << "<path stroke=\"#e4e4e4\" d=\"";
    each_y([&](double y) { w << 'M' << px{box.left} << ' ' << px{box.py(y)} << 'H' << px{box.left + box.w}; });
    w << "\"/>\n";
    w << "<rect class=\"frame\" x=\"" << px{box.left} << "\" y=\"" << px{box.top} << "\" width=\"" << px{box.w}
      << "\" height=\"" << px{box.h} << "\" fill=\"none\" stroke=\"#000000\"/>\n";
    w << "<path stroke=\"#000000\" d=\"";
    each_y([&](double y) { w << 'M' << px{box.left - 4} << ' ' << px{box.py(y)} << 'H' << px{box.left}; });
    each_x(
        [&](double x) { w << 'M' << px{box.px(x)} << ' ' << px{box.top + box.h} << 'V' << px{box.top + box.h + 4}; });
    w << "\"/>\n";
    // The tick labels.
    if (ycls != nullptr)
        w << "<g class=\"" << ycls << "\" font-size=\"11\" text-anchor=\"end\">\n";
    else
        w << "<g font-size=\"11\" text-anchor=\"end\">\n";
    // Each axis's labels have one number of decimals.
    const int yd = decimals(ystep);
    const double y_pow10 = tick_power(yd);
    each_y([&](double y) {
        w << "<text x=\"" << px{box.left - 7} << "\" y=\"" << px{box.py(y) + 4} << "\">" << tick{y, yd, y_pow10}
          << "</text>\n";
    });
    w << "</g>\n";
    if (xticks) {
        w << "<g font-size=\"11\" text-anchor=\"middle\">\n";
        const int xd = decimals(xstep);
        const double x_pow10 = tick_power(xd);
        each_x([&](double x) {
            w << "<text x=\"" << px{box.px(x)} << "\" y=\"" << px{box.top + box.h + 16} << "\">"
              << tick{x, xd, x_pow10} << "</text>\n";
        });
        w << "</g>\n";
    }
    w << "<text x=\"" << px{box.left + box.w / 2} << "\" y=\"" << px{box.top + box.h + 32}
      << "\" font-size=\"12\" text-anchor=\"middle\">" << xtitle << "</text>\n";
    w << "<text transform=\"translate(" << px{box.left - 46} << ' ' << px{box.top + box.h / 2}
      << ") rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">" << ytitle << "</text>\n";
}

void legend(svg_text &w, double right, double y, std::initializer_list<legend_entry> entries)
{
    constexpr double font = 11, mark = 18, space = 4, gap = 12;
    // The total must add up just what the drawing loop advances by, less the gap after the last
    // entry, for the legend to end at right. Texts 8 px wide make two entries of 30 and a gap of
    // 12, so x starts at right - 72.
    double total = 0;
    for (const legend_entry &e : entries)
        total += (total > 0 ? gap : 0) + mark + space + text_width(e.text, font);
    double x = right - total;
    w << "<g class=\"legend\" font-size=\"11\">\n";
    for (const legend_entry &e : entries) {
        // The mark is centred on the middle of the letters' x-height.
        const double mid = y - 4;
        if (e.kind == BOX)
            w << "<rect x=\"" << px{x} << "\" y=\"" << px{mid - 4.5} << "\" width=\"18\" height=\"9\" fill=\""
              << e.colour << "\" fill-opacity=\"0.6\"/>\n";
        else
            w << "<line x1=\"" << px{x} << "\" y1=\"" << px{mid} << "\" x2=\"" << px{x + mark} << "\" y2=\"" << px{mid}
              << "\" stroke=\"" << e.colour << "\" stroke-width=\"2\""
              << (e.kind == DASH ? " stroke-dasharray=\"4 3\"" : "") << "/>\n";
        w << "<text x=\"" << px{x + mark + space} << "\" y=\"" << px{y} << "\">" << e.text << "</text>\n";
        x += mark + space + text_width(e.text, font) + gap;
    }
    w << "</g>\n";
}

void panel_title(svg_text &w, const area &box, const char *title)
{
    w << "<text x=\"" << px{box.left} << "\" y=\"" << px{box.top - 8} << "\" font-size=\"13\" font-weight=\"bold\">"
      << title << "</text>\n";
}

double bar_font(const band_table &tab, const float *v, double w)
{
    // Entry 0 of the table gets no bar, so tab.n - 1 slots share the width.
    const double slot = w / (tab.n - 1);
    double widest = 0; // in em
    // Widths at size 1 scale with the font: a slot of 34 px and a widest label of 4 em give 32 / 4
    // = 8. At the lower limit of 6 a label may still overrun its slot.
    for (int i = 1; i < tab.n; i++)
        widest = std::max(widest, text_width(rounded_text(v[i]), 1));
    // Whole pixels, from 11 down to 6, a pixel clear of the slot's edges.
    return std::clamp(std::floor((slot - 2) / widest), 6.0, 11.0);
}

void bars(svg_text &w, const area &box, const band_table &tab, const float *v, const char *colour, const char *cls,
          double font)
{
    const int cats = tab.n - 1;
    const double slot = box.w / cats;
    const double zero = box.py(0);
    // The highest and lowest baselines that keep a label's line (0.93 em
    // above it, 0.24 em below in DejaVu Sans) inside the frame.
    const double first_line = box.top + 0.93 * font + 1, last_line = box.top + box.h - 0.24 * font - 1;
    for (int i = 1; i < tab.n; i++) {
        double cx = box.left + (i - 0.5) * slot;
        // A NaN has no bar; its label stands just above the zero line.
        double ly = zero - 4;
        if (!std::isnan(v[i])) {
            double y = box.py(v[i]);
            // Pixels grow downwards, so a negative value's bar starts at the zero line and its
            // height needs the absolute difference.
            double top = std::min(y, zero), h = std::fabs(y - zero);
            w << "<rect class=\"bar " << cls << "\" x=\"" << px{cx - slot * 0.3} << "\" y=\"" << px{top}
              << "\" width=\"" << px{slot * 0.6} << "\" height=\"" << px{h} << "\" fill=\"" << colour << "\"/>\n";
            // y is a text's baseline, so a label below its bar must drop by the font's height as
            // well.
            ly = v[i] >= 0 ? top - 3 : top + h + font + 1;
        }
        ly = std::clamp(ly, first_line, last_line);
        w << "<text class=\"" << cls << "\" x=\"" << px{cx} << "\" y=\"" << px{ly} << "\" font-size=\""
          << static_cast<int>(font) << "\" text-anchor=\"middle\">" << rounded_text(v[i]) << "</text>\n";
    }
}
