#include "tokwrite.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "le.h"
#include "token.h"

namespace {

// Text longer than its field is cut and then has no closing NUL. Shorter text is NUL-padded only
// because the image starts out as zeros; nothing is cleared here.
void put_text(std::vector<uint8_t> &img, size_t off, size_t space, const std::string &s)
{
    for (size_t i = 0; i < space && i < s.size(); i++)
        img[off + i] = static_cast<uint8_t>(s[i]);
}

// Rounds up: TOK_BLOCK_PTS samples take one block, one more sample takes two, and none take no
// block.
size_t blocks_for(size_t nsamples)
{
    return (nsamples + TOK_BLOCK_PTS - 1) / TOK_BLOCK_PTS;
}

} // namespace

std::vector<uint8_t> tok_bytes(const tok_layout &s)
{
    std::vector<uint8_t> f(TOK_BLOCK);
    le::put_i16(f, hdr::hitch_base, s.hitch_base);
    le::put_i16(f, hdr::rate_exp, s.rate_exp);
    le::put_i16(f, hdr::rate_mant, s.rate_mant);
    le::put_i16(f, hdr::magic, s.magic);
    le::put_i16(f, hdr::format_code, s.format_code);
    put_text(f, hdr::file_type, hdr::file_type_len, s.file_type);

    // A negative hitch_base points before the file: it is written into the
    // header as it is, and the blocks are laid out as for hitch_base 0.
    size_t hitch_block = static_cast<size_t>(std::max<int16_t>(s.hitch_base, 0)) + 1;
    size_t ncars = s.cars.size();
    // Sample runs start after the last car record. With hitch_base 0 and three cars, the hitch is
    // block 1, the cars are blocks 2 to 4 and the first run is at block 5.
    size_t next_data = hitch_block + 1 + ncars;
    // Only grows the image, filling with zeros. Growing can move the bytes, so a span into f must
    // be taken after the ensure call and not used past the next one.
    auto ensure = [&](size_t len) {
        if (f.size() < len)
            f.resize(len);
    };

    ensure((hitch_block + 1) * TOK_BLOCK);
    std::span<uint8_t> h(f.data() + hitch_block * TOK_BLOCK, TOK_BLOCK);
    int16_t npts = s.npts.value_or(ncars ? static_cast<int16_t>(s.cars[0].samples.size()) : 0);
    le::put_i16(h, hit::ntok, s.ntok.value_or(static_cast<int16_t>(ncars)));
    le::put_i16(h, hit::npts, npts);
    le::put_i16(h, hit::preload_car, s.preload_car);
    put_text(f, hitch_block * TOK_BLOCK + hit::comment, hit::comment_len, s.comment);
    put_text(f, hitch_block * TOK_BLOCK + hit::patient_last, hit::patient_last_len, s.patient_last);
    put_text(f, hitch_block * TOK_BLOCK + hit::patient_first, hit::patient_first_len, s.patient_first);
    h[hit::ear] = static_cast<uint8_t>(s.ear);
    le::put_f32(h, hit::target_level, s.target_level);
    le::put_f32(h, hit::stability, s.stability);
    le::put_f32(h, hit::noise_limit, s.noise_limit);
    le::put_i16(h, hit::test_time, s.test_time);
    put_text(f, hitch_block * TOK_BLOCK + hit::test_date, hit::test_date_len, s.test_date);
    put_text(f, hitch_block * TOK_BLOCK + hit::accepted, hit::accepted_len, s.accepted);
    put_text(f, hitch_block * TOK_BLOCK + hit::sets_sweeps, hit::sets_sweeps_len, s.sets_sweeps);
    le::put_i16(h, hit::stim_mode, s.stim_mode);

    size_t end = f.size(); // where the file ends when the last run is not padded
    for (size_t n = 0; n < ncars; n++) {
        const tok_car &c = s.cars[n];
        size_t car_block = hitch_block + 1 + n;
        ensure((car_block + 1) * TOK_BLOCK);
        int32_t data_block = c.data_block.value_or(static_cast<int32_t>(next_data));
        // A car with its own data_block doesn't move next_data, so the cars without one stay
        // packed one after another, whatever blocks the others name.
        if (!c.data_block)
            next_data += blocks_for(c.samples.size());

        std::span<uint8_t> r(f.data() + car_block * TOK_BLOCK, TOK_BLOCK);
        le::put_i32(r, car::data_block, data_block);
        le::put_i16(r, car::half_reps, c.half_reps);
        le::put_i16(r, car::atten, c.atten);
        le::put_i32(r, car::scale_num, c.scale_num);
        le::put_i16(r, car::scale_den, c.scale_den);
        put_text(f, car_block * TOK_BLOCK + car::car_name, car::car_name_len, c.name);
        le::put_i16(r, car::win_start, c.win_start);
        le::put_i16(r, car::win_end, c.win_end);
        le::put_f32(r, car::pa_per_unit, c.pa_per_unit);
        le::put_f32(r, car::counts_per_volt, c.counts_per_volt);
        le::put_f32(r, car::volts_per_pa, c.volts_per_pa);
        // Keeps this record in the file when the end is trimmed. The size also covers the padded
        // blocks of earlier runs, so only the last car's run can end the file unpadded.
        end = std::max(end, f.size());

        // The record keeps a negative block number, but its samples have no place in the file;
        // cast to size_t it would become a huge offset.
        if (data_block < 0 || c.samples.empty())
            continue;
        size_t at = static_cast<size_t>(data_block) * TOK_BLOCK;
        ensure(at + blocks_for(c.samples.size()) * TOK_BLOCK);
        for (size_t i = 0; i < c.samples.size(); i++)
            le::put_i16(f, at + 2 * i, c.samples[i]);
        // Counts two bytes per sample and leaves out the padding that ensure has just added.
        end = std::max(end, at + 2 * c.samples.size());
    }
    if (!s.pad_last)
        f.resize(end);
    return f;
}

