// Plot primitives of the figure (plot.cpp): a plot area with its scales,
// its axes, curves, bars and legends, each appended to the figure's SVG
// text.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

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
// A symmetric range that holds every finite value of v[0 .. n-1].
double symmetric_top(const float *v, int n);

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

// The points of a curve through (x(i), y(i)), i = 0 .. n-1, x rising, as
// "x,y x,y ...": every point where they are fewer than the area's pixel
// columns, else each column's lowest and highest value, so that no peak is
// lost and no column gets more than two points.
template <class X, class Y>
void curve(svg_text &w, const area &box, int n, X x, Y y)
{
    // The points are formed in a buffer on the stack and join the figure's
    // text a buffer at a time.
    char buf[4096];
    char *p = buf;
    bool first = true;
    auto add = [&](double px, double py) {
        if (p > buf + sizeof buf - (2 * TENTHS_MAX + 2)) {
            w.s.append(buf, static_cast<size_t>(p - buf));
            p = buf;
        }
        if (!first)
            *p++ = ' ';
        first = false;
        p = tenths(p, px);
        *p++ = ',';
        p = tenths(p, py);
    };
    struct flush {
        std::string &text;
        const char *from;
        char *&end;
        ~flush() { text.append(from, static_cast<size_t>(end - from)); }
    } at_end{w.s, buf, p};
    if (n <= static_cast<int>(box.w)) {
        for (int i = 0; i < n; i++)
            add(box.px(x(i)), box.py(y(i)));
        return;
    }
    // Every x lies at or right of the area's left edge, so truncation gives
    // the pixel column. With x rising the column never falls as i rises
    // (each step of px rounds monotonically), so a column's points are the
    // run up to the first point of a later column: found from the length
    // of the column before, which the next nearly always shares, with a
    // column or two looked at instead of one per point.
    auto column = [&](int k) { return static_cast<int>(box.px(x(k))); };
    // The columns are summed up a batch at a time and then written, so
    // that nothing the writing calls comes between the sums' steps.
    struct column_sum {
        double lo, hi;
        int col;
        bool lo_first;
    };
    constexpr int BATCH = 128;
    column_sum sums[BATCH];
    int i = 0;
    int col = column(0);
    int len = 1;
    while (i < n) {
        int m = 0;
        for (; m < BATCH && i < n; m++) {
            // The run's end j: the first point past i whose column is not col.
            int j = std::min(i + len, n);
            while (j > i + 1 && column(j - 1) != col)
                j--;
            int next = j < n ? column(j) : col;
            while (j < n && next == col)
                next = ++j < n ? column(j) : col;
            column_sum &c = sums[m];
            c.lo = c.hi = y(i);
            c.col = col;
            c.lo_first = j - i > 1 ? column_range(i, j, y, c.lo, c.hi) : true;
            len = j - i;
            i = j;
            col = next;
        }
        for (int k = 0; k < m; k++) {
            const column_sum &c = sums[k];
            // In the order they come, so the line runs through the column.
            const double cx = c.col + 0.5;
            if (c.lo_first) {
                add(cx, box.py(c.lo));
                if (c.hi != c.lo)
                    add(cx, box.py(c.hi));
            } else {
                add(cx, box.py(c.hi));
                add(cx, box.py(c.lo));
            }
        }
    }
}
