// tarvex --svg: the figure of a recording (figure.cpp, drawn with the plot
// primitives of plot.h in the SVG text of svg_text.h). It draws what it is
// given and reads no program-wide state, so any recording can be drawn.
#pragma once

#include <string>

#include "analysis/recording.h"
#include "report/rows.h"

// The recording's facts that the figure shows beyond the report's rows.
struct figure_data {
    // The recording drawn: its name, ear and date, rate, lengths, car 2's
    // window, the samples as loaded and their scales. It must outlive the
    // drawing.
    const recording *rec = nullptr;
    // The spectra of A+B and A-B, as measure keeps them.
    spectra sp;
};

// Points fig at rec, whose figure it is to be (the spectra come from
// measure).
void figure_facts(const recording &rec, figure_data &fig);
// The SVG text of the figure, into out (whose room is kept), or as a
// value. It reads nothing but its arguments and keeps nothing, so several
// threads may draw figures at once.
void make_figure(const figure_data &fig, const report_rows &rows, std::string &out);
std::string make_figure(const figure_data &fig, const report_rows &rows);
// Forms the figure in text (whose room is kept) and writes it to dest
// (making its folders first with make_folders), staged, with the umask's
// permissions (or those of the figure it replaces): 0, or the errno of the
// step that failed.
int write_figure(const std::string &dest, bool make_folders, const figure_data &fig, const report_rows &rows,
                 std::string &text);
