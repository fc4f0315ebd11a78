// tarvex: a file argument into a recording.
//
// A file goes through the folder check, its name (tok_path), one open and
// one read of its bytes, then the decoding of those bytes: check_file, the
// patient figures and load_cars. A refusal on the way is the file's one
// line; nothing here prints.
#include "run/load.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "analysis/levels.h"
#include "cli.h"
#include "fields.h"
#include "newext.h"

namespace {

load_result refused(load_result::stage at, const std::string &name, refusal why)
{
    return {at, refusal_text(why), "can't analyse " + name + ": " + refusal_text(why) + "\n"};
}

} // namespace

int32_t file_rate(const token_file *tf)
{
    // tarvex's own rule (fields.h): pellux's differs for a negative exponent
    // and beyond the int32 range.
    return tok_rate_wrapping(tf);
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
    info.target_db = static_cast<float>(20.0 * std::log10(static_cast<double>(target) / REF_PA));
    info.target_mpa = 1000.0 * static_cast<double>(target);
    info.noise_mpa = hit_f32(t, hit::noise_limit);
    info.noise_db = static_cast<float>(20.0 * std::log10(static_cast<double>(info.noise_mpa) / REF_MPA));
    info.stability = hit_f32(t, hit::stability);
    info.atten_db = car_i16(t, car::atten) / 100.0;
    return info;
}

load_result load(const std::string &arg, std::vector<uint8_t> &bytes, recording &rec)
{
    using stage = load_result::stage;
    const std::string name = tok_path(arg);
    // A name that is a folder as given is refused with advice. An argument
    // that names its file itself (its extension is tok) is opened at once,
    // and the open file tells; any other is asked first, and its file is
    // opened only when it is none. (A folder found only by the name with
    // its extension is read as a file: no TOKEN file.)
    const bool as_given = name == arg;
    std::optional<tok_file_input> file;
    if (as_given || !is_folder(arg.c_str()))
        file.emplace(name.c_str(), bytes);
    if (!file || (as_given && file->is_folder())) {
        rec.name = arg;
        return {stage::refused_before, "a folder",
                "can't open " + arg + ": it is a folder (" + hint_for_folder("tarvex", arg.c_str()) + ")\n"};
    }
    // The open is what tells "can't open" from "not a TOKEN file" (a file
    // that is there but that topen refuses).
    if (!file->is_open()) {
        rec.name = name;
        return {stage::refused_before, "can't open", "can't open " + name + "\n"};
    }
    return load_from(name, file->source(), rec);
}

load_result load_from(const std::string &name, tok_source &src, recording &rec)
{
    using stage = load_result::stage;
    rec.name = name;
    const std::unique_ptr<token_file, void (*)(token_file *)> t(topen(src), tclose);
    if (refusal r = check_file(t.get(), rec); r != refusal::none)
        return refused(stage::refused_before, name, r);
    // The patient figures show the car that topen preloaded: they are read
    // before load_cars reads the others.
    rec.info = read_info(t.get());
    // A car cut short is found only now, after the file's first lines.
    if (!load_cars(t.get(), rec))
        return refused(stage::refused_after, name, refusal::truncated);
    return {};
}
