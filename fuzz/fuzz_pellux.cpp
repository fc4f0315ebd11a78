// Fuzz target: arbitrary bytes as a TOKEN file through pellux's whole
// per-file path, MAT-file included, in a private directory. The first byte
// holds the options: bit 0 puts an older MAT-file in the output's place
// first, bit 1 gives pellux's -i. The rest is the file, read from memory as
// the file in.tok of that directory (which is never written). Output lines go to
// /dev/null. An input that begins with "OUT" is taken the same way after
// the prefix, the MAT-file going under an output folder (--outdir); one
// that begins with "LST" is a list of file names (fuzz_list).
#include <unistd.h>

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_util.h"
#include "newext.h"
#include "pellux.h"
#include "source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string dir = fuzz_dir();
    static const std::string in = dir + "/in.tok", beside = dir + "/in.mat", outdir = dir + "/out";
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    if (has_prefix(data, size, LIST_PREFIX)) {
        fuzz_list(data + 3, size - 3);
        return 0;
    }
    bool under = has_prefix(data, size, OUTDIR_PREFIX);
    if (under) {
        data += 3;
        size -= 3;
    }
    pellux_outdir(under ? outdir.c_str() : "");
    const std::string out = under ? output_name(outdir, in, "mat") : beside;
    if (size < 1)
        return 0;

    uint8_t opts = data[0];
    if (opts & 1) {
        static const uint8_t old[] = "an older MAT-file of the same name";
        fuzz_write(out, old, sizeof old);
    }
    pellux_new_run();
    if (opts & 2)
        pellux_option("-i");
    tok_memory_source src(data + 1, size - 1);
    pellux_source(in.c_str(), src);
    ::unlink(out.c_str());
    if (under) {
        std::error_code ec;
        std::filesystem::remove_all(outdir, ec);
    }
    return 0;
}
