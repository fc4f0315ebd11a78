/*
 * Chart pieces are appended to the SVG text as finished elements, at pixel positions that come
 * from the area's px and py. nice_step and symmetric_top work on data values alone and give the
 * tick step and range that an area and its axes can be built from, while decimals fits the tick
 * labels to the step. SVG paints in document order, so the order of calls decides what covers
 * what: a legend's nearly opaque box hides what was drawn there before it.
 */
#include "plot.h"

#include <cmath>
#include <cstdint>

// Scales the raw step to 1 <= f < 10 and rounds that to 1, 2, 5 or 10: span 7 with n 4 gives 1.75,
// so a step of 2. span and n must be positive, since the logarithm has no finite value otherwise.
double nice_step(double span, int n)
{
    double raw = span / n;
    double mag = std::pow(10.0, std::floor(std::log10(raw)));
    double f = raw / mag;
    return (f < 1.5 ? 1 : f < 3 ? 2 : f < 7 ? 5 : 10) * mag;
}

int decimals(double step)
{
    // The small term keeps a power of ten such as 0.1 from falling to the next lower integer
    // through rounding. A step of 0.05 gives 2 decimals, and 20 gives 0.
    return std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
}

double symmetric_top(const float *v, int n)
{
    double m = 0;
    for (int i = 0; i < n; i++)
        if (std::isfinite(v[i]))
            m = std::max(m, std::fabs(static_cast<double>(v[i])));
    // Also reached with n = 0 or no finite value; a zero span would break the logarithm in
    // nice_step.
    if (m == 0)
        return 1;
    double step = nice_step(2 * m, 4);
    // Rounded up to a whole step so that the range ends on a tick: m = 3.5 gives step 2 and top 4.
    return std::ceil(m / step) * step;
}

void axes(svg_text &w, const area &box, double xstep, double ystep, const char *xtitle, const char *ytitle,
          bool xticks, const char *ycls)
{
    // The first multiples of the steps inside the area; the slack keeps a quotient a hair above an
    // integer from skipping the tick on the edge.
    const double y_first = std::ceil(box.y0 / ystep - 1e-9) * ystep,
                 x_first = std::ceil(box.x0 / xstep - 1e-9) * xstep;
    auto each_y = [&](auto f) {
        // Repeated addition gathers rounding error, so the bound has slack too, or the tick at y1
        // could be lost.
        for (double y = y_first; y <= box.y1 + 1e-9 * ystep; y += ystep)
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
    w << "<rect x=\"" << px{box.left} << "\" y=\"" << px{box.top} << "\" width=\"" << px{box.w} << "\" height=\""
      << px{box.h} << "\" fill=\"none\" stroke=\"#000000\"/>\n";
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
    each_y([&](double y) {
        w << "<text x=\"" << px{box.left - 7} << "\" y=\"" << px{box.py(y) + 4} << "\">"
          << tick_text(y, decimals(ystep)) << "</text>\n";
    });
    w << "</g>\n";
    if (xticks) {
        w << "<g font-size=\"11\" text-anchor=\"middle\">\n";
        each_x([&](double x) {
            w << "<text x=\"" << px{box.px(x)} << "\" y=\"" << px{box.top + box.h + 16} << "\">"
              << tick_text(x, decimals(xstep)) << "</text>\n";
        });
        w << "</g>\n";
    }
    w << "<text x=\"" << px{box.left + box.w / 2} << "\" y=\"" << px{box.top + box.h + 32}
      << "\" font-size=\"12\" text-anchor=\"middle\">" << xtitle << "</text>\n";
    w << "<text transform=\"translate(" << px{box.left - 46} << ' ' << px{box.top + box.h / 2}
      << ") rotate(-90)\" font-size=\"12\" text-anchor=\"middle\">" << ytitle << "</text>\n";
}

void legend(svg_text &w, const area &box, double width, std::initializer_list<legend_entry> entries)
{
    double lx = box.left + box.w - width - 6, ly = box.top + 8;
    w << "<rect x=\"" << px{lx} << "\" y=\"" << px{ly} << "\" width=\"" << px{width} << "\" height=\""
      << px{7.0 + 15.0 * static_cast<double>(entries.size())}
      << "\" fill=\"#ffffff\" fill-opacity=\"0.85\" stroke=\"#bbbbbb\"/>\n";
    // The middle of the first row; marks centre on it and text baselines sit 4 pixels lower.
    double y = ly + 12;
    for (const legend_entry &e : entries) {
        if (e.kind == BOX)
            w << "<rect x=\"" << px{lx + 6} << "\" y=\"" << px{y - 5} << "\" width=\"18\" height=\"9\" fill=\""
              << e.colour << "\" fill-opacity=\"0.6\"/>\n";
        else if (e.kind != NOTE)
            w << "<line x1=\"" << px{lx + 6} << "\" y1=\"" << px{y} << "\" x2=\"" << px{lx + 24} << "\" y2=\"" << px{y}
              << "\" stroke=\"" << e.colour << "\" stroke-width=\"2\""
              << (e.kind == DASH ? " stroke-dasharray=\"4 3\"" : "") << "/>\n";
        w << "<text x=\"" << px{lx + (e.kind == NOTE ? 6 : 30)} << "\" y=\"" << px{y + 4} << "\" font-size=\"11\">"
          << e.text << "</text>\n";
        y += 15;
    }
}

void panel_title(svg_text &w, const area &box, const char *title)
{
    w << "<text x=\"" << px{box.left} << "\" y=\"" << px{box.top - 8} << "\" font-size=\"13\" font-weight=\"bold\">"
      << title << "</text>\n";
}

void bars(svg_text &w, const area &box, const band_table &tab, const float *v, const char *colour, const char *cls)
{
    const int cats = tab.n - 1;
    const double slot = box.w / cats;
    // py clamps, so where 0 lies outside the y range the bars start from the nearer edge.
    const double zero = box.py(0);
    const int font = cats > 6 ? 9 : 11;
    for (int i = 1; i < tab.n; i++) {
        double cx = box.left + (i - 0.5) * slot;
        std::string label = figure_text(v[i]);
        double ly = zero - 4;
        if (!std::isnan(v[i])) {
            double y = box.py(v[i]);
            // Pixels grow downwards and a rect needs a height that is not negative, so bars of
            // either sign are given by their upper edge and absolute height.
            double top = std::min(y, zero), h = std::fabs(y - zero);
            w << "<rect x=\"" << px{cx - slot * 0.3} << "\" y=\"" << px{top} << "\" width=\"" << px{slot * 0.6}
              << "\" height=\"" << px{h} << "\" fill=\"" << colour << "\"/>\n";
            // The label goes beyond the bar's end, above or below by sign, but is held inside the
            // frame; on a bar that fills the height it overlaps the bar.
            ly = v[i] >= 0 ? std::max(top - 3, box.top + font) : std::min(top + h + font + 1, box.top + box.h - 2);
        }
        w << "<text class=\"" << cls << "\" x=\"" << px{cx} << "\" y=\"" << px{ly} << "\" font-size=\"" << font
          << "\" text-anchor=\"middle\">" << label << "</text>\n";
    }
}
