// tarvex: one file from its name to its outputs (driver.cpp). A file is
// taken up (take_file: its name, the existence test, the refusals decided
// before anything is printed, the patient and "Data file:" lines, the cars
// loaded into a recording), then reported (report_file: the text report or
// its CSV rows, and its figure). Everything the file prints is gathered in
// a file_result, which the run writes out in the order of the arguments;
// nothing here reads or writes program-wide state.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/recording.h"
#include "figure/figure.h"
#include "report/rows.h"
#include "run/messages.h"
#include "token.h"

class figure_claims;

// What holds for the whole run: the long options.
struct run_config {
    bool csv_out = false;  // --csv: one CSV table instead of the text report
    bool svg_out = false;  // --svg (and --html): a figure of each file
    std::string out_dir;   // --outdir: the figures go under it (empty: next to their files)
    std::string html_page; // --html: the review page (empty: none)
    unsigned jobs = 1;     // --jobs: files analysed at once
};

// A file name handed over by the command line or a list, in the run's
// order, with the options in force for it and the path of its figure.
struct file_job {
    uint64_t seq = 0;
    std::string arg;
    options opt;
    std::string figure; // output_name(out_dir, arg, "svg")
    // Why the figure may not be written before the file is looked at (its
    // path is the review page's); empty when it may.
    const char *no_figure = "";
};

// Everything one file gives the run, as a serial run prints it: first its
// standard output, then its lines on standard error.
struct file_result {
    std::string out;
    std::string err;
    bool skipped = false;       // missing or refused: counts among the files not analysed
    bool output_failed = false; // its figure could not be written
    // For the page: a file not analysed (its name and the reason), or one
    // analysed (its name, patient figures, rows, and its figure's path or
    // why it has none).
    enum class page_kind { none, skipped, analysed } page = page_kind::none;
    std::string name;
    const char *reason = "";
    patient_info info;
    report_rows rows;
    std::string no_figure;
};

// The room one thread needs to analyse files: the measures' workspace,
// the figure's facts (its spectra among them) and its text.
struct file_room {
    workspace ws;
    figure_data fig;
    std::string svg; // the figure's text
};

// Sample rate in Hz: rate_mant times 10^rate_exp for a positive exponent, in
// 32-bit arithmetic that wraps; rate_mant alone otherwise.
int32_t file_rate(const token_file *tf);
// Counts one option argument ("-c", "-r", ...) into o.
void option(options &o, const char *arg);
// The refusals decided before anything is printed for the file, in their
// order; sets rec's npts and rate.
refusal check_file(const token_file *t, recording &rec);
// The patient figures of an open TOKEN file, from its hitch and the car
// topen preloaded (read before any other car).
patient_info read_info(const token_file *t);
// nto2, the three zero-padded buffers, their scales and car 2's window;
// false when a car or its samples are cut short.
bool load_cars(token_file *t, recording &rec);

// Everything up to the report: the name with its extension, the checks,
// the patient lines and the "Data file:" line (into res), the cars. True
// when rec is ready to be measured; false when the file was reported as
// missing or refused.
bool take_file(const run_config &cfg, const file_job &job, recording &rec, file_result &res);
// The report of a recording that take_file made ready: the band table, or
// its rows of the CSV table, and with --svg its figure, when claims gives
// it the figure (null: it always does).
void report_file(const run_config &cfg, const file_job &job, const recording &rec, file_room &room,
                 figure_claims *claims, file_result &res);
// The whole analysis of one file, as the run does it for each.
file_result analyse_file(const run_config &cfg, const file_job &job, file_room &room, figure_claims *claims);
