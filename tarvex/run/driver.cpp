// tarvex's driver: one file from its name to its outputs.
//
// A file goes through the folder check, its name, the existence test,
// check_file, the patient figures and load_cars (load), then measure, then
// each output of the run; a file refused on the way gets one line and the
// next file follows. What the file gives out is gathered in its
// file_result.
#include "run/driver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "analysis/measure.h"
#include "cli.h"
#include "fields.h"
#include "newext.h"
#include "run/output.h"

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

// A file not analysed at stage at, for the reason the page gives, with its
// line on standard error.
load_result not_loaded(load_result::stage at, const char *reason, std::string line)
{
    load_result r;
    r.at = at;
    r.reason = reason;
    r.line = std::move(line);
    return r;
}

load_result refused(load_result::stage at, const std::string &name, refusal why)
{
    return not_loaded(at, refusal_text(why), "can't analyse " + name + ": " + refusal_text(why) + "\n");
}

} // namespace

int32_t file_rate(const token_file *tf)
{
    // tarvex's own rule (fields.h): pellux's differs for a negative exponent
    // and beyond the int32 range.
    return tok_rate_wrapping(tf);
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
    const tok_patient p = tok_patient_of(t);
    patient_info info;
    info.last = text(p.last);
    info.first = text(p.first);
    info.comment = text(p.comment);
    info.date = text(p.date);
    info.accepted = text(hit_text(t, hit::accepted, hit::accepted_len));
    info.sets_sweeps = text(hit_text(t, hit::sets_sweeps, hit::sets_sweeps_len));
    // The car that topen preloaded: no other car has been read yet.
    info.car_name = text(car_text(t, car::car_name, car::car_name_len));
    info.left = p.left;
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

load_result load(const std::string &arg, recording &rec)
{
    using stage = load_result::stage;
    if (is_folder(arg.c_str())) {
        rec.name = arg;
        return not_loaded(stage::refused_before, "a folder",
                          "can't open " + arg + ": it is a folder (" + hint_for_folder("tarvex", arg.c_str()) + ")\n");
    }
    rec.name = tok_path(arg);
    const char *name = rec.name.c_str();

    // The existence test: a stream opened only to learn that the file is
    // there, kept open until the file's cars are read. It stays, as the
    // published driver has it, and it is what tells "can't open" from "not
    // a TOKEN file" (a file that exists but that topen refuses).
    file_in_hand hand;
    hand.fp = std::fopen(name, "rb");
    if (hand.fp == nullptr)
        return not_loaded(stage::refused_before, "can't open", "can't open " + rec.name + "\n");
    hand.t = topen(name);
    return load_opened(hand.t, rec);
}

load_result load_opened(token_file *t, recording &rec)
{
    using stage = load_result::stage;
    if (refusal r = check_file(t, rec); r != refusal::none)
        return refused(stage::refused_before, rec.name, r);
    // The patient figures show the car that topen preloaded: they are read
    // before load_cars reads the others.
    rec.info = read_info(t);
    // A car cut short is found only now, after the file's first lines.
    if (!load_cars(t, rec))
        return refused(stage::refused_after, rec.name, refusal::truncated);
    return {};
}

file_result analyse_file(const file_job &job, file_room &room, const std::vector<output *> &outs)
{
    recording rec;
    const load_result loaded = load(job.arg, rec);
    return analyse_loaded(job, rec, loaded, room, outs);
}

file_result analyse_loaded(const file_job &job, const recording &rec, const load_result &loaded, file_room &room,
                           const std::vector<output *> &outs)
{
    file_result res;
    // A refusal's line stands first on standard error.
    res.err = loaded.line;
    res.name = rec.name;
    res.figure = job.figure;
    std::optional<analysis> an;
    if (loaded.loaded()) {
        bool spectra_wanted = false;
        for (const output *o : outs)
            spectra_wanted = spectra_wanted || o->wants_spectra();
        an.emplace();
        an->rows = measure(rec, job.opt, room.ws, spectra_wanted ? &room.sp : nullptr);
        an->sp = spectra_wanted ? &room.sp : nullptr;
        res.is = file_result::kind::analysed;
        res.info = rec.info;
        res.rows = an->rows;
    } else {
        res.skipped = true;
        res.reason = loaded.reason;
    }
    const file_view view{job, rec, loaded, an ? &*an : nullptr};
    for (output *o : outs)
        o->file(view, room, res);
    return res;
}
