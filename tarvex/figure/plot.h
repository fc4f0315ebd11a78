// Plot primitives of the figure (plot.cpp): a plot area with its scales,
// its axes, curves, bars and legends, each appended to the figure's SVG
// text.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "analysis/band_table.h"
#include "report/svg_text.h"

// A plot area: data x0 .. x1 and y0 .. y1 onto pixels left .. left + w and
// top + h .. top. Its y ticks cover t0 .. t1, which is y0 .. y1 unless room
// was made (with_room).
struct area {
    double left, top, w, h;
    double x0, x1, y0, y1;
    double sx, sy; // pixels per unit of x and of y
    double t0, t1;

    area(double left_, double top_, double w_, double h_, double x0_, double x1_, double y0_, double y1_)
        : left(left_), top(top_), w(w_), h(h_), x0(x0_), x1(x1_), y0(y0_), y1(y1_), sx(w_ / (x1_ - x0_)),
          sy(h_ / (y1_ - y0_)), t0(y0_), t1(y1_)
    {
    }
    // The area whose values lo .. hi leave `above` pixels free at the top
    // of its frame and `below` at the bottom (for labels), its ticks
    // covering lo .. hi.
    static area with_room(double left, double top, double w, double h, double x0, double x1, double lo, double hi,
                          double above, double below)
    {
        const double per = (h - above - below) / (hi - lo);
        area a(left, top, w, h, x0, x1, lo - below / per, hi + above / per);
        a.t0 = lo;
        a.t1 = hi;
        return a;
    }
    double px(double x) const { return left + (x - x0) * sx; }
    double py(double y) const { return std::clamp(top + h - (y - y0) * sy, top, top + h); }
};

// A step of 1, 2 or 5 times a power of ten that cuts span into about n.
double nice_step(double span, int n);
// The decimals a tick label of this step needs.
int decimals(double step);
// A symmetric range that holds every finite value of v[0 .. n-1]; or
// whose largest finite magnitude is m.
double symmetric_top(const float *v, int n);
double symmetric_top(double m);

// The frame of an area, its ticks with their labels and grid lines, and
// the axis titles; the y labels' group gets the class ycls, if any.
void axes(svg_text &w, const area &box, double xstep, double ystep, const char *xtitle, const char *ytitle,
          bool xticks = true, const char *ycls = nullptr);

// A legend in one row that ends at x = right, on the baseline y (above a
// plot area, where it covers no curve): a line, a filled box or a dashed
// line in its colour before each text; a group of class "legend".
enum mark { LINE, BOX, DASH };
struct legend_entry {
    mark kind;
    const char *colour;
    const char *text;
};
void legend(svg_text &w, double right, double y, std::initializer_list<legend_entry> entries);

void panel_title(svg_text &w, const area &box, const char *title);

// The font size of the labels of bars over the bands of tab (row 1 on) in
// an area w pixels wide: at most 11 px, less where the widest label would
// not fit its band's slot.
double bar_font(const band_table &tab, const float *v, double w);
// Bars of one row of figures over the bands of tab (row 1 on), labelled
// with the report's figures at the font size font, above a bar that rises
// from zero and below one that falls: the area leaves room for them
// (with_room, font + 4 px). A band without a figure (NaN) gets no bar and
// a dash. The bars get the classes "bar" and cls, the labels cls.
void bars(svg_text &w, const area &box, const band_table &tab, const float *v, const char *colour, const char *cls,
          double font);

