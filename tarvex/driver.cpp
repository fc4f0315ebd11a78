// tarvex's driver: one file from its name to its outputs.
//
// A file goes through open_file, check_file, the patient and "Data file:"
// lines, load_cars and the report (report_file); a file refused on the way
// gets one line on standard error and the next file follows.
#include "driver.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "cli.h"
#include "csv.h"
#include "figure.h"
#include "html.h"
#include "newext.h"
#include "state.h"

namespace {

// Counters only grow; they stop at the top of their range instead of
// wrapping back to zero, which would turn the option off again.
void count(int16_t &flg)
{
    if (flg < INT16_MAX)
        flg++;
}

// A refused file: its line on standard error, and its place among the
// page's files not analysed.
void refused(const char *name, refusal r)
{
    refuse(name, r);
    page_skipped(name, refusal_text(r));
}

} // namespace

file_in_hand::~file_in_hand()
{
    if (t != nullptr) {
        tclose(t);
        t = nullptr;
    }
    if (fp != nullptr)
        std::fclose(fp);
    st = r1 = r2 = nullptr;
}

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

void option(const char *arg)
{
    switch (arg[0] == '-' ? arg[1] : '\0') {
    case 'a': count(aflg); break;
    case 'c': count(cflg); break;
    case 'i': count(iflg); break;
    case 'k': count(kflg); break;
    case 'r': count(rflg); break;
    case 's': count(sflg); break;
    default: break;
    }
}

bool open_file(const char *name, file_in_hand &hand)
{
    // The existence test: a stream opened only to learn that the file is
    // there, kept open until the file is done. It stays, as the published
    // driver has it, and it is what tells "can't open" from "not a TOKEN
    // file" (a file that exists but that topen refuses).
    hand.fp = std::fopen(name, "rb");
    if (hand.fp == nullptr) {
        file_skipped();
        page_skipped(name, "can't open");
        complain("can't open %s\n", name);
        return false;
    }
    t = topen(name);
    return true;
}

refusal check_file()
{
    if (t == nullptr)
        return refusal::not_token;
    if (!thead_whole(t))
        return refusal::truncated;
    npts = hit_i16(t, hit::npts);
    if (npts > MAX_NPTS)
        return refusal::too_many_points;
    // A transform needs two points at least.
    if (npts < 2)
        return refusal::too_few_points;
    if (hit_i16(t, hit::ntok) < 3)
        return refusal::few_cars;
    rate = file_rate(t);
    if (rate <= 0)
        return refusal::bad_rate;
    return refusal::none;
}

bool load_cars(file_in_hand &hand)
{
    nto2 = 1;
    while (nto2 < npts)
        nto2 = static_cast<int16_t>(nto2 * 2);

    // Room for the nto2 values analysed and for the whole blocks the reader
    // fills (which may run past npts: see below).
    size_t len = std::max<size_t>(static_cast<size_t>(nto2), TOK_BLOCK_PTS);
    hand.st_buf.assign(len, 0);
    hand.r1_buf.assign(len, 0);
    hand.r2_buf.assign(len, 0);
    st = hand.st_buf.data();
    r1 = hand.r1_buf.data();
    r2 = hand.r2_buf.data();

    // Each car's scale (and car 2's window) is taken from the record right
    // after that car is read.
    bool whole = tread_full(st, 1, t);
    st_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(r1, 2, t) && whole;
    itime1 = car_i16(t, car::win_start);
    itime2 = car_i16(t, car::win_end);
    r1_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(r2, 3, t) && whole;
    r2_scale = 1000.0f * car_f32(t, car::pa_per_unit);

    // The block after the last sample may hold anything: zero it.
    for (int32_t i = std::max(npts, 0); i < nto2; i++)
        st[i] = r1[i] = r2[i] = 0;
    return whole;
}

bool take_file(const char *arg, file_in_hand &hand)
{
    if (is_folder(arg)) {
        file_skipped();
        page_skipped(arg, "a folder");
        complain("can't open %s: it is a folder (%s)\n", arg, hint_for_folder("tarvex", arg).c_str());
        return false;
    }
    hand.name = tok_path(arg);
    const char *name = hand.name.c_str();
    if (!open_file(name, hand))
        return false;
    if (refusal r = check_file(); r != refusal::none) {
        refused(name, r);
        return false;
    }
    // The patient lines show the car that topen preloaded: they are read
    // before load_cars reads the others.
    if (csv_out || svg_out || iflg)
        hand.info = read_info();
    if (!csv_out) {
        if (iflg)
            wrinfo(hand.info);
        wrfile(name);
    }
    // A car cut short is found only now, after the file's first lines.
    if (!load_cars(hand)) {
        refused(name, refusal::truncated);
        return false;
    }
    return true;
}

void figure_facts(const file_in_hand &hand, figure_data &fig)
{
    fig.name = hand.name;
    fig.left = hand.info.left;
    fig.date = hand.info.date;
    fig.rate = rate;
    fig.npts = npts;
    fig.nto2 = nto2;
    fig.itime1 = itime1;
    fig.itime2 = itime2;
    fig.st = hand.st_buf;
    fig.r1 = hand.r1_buf;
    fig.r2 = hand.r2_buf;
    fig.st_scale = st_scale;
    fig.r1_scale = r1_scale;
    fig.r2_scale = r2_scale;
}

void report_file(file_in_hand &hand)
{
    // What the figure draws besides the report's rows; its spectra are kept
    // from file to file.
    static figure_data fig;
    spectra *sp = nullptr;
    if (svg_out) {
        figure_facts(hand, fig);
        sp = &fig.sp;
    }
    report_rows rows;
    if (csv_out) {
        measure(rows, sp);
        csv_rows(hand.name, hand.info, iflg != 0, rows);
    } else {
        wrdata(rows, sp);
    }
    const std::string figure = output_name(out_dir, hand.name, "svg");
    std::string no_figure;
    if (svg_out)
        no_figure = write_figure(figure, !out_dir.empty(), fig, rows);
    page_add(hand.name, hand.info, figure, no_figure, rows);
}

void analyse_file(const char *arg)
{
    file_in_hand hand;
    if (take_file(arg, hand))
        report_file(hand);
    // The file's output goes out whole, before the next file's.
    end_output();
}
