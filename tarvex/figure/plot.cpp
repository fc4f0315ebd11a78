#include "figure/plot.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "report/shown.h"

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
