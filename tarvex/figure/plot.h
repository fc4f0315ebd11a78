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
    // Whether every height of a value that is not a NaN lies where tenths()
    // writes it by its first rule (0 <= py < 999.9): py clamps it to top ..
    // top + h, and a finite y0 and a positive finite scale make no NaN of
    // it (an infinite value is held at an edge).
    bool heights_in_table() const
    {
        return top >= 0 && top + h < 999.9 && std::isfinite(y0) && sy > 0 && sy < HUGE_VAL;
    }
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

// a where c holds, else b, on the doubles' bits: the compiler turns a ?: of
// doubles into a branch.
inline double pick(bool c, double a, double b)
{
    const uint64_t m = 0 - static_cast<uint64_t>(c);
    return std::bit_cast<double>((std::bit_cast<uint64_t>(a) & m) | (std::bit_cast<uint64_t>(b) & ~m));
}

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
        // (The places taken by masks: the compiler makes a branch of a ?:
        // that picks both a value and its place.)
        int first_lo = i, first_hi = i;
        for (const int k : {k1, k2, k3}) {
            const double v = y(k);
            const bool below = v<lo, above = v> hi;
            first_lo ^= (first_lo ^ k) & -static_cast<int>(below);
            first_hi ^= (first_hi ^ k) & -static_cast<int>(above);
            lo = v < lo ? v : lo;
            hi = v > hi ? v : hi;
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

// The text that begins each point of a pixel column, " x," with x the
// middle of the column (as column_middle writes it): its first len bytes,
// the 16 copied whole.
struct column_label {
    char text[15];
    unsigned char len;
};
inline column_label label_of(int col)
{
    column_label l{};
    char *p = l.text;
    *p++ = ' ';
    p = column_middle(p, col);
    *p++ = ',';
    l.len = static_cast<unsigned char>(p - l.text);
    return l;
}
// A point of a column, " x,y", written at p; the bytes it may touch from p
// (the label's 16, then y's).
constexpr size_t LABELLED_MAX = sizeof(column_label) + TENTHS_MAX;
inline char *put_labelled(char *p, const column_label &l, double py)
{
    std::memcpy(p, &l, sizeof l);
    return tenths(p + l.len, py);
}
// The same for a height already formed as a count of tenths below 10000
// (put_tenths).
inline char *put_labelled_tenths(char *p, const column_label &l, uint32_t q)
{
    std::memcpy(p, &l, sizeof l);
    return put_tenths(p + l.len, q);
}

// The runs of a curve's n points (x rising) that share a pixel column of an
// area: run r is points start[r] .. start[r + 1] - 1, all in column col[r],
// whose points begin with label[r]. Found once for the curves that share
// their x (responses A and B, the spectrum's A+B and A-B).
struct column_runs {
    std::vector<int> start, col;
    std::vector<column_label> label;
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
    runs.label.reserve(static_cast<size_t>(box.w) + 2);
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
        runs.label.push_back(label_of(col));
        len = j - i;
        i = j;
        col = next;
    }
    runs.start.push_back(n);
    return runs;
}

// The column runs of a curve of n points at x(i) = (i + first) * step in an
// area, kept from one figure for the next while n, first, step and the
// area's left edge, x0 and scale (all runs_of reads) are the same: the
// figures of recordings of one length and rate share them.
class kept_runs {
public:
    const column_runs &of(const area &box, int n, int first, double step)
    {
        const double key[] = {step, box.left, box.x0, box.sx};
        if (!valid_ || n != n_ || first != first_ || std::memcmp(key, key_, sizeof key) != 0) {
            runs_ = runs_of(box, n, [&](int i) { return (i + first) * step; });
            valid_ = true;
            n_ = n;
            first_ = first;
            std::memcpy(key_, key, sizeof key);
        }
        return runs_;
    }

private:
    bool valid_ = false;
    int n_ = 0, first_ = 0;
    double key_[4] = {};
    column_runs runs_;
};

// A column's one or two points: the heights of its lowest and highest
// values (as column_range gives them) in the order they come, the second
// unless it is the first's value (a NaN that begins a column is both, and
// is written twice).
struct column_points {
    double first, second;
    bool two;
};
inline column_points points_of(const area &box, double lo, double hi, bool lo_first)
{
    // No branch on which comes first (nor a || that is one): it follows the
    // values, in no order a predictor could learn from one recording to the
    // next.
    const bool two = !lo_first | (hi != lo);
    return {box.py(pick(lo_first, lo, hi)), box.py(pick(lo_first, hi, lo)), two};
}
// The columns are found a batch at a time and then written, so that the
// steps of several columns overlap instead of waiting on the text.
constexpr int COLUMN_BATCH = 64;
// Writes a batch's columns, k = 0 .. m-1 the runs r0 + k: the first point,
// and the second where there are two (written either way, kept or not, so
// that nothing waits on which).
template <class Points>
void put_columns(point_text &out, const column_runs &runs, int r0, int m, Points points)
{
    out.put_each(m, 2 * LABELLED_MAX, [&](char *p, int k) {
        const column_label &l = runs.label[static_cast<size_t>(r0 + k)];
        const column_points c = points(k);
        p = put_labelled(p, l, c.first);
        char *q = put_labelled(p, l, c.second);
        return c.two ? q : p;
    });
}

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
            batch[k] = points_of(box, lo, hi, lo_first);
        }
        put_columns(out, runs, r0, m, [&](int k) { return batch[k]; });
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

