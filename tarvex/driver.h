// tarvex: the driver (driver.cpp). One file at a time: open it and decide
// whether it is refused (check_file), print the patient lines and the "Data
// file:" line, load the stimulus and the two responses (load_cars), then
// the report (report_file): the text report, or the CSV rows, and the
// figure.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "figure.h"
#include "messages.h"
#include "report.h"
#include "token.h"

// What one file argument holds while it is analysed: the existence-test
// stream, the TOKEN file t and the buffers that st, r1 and r2 point into.
// All of it is released, and t and the buffer pointers cleared, when it
// goes away.
struct file_in_hand {
    std::string name;  // the path analysed: the argument with its new extension
    patient_info info; // read for the CSV table (and with -i) before the cars
    std::FILE *fp = nullptr;
    std::vector<int16_t> st_buf, r1_buf, r2_buf;
    file_in_hand() = default;
    ~file_in_hand();
    file_in_hand(const file_in_hand &) = delete;
    file_in_hand &operator=(const file_in_hand &) = delete;
};

// The steps of one file, in order:
// open_file: the existence test and topen; false after "can't open".
bool open_file(const char *name, file_in_hand &hand);
// check_file: the refusals decided before anything is printed for the
// file; sets npts and rate.
refusal check_file();
// load_cars: nto2, the three zero-padded buffers, their scales and car 2's
// window; false when a car or its samples are cut short.
bool load_cars(file_in_hand &hand);

// Everything up to the report: the name with its extension, the steps
// above, the patient lines and the "Data file:" line. True when the file is
// ready for wrdata; false when it was reported as missing or refused.
bool take_file(const char *arg, file_in_hand &hand);
// What the figure of the file in hand draws besides the report's rows: its
// name, ear and date, the record and the -s window, the samples as loaded
// and their scales (the spectra come from measure).
void figure_facts(const file_in_hand &hand, figure_data &fig);
// The report of a file that take_file made ready: the band table, or its
// rows of the CSV table, and with --svg its figure.
void report_file(file_in_hand &hand);
// The whole analysis of one file argument, as main does it for each.
void analyse_file(const char *arg);

// Sample rate in Hz: rate_mant times 10^rate_exp for a positive exponent, in
// 32-bit arithmetic that wraps; rate_mant alone otherwise.
int32_t file_rate(const token_file *tf);
// Counts one option argument ("-c", "-r", ...).
void option(const char *arg);
