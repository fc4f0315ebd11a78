// What both programs do alike on their command line and their standard
// output: the long options, and the final check that every byte of the
// output arrived.
#pragma once

// The arguments that end the program before any file is taken up: none at
// all, or --help, print usage_text; --version prints "PROG VERSION". The
// first of --help and --version wins, and neither counts after "--". The
// program then ends with status 0, or 1 when standard output failed.
void run_options(int argc, char **argv, const char *prog, const char *usage_text);

// "--" ends the options: every argument after it is a file, even one that
// begins with "-".
inline bool ends_options(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-' && arg[2] == '\0';
}

// A write to standard output can fail (a full disk, a file-size limit, a
// closed descriptor). note_stdout(result) takes the result of a print and,
// when it failed, keeps the reason of the first failure while errno still
// holds it. finish_stdout flushes and closes standard output; if anything
// written to it went missing it prints "PROG: can't write standard output:
// REASON" on standard error and returns false.
void note_stdout(int printed);
bool finish_stdout(const char *prog);

// Both programs report a failed write themselves: a file-size limit gives
// the write an error instead of ending the program by its signal.
void ignore_file_size_signal();
