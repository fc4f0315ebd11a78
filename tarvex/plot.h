// Plot primitives of the figure (plot.cpp): a plot area with its scales,
// its axes, curves, bars and legends, each appended to the figure's SVG
// text.
#pragma once

#include <algorithm>
#include <initializer_list>

#include "band_table.h"
#include "svg_text.h"

// A plot area: data x0 .. x1 and y0 .. y1 onto pixels left .. left + w and
// top + h .. top.
struct area {
    double left, top, w, h;
    double x0, x1, y0, y1;
    double sx, sy; // pixels per unit of x and of y

    area(double left_, double top_, double w_, double h_, double x0_, double x1_, double y0_, double y1_)
        : left(left_), top(top_), w(w_), h(h_), x0(x0_), x1(x1_), y0(y0_), y1(y1_), sx(w_ / (x1_ - x0_)),
          sy(h_ / (y1_ - y0_))
    {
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

// A legend in the top right corner of an area: a line, a filled box or a
// dashed line in its colour before each text, or the text alone.
enum mark { LINE, BOX, DASH, NOTE };
struct legend_entry {
    mark kind;
    const char *colour;
    const char *text;
};
void legend(svg_text &w, const area &box, double width, std::initializer_list<legend_entry> entries);

void panel_title(svg_text &w, const area &box, const char *title);

// Bars of one row of figures over the bands of tab (row 1 on), labelled
// with the report's figures; a band without a figure gets no bar and a
// dash. The labels get the class cls.
void bars(svg_text &w, const area &box, const band_table &tab, const float *v, const char *colour, const char *cls);

// The points of a curve through (x(i), y(i)), i = 0 .. n-1, x rising, as
// "x,y x,y ...": every point where they are fewer than the area's pixel
// columns, else each column's lowest and highest value, so that no peak is
// lost and no column gets more than two points.
template <class X, class Y>
void curve(svg_text &w, const area &box, int n, X x, Y y)
{
    // The points go into a buffer of their own and join the figure at once:
    // at most two points per column of a plot, each at most 2 * 11 + 2
    // characters.
    static char points[2 * 1000 * 24];
    char *p = points;
    auto add = [&](double px, double py) {
        if (p != points)
            *p++ = ' ';
        p = tenths(p, px);
        *p++ = ',';
        p = tenths(p, py);
    };
    struct flush {
        svg_text &text;
        char *&end;
        ~flush() { text.s.append(points, end); }
    } at_end{w, p};
    if (n <= static_cast<int>(box.w)) {
        for (int i = 0; i < n; i++)
            add(box.px(x(i)), box.py(y(i)));
        return;
    }
    // Every x lies at or right of the area's left edge, so truncation gives
    // the pixel column.
    int i = 0;
    int col = static_cast<int>(box.px(x(0)));
    while (i < n) {
        double lo = y(i), hi = lo;
        int first_lo = i, first_hi = i;
        int j = i + 1, next = col;
        for (; j < n; j++) {
            next = static_cast<int>(box.px(x(j)));
            if (next != col)
                break;
            double v = y(j);
            if (v < lo) {
                lo = v;
                first_lo = j;
            }
            if (v > hi) {
                hi = v;
                first_hi = j;
            }
        }
        // In the order they come, so the line runs through the column.
        double cx = col + 0.5;
        if (first_lo <= first_hi) {
            add(cx, box.py(lo));
            if (hi != lo)
                add(cx, box.py(hi));
        } else {
            add(cx, box.py(hi));
            add(cx, box.py(lo));
        }
        i = j;
        col = next;
    }
}
