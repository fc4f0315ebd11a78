// tarvex: the analyzer's program-wide state and its functions.
//
// One file at a time goes through these steps (tarvex.cpp): open it and
// decide whether it is refused (check_file), print the patient lines and
// the "Data file:" line, load the stimulus and the two responses
// (load_cars), then the report (wrdata, report.cpp), which measures the
// bands (band_level and cross, bands.cpp; gdelay, gdelay.cpp) and prints the
// band table. Every line of text the program prints is written in report.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "token.h"

constexpr int WORK_LEN = 8194; // packed spectrum of an 8192-point transform
constexpr int MAX_NPTS = 4096; // the delay transform takes 2 * nto2 points
constexpr int MAX_BANDS = 13;  // rows of the largest band table

// --- program-wide state ---------------------------------------------------
//
// The names are the analyzer's vocabulary. Per file, every value below is
// set by the driver's steps (tarvex.cpp) before the report reads it; the
// option counters are set by option() and only grow.
//
//   variable              set by                          read by
//   t                     open_file (topen), file_in_hand  check_file, read_info, load_cars
//   rate                  check_file (file_rate)           band_level, cross, gdelay: each
//                                                          takes it once and hands it on
//   npts                  check_file                       load_cars
//   nto2                  load_cars                        wrdata
//   itime1, itime2        load_cars (car 2's window)       band_level (the -s window)
//   st, r1, r2            load_cars (buffers of file_in_hand) wrdata
//   st_scale .. r2_scale  load_cars                        wrdata
//   aflg, cflg, kflg      option()                         wrdata (the band table)
//   iflg                  option()                         take_file (the patient lines)
//   rflg                  option()                         wrdata (the level unit); band_level
//                                                          and cross (per hertz or per band)
//   sflg                  option()                         wrdata (the pressure lines)
//   csv_out               main (--csv, for the whole run)  take_file, report_file
//   svg_out               main (--svg, for the whole run)  take_file, report_file
//   a, b                  band_level, cross, wrdata, gdelay: scratch of one measure
extern token_file *t;
extern int32_t rate;                       // sample rate, Hz
extern int32_t npts;                       // samples per car, from the hitch
extern int16_t nto2;                       // transform length: npts rounded up to a power of two
extern int32_t itime1, itime2;             // car 2's time window: first sample, first sample after
extern int16_t *st, *r1, *r2;              // stimulus, response A, response B; nto2 samples each
extern float st_scale, r1_scale, r2_scale; // millipascals per sample unit
extern int16_t aflg, cflg, iflg, kflg, rflg, sflg;
extern bool csv_out; // the run writes one CSV table instead of the text report
extern bool svg_out; // the run writes a figure of each file analysed
extern std::string out_dir; // --outdir: the figures go under it (empty: next to their files)
extern float a[WORK_LEN];
extern float b[WORK_LEN];

// --- band tables ----------------------------------------------------------

// Edges and centres in kHz; row 0 is the whole spectrum, row i >= 1 the band
// from edges[i-1] (inclusive) to edges[i] (exclusive).
struct band_table {
    const float *edges;
    const float *centres;
    int16_t n;
    const char *name; // "octave", "third-octave", "1-kHz", "wide"
};
extern const band_table tab_f1, tab_f4, tab_f5, tab_f12;

// The table in force: -c before -k before -a, else the octaves.
const band_table &band_table_in_force();

// --- band measures (bands.cpp) and group delay (gdelay.cpp) ---------------

// Bins lo .. hi-1 of row `row` of a band table for an n-point transform at
// sample rate fs (Hz). Row 0 is bins 1 .. n/2-1; the rounded edges of other
// rows are kept within min_lo .. n/2+1, so a walk never leaves the spectrum.
struct bin_range {
    int lo, hi;
};
bin_range row_bins(int row, int n, int32_t fs, const float *edges, int min_lo);
// Record length in ms of an n-point transform at sample rate fs (Hz): bin k
// lies at k / T kHz.
double record_ms(int n, int32_t fs);

// The power of bin k of a packed spectrum x, formed in double.
inline double packed_power(const float *x, int k)
{
    return static_cast<double>(x[2 * k]) * x[2 * k] + static_cast<double>(x[2 * k + 1]) * x[2 * k + 1];
}

// The terms of a level that depend only on an n-point transform at sample
// rate fs: 20 log10(0.02 n), and 10 log10 of the bin spacing in Hz.
struct level_terms {
    double norm, spacing_db;
};
level_terms level_terms_of(int n, int32_t fs);
// The level of a band whose mean power of the sum waveform is pw, per band
// or per hertz: what band_level stores for a row (-99 when pw is not
// positive, not a number when pw is not).
float sum_level(double pw, const level_terms &lt, bool per_band);

// The waveform band_level builds from its two inputs.
constexpr int16_t BAND_SUM = 0;  // wave1 + wave2 (the report: A+B)
constexpr int16_t BAND_DIFF = 1; // wave1 - wave2 (A-B)
constexpr int16_t BAND_STIM = 3; // wave1 + wave2 over the first 128 samples only
                                 // (any mode but 0 and 1 acts so)

// The -s figures of a waveform: rms pressure (mPa, mean removed, of the
// averaged waveform) and its level (dB SPL), over car 2's window and over
// all samples.
struct pressure {
    float win_mpa, win_db;
    float tot_mpa, tot_db;
};

