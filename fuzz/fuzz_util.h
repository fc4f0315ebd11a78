// Shared by the fuzz targets: a private scratch directory and writing an
// input into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// A directory of this process's own, made on first use and removed at exit.
const std::string &fuzz_dir();
bool fuzz_write(const std::string &path, const uint8_t *data, size_t size);

// Inputs that begin with LIST_PREFIX go to fuzz_list instead: the byte after
// the prefix chooses the list's kind (bit 0: names ended by NUL bytes, else
// by line feeds), the rest is the list. The list is read as --files-from or
// --files0-from reads it, and each name is checked against the list's bytes
// and put under an output folder with output_name, which must keep it
// there; a mismatch aborts.
constexpr char LIST_PREFIX[] = "LST";
// Inputs that begin with OUTDIR_PREFIX are fuzzed as the rest would be, with
// the outputs under a folder of the target's own (--outdir).
constexpr char OUTDIR_PREFIX[] = "OUT";
bool has_prefix(const uint8_t *data, size_t size, const char *prefix);
void fuzz_list(const uint8_t *data, size_t size);

// Runs body in a child process and waits for it: for a target whose every
// input must be a run of its own, as the program keeps what a run has seen
// (the figures written, the rows of the page) until its end. Under
// libFuzzer the child's coverage counters are handed back to this process,
// so that the fuzzer sees what the input reached. A child that does not end
// with status 0 (a failed check aborts it) aborts this process too, so the
// input is kept as a crash.
void in_child(const std::function<void()> &body);
