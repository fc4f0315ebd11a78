// The figures (--svg, --html): each file analysed gets its figure at the
// path formed once, when the file is handed over, unless an earlier file of
// the run took that path (figure_claims) or it is the review page's or the
// table of changes'.
#include <string>

#include "figure/figure.h"
#include "newext.h"
#include "run/claims.h"
#include "run/output.h"

namespace {

class figures final : public output {
public:
    figures(const run_config &cfg, figure_claims &claims) : out_dir_(cfg.out_dir), claims_(claims) {}

    bool wants_spectra() const override { return true; }

    void handed(file_job &job) override
    {
        job.figure = output_name(out_dir_, job.arg, "svg");
        if (const char *why = claims_.reserved(job.figure))
            job.no_figure = why;
        else
            claims_.expect(job.seq, job.figure);
    }

    void file(const file_view &f, file_room &room, file_result &res) override
    {
        const file_job &job = f.job;
        // Every file expected settles, analysed or not.
        const bool expected = *job.no_figure == '\0';
        if (f.an == nullptr) {
            if (expected)
                claims_.settle(job.seq, false);
            return;
        }
        if (!expected) {
            res.no_figure = job.no_figure;
        } else if (!claims_.settle(job.seq, true)) {
            res.no_figure = "it would replace the figure of an earlier file";
        } else {
            make_figure(f.rec, *f.an->sp, f.an->rows, room.svg);
            if (write_result w = write_figure(job.figure, !out_dir_.empty(), room.svg); !w.done())
                res.no_figure = w.reason();
        }
        if (!res.no_figure.empty()) {
            res.output_failed = true;
            res.err += "can't write " + job.figure + ": " + res.no_figure + "\n";
        }
    }

private:
    const std::string out_dir_;
    figure_claims &claims_;
};

} // namespace

std::unique_ptr<output> figure_output(const run_config &cfg, figure_claims &claims)
{
    return std::make_unique<figures>(cfg, claims);
}
