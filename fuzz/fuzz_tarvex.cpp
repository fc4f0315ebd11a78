// Fuzz target: arbitrary bytes as a TOKEN file through tarvex's whole
// per-file path, report included. The first byte chooses the options (one bit
// each for -a -c -i -k -r -s, bit 6 for the CSV table instead of the text
// report, bit 7 for the figure, written next to the file in the target's
// private folder); the rest is the file. The output goes to /dev/null.
// An input that begins with "OUT" is taken the same way after the prefix,
// the figure going under an output folder (--outdir); one that begins with
// "LST" is a list of file names (fuzz_list).
#include <unistd.h>

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_util.h"
#include "tarvex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = fuzz_dir() + "/in.tok";
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    static const std::string outdir = fuzz_dir() + "/out";
    if (has_prefix(data, size, LIST_PREFIX)) {
        fuzz_list(data + 3, size - 3);
        return 0;
    }
    out_dir.clear();
    if (has_prefix(data, size, OUTDIR_PREFIX)) {
        out_dir = outdir;
        data += 3;
        size -= 3;
    }
    if (size < 1)
        return 0;

    uint8_t opts = data[0];
    int16_t *flags[] = {&aflg, &cflg, &iflg, &kflg, &rflg, &sflg};
    for (int i = 0; i < 6; i++)
        *flags[i] = static_cast<int16_t>((opts >> i) & 1);
    csv_out = (opts >> 6) & 1;
    svg_out = (opts >> 7) & 1;

    if (!fuzz_write(path, data + 1, size - 1))
        return 0;
    // The driver's own steps.
    {
        file_in_hand hand;
        if (take_file(path.c_str(), hand))
            report_file(hand);
    }
    static const std::string figure = fuzz_dir() + "/in.svg";
    ::unlink(figure.c_str());
    if (!out_dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(outdir, ec);
    }
    return 0;
}
