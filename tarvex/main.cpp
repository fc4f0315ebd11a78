// tarvex: band analysis of TEOAE recordings in TOKEN files.
#include <cstdio>
#include <cstdlib>

#include "tarvex.h"

namespace {

[[noreturn]] void usage()
{
    std::printf("usage:\n"
                "    tarvex [-option] file ...\n"
                "\n"
                "where file is a TOKEN data file.  Default analysis uses\n"
                "four one-octave bands centered at 0.5, 1, 2, and 4 kHz.\n"
                "options:\n"
                "    -c  use 12 third-octave bands\n"
                "    -i  write patient info\n"
                "    -k  use 6 1-kHz bands\n"
                "    -r  report rms in bands (default is level per cycle)\n"
                "    -s  write overall SPL (time-domain calculation)\n");
    std::exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc <= 1)
        usage();
    for (int i = 1; i < argc; i++) {
        if (argv[i][0] == '-')
            option(argv[i]);
        else
            analyse_file(argv[i]);
    }
    std::printf("\n");
    return 0;
}
