// tarvex: the lines of the text report (rows.cpp), formed from a file's
// rows (analysis/measure.h): the patient lines, the "Data file:" line, the
// band table's header line and rows, the -s pressure lines. The line
// writers append to a string (a file's whole output goes out in one
// piece); they print what they are given.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/band_table.h"
#include "analysis/measure.h"
#include "analysis/recording.h"

// The lines of the text report, appended to out.
// The eleven patient lines (-i).
void wrinfo(std::string &out, const patient_info &info);
// An empty line, then "Data file: NAME".
void wrfile(std::string &out, const std::string &name);
// The band table's header line: label, the band centres, the unit.
void wrhdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
// A row of the band table: label, the figure of each row, the unit.
void wrdtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
// The two -s pressure lines of a waveform.
void wrpress(std::string &out, const pressure &p);
// The header line of a band table.
void put_header(std::string &out, const band_table &tab);
// The seven rows (with -s the pressure lines before A+B, A-B and stim);
// with dashes, every figure that is no measurement (shown.h) as an en dash
// right-aligned in its field: the band table as the page's pane shows it.
void put_rows(std::string &out, const report_rows &rows, bool dashes = false);
// The band table as the text report prints it, appended to out: the
// header line, then the seven rows (with -s the pressure lines before A+B,
// A-B and stim).
void wrdata(std::string &out, const report_rows &rows);
