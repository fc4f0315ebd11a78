// pellux: one TOKEN file to one Level 4 MAT-file.
//
// The MAT-file holds, in this order: TEOAE_TOK (int16, the number of cars),
// rate (float, Hz), npts (int16), tok1 ... tokN (float columns of npts scaled
// samples, one per car), reps (int16, the repetition count), ppc and vpc
// (float, pascals and volts per count). reps, ppc and vpc describe the last
// car. With -i (for the files after it) follow ear ("L" or "R"), date,
// patient ("last, first") and comment as text, each 1 x length, and scale
// and pa_per_unit (float, ntok x 1): the factor each tokN was scaled by and
// each car's own pascals per sample unit, so that car i in pascals is
// tok_i / scale(i) * pa_per_unit(i), as the analyzer scales it.
//
// A file is converted only when it is a whole TEOAE recording. The MAT-file
// is streamed into a temporary file next to its destination, and renamed
// over the destination only once it is complete, so a refused, failed or
// interrupted conversion leaves whatever was there before. A file gets one
// line: its summary line once every car has been read in full, or the
// reason it was refused; a failed write follows the summary line.
#include "pellux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli.h"
#include "fields.h"
#include "mat_wr.h"
#include "newext.h"
#include "sentences.h"
#include "staged.h"
#include "token.h"
#include "tokname.h"

namespace {

constexpr int16_t TOK_FORMAT = 11111;
constexpr char TEOAE_TYPE[hdr::file_type_len] = {'T', 'E', 'O', 'A', 'E', '\0'};

// Why a file gets a message instead of its MAT-file, in the order the
// checks decide it, each with its sentence in one table; the line is "File
// <path>: <sentence>", or "File <path>: <sentence> <detail>" where the
// message carries one.
enum class reason {
    none,            // converted
    is_folder,       // detail: the advice, "(give its files, ...)"
    cant_open,       // no such file, or topen refused it
    not_token,       // a wrong format code
    not_teoae,       // another kind of TOKEN file
    truncated,       // header, hitch or a car cut short
    bad_npts,        // a negative number of points
    would_replace,   // the output is the input
    replace_stdout,  // the output is the file standard output writes to
    replace_earlier, // the output is a MAT-file of this run
    cant_write,      // detail: "<output path>: <the system's reason>"
};
// Each reason's sentence, at its value's place.
constexpr sentence<reason> reasons[] = {
    {reason::none, ""},
    {reason::is_folder, "Is a folder"},
    {reason::cant_open, "Can't open the file"},
    {reason::not_token, "Not a valid TOKEN file"},
    {reason::not_teoae, "Unknown TOKEN file type"},
    {reason::truncated, "Truncated TOKEN file"},
    {reason::bad_npts, "Bad number of points"},
    {reason::would_replace, "Output would replace the input"},
    {reason::replace_stdout, "Output would replace standard output"},
    {reason::replace_earlier, "Output would replace an earlier output"},
    {reason::cant_write, "Can't write"},
};

static_assert(each_at_its_place(reasons, reason::cant_write));

const char *reason_text(reason r)
{
    return reasons[static_cast<size_t>(r)].text;
}

// How a file's handling ended: converted (reason::none), or why not, with
// the detail its sentence takes.
struct outcome {
    reason why = reason::none;
    std::string detail;
};

// Every npts a file can hold (0 to 32767) fits: the reader fills whole
// blocks of 256 samples, and 128 blocks are 32768 samples.
constexpr size_t BUF_PTS = 32768;
static_assert(BUF_PTS >= (32767 + TOK_BLOCK_PTS - 1) / TOK_BLOCK_PTS * TOK_BLOCK_PTS);

// State of the run; ntok, npts, rate and ftyp describe the file in hand,
// swp1set, cal_vpc and cal_ppc the last car read from it.
token_file *tfp = nullptr;
int16_t ntok = 0;
int16_t npts = 0;
int32_t rate = 0;
// 1 for a TEOAE recording. Set as the converter has always set it and
// never read: TEOAE is the only kind converted, so nothing depends on it.
int16_t ftyp = 0;
int16_t swp1set = 0;
double cal_vpc = 1.0;
double cal_ppc = 1.0;
int16_t outbuf[BUF_PTS];
float accbuf[BUF_PTS];
// The bytes of the file in hand, when it is read whole (tok_file_input); a
// 4096-point recording of three cars is 27 KB.
std::vector<uint8_t> file_bytes;
// The MAT-file in hand on its way out, through a buffer of fixed size.
mat_sink sink;
// The MAT-files written in this run (device and inode): none is replaced by
// a later file of the same run.
std::set<std::pair<dev_t, ino_t>> written;
// Some MAT-file of the run could not be written.
bool write_failed = false;
// --outdir: the MAT-files go under it (empty: next to their inputs).
std::string out_dir;
// -i: the files after it get the recording's information too.
bool with_info = false;
// Per car of the file in hand, for -i: the factor its samples were scaled
// by and its pascals per sample unit.
std::vector<float> car_scale, car_pa_per_unit;

} // namespace

