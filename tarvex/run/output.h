// tarvex: an output of the run (the text report, the CSV table, the
// figures, the review page, the table of changes), behind one small
// interface. The run asks each output, in the order they were made
// (outputs.cpp), before the first file, as each file is handed over, for
// each file once it is analysed (on the thread that analysed it: its share
// of the file's output, then what its commit will take), as each file's
// result is written out (in the order of the arguments), and after the
// last file. An output knows nothing of another: one that needs
// another's result asks it through this interface (the page asks the
// figures for a recording's figure).
//
// Each output is a kind (output_kind): the long options it takes with
// their lines in --help, whether a run makes it, and how. A new output is
// a file of its own, with its class and its kind, and one line in the list
// of kinds (outputs.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli.h"
#include "run/claims.h"
#include "run/driver.h"
#include "study/study.h"
#include "write_result.h"

// What an output sees of one file: its job, the recording (its name and
// patient figures also when it was refused after its "Data file:" line),
// how its load ended, and its analysis (null when it was not analysed).
struct file_view {
    const file_job &job;
    const recording &rec;
    const load_result &load;
    const analysis *an;
};

// What the figures answer of a file (by its place in the run, seq): the
// path of its figure, or why it has none; both empty when no figure was
// asked for.
struct figure_answer {
    std::string path;
    std::string why_not;
};

class output {
public:
    virtual ~output() = default;
    // Whether the analysis should keep the spectra for it.
    virtual bool wants_spectra() const { return false; }
    // Whether it reads the band figures the study keeps of each recording,
    // and the ears' series the study forms after the run (then the study
    // follows the ears).
    virtual bool reads_bands() const { return false; }
    virtual bool follows_ears() const { return false; }
    // Once every output of the run is made: an output that asks another's
    // results finds it here.
    virtual void meet(std::span<output *const> /* all */) {}
    // Before the first file: a failure, after its line on standard error,
    // ends the run at once (nothing analysed).
    virtual write_result begin() { return {}; }
    // Files handed over, before they are analysed: a batch of files in
    // their order, on a thread of the run, several batches at once on
    // several threads (what needs the order of the arguments keeps it by
    // each file's seq, as figure_claims does).
    virtual void handed(std::span<const file_job>) {}
    // The file's share of this output, on the thread that analysed it:
    // what it prints goes into res (standard output, lines on standard
    // error, a failed output).
    virtual void file(const file_view &f, file_room &room, file_result &res) = 0;
    // Once every output's file() is done with the file and the run has
    // formed its study entry (entry: null when the file was not analysed),
    // on the same thread: what the output's commit takes of the file,
    // formed here, away from the one thread that writes the files out in
    // order (null: nothing).
    virtual std::unique_ptr<output_share> prepare(const file_result &, const study::entry * /* entry */)
    {
        return nullptr;
    }
    // A file's result as it is written out, in the order of the arguments;
    // member is its place among the study's members when it was analysed
    // (the run adds it first), share what prepare formed of it.
    virtual void commit(const file_result &, std::optional<size_t> /* member */, output_share * /* share */) {}
    // After the last file (in the reverse order of begin): a failure when
    // something could not be written, after its line on standard error.
    virtual write_result finish() { return {}; }

    // Whether it writes the figures, and its answer for the file seq (from
    // the file's hand-over until its own commit of the file: an output that
    // asks is made before it); none from an output that writes none.
    virtual bool answers_figures() const { return false; }
    virtual std::optional<figure_answer> figure_of(uint64_t /* seq */) const { return std::nullopt; }
    // Whether it writes the CSV table of every recording, and the file that
    // table goes to (empty where it has no name: a pipe, a terminal); none
    // from an output that writes no such table.
    virtual std::optional<std::string> csv_table_file() const { return std::nullopt; }
};

// What the outputs of a run share: the run's study (the page and the table
// of changes read it), and which file writes which figure (its registry of
// the files the outputs write within).
struct run_shared {
    const study &run;
    figure_claims &claims;
};

// A long option an output takes, with its lines in --help (each ended by a
// newline). An option that names the output's own file says what that file
// is (`names`: "the review page"), so that no two outputs name one file;
// one that needs another output's option sets it too (`implies`: the page
// links the figures, so --html is --svg as well), unless an option given
// says otherwise (`cancels`: --no-figures, the page alone); an option
// given itself is never cancelled (--svg --html --no-figures writes the
// figures).
struct output_option {
    long_option opt;
    const char *help;
    const char *names = nullptr;
    const char *implies = nullptr;
    const char *cancels = nullptr;
};

// A kind of output: its options, whether a run of a configuration makes it,
// and how. A kind that prints standard output's report (the CSV table)
// takes the place of the default report (the text report: a kind that
// prints one and is wanted by nothing), which a run makes when no other
// report is.
struct output_kind {
    std::span<const output_option> options;
    bool (*wanted)(const run_config &cfg); // null: the default report
    std::unique_ptr<output> (*make)(const run_config &cfg, run_shared &shared);
    bool prints_report = false;
    // For an output that writes one file per file of the run (the
    // figures): the path it would write for the file name (a command line's
    // file, checked against standard output before the run), and what that
    // file is of it ("the figure of").
    std::string (*file_path)(const run_config &cfg, const char *name) = nullptr;
    const char *file_what = nullptr;
};

// The kinds of output, in the order a run makes them: the page (--html),
// the table of changes (--changes), the CSV table (--csv) or the text
// report, the figures (--svg).
std::span<const output_kind *const> output_kinds();

// The outputs of a run of cfg, in their order, each met with the others.
// The page and the table of changes come first: their files are made before
// the CSV header goes out, and they are written last, after the text
// report's closing line (the table, then the page).
std::vector<std::unique_ptr<output>> make_outputs(const run_config &cfg, run_shared &shared);