// The lowest and the highest of y(i) .. y(j-1) into lo and hi (which hold
// y(i)), as a walk from i that takes a value below lo or above hi, in turn,
// gives them: a NaN is passed over, and a NaN at i stays both. True when
// the lowest comes first (also when they are one value). The values are
// taken two at a time, and which comes first is found after, from the
// first point that equals either, with no branch on the values (which come
// in no order a predictor could follow), and lo and hi are taken from
// those points (the walk's own, where +0 and -0 are both the lowest); a
// column that begins with a NaN, or of more than 64 points, is walked
// point by point.
template <class Y>
bool column_range(int i, int j, Y y, double &lo, double &hi)
{
    if (j - i <= 4 && !std::isnan(lo)) {
        // The walk over four points, the places past the run taking point i
        // again, which moves neither (it is not a NaN): no branch on the
        // values or on the run's length.
        const int k1 = i + 1 < j ? i + 1 : i, k2 = i + 2 < j ? i + 2 : i, k3 = i + 3 < j ? i + 3 : i;
        int first_lo = i, first_hi = i;
        for (const int k : {k1, k2, k3}) {
            const double v = y(k);
            const bool below = v<lo, above = v> hi;
            lo = below ? v : lo;
            first_lo = below ? k : first_lo;
            hi = above ? v : hi;
            first_hi = above ? k : first_hi;
        }
        return first_lo <= first_hi;
    }
    if (std::isnan(lo) || j - i > 64) {
        int first_lo = i, first_hi = i;
        for (int k = i + 1; k < j; k++) {
            const double v = y(k);
            const bool below = v<lo, above = v> hi;
            lo = below ? v : lo;
            first_lo = below ? k : first_lo;
            hi = above ? v : hi;
            first_hi = above ? k : first_hi;
        }
        return first_lo <= first_hi;
    }
    double l0 = lo, l1 = lo, h0 = hi, h1 = hi;
    int k = i + 1;
    for (; k + 2 <= j; k += 2) {
        const double v0 = y(k), v1 = y(k + 1);
        l0 = v0 < l0 ? v0 : l0;
        h0 = v0 > h0 ? v0 : h0;
        l1 = v1 < l1 ? v1 : l1;
        h1 = v1 > h1 ? v1 : h1;
    }
    if (k < j) {
        const double v = y(k);
        l0 = v < l0 ? v : l0;
        h0 = v > h0 ? v : h0;
    }
    lo = l1 < l0 ? l1 : l0;
    hi = h1 > h0 ? h1 : h0;
    // The points that hold each, one bit per point from i.
    uint64_t at_lo = 0, at_hi = 0;
    for (k = i; k < j; k++) {
        const double v = y(k);
        at_lo |= static_cast<uint64_t>(v == lo) << (k - i);
        at_hi |= static_cast<uint64_t>(v == hi) << (k - i);
    }
    const int first_lo = std::countr_zero(at_lo), first_hi = std::countr_zero(at_hi);
    lo = y(i + first_lo);
    hi = y(i + first_hi);
    return first_lo <= first_hi;
}

// The points of a curve as the figure's text takes them, "x,y x,y ...",
// each written with the space before it (the first point's space is left
// out), into a buffer of the curve's own that joins the text a buffer at a
// time (and at the end). They are written a batch at a time through a
// cursor of the batch's own: one kept in the writer would be read back
// from memory after every byte written, which may be the cursor itself.
class point_text {
public:
    explicit point_text(std::string &text) : text_(text) {}
    ~point_text() { flush(); }
    point_text(const point_text &) = delete;
    point_text &operator=(const point_text &) = delete;

    // Writes items 0 .. count-1 by put(p, k), which writes item k (at most
    // `most` bytes) at p and returns its end.
    template <class Put>
    void put_each(int count, size_t most, Put put)
    {
        constexpr int BATCH = 64;
        for (int k0 = 0; k0 < count; k0 += BATCH) {
            const int m = std::min(BATCH, count - k0);
            if (static_cast<size_t>(buf_ + sizeof buf_ - p_) < static_cast<size_t>(m) * most)
                flush();
            char *p = p_;
            for (int k = k0; k < k0 + m; k++)
                p = put(p, k);
            p_ = p;
        }
    }

private:
    void flush()
    {
        if (p_ > buf_ + skip_)
            text_.append(buf_ + skip_, static_cast<size_t>(p_ - buf_) - skip_);
        if (p_ > buf_)
            skip_ = 0;
        p_ = buf_;
    }
    std::string &text_;
    char buf_[8192];
    char *p_ = buf_;
    size_t skip_ = 1; // the first point's space, until it is written
};

