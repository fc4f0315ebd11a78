// tarvex: every layer of the analyzer, for the tests, fuzz targets and
// benchmarks that use more than one. From the bottom up (DESIGN.md draws
// the layers):
//
//   analysis/   a recording, the options in force, a workspace; the band
//               tables, the measures and the group delay; measure, a
//               recording into its rows; which figures are measurements
//   study/      the run's recordings as a study: the rules, the groups,
//               each ear's series against its baseline
//   report/     the text report's lines, the CSV table, the typed columns,
//               the labels, the markup and the figure's text
//   figure/     the figure
//   page/       the review page
//   run/        a file argument into a recording or its refusal (load),
//               one file from its name to what it gives the run (driver),
//               the outputs, the registry of their files, the run
//               (runner: files in order, on several threads)
//   text.h      text from a file as UTF-8 (token/)
//
// The program's own files include only the layers they use.
#pragma once

#include "analysis/bands.h"
#include "analysis/measure.h"
#include "analysis/measured.h"
#include "analysis/recording.h"
#include "figure/figure.h"
#include "page/html.h"
#include "report/columns.h"
#include "report/csv.h"
#include "report/labels.h"
#include "report/rows.h"
#include "run/claims.h"
#include "run/driver.h"
#include "run/load.h"
#include "run/messages.h"
#include "run/notes.h"
#include "run/output.h"
#include "run/paths.h"
#include "run/runner.h"
#include "study/changes.h"
#include "study/study.h"
#include "text.h"
