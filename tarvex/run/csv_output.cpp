// The CSV table: its header row before the first file (also when no file
// gets analysed), then a row per band of each file analysed.
#include <cstdio>
#include <string>

#include "cli.h"
#include "report/csv.h"
#include "run/output.h"

namespace {

class csv_table final : public output {
public:
    // Standard output's failures are noted as it goes and said once, at
    // the end of the run (finish_stdout).
    write_result begin() override
    {
        std::string header;
        csv_header(header);
        note_stdout(std::fputs(header.c_str(), stdout));
        end_output();
        return {};
    }
    void file(const file_view &f, file_room &, file_result &res) override
    {
        if (f.an != nullptr)
            csv_rows(res.out, f.rec.name, f.rec.info, f.job.opt.iflg != 0, f.an->rows);
    }
    // The table is standard output's.
    std::optional<std::string> csv_table_file() const override { return standard_output_path(); }
};

constexpr output_option own_options[] = {
    {{"csv", false}, "    --csv               write one CSV table for the whole run instead of the report\n"},
};

} // namespace

extern const output_kind csv_kind = {
    own_options,
    [](const run_config &cfg) { return cfg.has("csv"); },
    [](const run_config &, run_shared &) -> std::unique_ptr<output> { return std::make_unique<csv_table>(); },
    true,
};