// A point, " x,y", and its most bytes.
constexpr size_t POINT_MAX = 2 * TENTHS_MAX + 2;
inline char *put_point(char *p, double px, double py)
{
    *p++ = ' ';
    p = tenths(p, px);
    *p++ = ',';
    return tenths(p, py);
}

// The runs of a curve's n points (x rising) that share a pixel column of an
// area: run r is points start[r] .. start[r + 1] - 1, all in column col[r].
// Found once for the curves that share their x (responses A and B, the
// spectrum's A+B and A-B).
struct column_runs {
    std::vector<int> start, col;
    size_t count() const { return col.size(); }
};
template <class X>
column_runs runs_of(const area &box, int n, X x)
{
    // Every x lies at or right of the area's left edge, so truncation gives
    // the pixel column. With x rising the column never falls as i rises
    // (each step of px rounds monotonically), so a column's points are the
    // run up to the first point of a later column: found from the length
    // of the column before, which the next nearly always shares, with a
    // column or two looked at instead of one per point.
    auto column = [&](int k) { return static_cast<int>(box.px(x(k))); };
    column_runs runs;
    runs.start.reserve(static_cast<size_t>(box.w) + 3);
    runs.col.reserve(static_cast<size_t>(box.w) + 2);
    int i = 0;
    int col = column(0);
    int len = 1;
    while (i < n) {
        // The run's end j: the first point past i whose column is not col.
        int j = std::min(i + len, n);
        while (j > i + 1 && column(j - 1) != col)
            j--;
        int next = j < n ? column(j) : col;
        while (j < n && next == col)
            next = ++j < n ? column(j) : col;
        runs.start.push_back(i);
        runs.col.push_back(col);
        len = j - i;
        i = j;
        col = next;
    }
    runs.start.push_back(n);
    return runs;
}

// A column's one or two points: the heights of its lowest and highest
// values (as column_range gives them) in the order they come, the second
// unless it is the first's value (a NaN that begins a column is both, and
// is written twice); its x is the middle of the column.
struct column_points {
    double first, second;
    int col;
    bool two;
};
inline column_points points_of(const area &box, int col, double lo, double hi, bool lo_first)
{
    // No branch on which comes first (nor a || that is one): it follows the
    // values, in no order a predictor could learn from one recording to the
    // next.
    const bool two = !lo_first | (hi != lo);
    return {box.py(lo_first ? lo : hi), box.py(lo_first ? hi : lo), col, two};
}
constexpr size_t COLUMN_MAX = 2 * POINT_MAX;
inline char *put_column(char *p, const column_points &c)
{
    *p++ = ' ';
    p = column_middle(p, c.col);
    *p++ = ',';
    p = tenths(p, c.first);
    if (c.two) {
        *p++ = ' ';
        p = column_middle(p, c.col);
        *p++ = ',';
        p = tenths(p, c.second);
    }
    return p;
}
// The columns are found a batch at a time and then written, so that the
// steps of several columns overlap instead of waiting on the text.
constexpr int COLUMN_BATCH = 64;

