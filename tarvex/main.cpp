// tarvex: band analysis of TEOAE recordings in TOKEN files.
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "staged.h"
#include "tarvex.h"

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

} // namespace

// Exit status: 0; 1 when the transform stops (a recording of fewer than two
// samples per car), when standard output did not take the whole report or
// when a figure could not be written.
int main(int argc, char **argv)
{
    ignore_file_size_signal();
    run_options(argc, argv, "tarvex", usage_text);

    // --csv and --svg, anywhere before "--", hold for the whole run. The
    // CSV header row comes first, also when no file gets analysed; a figure
    // in hand is removed when a signal stops the run.
    for (int i = 1; i < argc && !ends_options(argv[i]); i++) {
        csv_out = csv_out || std::strcmp(argv[i], "--csv") == 0;
        svg_out = svg_out || std::strcmp(argv[i], "--svg") == 0;
    }
    if (svg_out)
        staged_signals();
    if (csv_out)
        csv_header();

    // After "--" every argument is a file, even one that begins with "-".
    bool files_only = false;
    for (int i = 1; i < argc; i++) {
        if (!files_only && ends_options(argv[i]))
            files_only = true;
        else if (!files_only && argv[i][0] == '-')
            option(argv[i]);
        else
            analyse_file(argv[i]);
    }
    if (!csv_out)
        wrend();
    bool out_ok = finish_stdout("tarvex");
    return out_ok && !figure_failed() ? 0 : 1;
}
