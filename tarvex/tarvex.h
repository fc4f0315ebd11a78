// tarvex: every layer of the analyzer, for the tests, fuzz targets and
// benchmarks that use more than one. From the bottom up:
//
//   recording.h  a recording, the options in force, a workspace
//   levels.h     a band's bins and a level from its power (no state)
//   bands.h      band tables, band measures, group delay
//   rows.h       a file's rows and the text report's lines
//   measure.h    measure a recording into its rows
//   text.h       text from the file as UTF-8
//   messages.h   why a file is refused
//   csv.h        the CSV table
//   figure.h     the figure
//   html.h       the review page
//   load.h       a file argument into a recording, or its refusal
//   driver.h     one file from its name to what it gives the run
//   runner.h     the run: files in order, on several threads
//
// The program's own files include only the layers they use.
#pragma once

#include "analysis/bands.h"
#include "analysis/measure.h"
#include "analysis/recording.h"
#include "figure/figure.h"
#include "page/html.h"
#include "report/csv.h"
#include "report/rows.h"
#include "run/claims.h"
#include "run/driver.h"
#include "run/load.h"
#include "run/messages.h"
#include "run/output.h"
#include "run/runner.h"
#include "study/changes.h"
#include "study/study.h"
#include "text.h"
