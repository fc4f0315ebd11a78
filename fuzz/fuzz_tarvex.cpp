// Fuzz target: arbitrary bytes as a TOKEN file through tarvex's whole
// per-file path, report included. The first byte chooses the options (one bit
// each for -a -c -i -k -r -s); the rest is the file. The report goes to
// /dev/null.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_util.h"
#include "tarvex.h"

namespace {

// A file that passes every check with fewer than two samples per car ends
// the program by design (the transform's stop with status 1): such inputs
// are not run.
bool transform_would_stop(const std::string &path)
{
    token_file *tf = topen(path.c_str());
    if (tf == nullptr)
        return false;
    int16_t np = hit_i16(tf, hit::npts);
    bool stops = tf->header_got == static_cast<int>(TOK_HEADER_LEN) && tf->hitch_got == static_cast<int>(TOK_HITCH_LEN) &&
                 np <= 1 && hit_i16(tf, hit::ntok) >= 3 && file_rate(tf) > 0;
    if (stops) {
        int16_t buf[TOK_BLOCK_PTS];
        for (int c = 1; c <= 3; c++)
            stops = tread_full(buf, c, tf) && stops;
    }
    tclose(tf);
    return stops;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_dir() + "/in.tok";
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (size < 1)
        return 0;

    uint8_t opts = data[0];
    int16_t *flags[] = {&aflg, &cflg, &iflg, &kflg, &rflg, &sflg};
    for (int i = 0; i < 6; i++)
        *flags[i] = static_cast<int16_t>((opts >> i) & 1);

    if (!fuzz_write(path, data + 1, size - 1))
        return 0;
    if (transform_would_stop(path))
        return 0;
    analyse_file(path.c_str());
    return 0;
}