// A plain conversion of a finite double beyond the float range is
// undefined in C++: the range is checked first.
float to_f32(double v)
{
    // Halfway between FLT_MAX and 2^128: from here on the nearest is infinity.
    constexpr double inf_from = 0x1.ffffffp+127;
    if (v >= inf_from)
        return std::numeric_limits<float>::infinity();
    if (v <= -inf_from)
        return -std::numeric_limits<float>::infinity();
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

namespace {

// Counts per volt of a 16-bit converter over +-10 V (32767 counts for 10
// V): the converter's assumption when a car carries no calibration.
constexpr double UNIT_COUNTS_PER_VOLT = 3276.7;

// Counts to volts and pascals for the current car. Every comparison is
// strict and a NaN fails it.
void calibrate(const token_file *t)
{
    const double unit_vpc = 1.0 / UNIT_COUNTS_PER_VOLT;
    const double cpv = car_f32(t, car::counts_per_volt);
    const double vpp = car_f32(t, car::volts_per_pa);
    const int16_t den = car_i16(t, car::scale_den);

    if (cpv > 1000 && cpv < 1e9 && vpp > 1e-6 && vpp < 1e6) {
        cal_vpc = 1.0 / cpv;
        cal_ppc = cal_vpc / vpp;
    } else if (den <= 0) {
        cal_vpc = unit_vpc;
        cal_ppc = unit_vpc;
    } else {
        // Pascals per count from the sample scale, the repetitions and the
        // pascals per unit; half_reps * pa_per_unit is formed first.
        const double reps_pa = static_cast<double>(car_i16(t, car::half_reps)) * car_f32(t, car::pa_per_unit);
        const double scale = static_cast<double>(car_i32(t, car::scale_num)) / den;
        cal_vpc = unit_vpc;
        cal_ppc = cal_vpc / (scale / (reps_pa * UNIT_COUNTS_PER_VOLT));
    }
}

// The factor the current car's samples are scaled by: scale_num /
// scale_den, or 1 without a positive denominator.
double sample_scale(const token_file *t)
{
    const int16_t den = car_i16(t, car::scale_den);
    return den >= 1 ? static_cast<double>(car_i32(t, car::scale_num)) / den : 1.0;
}

// The current car's npts samples in outbuf, scaled, as the little-endian
// bytes of floats at out (the MAT-file's buffer) or, when out is null, as
// floats in accbuf.
void scale_samples(const token_file *t, uint8_t *out)
{
    const double s = sample_scale(t);
    // Where no product can leave the float range (|s| * 32768 is exact),
    // to_f32 is the plain conversion, which the compiler can vectorise.
    const bool in_range = std::fabs(s) * 32768 <= FLT_MAX;
    for (int j = 0; j < npts; j++) {
        const double v = s * outbuf[j];
        const float f = in_range ? static_cast<float>(v) : to_f32(v);
        if (out != nullptr)
            std::memcpy(out + 4 * static_cast<size_t>(j), &f, sizeof f);
        else
            accbuf[j] = f;
    }
}

// The records of -i, after vpc.
void info_records()
{
    const tok_patient p = tok_patient_of(tfp);
    const char ear[] = {p.left ? 'L' : 'R'};
    const std::string patient = patient_name(p.last, p.first);
    mat_text(sink, "ear", ear, sizeof ear);
    mat_text(sink, "date", p.date.data(), p.date.size());
    mat_text(sink, "patient", patient.data(), patient.size());
    mat_text(sink, "comment", p.comment.data(), p.comment.size());
    const auto cars = static_cast<int32_t>(car_scale.size());
    mat_record(sink, "scale", car_scale.data(), cars, MAT_F32);
    mat_record(sink, "pa_per_unit", car_pa_per_unit.data(), cars, MAT_F32);
}

// Whether out may not be written: reason::would_replace when it names the
// open input file itself (the same name, another path to it, or a link),
// reason::replace_stdout when it is the file that standard output, the
// log, writes to ("pellux x.tok > x.mat"), reason::replace_earlier when it
// names a MAT-file written earlier in this run, whichever path led to it;
// reason::none when it may.
reason output_clash(int in_fd, const std::string &in, const std::string &out)
{
    if (in == out)
        return reason::would_replace;
    struct stat o;
    if (::stat(out.c_str(), &o) != 0)
        return reason::none; // nothing there yet
    struct stat i;
    if (::fstat(in_fd, &i) == 0 && i.st_dev == o.st_dev && i.st_ino == o.st_ino)
        return reason::would_replace;
    if (is_standard_output(out))
        return reason::replace_stdout;
    if (written.count({o.st_dev, o.st_ino}) != 0)
        return reason::replace_earlier;
    return reason::none;
}

// A line on standard output, its failure noted.
[[gnu::format(printf, 1, 2)]] void say(const char *fmt, ...)
{
    std::va_list ap;
    va_start(ap, fmt);
    note_stdout(std::vprintf(fmt, ap));
    va_end(ap);
}

// Converts tfp into a temporary file next to out, then prints the summary
// line and puts the MAT-file in place. A truncated car refuses the file
// before any line is printed for it; a failed write comes after the summary
// line.
outcome convert_file(const char *path, const std::string &out)
{
    // Each file starts afresh: a file without cars carries no calibration
    // of an earlier one.
    swp1set = 0;
    cal_vpc = 1.0;
    cal_ppc = 1.0;

    // A file that can't be created is still read through, so that a
    // truncated recording is refused as such.
    staged_file tmp;
    const write_result made = tmp.create(out, ".pellux-", 0600, !out_dir.empty());
    mat_start(sink, tmp.fd(), made.err);

    const float frate = static_cast<float>(rate);
    mat_record(sink, "TEOAE_TOK", &ntok, 1, MAT_I16);
    mat_record(sink, "rate", &frate, 1, MAT_F32);
    mat_record(sink, "npts", &npts, 1, MAT_I16);

    car_scale.clear();
    car_pa_per_unit.clear();
    for (int i = 1; i <= ntok; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "tok%d", i);
        if (!tread_full(outbuf, i, tfp))
            return {reason::truncated, {}};
        swp1set = static_cast<int16_t>(2 * car_i16(tfp, car::half_reps));
        // The scaled samples go straight into the MAT-file's buffer where
        // they fit there.
        uint8_t *room = mat_float_room(sink, name, npts);
        scale_samples(tfp, room);
        calibrate(tfp);
        if (with_info) {
            car_scale.push_back(to_f32(sample_scale(tfp)));
            car_pa_per_unit.push_back(car_f32(tfp, car::pa_per_unit));
        }
        if (room == nullptr)
            mat_record(sink, name, accbuf, npts, MAT_F32);
    }

    const float fppc = to_f32(cal_ppc);
    const float fvpc = to_f32(cal_vpc);
    mat_record(sink, "reps", &swp1set, 1, MAT_I16);
    mat_record(sink, "ppc", &fppc, 1, MAT_F32);
    mat_record(sink, "vpc", &fvpc, 1, MAT_F32);
    if (with_info)
        info_records();
    mat_flush(sink);

    write_result w{sink.error};
    {
        // The summary line and the MAT-file under its name come together:
        // a run stopped by a signal has logged exactly the files it wrote.
        stop_deferred held;
        say("File %s: ntok=%d, size=%d, rate=%d\n", path, ntok, npts, rate);
        dev_t dev = 0;
        ino_t ino = 0;
        if (w.done())
            w = tmp.identity(dev, ino);
        if (w.done())
            w = tmp.commit();
        if (w.done())
            written.insert({dev, ino});
    }
    if (w.done())
        return {};
    write_failed = true;
    return {reason::cant_write, out + ": " + w.reason()};
}

// Closes tfp however the file's handling ends.
struct tfp_closer {
    ~tfp_closer()
    {
        tclose(tfp);
        tfp = nullptr;
    }
};

// The checks and the conversion of the recording src holds, as the file
// path. in_fd is the open file's descriptor (-1 for bytes that are no
// file), so that its output never replaces it.
outcome take_file(const char *path, tok_source &src, int in_fd)
{
    tfp = topen(src);
    if (tfp == nullptr)
        return {reason::cant_open, {}};
    tfp_closer closer;

    if (hdr_i16(tfp, hdr::format_code) != TOK_FORMAT)
        return {reason::not_token, {}};
    ftyp = 0;
    if (std::memcmp(tfp->header.data() + hdr::file_type, TEOAE_TYPE, sizeof TEOAE_TYPE) != 0)
        return {reason::not_teoae, {}};
    if (!thead_whole(tfp))
        return {reason::truncated, {}};
    if (hit_i16(tfp, hit::npts) < 0)
        return {reason::bad_npts, {}};

    std::string out = output_name(out_dir, path, "mat");
    if (const reason clash = output_clash(in_fd, path, out); clash != reason::none)
        return {clash, {}};

    ftyp = 1;
    npts = hit_i16(tfp, hit::npts);
    ntok = hit_i16(tfp, hit::ntok);
    // pellux's own rule (fields.h): tarvex's differs for a negative exponent
    // and beyond the int32 range.
    rate = tok_rate_truncated(tfp);
    return convert_file(path, out);
}

} // namespace