// The points of a curve through (x(i), y(i)), i = 0 .. n-1, x rising, as
// "x,y x,y ...": every point where they are fewer than the area's pixel
// columns, else each column's lowest and highest value, so that no peak is
// lost and no column gets more than two points (runs: the columns' runs of
// x, runs_of(box, n, x), where it has been found for another curve).
template <class Y>
void curve(svg_text &w, const area &box, const column_runs &runs, Y y)
{
    point_text out(w.text());
    column_points batch[COLUMN_BATCH];
    const int count = static_cast<int>(runs.count());
    for (int r0 = 0; r0 < count; r0 += COLUMN_BATCH) {
        const int m = std::min(COLUMN_BATCH, count - r0);
        for (int k = 0; k < m; k++) {
            const size_t r = static_cast<size_t>(r0 + k);
            const int i = runs.start[r], j = runs.start[r + 1];
            double lo = y(i), hi = lo;
            const bool lo_first = j - i > 1 ? column_range(i, j, y, lo, hi) : true;
            batch[k] = points_of(box, runs.col[r], lo, hi, lo_first);
        }
        out.put_each(m, COLUMN_MAX, [&](char *p, int k) { return put_column(p, batch[k]); });
    }
}
template <class X, class Y>
void curve(svg_text &w, const area &box, int n, X x, Y y)
{
    if (n <= static_cast<int>(box.w)) {
        point_text out(w.text());
        out.put_each(n, POINT_MAX, [&](char *p, int i) { return put_point(p, box.px(x(i)), box.py(y(i))); });
        return;
    }
    curve(w, box, runs_of(box, n, x), y);
}

// A car's sample as the report scales it: a single product rounded to
// float.
inline float scaled_sample(int16_t s, float scale)
{
    return static_cast<float>(static_cast<double>(scale) * s);
}

// Whether the samples scaled by scale are in the order of the samples
// (scale > 0) or in the reverse order (scale < 0), each sample giving a
// value of its own: for a normal scale below 2^100 the exact products (at
// most 24 + 16 bits) of two samples lie at least |scale| apart, at least
// 256 times the spacing of the floats they round to (at most 2^-8 |scale|
// for a product of at most 2^15 |scale|), so that rounding keeps them apart
// and in their order; none is a NaN or an infinity.
inline bool scale_keeps_order(float scale)
{
    return std::isnormal(scale) && std::fabs(scale) < 0x1p100f;
}

// The offsets of the first lowest and of the first highest of the len
// samples at s (len at least 1); room16: 16 samples may be read at s.
inline void sample_extremes(const int16_t *s, int len, bool room16, int &at_min, int &at_max)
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

// The curve of samples s[0 .. n-1] as the report scales them (room: how
// many samples may be read at s, at least n), against x: the curve of
// x(i), scaled_sample(s[i], scale). Where the scale keeps the samples'
// order, each column's lowest and highest value are those of its lowest
// and highest samples (the highest and lowest where the scale is
// negative), found on the samples themselves, several at a time.
template <class X>
void sample_curve(svg_text &w, const area &box, const column_runs &runs, int n, X x, const int16_t *s, size_t room,
                  float scale)
{
    auto y = [&](int i) { return static_cast<double>(scaled_sample(s[i], scale)); };
    if (n <= static_cast<int>(box.w)) {
        point_text out(w.text());
        out.put_each(n, POINT_MAX, [&](char *p, int i) { return put_point(p, box.px(x(i)), box.py(y(i))); });
        return;
    }
    if (!scale_keeps_order(scale)) {
        curve(w, box, runs, y);
        return;
    }
    point_text out(w.text());
    column_points batch[COLUMN_BATCH];
    const int count = static_cast<int>(runs.count());
    for (int r0 = 0; r0 < count; r0 += COLUMN_BATCH) {
        const int m = std::min(COLUMN_BATCH, count - r0);
        for (int k = 0; k < m; k++) {
            const size_t r = static_cast<size_t>(r0 + k);
            const int i = runs.start[r], j = runs.start[r + 1];
            int at_min, at_max;
            sample_extremes(s + i, j - i, static_cast<size_t>(i) + 16 <= room, at_min, at_max);
            // The lowest and highest values where the scale is positive, the
            // highest and lowest where it is negative: either way the two
            // are written in the order they come.
            batch[k] = points_of(box, runs.col[r], y(i + at_min), y(i + at_max), at_min <= at_max);
        }
        out.put_each(m, COLUMN_MAX, [&](char *p, int k) { return put_column(p, batch[k]); });
    }
}
