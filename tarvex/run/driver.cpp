// tarvex's driver: one file from its name to its outputs.
//
// A file goes through the folder check, its name, the existence test,
// check_file, the patient and "Data file:" lines, load_cars and the report
// (report_file); a file refused on the way gets one line and the next file
// follows. What the file prints is gathered in its file_result.
#include "run/driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis/measure.h"
#include "cli.h"
#include "newext.h"
#include "report/csv.h"
#include "run/claims.h"

namespace {

// Counters only grow; they stop at the top of their range instead of
// wrapping back to zero, which would turn the option off again.
void count(int16_t &flg)
{
    if (flg < INT16_MAX)
        flg++;
}

// The existence-test stream and the open TOKEN file of the file in hand,
// released however its handling ends.
struct file_in_hand {
    std::FILE *fp = nullptr;
    token_file *t = nullptr;
    file_in_hand() = default;
    ~file_in_hand()
    {
        if (t != nullptr)
            tclose(t);
        if (fp != nullptr)
            std::fclose(fp);
    }
    file_in_hand(const file_in_hand &) = delete;
    file_in_hand &operator=(const file_in_hand &) = delete;
};

// A file not analysed: its line, its count, its place among the page's
// files not analysed.
void not_analysed(file_result &res, const std::string &name, const char *reason, std::string line)
{
    res.skipped = true;
    res.err += line;
    res.page = file_result::page_kind::skipped;
    res.name = name;
    res.reason = reason;
}

void refused(file_result &res, const std::string &name, refusal r)
{
    not_analysed(res, name, refusal_text(r), "can't analyse " + name + ": " + refusal_text(r) + "\n");
}

// Settles a file's claim on its figure as not analysed, unless it was
// settled otherwise: every file expected must settle.
struct claim_guard {
    figure_claims *claims;
    uint64_t seq;
    bool settled = false;
    ~claim_guard()
    {
        if (claims != nullptr && !settled)
            claims->settle(seq, false);
    }
};

} // namespace

int32_t file_rate(const token_file *tf)
{
    // rate_mant times 10, rate_exp times, in 32-bit arithmetic that wraps
    // (done in unsigned, so no overflow is undefined): a rate beyond the
    // int32 range comes out as the published analysis computed it, and a
    // result that is not positive is refused. pellux, which only reports
    // the rate, saturates instead, and takes a negative exponent as a
    // fraction.
    uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(hdr_i16(tf, hdr::rate_mant)));
    int16_t e = hdr_i16(tf, hdr::rate_exp);
    for (int16_t i = 0; i < e; i++)
        r *= 10u;
    return static_cast<int32_t>(r);
}

void option(options &o, const char *arg)
{
    switch (arg[0] == '-' ? arg[1] : '\0') {
    case 'a': count(o.aflg); break;
    case 'c': count(o.cflg); break;
    case 'i': count(o.iflg); break;
    case 'k': count(o.kflg); break;
    case 'r': count(o.rflg); break;
    case 's': count(o.sflg); break;
    default: break;
    }
}

refusal check_file(const token_file *t, recording &rec)
{
    if (t == nullptr)
        return refusal::not_token;
    if (!thead_whole(t))
        return refusal::truncated;
    rec.npts = hit_i16(t, hit::npts);
    if (rec.npts > MAX_NPTS)
        return refusal::too_many_points;
    // A transform needs two points at least.
    if (rec.npts < 2)
        return refusal::too_few_points;
    if (hit_i16(t, hit::ntok) < 3)
        return refusal::few_cars;
    rec.rate = file_rate(t);
    if (rec.rate <= 0)
        return refusal::bad_rate;
    return refusal::none;
}

bool load_cars(token_file *t, recording &rec)
{
    int16_t nto2 = 1;
    while (nto2 < rec.npts)
        nto2 = static_cast<int16_t>(nto2 * 2);
    rec.nto2 = nto2;

    // Room for the nto2 values analysed and for the whole blocks the reader
    // fills (which may run past npts: see below).
    size_t len = std::max<size_t>(static_cast<size_t>(nto2), TOK_BLOCK_PTS);
    rec.st.assign(len, 0);
    rec.r1.assign(len, 0);
    rec.r2.assign(len, 0);

    // Each car's scale (and car 2's window) is taken from the record right
    // after that car is read.
    bool whole = tread_full(rec.st.data(), 1, t);
    rec.st_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(rec.r1.data(), 2, t) && whole;
    rec.itime1 = car_i16(t, car::win_start);
    rec.itime2 = car_i16(t, car::win_end);
    rec.r1_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(rec.r2.data(), 3, t) && whole;
    rec.r2_scale = 1000.0f * car_f32(t, car::pa_per_unit);

    // The block after the last sample may hold anything: zero it.
    for (size_t i = static_cast<size_t>(std::max(rec.npts, 0)); i < static_cast<size_t>(nto2); i++)
        rec.st[i] = rec.r1[i] = rec.r2[i] = 0;
    return whole;
}