namespace {

// A file's line when it was not converted; false then.
bool settle(const char *path, const outcome &o)
{
    if (o.why == reason::none)
        return true;
    if (o.detail.empty())
        say("File %s: %s\n", path, reason_text(o.why));
    else
        say("File %s: %s %s\n", path, reason_text(o.why), o.detail.c_str());
    return false;
}

} // namespace

bool pellux_file(const char *path)
{
    // An ordinary file is read whole, with one read, and converted from
    // memory (tok_file_input); a folder is told by the open file, or by its
    // name when it can't be opened.
    tok_file_input file(path, file_bytes);
    if (file.is_folder()) {
        outcome refused{reason::is_folder, "("};
        refused.detail += hint_for_folder("pellux", path);
        refused.detail += ')';
        return settle(path, refused);
    }
    if (!file.is_open())
        return settle(path, outcome{reason::cant_open, {}});
    return settle(path, take_file(path, file.source(), file.fd()));
}

bool pellux_source(const char *path, tok_source &src)
{
    return settle(path, take_file(path, src, -1));
}

void pellux_outdir(const char *dir)
{
    out_dir = dir;
}

void pellux_option(const char *arg)
{
    // As tarvex's options: the character after the "-" counts (every
    // argument handed here begins with one).
    if (arg[1] == 'i')
        with_info = true;
}

bool pellux_write_failed()
{
    return write_failed;
}

void pellux_new_run()
{
    written.clear();
    write_failed = false;
    with_info = false;
}
