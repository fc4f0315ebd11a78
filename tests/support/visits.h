// The recordings of a monitoring study, as the tests of the table of
// changes and of the page's section make them: each one a file of the
// study with its patient, ear, test date, the peak of its emission's
// components and the seed of its noise. An ear keeps its seed from visit to
// visit, so that its noise stays and only its emission changes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tokwrite.h"

struct visit {
    const char *file, *last, *first; // a blank name: none
    char ear;
    const char *date;
    double emission;
    uint32_t seed;
    int npts = 512;
    double noise = 0.02; // rms of each response's noise (mPa)
};

// The TOKEN file of v.
inline std::vector<uint8_t> visit_bytes(const visit &v)
{
    teoae_params p;
    p.npts = v.npts;
    p.ear = v.ear;
    p.seed = v.seed;
    p.emission_mpa = v.emission;
    p.noise_mpa = v.noise;
    p.patient_last = v.last;
    p.patient_first = v.first;
    p.test_date = v.date;
    return tok_bytes(teoae_recording(p));
}

// The files of a study, in its order (the order of the arguments).
inline std::vector<std::string> visit_files(std::span<const visit> study)
{
    std::vector<std::string> files;
    for (const visit &v : study)
        files.push_back(v.file);
    return files;
}

// Two visits of three ears, for criteria of 20 dB S/N and 70 % REP, which
// every band of a baseline with emission meets: Fox's left ear 10.5 dB down
// at its second visit (some bands still meet the criteria, some no
// longer), her right ear silent then (no emission and no noise: every
// band's level a sentinel, no S/N, no REP), Gil's left ear silent at its
// baseline and with emission at its second visit.
inline const visit silent_and_mixed_study[] = {
    {"fox/v1/L.tok", "Fox", "Fay", 'L', "2026-01-05", 0.2, 61},
    {"fox/v1/R.tok", "Fox", "Fay", 'R', "2026-01-05", 0.2, 62},
    {"gil/v1/L.tok", "Gil", "Gus", 'L', "2026-01-05", 0, 63, 512, 0},
    {"fox/v2/L.tok", "Fox", "Fay", 'L', "2026-02-02", 0.06, 61},
    {"fox/v2/R.tok", "Fox", "Fay", 'R', "2026-02-02", 0, 62, 512, 0},
    {"gil/v2/L.tok", "Gil", "Gus", 'L', "2026-02-02", 0.2, 63},
};
