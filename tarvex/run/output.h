// tarvex: an output of the run (the text report, the CSV table, the
// figures, the review page), behind one small interface. The run asks
// each output, in the order they were made (outputs.cpp), before the first
// file, as each file is handed over, for each file once it is analysed
// (on the thread that analysed it), as each file's result is written out
// (in the order of the arguments), and after the last file. A new output
// is a class of this kind in a file of its own and one line in
// make_outputs.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "run/driver.h"
#include "study/study.h"
#include "write_result.h"

class figure_claims;

// What an output sees of one file: its job, the recording (its name and
// patient figures also when it was refused after its "Data file:" line),
// how its load ended, and its analysis (null when it was not analysed).
struct file_view {
    const file_job &job;
    const recording &rec;
    const load_result &load;
    const analysis *an;
};

class output {
public:
    virtual ~output() = default;
    // Whether the analysis should keep the spectra for it.
    virtual bool wants_spectra() const { return false; }
    // Whether it reads the band figures the study keeps of each recording.
    virtual bool reads_bands() const { return false; }
    // Before the first file: a failure, after its line on standard error,
    // ends the run at once (nothing analysed).
    virtual write_result begin() { return {}; }
    // A file handed over, in the order of the arguments, on the run's own
    // thread, before it is analysed.
    virtual void handed(file_job &) {}
    // The file's share of this output, on the thread that analysed it:
    // what it prints goes into res (standard output, lines on standard
    // error, a failed output).
    virtual void file(const file_view &f, file_room &room, file_result &res) = 0;
    // A file's result as it is written out, in the order of the arguments;
    // member is its place among the study's members when it was analysed
    // (the run adds it first).
    virtual void commit(const file_result &, std::optional<size_t> /* member */) {}
    // After the last file (in the reverse order of begin): a failure when
    // something could not be written, after its line on standard error.
    virtual write_result finish() { return {}; }
};

// Each output, made for the run of cfg (the figures and the page share the
// run's figure_claims).
std::unique_ptr<output> text_output();
std::unique_ptr<output> csv_output();
std::unique_ptr<output> figure_output(const run_config &cfg, figure_claims &claims);
std::unique_ptr<output> page_output(const run_config &cfg, figure_claims &claims, const study &run);
std::unique_ptr<output> changes_output(const run_config &cfg, figure_claims &claims, const study &run);

// The outputs of a run of cfg, in their order: the page (--html), the
// table of changes (--changes), the text report or the CSV table, the
// figures (--svg). They share the run's figure_claims; the page and the
// table of changes read the run's study.
std::vector<std::unique_ptr<output>> make_outputs(const run_config &cfg, figure_claims &claims, const study &run);