// Replaces an existing file. A failed open needs no check of its own, as the stream stays failed
// through write and flush; flushing here brings out errors that the destructor would swallow.
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

namespace {

// A small, fixed pseudo-random source so that a seed always gives the same
// recording on every machine.
struct rng {
    // The whole state; the multiplication wraps modulo 2^64.
    uint64_t s;
    // Uses the top 53 bits of the state, and the divisor is 2^53. The added 0.5 keeps the result
    // above 0, so gauss can take its logarithm.
    double uniform()
    {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(s >> 11) + 0.5) / 9007199254740992.0;
    }
    // Box-Muller transform: two uniform draws make one value of mean 0 and variance 1.
    double gauss()
    {
        double u = uniform(), v = uniform();
        return std::sqrt(-2.0 * std::log(u)) * std::cos(2.0 * std::numbers::pi * v);
    }
};

// Limits the rounded value to the int16_t range, so 40000 becomes 32767 instead of wrapping to a
// negative sample.
int16_t to_sample(double v)
{
    return static_cast<int16_t>(std::clamp(std::lround(v), -32768L, 32767L));
}

double sample_rate(const teoae_params &p)
{
    return p.rate_mant * std::pow(10.0, p.rate_exp);
}

// The emission in mPa, its components' phases drawn from r: tone bursts
// whose latency falls with frequency (about 9 ms at 1 kHz, 4.5 ms at 4 kHz).
std::vector<double> emission_of(const teoae_params &p, rng &r)
{
    const double fs = sample_rate(p);
    std::vector<double> emission(static_cast<size_t>(std::max(p.npts, 0)));
    for (double fk = 0.6; fk <= 4.8; fk *= 1.12) {
        double delay = 9.0e-3 / std::sqrt(fk);
        double width = 2.5 / (fk * 1000.0);
        double phase = 2.0 * std::numbers::pi * r.uniform();
        for (size_t i = 0; i < emission.size(); i++) {
            double tt = static_cast<double>(i) / fs - delay;
            double env = std::exp(-0.5 * (tt / width) * (tt / width));
            emission[i] += p.emission_mpa * env * std::cos(2.0 * std::numbers::pi * fk * 1000.0 * tt + phase);
        }
    }
    return emission;
}

