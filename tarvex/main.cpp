// tarvex: band analysis of TEOAE recordings in TOKEN files.
#include <cstdio>
#include <cstring>
#include <string>

#include "cli.h"
#include "csv.h"
#include "driver.h"
#include "figure.h"
#include "html.h"
#include "report.h"
#include "staged.h"
#include "state.h"

namespace {

const char usage_text[] = "usage:\n"
                          "    tarvex [-option] file ...\n"
                          "\n"
                          "where file is a TOKEN data file.  Default analysis uses\n"
                          "four one-octave bands centered at 0.5, 1, 2, and 4 kHz.\n"
                          "options:\n"
                          "    -c  use 12 third-octave bands\n"
                          "    -i  write patient info\n"
                          "    -k  use 6 1-kHz bands\n"
                          "    -r  report rms in bands (default is level per cycle)\n"
                          "    -s  write overall SPL (time-domain calculation)\n";

const char help_text[] =
    "usage:\n"
    "    tarvex [-option] file ...\n"
    "\n"
    "Analyses each TOKEN data file (NAME, NAME.tok or NAME.TOK) and prints its band table.\n"
    "Default analysis uses four one-octave bands centered at 0.5, 1, 2, and 4 kHz.\n"
    "A one-letter option acts on the files after it; a long option holds for the whole run.\n"
    "\n"
    "options:\n"
    "    -a                  use one wide band, 0.5 to 2.5 kHz\n"
    "    -c                  use 12 third-octave bands\n"
    "    -i                  write patient info\n"
    "    -k                  use 6 1-kHz bands\n"
    "    -r                  levels as the mean level per frequency bin, dB SPL (default: per hertz, dB Lps)\n"
    "    -s                  write overall SPL (time-domain calculation)\n"
    "    --csv               write one CSV table for the whole run instead of the report\n"
    "    --svg               write a figure of each recording, NAME.svg\n"
    "    --html=PAGE         also write PAGE, one HTML page to review the run's recordings and figures\n"
    "    --outdir=DIR        write the figures under DIR, keeping each input's folders\n"
    "    --files-from=FILE   analyse the files named in FILE, one per line (- reads standard input)\n"
    "    --files0-from=FILE  the same, names ended by NUL bytes (as find -print0 writes them)\n"
    "    --                  every argument after it is a file\n"
    "    --help              print this text\n"
    "    --version           print the version\n"
    "Any other one-letter option is ignored, and named on standard error.\n"
    "A line of --files-from may end in CR LF. A folder is not a file: give its files.\n"
    "\n"
    "One run makes one table and one page of a study (-iname finds .TOK too):\n"
    "    find study -iname '*.tok' -print0 | tarvex --csv --html=review/index.html --files0-from=- > study.csv\n"
    "Each file's output reaches standard output in one piece (up to 64 KiB), so runs\n"
    "in parallel may append to one file:\n"
    "    find . -iname '*.tok' -print0 | xargs -0 -P2 tarvex -c >> all.txt\n"
    "but each batch of xargs is a run of its own: several CSV headers, and a page\n"
    "of the last batch only.\n"
    "Exit status: 0 when every file was analysed and every output written, 2 when\n"
    "some file was missing or refused (or a list could not be read), 1 when an output\n"
    "could not be written.\n";

constexpr long_option long_options[] = {{"csv", false}, {"svg", false}, {"outdir", true}, {"html", true}};

void run_option(const char *name, const char *value)
{
    if (std::strcmp(name, "csv") == 0)
        csv_out = true;
    else if (std::strcmp(name, "svg") == 0)
        svg_out = true;
    else if (std::strcmp(name, "outdir") == 0)
        out_dir = value;
    else if (std::strcmp(name, "html") == 0) {
        // The page links the figures: they are written as --svg writes them.
        html_page = value;
        svg_out = true;
    }
}

const program_cli cli = {"tarvex", usage_text, help_text, long_options, run_option, option, "acikrs", analyse_file};

} // namespace

// Exit status: 0; 2 when a file was missing or refused; 1 when standard
// output did not take the whole report or a figure or the page could not
// be written.
int main(int argc, char **argv)
{
    ignore_file_size_signal();
    run_options(argc, argv, cli);
    whole_file_output();

    // The CSV header row comes first, also when no file gets analysed. A
    // stop signal removes a figure in hand and waits for a file's output to
    // be written whole.
    staged_signals();
    // A page that can't be written stops the run before any file.
    if (!page_begin())
        return finish_run("tarvex", "analysed", false);
    if (csv_out) {
        csv_header();
        end_output();
    }
    walk_files(argc, argv, cli);
    if (!csv_out)
        wrend();
    const bool page_ok = write_page();
    return finish_run("tarvex", "analysed", !figure_failed() && page_ok);
}
