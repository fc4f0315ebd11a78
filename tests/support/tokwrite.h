// Laying out TOKEN files for tests, examples and benchmarks.
//
// tok_bytes turns a description into the bytes of a TOKEN file: whole or
// broken on purpose (wrong magic, a hitch far from the header, sample runs in
// any order, no padding after the last sample; cut the vector to truncate).
// teoae_recording makes a synthetic TEOAE recording: a click stimulus and two
// response averages that share a delayed, dispersive emission and carry
// independent noise; teoae_draws many of one emission, each with noise of
// its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct tok_car {
    std::optional<int32_t> data_block; // unset: placed after the car records
    int16_t half_reps = 0;
    int16_t atten = 0;
    int32_t scale_num = 1;
    int16_t scale_den = 1;
    std::string name;
    int16_t win_start = 0;
    int16_t win_end = 0;
    float pa_per_unit = 0;
    float counts_per_volt = 0;
    float volts_per_pa = 0;
    std::vector<int16_t> samples;
};

struct tok_layout {
    int16_t hitch_base = 0;
    int16_t rate_exp = 3;
    int16_t rate_mant = 25;
    int16_t magic = -32000;
    int16_t format_code = 11111;
    std::string file_type = "TEOAE"; // written NUL-padded into its six bytes
    std::optional<int16_t> ntok;     // unset: the number of cars
    std::optional<int16_t> npts;     // unset: the length of car 1's samples
    int16_t preload_car = 1;
    std::string comment;
    std::string patient_last;
    std::string patient_first;
    char ear = 'L';
    float target_level = 0;
    float stability = 0;
    float noise_limit = 0;
    int16_t test_time = 0;
    std::string test_date;
    std::string accepted;
    std::string sets_sweeps;
    int16_t stim_mode = 0;
    std::vector<tok_car> cars;
    // false: the file ends right after the last sample of the last run
    // instead of at the end of its block.
    bool pad_last = true;
};

std::vector<uint8_t> tok_bytes(const tok_layout &desc);
bool write_file(const std::string &path, const std::vector<uint8_t> &bytes);

struct teoae_params {
    int npts = 512;
    int16_t rate_mant = 25; // 25 * 10^3 = 25 kHz
    int16_t rate_exp = 3;
    char ear = 'L';
    uint32_t seed = 1;
    double emission_mpa = 0.2; // peak of each emission component
    double noise_mpa = 0.02;   // rms of each response's noise
    std::string patient_last = "Doe";
    std::string patient_first = "Jane";
    std::string test_date = "2026-12-14"; // the hitch's date text
};

tok_layout teoae_recording(const teoae_params &p);
// count recordings of one emission with independent noise: each is
// teoae_recording(p) but for its noise, drawn anew for each from its own
// generator (seeded by p.seed and its place), the emission's phases drawn
// from p.seed as there. For tests of a statistic by simulation.
std::vector<tok_layout> teoae_draws(const teoae_params &p, int count);
// Draw d of teoae_draws(p, ...) alone: the emission of p.seed (scaled by
// p.emission_mpa), the noise of draw d.
tok_layout teoae_draw(const teoae_params &p, int d);
// The same with npts points at rate_mant kHz, the other parameters as
// teoae_params has them.
tok_layout teoae_recording(int npts, int16_t rate_mant = 25);
