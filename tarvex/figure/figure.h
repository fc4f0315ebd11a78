// tarvex --svg: the figure of a recording (figure.cpp, drawn with the plot
// primitives of plot.h in the SVG text of svg_text.h). It draws what it is
// given and reads no program-wide state, so any recording can be drawn.
#pragma once

#include <string>

#include "analysis/recording.h"
#include "report/rows.h"
#include "write_result.h"

// The SVG text of the figure of rec, whose rows and spectra of A+B and
// A-B measure gave, into out (whose room is kept), or as a value. It reads
// nothing but its arguments and keeps nothing, so several threads may draw
// figures at once.
void make_figure(const recording &rec, const spectra &sp, const report_rows &rows, std::string &out);
std::string make_figure(const recording &rec, const spectra &sp, const report_rows &rows);
// Writes a figure's text to dest (making its folders first with
// make_folders), staged, with the umask's permissions (or those of the
// figure it replaces).
write_result write_figure(const std::string &dest, bool make_folders, const std::string &text);
