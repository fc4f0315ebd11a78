// tarvex: one file from its name to its outputs (driver.cpp), in one
// straight line: `load` (the name rules, the checks, the recording; it
// prints nothing), `measure` (once, giving the file's analysis), then each
// output of the run (output.h) takes what it shows of the file. Everything
// the file gives out is gathered in a file_result, which the run writes
// out in the order of the arguments; nothing here reads or writes
// program-wide state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measure.h"
#include "analysis/recording.h"
#include "figure/figure.h"
#include "run/load.h"
#include "study/rules.h"
#include "study/study.h"

// What holds for the whole run: the long options. The outputs' own (--csv,
// --svg, --outdir, --html, --no-figures, --changes: each declared by its
// output, output.h) are kept as given, by name; the number of jobs and the
// study's rules are the run's.
struct run_config {
    // Each output option given, with its value ("" for one without a
    // value); the last one given counts.
    std::map<std::string, std::string, std::less<>> given;
    bool has(std::string_view name) const { return given.find(name) != given.end(); }
    // The option's value; empty when it was not given.
    std::string value(std::string_view name) const;

    unsigned jobs = 1; // --jobs: files analysed at once
    study_rules rules; // --subject, --date-format, --criteria, --shift, --alpha, --retest-sd
};

// A file name handed over by the command line or a list, in the run's
// order, with the options in force for it.
struct file_job {
    uint64_t seq = 0;
    std::string arg;
    options opt;
};

// What a file's analysis gives every output: its rows and, when an output
// asked for them, the spectra of A+B and A-B (else null).
struct analysis {
    report_rows rows;
    const spectra *sp = nullptr;
};

// What an output forms of a file on the file's own thread for its commit
// (output::prepare), kept with the file's result until it is written out.
struct output_share {
    virtual ~output_share() = default;
};

// Everything one file gives the run, as a serial run prints it: first its
// standard output, then its lines on standard error; and for what is kept
// of the run (the page, the study), the file as it was analysed or why it
// was not.
struct file_result {
    uint64_t seq = 0; // the file's place in the run (its job's)
    std::string out;
    std::string err;
    bool skipped = false;       // missing or refused: counts among the files not analysed
    bool output_failed = false; // one of its outputs (its figure) could not be written
    enum class kind { skipped, analysed } is = kind::skipped;
    std::string name;        // the path analysed (or the argument, for a file not found)
    const char *reason = ""; // why it was not analysed
    patient_info info;
    report_rows rows;
    // Formed by the run on the file's thread once the driver is done: the
    // study's entry of a file analysed, and each output's share of it, by
    // the output's place.
    study::entry entry;
    std::vector<std::unique_ptr<output_share>> shares;
};

// The room one thread needs to analyse files: the bytes of the file in
// hand, the measures' workspace, the spectra, the figure's text and plan.
struct file_room {
    std::vector<uint8_t> bytes;
    workspace ws;
    spectra sp;
    std::string svg;
    figure_plan plan;
};

// Counts one option argument ("-c", "-r", ...; it begins with "-") into o:
// the character after the "-" counts.
void option(options &o, const char *arg);

class output;
// The whole way of one file: load, measure, then each of outs in turn.
// held, when not null, holds the bytes of the file (a fuzz target's): they
// are analysed as the file job.arg, which is not looked for.
file_result analyse_file(const file_job &job, file_room &room, const std::vector<output *> &outs,
                         tok_source *held = nullptr);