patient_info read_info(const token_file *t)
{
    auto text = [](std::string_view v) { return std::string(v); };
    patient_info info;
    info.last = text(hit_text(t, hit::patient_last, hit::patient_last_len));
    info.first = text(hit_text(t, hit::patient_first, hit::patient_first_len));
    info.comment = text(hit_text(t, hit::comment, hit::comment_len));
    info.date = text(hit_text(t, hit::test_date, hit::test_date_len));
    info.accepted = text(hit_text(t, hit::accepted, hit::accepted_len));
    info.sets_sweeps = text(hit_text(t, hit::sets_sweeps, hit::sets_sweeps_len));
    // The car that topen preloaded: no other car has been read yet.
    info.car_name = text(car_text(t, car::car_name, car::car_name_len));
    info.left = t->hitch[hit::ear] == 'L';
    info.test_time = hit_i16(t, hit::test_time);
    info.stim_mode = hit_i16(t, hit::stim_mode);

    float target = hit_f32(t, hit::target_level);
    info.target_db = static_cast<float>(20.0 * std::log10(static_cast<double>(target) / 0.00002));
    info.target_mpa = 1000.0 * static_cast<double>(target);
    info.noise_mpa = hit_f32(t, hit::noise_limit);
    info.noise_db = static_cast<float>(20.0 * std::log10(static_cast<double>(info.noise_mpa) / 0.02));
    info.stability = hit_f32(t, hit::stability);
    info.atten_db = car_i16(t, car::atten) / 100.0;
    return info;
}

bool take_file(const run_config &cfg, const file_job &job, recording &rec, file_result &res)
{
    const char *arg = job.arg.c_str();
    if (is_folder(arg)) {
        not_analysed(res, job.arg, "a folder",
                     "can't open " + job.arg + ": it is a folder (" + hint_for_folder("tarvex", arg) + ")\n");
        return false;
    }
    rec.name = tok_path(job.arg);
    const char *name = rec.name.c_str();

    // The existence test: a stream opened only to learn that the file is
    // there, kept open until the file's cars are read. It stays, as the
    // published driver has it, and it is what tells "can't open" from "not
    // a TOKEN file" (a file that exists but that topen refuses).
    file_in_hand hand;
    hand.fp = std::fopen(name, "rb");
    if (hand.fp == nullptr) {
        not_analysed(res, rec.name, "can't open", "can't open " + rec.name + "\n");
        return false;
    }
    hand.t = topen(name);
    if (refusal r = check_file(hand.t, rec); r != refusal::none) {
        refused(res, rec.name, r);
        return false;
    }
    // The patient lines show the car that topen preloaded: they are read
    // before load_cars reads the others.
    if (cfg.csv_out || cfg.svg_out || job.opt.iflg)
        rec.info = read_info(hand.t);
    if (!cfg.csv_out) {
        if (job.opt.iflg)
            wrinfo(res.out, rec.info);
        wrfile(res.out, rec.name);
    }
    // A car cut short is found only now, after the file's first lines.
    if (!load_cars(hand.t, rec)) {
        refused(res, rec.name, refusal::truncated);
        return false;
    }
    return true;
}

void report_file(const run_config &cfg, const file_job &job, const recording &rec, file_room &room,
                 figure_claims *claims, file_result &res)
{
    figure_data &fig = room.fig;
    spectra *sp = cfg.svg_out ? &fig.sp : nullptr;
    if (cfg.csv_out) {
        res.rows = measure(rec, job.opt, room.ws, sp);
        csv_rows(res.out, rec.name, rec.info, job.opt.iflg != 0, res.rows);
    } else {
        wrdata(res.out, res.rows, rec, job.opt, room.ws, sp);
    }
    if (cfg.svg_out) {
        figure_facts(rec, fig);
        if (*job.no_figure != '\0')
            res.no_figure = job.no_figure;
        else if (claims != nullptr && !claims->settle(job.seq, true))
            res.no_figure = "it would replace the figure of an earlier file";
        else if (int err = write_figure(job.figure, !cfg.out_dir.empty(), fig, res.rows, room.svg); err != 0)
            res.no_figure = std::strerror(err);
        if (!res.no_figure.empty()) {
            res.output_failed = true;
            res.err += "can't write " + job.figure + ": " + res.no_figure + "\n";
        }
    }
    if (!cfg.html_page.empty()) {
        res.page = file_result::page_kind::analysed;
        res.name = rec.name;
        res.info = rec.info;
    }
}

file_result analyse_file(const run_config &cfg, const file_job &job, file_room &room, figure_claims *claims)
{
    claim_guard guard{cfg.svg_out ? claims : nullptr, job.seq};
    file_result res;
    recording rec;
    if (take_file(cfg, job, rec, res)) {
        guard.settled = true;
        report_file(cfg, job, rec, room, claims, res);
    }
    return res;
}
