// tokmake: writes a synthetic TEOAE recording as a TOKEN file.
//
//   tokmake [--npts N] [--rate-mant M] [--rate-exp E] [--ear L|R]
//           [--seed S] [--last NAME] [--first NAME] [--date TEXT]
//           [--emission MPA] [--noise MPA] out.tok
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tokwrite.h"

namespace {

const char usage_text[] = "usage: tokmake [--npts N] [--rate-mant M] [--rate-exp E] [--ear L|R] "
                          "[--seed S] [--last NAME] [--first NAME] [--date TEXT]\n"
                          "       [--emission MPA] [--noise MPA] out.tok\n"
                          "writes a synthetic TEOAE recording (a click stimulus and two responses with\n"
                          "a delayed emission and independent noise) as a TOKEN file; defaults:\n"
                          "512 points, 25 * 10^3 Hz, left ear, seed 1, Doe, Jane, 2026-12-14,\n"
                          "emission components of 0.2 mPa peak, noise of 0.02 mPa rms\n";

} // namespace

int main(int argc, char **argv)
{
    teoae_params p;
    const char *out = nullptr;
    for (int i = 1; i < argc; i++) {
        std::string opt = argv[i];
        bool has_value = i + 1 < argc;
        if (opt == "--help") {
            std::fputs(usage_text, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (opt == "--npts" && has_value)
            p.npts = std::atoi(argv[++i]);
        else if (opt == "--rate-mant" && has_value)
            p.rate_mant = static_cast<int16_t>(std::atoi(argv[++i]));
        else if (opt == "--rate-exp" && has_value)
            p.rate_exp = static_cast<int16_t>(std::atoi(argv[++i]));
        else if (opt == "--ear" && has_value)
            p.ear = argv[++i][0];
        else if (opt == "--seed" && has_value)
            p.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (opt == "--last" && has_value)
            p.patient_last = argv[++i];
        else if (opt == "--first" && has_value)
            p.patient_first = argv[++i];
        else if (opt == "--date" && has_value)
            p.test_date = argv[++i];
        else if (opt == "--emission" && has_value)
            p.emission_mpa = std::atof(argv[++i]);
        else if (opt == "--noise" && has_value)
            p.noise_mpa = std::atof(argv[++i]);
        else if (opt[0] != '-' && out == nullptr)
            out = argv[i];
        else {
            std::fprintf(stderr, "tokmake: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (out == nullptr || p.npts < 0 || p.npts > 32767) {
        std::fputs(usage_text, stderr);
        return 2;
    }
    if (!write_file(out, tok_bytes(teoae_recording(p)))) {
        std::fprintf(stderr, "tokmake: can't write %s\n", out);
        return 1;
    }
    return 0;
}
