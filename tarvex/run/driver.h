// tarvex: one file from its name to its outputs (driver.cpp), in one
// straight line: `load` (the name rules, the checks, the recording; it
// prints nothing), `measure` (once, giving the file's analysis), then each
// output of the run (output.h) takes what it shows of the file. Everything
// the file gives out is gathered in a file_result, which the run writes
// out in the order of the arguments; nothing here reads or writes
// program-wide state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/recording.h"
#include "report/rows.h"
#include "run/load.h"
#include "study/rules.h"

// What holds for the whole run: the long options.
struct run_config {
    bool csv_out = false;  // --csv: one CSV table instead of the text report
    bool svg_out = false;  // --svg (and --html): a figure of each file
    std::string out_dir;   // --outdir: the figures go under it (empty: next to their files)
    std::string html_page; // --html: the review page (empty: none)
    unsigned jobs = 1;     // --jobs: files analysed at once
    std::string changes;   // --changes: the table of each recording against its ear's baseline (empty: none)
    study_rules rules;     // --subject, --date-format, --criteria, --shift; follow with --changes
};

// A file name handed over by the command line or a list, in the run's
// order, with the options in force for it and the path of its figure.
struct file_job {
    uint64_t seq = 0;
    std::string arg;
    options opt;
    std::string figure; // with --svg: output_name(out_dir, arg, "svg")
    // Why the figure may not be written before the file is looked at (its
    // path is the review page's); empty when it may.
    const char *no_figure = "";
};

// What a file's analysis gives every output: its rows and, when an output
// asked for them, the spectra of A+B and A-B (else null).
struct analysis {
    report_rows rows;
    const spectra *sp = nullptr;
};

// Everything one file gives the run, as a serial run prints it: first its
// standard output, then its lines on standard error; and for what is kept
// of the run (the page, the study), the file as it was analysed or why it
// was not.
struct file_result {
    std::string out;
    std::string err;
    bool skipped = false;       // missing or refused: counts among the files not analysed
    bool output_failed = false; // one of its outputs (its figure) could not be written
    enum class kind { skipped, analysed } is = kind::skipped;
    std::string name;        // the path analysed (or the argument, for a file not found)
    const char *reason = ""; // why it was not analysed
    patient_info info;
    report_rows rows;
    std::string figure;    // its figure's path (with --svg)
    std::string no_figure; // why it has no figure; empty when it has one (or none was asked for)
};

// The room one thread needs to analyse files: the bytes of the file in
// hand, the measures' workspace, the spectra, the figure's text.
struct file_room {
    std::vector<uint8_t> bytes;
    workspace ws;
    spectra sp;
    std::string svg;
};

// Counts one option argument ("-c", "-r", ...) into o.
void option(options &o, const char *arg);

class output;
// The whole way of one file: load, measure, then each of outs in turn.
// held, when not null, holds the bytes of the file (a fuzz target's): they
// are analysed as the file job.arg, which is not looked for.
file_result analyse_file(const file_job &job, file_room &room, const std::vector<output *> &outs,
                         tok_source *held = nullptr);
