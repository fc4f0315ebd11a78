// tarvex --svg: the figure of a recording (figure.cpp, drawn with the plot
// primitives of plot.h in the SVG text of svg_text.h). It draws what it is
// given and reads no program-wide state, so any recording can be drawn.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "rows.h"

// The recording's facts that the figure shows beyond the report's rows.
struct figure_data {
    std::string_view name;          // the path analysed
    bool left = false;              // the ear
    std::string_view date;          // the test date, as the file holds it
    int32_t rate = 0;               // sample rate, Hz
    int32_t npts = 0;               // samples per car
    int32_t nto2 = 0;               // transform length
    int32_t itime1 = 0, itime2 = 0; // car 2's window, drawn with -s
    // The samples as loaded, at least max(npts, 2) of each, and the
    // millipascals per sample unit of each.
    std::span<const int16_t> st, r1, r2;
    float st_scale = 0, r1_scale = 0, r2_scale = 0;
    // The spectra of A+B and A-B, as measure keeps them.
    spectra sp;
};

// The facts of rec that its figure shows (the spectra come from measure).
void figure_facts(const recording &rec, figure_data &fig);
// The SVG text of the figure.
const std::string &make_figure(const figure_data &fig, const report_rows &rows);
// Writes it to dest (making its folders first with make_folders), staged,
// with the umask's permissions (or those of the figure it replaces): 0, or
// the errno of the step that failed.
int write_figure(const std::string &dest, bool make_folders, const figure_data &fig, const report_rows &rows);
