// What both programs do alike on their command line and their standard
// output: the long options, lists of file names, the count of the files
// that were not processed, the exit status, and the final check that every
// byte of the output arrived.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

// What a long option's value names, so that a value that takes a file of
// the run instead is refused: "--subject study/P002/*/*.tok" forgot the
// pattern and took the first recording for it (value_takes, tokname.h,
// says what a value takes).
enum class value_kind {
    any,    // not looked at (a number; a list, which is a file)
    output, // a file the run writes (the page, a table): never a recording
    folder, // a folder (--outdir): never a file
    text,   // a text that names no file (a pattern, a format, numbers)
};

// A long option of a program, besides the ones every program takes
// (--help, --version, --files-from, --files0-from). It holds for the whole
// run, wherever it stands before "--"; one with a value takes it as
// "--NAME=VALUE" or as the next argument, "--NAME VALUE".
struct long_option {
    const char *name; // without the two dashes
    bool takes_value;
    value_kind kind = value_kind::any;
    // For a value that takes a file: what to give instead, in the words of
    // the refusal ("give the folder, e.g. --outdir=review/figures").
    const char *advice = nullptr;
};

// A program's command line.
struct program_cli {
    const char *prog;       // "tarvex"
    const char *usage_text; // printed when there is no argument at all
    const char *help_text;  // printed for --help
    std::span<const long_option> longs;
    // A long option of `longs` as it is met in the first walk (value is
    // nullptr for one without a value); false for a value it can't take,
    // which ends the program as an unknown option does ("PROG: bad value
    // for --NAME: VALUE", followed by " (WHY)" when it sets why).
    std::function<bool(const char *name, const char *value, std::string &why)> run_option;
    // An argument that begins with "-" (but not "--") before "--".
    std::function<void(const char *arg)> short_option;
    // The letters of the program's one-letter options. Any other one-letter
    // option is ignored, with one line on standard error per distinct
    // argument: "PROG: option -X ignored (unknown; see PROG --help)".
    const char *short_letters;
    // A file name: an argument, or a name read from a list.
    std::function<void(const char *name)> file;
    // Called before the walk prints a line of its own on standard error (a
    // list that can't be read), so that the program first writes out what
    // the files before it gave; may be empty.
    std::function<void()> drain = {};
    // What a value of an option of that kind takes of the run's files,
    // given as the next argument or after "=": "a recording", "a file", or
    // null for none (value_takes, tokname.h), asked for every option whose
    // kind is not value_kind::any; run_options needs it.
    const char *(*value_takes)(const char *value, value_kind kind, bool next_argument) = nullptr;
    // Called before the walk reads on in a list where the read would wait
    // (a pipe whose writer has written nothing more yet), so that the
    // program hands over the names it holds and writes out what is done;
    // may be empty.
    std::function<void()> idle = {};
};

// What a run's walk counts: the file names handed over, those of them that
// were not processed (missing or refused), and whether a list could not be
// read.
struct run_tally {
    unsigned long taken = 0;
    unsigned long not_done = 0;
    bool list_failed = false;
};

// The first walk over the arguments, before any file is taken up. No
// argument at all prints usage_text, --help prints help_text and --version
// "PROG VERSION", each then ending the program with status 0 (1 when
// standard output failed); an unknown long option, or one that lacks its
// value, prints "PROG: unknown option --X" (or "PROG: option --X needs a
// value") and "Try 'PROG --help'." on standard error and ends the program
// with status 2. So does a value given as the next argument that begins
// with "-" ("PROG: bad value for --X: -Y"): "--html --csv" is a forgotten
// value, not a page named "--csv" (a list's "-", standard input, is a
// value); and a value that takes a file of the run (cli.value_takes, by
// the option's kind): "PROG: bad value for --X: VALUE (WHAT; ADVICE)".
// The first of these, left to right, decides; nothing counts after
// "--". Otherwise every long option of cli.longs is handed to
// cli.run_option, each unknown one-letter option is named on standard error
// (once per distinct argument), as is each known one that stands after the
// last file or list of a run that names one ("PROG: option -X after the
// last file changes nothing"), and the function returns.
void run_options(int argc, char **argv, const program_cli &cli);

// The second walk: every short option and file name in order. After "--"
// every argument is a file, even one that begins with "-". A list
// (--files-from=FILE, one name per line; --files0-from=FILE, names ended by
// NUL bytes; FILE "-" is standard input) hands its names over at its own
// place, each a file name even when it begins with "-"; empty names are
// skipped, and in a list of lines a carriage return that ends a line is
// dropped (a list written on Windows). A list that can't be read gives "PROG: can't read FILE: REASON"
// on standard error; the walk goes on and the run ends with status 2.
void walk_files(int argc, char **argv, const program_cli &cli, run_tally &tally);