// The recording of an emission, each response's noise drawn from noise
// (A's samples first, then B's).
tok_layout recording_of(const teoae_params &p, const std::vector<double> &emission, rng &noise)
{
    const double fs = sample_rate(p);
    const double resp_pa = 1e-6; // response: 0.001 mPa per unit
    const double stim_pa = 1e-4; // stimulus: 0.1 mPa per unit
    tok_layout s;
    s.rate_mant = p.rate_mant;
    s.rate_exp = p.rate_exp;
    s.npts = static_cast<int16_t>(p.npts);
    s.ear = p.ear;
    s.patient_last = p.patient_last;
    s.patient_first = p.patient_first;
    s.comment = "synthetic TEOAE recording";
    s.test_date = p.test_date;
    s.accepted = "accepted";
    s.sets_sweeps = "2 x 260";
    s.target_level = 0.02f;
    s.stability = 95.5f;
    s.noise_limit = 2.0f;
    s.test_time = 60;
    s.stim_mode = 1;

    const int16_t win_start = static_cast<int16_t>(std::lround(2.5e-3 * fs));
    const int16_t win_end = static_cast<int16_t>(std::min<double>(std::round(20.0e-3 * fs), p.npts));
    const char *names[3] = {"stimulus", "response A", "response B"};
    for (int c = 0; c < 3; c++) {
        tok_car car;
        car.name = names[c];
        car.half_reps = 130;
        car.atten = 1250;
        car.scale_num = 1;
        car.scale_den = 1;
        car.win_start = win_start;
        car.win_end = win_end;
        car.pa_per_unit = static_cast<float>(c == 0 ? stim_pa : resp_pa);
        car.counts_per_volt = 3276.7f;
        car.volts_per_pa = 0.05f;
        car.samples.resize(emission.size());
        for (size_t i = 0; i < emission.size(); i++) {
            double v;
            if (c == 0) {
                // A click of about 0.8 Pa peak at 0.3 ms, riding on the
                // converter's offset of 128 units.
                double tt = static_cast<double>(i) / fs - 0.3e-3;
                v = 128.0 + 8000.0 * std::exp(-0.5 * (tt / 60e-6) * (tt / 60e-6)) *
                                std::cos(2.0 * std::numbers::pi * 3000.0 * tt);
            } else {
                v = (emission[i] + p.noise_mpa * noise.gauss()) / (resp_pa * 1000.0);
            }
            car.samples[i] = to_sample(v);
        }
        s.cars.push_back(std::move(car));
    }
    return s;
}

} // namespace

tok_layout teoae_recording(const teoae_params &p)
{
    rng r{p.seed * 0x9E3779B97F4A7C15ULL + 7};
    const std::vector<double> emission = emission_of(p, r);
    return recording_of(p, emission, r);
}

namespace {

// The noise generator of draw d of a seed: a state of its own, mixed from
// the seed and the draw (SplitMix64's finaliser): unrelated places of the
// generator's cycle of 2^64 values.
rng draw_noise(uint32_t seed, int d)
{
    uint64_t z = (static_cast<uint64_t>(seed) << 32 | static_cast<uint32_t>(d)) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return rng{z ^ (z >> 31)};
}

} // namespace

std::vector<tok_layout> teoae_draws(const teoae_params &p, int count)
{
    rng r{p.seed * 0x9E3779B97F4A7C15ULL + 7};
    const std::vector<double> emission = emission_of(p, r);
    std::vector<tok_layout> draws;
    for (int d = 0; d < count; d++) {
        rng noise = draw_noise(p.seed, d);
        draws.push_back(recording_of(p, emission, noise));
    }
    return draws;
}

tok_layout teoae_draw(const teoae_params &p, int d)
{
    rng r{p.seed * 0x9E3779B97F4A7C15ULL + 7};
    const std::vector<double> emission = emission_of(p, r);
    rng noise = draw_noise(p.seed, d);
    return recording_of(p, emission, noise);
}

tok_layout teoae_recording(int npts, int16_t rate_mant)
{
    teoae_params p;
    p.npts = npts;
    p.rate_mant = rate_mant;
    return teoae_recording(p);
}