// Level per band of a sum, a difference or the stimulus. Reads rate, rflg,
// itime1 and itime2; builds its waveform in a and leaves its spectrum there.
// With press, also the -s figures of the waveform before its transform.
void band_level(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int16_t mode, int16_t n,
                float *out, const float *edges, int16_t nbands, pressure *press = nullptr);
// Cross-power per band of two waveforms, linear (flag 0) or as a level.
// Reads rate and rflg; uses a and b.
void cross(const int16_t *wave1, const int16_t *wave2, float scale1, float scale2, int32_t flag, int32_t n, float *out,
           const float *edges, int32_t nbands);
// Power-weighted group delay per band, ms, of the waveform in x (transformed
// in place). Reads rate.
void gdelay(float *x, int16_t n, float *out, const float *edges, int16_t nbands);
double cgd(double re, double im, double re_prev, double im_prev, double t_ms);

// --- the report (report.cpp) ----------------------------------------------

// Every figure of one file's band table, one array per printed row, and
// the linear cross-powers behind REP.
struct report_rows {
    const band_table *tab = nullptr;
    bool per_band = false; // -r: levels per band (dB SPL), else per hertz (dB Lps)
    float paa[MAX_BANDS], pbb[MAX_BANDS], pab[MAX_BANDS];
    float rep[MAX_BANDS], axb[MAX_BANDS], apb[MAX_BANDS], amb[MAX_BANDS];
    float sn[MAX_BANDS], dly[MAX_BANDS], stim[MAX_BANDS];
    bool has_pressure = false; // -s
    pressure apb_p{}, amb_p{}, stim_p{};
};

// What the figure of a file needs beyond the report's rows: the stimulus
// as loaded (measure adjusts st in place) and the packed spectra of A+B
// and A-B as band_level leaves them in a.
struct figure_data {
    int16_t st[MAX_NPTS];
    float apb[WORK_LEN];
    float amb[WORK_LEN];
};

// Measures the current file into rows (the table and -r, -s in force);
// with fig, also keeps the two spectra there.
void measure(report_rows &rows, figure_data *fig = nullptr);
// The header line, then the measures and the seven rows (with -s the
// pressure lines before A+B, A-B and stim); the second form leaves the
// figures in rows (and with fig the spectra in fig).
void wrdata();
void wrdata(report_rows &rows, figure_data *fig = nullptr);
void wrhdln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrdtln(const char *label, const float *values, int16_t nbands, const char *unit);
void wrpress(const pressure &p);
// The same lines appended to out instead of printed: the band table's
// header line, and its rows (what wrdata prints after the header).
void put_hdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
void put_dtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit);
void put_press(std::string &out, const pressure &p);
void put_header(std::string &out, const band_table &tab);
void put_rows(std::string &out, const report_rows &rows);
// A band centre as the header line prints it, without the leading spaces.
std::string centre_text(float c);

// The figures of the patient lines, taken from the hitch and from the car
// that topen preloaded (before any other car is read); text bounded by its
// space.
struct patient_info {
    std::string last, first, comment, date, accepted, sets_sweeps, car_name;
    bool left = false;
    int16_t test_time = 0, stim_mode = 0;
    float target_db = 0, noise_mpa = 0, noise_db = 0, stability = 0;
    double target_mpa = 0, atten_db = 0;
};
patient_info read_info();
void wrinfo(const patient_info &info);
void wrfile(const char *name);
void wrend();

// --- the driver (tarvex.cpp) ----------------------------------------------

// Why a file is not analysed; each has its sentence in one table.
enum class refusal {
    none,
    not_token,       // topen refused it: unreadable or a wrong magic
    truncated,       // header, hitch, or a car with its samples cut short
    too_many_points, // npts above MAX_NPTS
    too_few_points,  // npts below 2: no transform to make
    few_cars,        // ntok below 3
    bad_rate,        // a rate that is not positive
};
const char *refusal_text(refusal r);
// A line on standard error, after standard output is flushed: in a
// combined stream it stands after the output of the files before it.
[[gnu::format(printf, 1, 2)]] void complain(const char *fmt, ...);
// Prints "can't analyse NAME: REASON" on standard error.
void refuse(const char *name, refusal r);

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
// The report of a file that take_file made ready: the band table, or its
// rows of the CSV table.
void report_file(file_in_hand &hand);
// The whole analysis of one file argument, as main does it for each.
void analyse_file(const char *arg);

// --- the CSV table (csv.cpp) ----------------------------------------------

// Text from the file as UTF-8 (text.cpp): bytes that form valid UTF-8 pass
// through, any other byte is taken as Latin-1.
std::string as_utf8(std::string_view s);

// The header row, the first line of every --csv run.
void csv_header();
// One row per band of the table in force (ALL first) for the file in hand.
void csv_rows(const file_in_hand &hand, const report_rows &rows);

// --- the figure (figure.cpp) ----------------------------------------------

// The SVG text of the figure of the file in hand.
const std::string &make_figure(const file_in_hand &hand, const report_rows &rows, const figure_data &fig);
// Writes it next to the file (its name with the extension "svg"), staged;
// a failure prints "can't write NAME: REASON" on standard error.
void write_figure(const file_in_hand &hand, const report_rows &rows, const figure_data &fig);
// Whether a figure of this run could not be written.
bool figure_failed();
// Sample rate in Hz: rate_mant times 10^rate_exp for a positive exponent, in
// 32-bit arithmetic that wraps; rate_mant alone otherwise.
int32_t file_rate(const token_file *tf);
// Counts one option argument ("-c", "-r", ...).
void option(const char *arg);
