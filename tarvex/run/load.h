// tarvex: a file argument into a recording (load.cpp), or the reason it is
// refused. The load prints nothing and knows no run configuration; it
// reads the file once (an ordinary file whole, with one read, into the
// caller's buffer) and decodes the recording from those bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/recording.h"
#include "run/messages.h"
#include "token.h"

// How a file's load ended: loaded, or refused before anything is printed
// for it, or refused after its "Data file:" line (a car cut short, found
// only once the hitch was read), with the reason the page gives and the
// line on standard error.
struct load_result {
    enum class stage { loaded, refused_before, refused_after } at = stage::loaded;
    const char *reason = "";
    std::string line;
    bool loaded() const { return at == stage::loaded; }
};

// Sample rate in Hz: rate_mant times 10^rate_exp for a positive exponent, in
// 32-bit arithmetic that wraps; rate_mant alone otherwise.
int32_t file_rate(const token_file *tf);
// The refusals decided before anything is printed for the file, in their
// order; sets rec's npts and rate.
refusal check_file(const token_file *t, recording &rec);
// The patient figures of an open TOKEN file, from its hitch and the car
// topen preloaded (read before any other car).
patient_info read_info(const token_file *t);
// nto2, the three zero-padded buffers, their scales and car 2's window;
// false when a car or its samples are cut short.
bool load_cars(token_file *t, recording &rec);

// A file argument into rec: the name with its extension (tok_path), the
// folder check, the file opened (can it be?) and read once, then
// load_from. bytes holds the file while it is decoded (the caller keeps it
// from file to file). rec holds the name analysed and the patient figures
// also when the file is refused after its "Data file:" line.
load_result load(const std::string &arg, std::vector<uint8_t> &bytes, recording &rec);

// The same from the bytes of the TOKEN file name (a file, or bytes in
// memory): topen, the checks, the patient figures and the cars.
load_result load_from(const std::string &name, tok_source &src, recording &rec);
