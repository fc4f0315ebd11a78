#include "figure/plot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PLOT_X86 1
#else
#define PLOT_X86 0
#endif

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

#if PLOT_X86
// SSE4.1's minimum of eight unsigned 16-bit lanes gives the lowest and the
// first lane that holds it. A run of up to 16 samples is two registers, the
// lanes past it all ones (the largest key, and later than every lane of
// the run): the samples' order as keys s ^ 0x8000 for the lowest and
// s ^ 0x7fff (larger samples smaller keys) for the highest, the two
// registers' minima as key * 16 + lane, the second's lanes counted from 8,
// so that the smaller is the first lowest (or highest) of the run.
__attribute__((target("sse4.1"))) void extremes_sse41(const int16_t *s, size_t room, const int *start, int count,
                                                      int *at_min, int *at_max)
{
    const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
    const __m128i low_key = _mm_set1_epi16(static_cast<int16_t>(0x8000)), high_key = _mm_set1_epi16(0x7fff);
    auto key = [](__m128i minimum, uint32_t from) {
        const auto m = static_cast<uint32_t>(_mm_cvtsi128_si32(minimum));
        return ((m & 0xffff) << 4) | ((m >> 16) + from);
    };
    for (int k = 0; k < count; k++) {
        const int i = start[k], len = start[k + 1] - i;
        if (len > 16 || static_cast<size_t>(i) + 16 > room) {
            sample_extremes(s + i, len, false, at_min[k], at_max[k]);
            continue;
        }
        const __m128i past0 = _mm_cmpgt_epi16(lane, _mm_set1_epi16(static_cast<int16_t>(len - 1)));
        const __m128i past1 = _mm_cmpgt_epi16(lane, _mm_set1_epi16(static_cast<int16_t>(len - 9)));
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i + 8));
        const uint32_t lo0 = key(_mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v0, low_key), past0)), 0);
        const uint32_t lo1 = key(_mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v1, low_key), past1)), 8);
        const uint32_t hi0 = key(_mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v0, high_key), past0)), 0);
        const uint32_t hi1 = key(_mm_minpos_epu16(_mm_or_si128(_mm_xor_si128(v1, high_key), past1)), 8);
        at_min[k] = static_cast<int>(std::min(lo0, lo1) & 15);
        at_max[k] = static_cast<int>(std::min(hi0, hi1) & 15);
    }
}
#endif

} // namespace

bool extremes_copy_runs(extremes_copy copy)
{
#if PLOT_X86
    return copy == extremes_copy::baseline || __builtin_cpu_supports("sse4.1");
#else
    return copy == extremes_copy::baseline;
#endif
}

void run_extremes(extremes_copy copy, const int16_t *s, size_t room, const int *start, int count, int *at_min,
                  int *at_max)
{
#if PLOT_X86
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

double nice_step(double span, int n)
{
    double raw = span / n;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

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
    const double slot = w / (tab.n - 1);
    double widest = 0; // in em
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
        double ly = zero - 4;
        if (!std::isnan(v[i])) {
            double y = box.py(v[i]);
            double top = std::min(y, zero), h = std::fabs(y - zero);
            w << "<rect class=\"bar " << cls << "\" x=\"" << px{cx - slot * 0.3} << "\" y=\"" << px{top}
              << "\" width=\"" << px{slot * 0.6} << "\" height=\"" << px{h} << "\" fill=\"" << colour << "\"/>\n";
            ly = v[i] >= 0 ? top - 3 : top + h + font + 1;
        }
        ly = std::clamp(ly, first_line, last_line);
        w << "<text class=\"" << cls << "\" x=\"" << px{cx} << "\" y=\"" << px{ly} << "\" font-size=\""
          << static_cast<int>(font) << "\" text-anchor=\"middle\">" << rounded_text(v[i]) << "</text>\n";
    }
}
