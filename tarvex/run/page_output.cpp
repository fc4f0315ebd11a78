// The review page (--html): its temporary file made before the first file
// (its path reserved from the figures), each file's row or refusal as the
// run writes the file out, the page written after the last file.
#include "cli.h"
#include "page/html.h"
#include "run/claims.h"
#include "run/output.h"

namespace {

class review final : public output {
public:
    review(const run_config &cfg, figure_claims &claims, const study &run) : page_(cfg.html_page, run), claims_(claims)
    {
    }

    write_result begin() override
    {
        const write_result w = page_.begin();
        if (!w.done()) {
            say_err("can't write %s: %s\n", page_.path().c_str(), w.reason());
            return w;
        }
        // No figure of the run replaces the page.
        claims_.reserve(page_.path(), "it would replace the review page");
        return w;
    }

    bool reads_bands() const override { return true; }

    void file(const file_view &, file_room &, file_result &) override {}

    void commit(const file_result &res, std::optional<size_t> member) override
    {
        if (member)
            page_.add(*member, res.info, res.figure, res.no_figure, res.rows);
        else
            page_.skipped(res.name, res.reason);
    }

    write_result finish() override
    {
        const write_result w = page_.write();
        if (!w.done())
            say_err("can't write %s: %s\n", page_.path().c_str(), w.reason());
        return w;
    }

private:
    review_page page_;
    figure_claims &claims_;
};

} // namespace

std::unique_ptr<output> page_output(const run_config &cfg, figure_claims &claims, const study &run)
{
    return std::make_unique<review>(cfg, claims, run);
}
