// tarvex --svg: the figure of a recording (figure.cpp, drawn with the plot
// primitives of plot.h in the SVG text of svg_text.h). It draws what it is
// given and reads no program-wide state, so any recording can be drawn.
#pragma once

#include <sys/stat.h>

#include <string>

#include "analysis/recording.h"
#include "figure/plot.h"
#include "report/rows.h"
#include "write_result.h"

// What the figures of recordings of one length and rate share: the pixel
// columns of their curves (each column's points and the text of its x),
// found for the first figure and kept for the next, as a transform's plan
// is kept for its length. A thread that draws figures keeps one and hands
// it to each; any figure may be drawn with any plan (one made for other
// recordings is found again).
struct figure_plan {
    kept_runs stimulus, responses, spectrum;
};

// The SVG text of the figure of rec, whose rows and spectra of A+B and
// A-B measure gave, into out (whose room is kept), or as a value. It reads
// nothing but its arguments and keeps nothing but what plan keeps, so
// several threads may draw figures at once, each with its own plan.
void make_figure(const recording &rec, const spectra &sp, const report_rows &rows, std::string &out,
                 figure_plan &plan);
void make_figure(const recording &rec, const spectra &sp, const report_rows &rows, std::string &out);
std::string make_figure(const recording &rec, const spectra &sp, const report_rows &rows);
// Writes a figure's text to dest (making its missing folders with
// make_folders), staged, with the umask's permissions (or those of the
// figure it replaces). A figure is nearly always a new file: dest is looked
// at only when its name turns out to be taken (staged_file's at_commit).
// A file found there that is spare (standard output's; null: none) stays
// as it is: EEXIST.
write_result write_figure(const std::string &dest, bool make_folders, const std::string &text,
                          const struct stat *spare = nullptr);
