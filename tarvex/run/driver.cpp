// tarvex's driver: one file from its name to its outputs.
//
// A file is loaded (load.cpp: its name, the folder check, its bytes read
// once, the checks, the patient figures and the cars), then measured,
// then handed to each output of the run; a file refused on the way gets
// one line and the next file follows. What the file gives out is gathered
// in its file_result.
#include "run/driver.h"

#include <cstdint>
#include <optional>

#include "analysis/measure.h"
#include "run/output.h"

namespace {

// Counters only grow; they stop at the top of their range instead of
// wrapping back to zero, which would turn the option off again.
void count(int16_t &flg)
{
    if (flg < INT16_MAX)
        flg++;
}

} // namespace

std::string run_config::value(std::string_view name) const
{
    const auto at = given.find(name);
    return at == given.end() ? std::string() : at->second;
}

void option(options &o, const char *arg)
{
    switch (arg[1]) {
    case 'a': count(o.aflg); break;
    case 'c': count(o.cflg); break;
    case 'i': count(o.iflg); break;
    case 'k': count(o.kflg); break;
    case 'r': count(o.rflg); break;
    case 's': count(o.sflg); break;
    default: break;
    }
}

file_result analyse_file(const file_job &job, file_room &room, const std::vector<output *> &outs, tok_source *held)
{
    recording rec;
    const load_result loaded = held != nullptr ? load_from(job.arg, *held, rec) : load(job.arg, room.bytes, rec);

    file_result res;
    res.seq = job.seq;
    // A refusal's line stands first on standard error.
    res.err = loaded.line;
    res.name = rec.name;
    std::optional<analysis> an;
    if (loaded.loaded()) {
        bool spectra_wanted = false;
        for (const output *o : outs)
            spectra_wanted = spectra_wanted || o->wants_spectra();
        an.emplace();
        an->rows = measure(rec, job.opt, room.ws, spectra_wanted ? &room.sp : nullptr);
        an->sp = spectra_wanted ? &room.sp : nullptr;
        res.is = file_result::kind::analysed;
        res.info = rec.info;
        res.rows = an->rows;
    } else {
        res.skipped = true;
        res.reason = loaded.reason;
    }

    const file_view view{job, rec, loaded, an ? &*an : nullptr};
    for (output *o : outs)
        o->file(view, room, res);
    return res;
}
