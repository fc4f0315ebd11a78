// tarvex: every layer of the analyzer, for the programs, tests, fuzz
// targets and benchmarks that use more than one. From the bottom up:
//
//   state.h     the program-wide state the analysis shares
//   bands.h     band tables, band measures, group delay    (reads the state)
//   report.h    measure a file; the report's lines          (reads the state)
//   text.h      text from the file as UTF-8
//   messages.h  refusals and lines on standard error
//   csv.h       the CSV table                               (prints what it is given)
//   figure.h    the figure                                  (draws what it is given)
//   driver.h    one file from its name to its outputs       (uses all of the above)
//
// The program's own files include only the layers they use.
#pragma once

#include "bands.h"
#include "csv.h"
#include "driver.h"
#include "figure.h"
#include "html.h"
#include "messages.h"
#include "report.h"
#include "state.h"
#include "text.h"
