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
};

// The TOKEN file of v.
inline std::vector<uint8_t> visit_bytes(const visit &v)
{
    teoae_params p;
    p.npts = v.npts;
    p.ear = v.ear;
    p.seed = v.seed;
    p.emission_mpa = v.emission;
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
