// tarvex --csv: one CSV table for the whole run (csv.cpp), formed into
// strings that the run writes out.
#pragma once

#include <string>
#include <string_view>

#include "report/rows.h"

// The header row, the first line of every --csv run.
void csv_header(std::string &out);
// One row per band of the rows' table (ALL first) for the file analysed as
// name: its ear and date from info, and with with_info (-i) the other
// patient figures.
void csv_rows(std::string &out, std::string_view name, const patient_info &info, bool with_info,
              const report_rows &rows);

// What the table's fields are made of, for the tables that share its
// texts: a text field as UTF-8, quoted only where RFC 4180 needs it; a
// number in the shortest form that reads back to the same value, NaN an
// empty field.
void csv_text(std::string &line, std::string_view s);
void csv_number(std::string &line, float v);