// The file names of the command line itself, in the order walk_files
// hands them over, each to name; a list is not read.
void file_arguments(int argc, char **argv, const program_cli &cli, const std::function<void(const char *)> &name);

// The advice given for a name handed over as a file that is a folder (as
// given, before any name rule; is_folder, token/source.h): "give its
// files, e.g. find NAME -iname '*.tok' -print0 | PROG --files0-from=-",
// NAME quoted for the shell where it needs to be, and led by "./" where it
// begins with "-" (which find would take for an expression).
std::string hint_for_folder(const char *prog, const char *name);

// "--" ends the options: every argument after it is a file, even one that
// begins with "-".
inline bool ends_options(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-' && arg[2] == '\0';
}

// The end of a run: when any file was skipped, one line "PROG: N of M
// files not VERB" on standard error; then standard output is flushed and
// checked (finish_stdout). The exit status: 1 when an output could not be
// written (outputs_ok false) or standard output failed; else 2 when a file
// was skipped or a list could not be read; else 0.
int finish_run(const char *prog, const char *verb, bool outputs_ok, const run_tally &tally);

// A line of the program's own on standard error, after what standard
// output holds (written out first), so that in a combined stream it stands
// in its place.
[[gnu::format(printf, 1, 2)]] void say_err(const char *fmt, ...);

// A write to standard output can fail (a full disk, a file-size limit, a
// closed descriptor). note_stdout(result) takes the result of a print and,
// when it failed, keeps the reason of the first failure while errno still
// holds it. finish_stdout flushes and closes standard output; if anything
// written to it went missing it prints "PROG: can't write standard output:
// REASON" on standard error and returns false.
void note_stdout(int printed);
bool finish_stdout(const char *prog);

// Whether standard output is a regular file and path names that very file
// (the same device and inode): an output written to path would replace
// what the run prints there ("tarvex --changes=study.csv > study.csv").
// A pipe, a terminal or /dev/null never is; nor is a path of nothing yet.
bool is_standard_output(const std::string &path);
// Standard output's file as it was when made, for telling many paths
// apart from it (the figure of each file of a list) without looking up
// each path: where it is a regular file of one link whose name the system
// gives (/proc/self/fd/1), only a path whose own name is that name, in any
// letter case (a file system may not tell cases apart), is looked up as
// is_standard_output looks; a file of several links, or of a name it can't
// have, is looked up for every path. A path that reaches the file under
// another own name (a symbolic link, a file system's short alias of a long
// name) is not told here: the staged file that would be put there finds it
// in its place and spares it (staged_file::spare, with regular()).
class standard_output_file {
public:
    standard_output_file();
    // Whether path names standard output's file (is_standard_output).
    bool is(const std::string &path) const;
    // The file's status where it is a regular file with a name, else null.
    const struct stat *regular() const;

private:
    struct stat st_ {};
    bool regular_ = false; // standard output is a regular file that has a name
    std::string own_;      // its own name in lower case; empty: every path is looked up
};

// The path of standard output's file, when it is a regular file that the
// system names (/proc/self/fd/1, checked by is_standard_output); empty for
// a pipe, a terminal or a file it can't name.
std::string standard_output_path();

// Standard output fully buffered in a buffer of OUTPUT_UNIT bytes, so that
// what a file prints reaches the output in one write when it fits: runs
// that share an output file do not tear each other's lines, and a run
// stopped by a signal ends on a whole file. put_output(text) adds a file's
// whole output: where the buffer can't take it after what it holds, that
// goes out first, so a write carries several whole files but never a part
// of one (an output longer than the buffer goes out at once, alone).
// end_output() writes out what the buffer holds (before a line on standard
// error, before the program waits), with SIGINT, SIGTERM and SIGHUP
// deferred until the write is done (once staged_signals has installed
// their handlers).
constexpr unsigned OUTPUT_UNIT = 65536;
void whole_file_output();
void put_output(std::string_view text);
void end_output();

// Both programs report a failed write themselves: a file-size limit gives
// the write an error instead of ending the program by its signal.
void ignore_file_size_signal();

// A standard stream that the program's caller closed ("tarvex x.tok >&-")
// leaves its number free, and the next file the program opens would take
// it: the report, or a line meant for standard error, would land in the
// page, a figure or a MAT-file. Each closed one is held by /dev/null, open
// the other way round (standard input for writing, the two outputs for
// reading), so that every use of it fails as it would have, with EBADF:
// "PROG: can't write standard output: Bad file descriptor", "PROG: can't
// read -: Bad file descriptor". Called first in main, before any file is
// opened.
void hold_standard_streams();
