// Fuzz target: arbitrary bytes as a TOKEN file through tarvex's whole
// per-file path, report included. The first byte chooses the options (one bit
// each for -a -c -i -k -r -s, bit 6 for the CSV table instead of the text
// report, bit 7 for the figure, written into the target's private folder);
// the rest is the file, read from memory: the driver's whole line for a
// file whose bytes are held (analyse_file), from the checks to the
// outputs, without its name being looked for. The output is dropped.
// An input that begins with "OUT" is taken the same way after the prefix,
// the figure going under an output folder (--outdir); one that begins with
// "LST" is a list of file names (fuzz_list).
#include <unistd.h>

#include <filesystem>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz_util.h"
#include "newext.h"
#include "tarvex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The name the bytes go by (never written): the figure's and the CSV
    // rows' name.
    static const std::string path = fuzz_dir() + "/in.tok";
    static const std::string outdir = fuzz_dir() + "/out";
    static const std::unique_ptr<file_room> room = std::make_unique<file_room>();
    if (has_prefix(data, size, LIST_PREFIX)) {
        fuzz_list(data + 3, size - 3);
        return 0;
    }
    run_config cfg;
    if (has_prefix(data, size, OUTDIR_PREFIX)) {
        cfg.given["outdir"] = outdir;
        data += 3;
        size -= 3;
    }
    if (size < 1)
        return 0;

    const uint8_t bits = data[0];
    file_job job;
    job.arg = path;
    int16_t *flags[] = {&job.opt.aflg, &job.opt.cflg, &job.opt.iflg, &job.opt.kflg, &job.opt.rflg, &job.opt.sflg};
    for (int i = 0; i < 6; i++)
        *flags[i] = static_cast<int16_t>((bits >> i) & 1);
    if ((bits >> 6) & 1)
        cfg.given["csv"] = "";
    if ((bits >> 7) & 1)
        cfg.given["svg"] = "";

    // The driver's own steps from the bytes in memory, with the run's
    // outputs; what the file gives the run is left unprinted.
    const output_paths paths;
    figure_claims claims(paths);
    const study run;
    run_shared shared{run, claims};
    const std::vector<std::unique_ptr<output>> outputs = make_outputs(cfg, shared);
    std::vector<output *> outs;
    for (const std::unique_ptr<output> &o : outputs) {
        outs.push_back(o.get());
        o->handed(std::span<const file_job>(&job, 1));
    }
    tok_memory_source src(data + 1, size - 1);
    file_result res = analyse_file(job, *room, outs, &src);
    (void)res;
    static const std::string figure = fuzz_dir() + "/in.svg";
    ::unlink(figure.c_str());
    if (cfg.has("outdir")) {
        std::error_code ec;
        std::filesystem::remove_all(outdir, ec);
    }
    return 0;
}
