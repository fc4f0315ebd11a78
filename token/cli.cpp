#include "cli.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef TEOAE_VERSION
#define TEOAE_VERSION "unknown"
#endif

namespace {

// errno of the first failed write to standard output; 0 while none failed.
int stdout_errno = 0;

} // namespace

void run_options(int argc, char **argv, const char *prog, const char *usage_text)
{
    bool usage = argc <= 1, version = false;
    for (int i = 1; i < argc && !usage && !version; i++) {
        if (ends_options(argv[i]))
            break;
        usage = std::strcmp(argv[i], "--help") == 0;
        version = std::strcmp(argv[i], "--version") == 0;
    }
    if (usage)
        note_stdout(std::fputs(usage_text, stdout));
    else if (version)
        note_stdout(std::printf("%s %s\n", prog, TEOAE_VERSION));
    else
        return;
    std::exit(finish_stdout(prog) ? 0 : 1);
}

void note_stdout(int printed)
{
    if (printed < 0 && stdout_errno == 0)
        stdout_errno = errno != 0 ? errno : EIO;
}

bool finish_stdout(const char *prog)
{
    // A fully buffered stream keeps what it could not write and tries again
    // here, so the flush fails afresh with the reason; a line-buffered one
    // has dropped it, and its reason was kept by note_stdout.
    errno = 0;
    if (std::fflush(stdout) != 0)
        note_stdout(-1);
    if (std::ferror(stdout))
        note_stdout(-1);
    errno = 0;
    if (std::fclose(stdout) != 0)
        note_stdout(-1);
    if (stdout_errno == 0)
        return true;
    std::fprintf(stderr, "%s: can't write standard output: %s\n", prog, std::strerror(stdout_errno));
    return false;
}

void ignore_file_size_signal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
