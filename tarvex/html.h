// The review page of a run (--html=PAGE): one HTML file with a summary of
// the study, a table of every recording analysed, each row linking the
// figure that --svg writes, and the page's own script and style inside it.
#pragma once

#include <string>
#include <string_view>

#include "rows.h"

// --html=PAGE: where the page goes; empty when the run writes none.
extern std::string html_page;

// A file argument that was not analysed, with the reason the run gave on
// standard error ("can't open", "not a TOKEN file", ...).
void page_skipped(const std::string &name, const char *reason);
// A recording analysed as name, with its patient figures (ear, date) and
// its rows; figure is the path its figure was written to, or, when no
// figure could be written, empty with the reason in no_figure.
void page_add(std::string_view name, const patient_info &info, const std::string &figure, const std::string &no_figure,
              const report_rows &rows);
// Creates the page's temporary file (and the missing folders of its path),
// before the first file is analysed; a failure prints "can't write PAGE:
// REASON" on standard error and gives false. True also when the run writes
// no page.
bool page_begin();
// Writes the page into that file and puts it in place; a failure prints
// "can't write PAGE: REASON" on standard error and gives false. True also
// when the run writes no page.
bool write_page();

// The page's script and style, built into the program from page.js and
// page.css.
extern const char page_js[];
extern const char page_css[];