// The curve of levels v[0 .. n-1] over a curve's column runs (n the runs'
// last end): floats, each a level or minus infinity, none a NaN (the
// spectrum's). The same text as curve(w, box, runs, y) with y(i) = v[i],
// each column's first lowest and first highest found as the lowest and
// highest of keys that hold a level's order and, below it, its place.
void level_curve(svg_text &w, const area &box, const column_runs &runs, const float *v);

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

// The counts of tenths that tenths() writes by its first rule for the
// heights of values in an area whose heights lie in its table
// (heights_in_table), py(v) * 10 + 0.5 truncated, several at a time: of
// count floats that are not NaN (levels), and of count samples as the
// report scales them (scaled_sample).
void level_tenths(const area &box, const float *v, int count, uint32_t *q);
void sample_tenths(const area &box, const int16_t *s, int count, float scale, uint32_t *q);

// The copies of the loop that finds the samples' extremes: the baseline
// x86-64 one, and SSE4.1's, which finds a minimum and its first place in
// one instruction, where the processor has it.
enum class extremes_copy { baseline, sse41 };
bool extremes_copy_runs(extremes_copy copy);
// For each of count runs of samples s, run k being s[start[k]] ..
// s[start[k + 1] - 1] (at least one sample), the offsets within the run of
// its first lowest sample, at_min[k], and of its first highest, at_max[k];
// room: how many samples may be read at s (reading ahead of a run's end
// within it). In the widest copy that runs, or the one named.
void run_extremes(const int16_t *s, size_t room, const int *start, int count, int *at_min, int *at_max);
void run_extremes(extremes_copy copy, const int16_t *s, size_t room, const int *start, int count, int *at_min,
                  int *at_max);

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
    if (!box.heights_in_table()) {
        // (An area of another figure: each height checked.)
        int at_min[COLUMN_BATCH], at_max[COLUMN_BATCH];
        const int count = static_cast<int>(runs.count());
        for (int r0 = 0; r0 < count; r0 += COLUMN_BATCH) {
            const int m = std::min(COLUMN_BATCH, count - r0);
            run_extremes(s, room, runs.start.data() + r0, m, at_min, at_max);
            put_columns(out, runs, r0, m, [&](int k) {
                const int i = runs.start[static_cast<size_t>(r0 + k)];
                const int a = std::min(at_min[k], at_max[k]), b = std::max(at_min[k], at_max[k]);
                return column_points{box.py(y(i + a)), box.py(y(i + b)), a != b};
            });
        }
        return;
    }
    // The lowest and highest values where the scale is positive, the
    // highest and lowest where it is negative: either way the two are
    // written in the order they come, and they are two unless they are one
    // sample (distinct samples give distinct values). A batch's columns are
    // found, then their samples' heights formed several at a time, then
    // written.
    int at_min[COLUMN_BATCH], at_max[COLUMN_BATCH];
    int16_t picked[2 * COLUMN_BATCH];
    uint32_t q[2 * COLUMN_BATCH];
    const int count = static_cast<int>(runs.count());
    for (int r0 = 0; r0 < count; r0 += COLUMN_BATCH) {
        const int m = std::min(COLUMN_BATCH, count - r0);
        run_extremes(s, room, runs.start.data() + r0, m, at_min, at_max);
        for (int k = 0; k < m; k++) {
            const int i = runs.start[static_cast<size_t>(r0 + k)];
            picked[2 * k] = s[i + std::min(at_min[k], at_max[k])];
            picked[2 * k + 1] = s[i + std::max(at_min[k], at_max[k])];
        }
        sample_tenths(box, picked, 2 * m, scale, q);
        out.put_each(m, 2 * LABELLED_MAX, [&](char *p, int k) {
            const column_label &l = runs.label[static_cast<size_t>(r0 + k)];
            p = put_labelled_tenths(p, l, q[2 * k]);
            char *second = put_labelled_tenths(p, l, q[2 * k + 1]);
            return at_min[k] != at_max[k] ? second : p;
        });
    }
}
