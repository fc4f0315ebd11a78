// The text report: for each file its patient lines (-i), its "Data file:"
// line and its band table; the run's closing empty line.
#include <cstdio>

#include "cli.h"
#include "report/rows.h"
#include "run/output.h"

namespace {

class text_report final : public output {
public:
    void file(const file_view &f, file_room &, file_result &res) override
    {
        // A file refused before its first line prints nothing; one whose
        // car was cut short has its first lines, then its refusal.
        if (f.load.at == load_result::stage::refused_before)
            return;
        if (f.job.opt.iflg)
            wrinfo(res.out, f.rec.info);
        wrfile(res.out, f.rec.name);
        if (f.an != nullptr)
            wrdata(res.out, f.an->rows);
    }
    // Standard output's failures are noted as it goes and said once, at
    // the end of the run (finish_stdout).
    write_result finish() override
    {
        note_stdout(std::printf("\n"));
        return {};
    }
};

} // namespace

// The report a run prints when no other output prints one (wanted by
// nothing else).
extern const output_kind text_kind = {
    {},
    nullptr,
    [](const run_config &, run_shared &) -> std::unique_ptr<output> { return std::make_unique<text_report>(); },
    true,
};
