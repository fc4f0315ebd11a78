// tarvex --csv: one CSV table for the whole run (csv.cpp), formed into
// strings that the run writes out; its columns are one list (columns.h),
// written by the one CSV encoder.
#pragma once

#include <string>
#include <string_view>

#include "analysis/measure.h"
#include "analysis/recording.h"

// The header row, the first line of every --csv run.
void csv_header(std::string &out);
// One row per band of the rows' table (ALL first) for the file analysed as
// name: its ear and date from info, and with with_info (-i) the other
// patient figures.
void csv_rows(std::string &out, std::string_view name, const patient_info &info, bool with_info,
              const report_rows &rows);
