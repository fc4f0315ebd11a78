// The review page (--html=PAGE): its temporary file made before the first
// file, each file's row or refusal as the run writes the file out (its
// figure as the figures answer for it), the page written after the last
// file. The page links the figures: --html asks for --svg too, unless
// --no-figures says the page goes alone (its pane then shows each
// recording's band table without the picture).
#include "cli.h"
#include "page/html.h"
#include "run/output.h"

namespace {

class review final : public output {
public:
    review(const run_config &cfg, const study &run) : page_(cfg.value("html"), run) {}

    bool reads_bands() const override { return true; }

    // The output that answers for each recording's figure, and the CSV
    // table's file, which the page names where the table needs its script.
    void meet(std::span<output *const> all) override
    {
        for (output *o : all) {
            if (o->answers_figures())
                figures_ = o;
            if (std::optional<std::string> csv = o->csv_table_file())
                page_.csv_table(*csv);
        }
    }

    write_result begin() override
    {
        const write_result w = page_.begin();
        if (!w.done())
            say_err("can't write %s: %s\n", page_.path().c_str(), w.reason());
        return w;
    }

    void file(const file_view &, file_room &, file_result &) override {}

    // A recording's row, formed on its own thread once its figure is
    // written or refused: the page's commit only adds it.
    std::unique_ptr<output_share> prepare(const file_result &res, const study::entry *entry) override
    {
        if (entry == nullptr)
            return nullptr;
        const figure_answer a =
            figures_ != nullptr ? figures_->figure_of(res.seq).value_or(figure_answer{}) : figure_answer{};
        auto share = std::make_unique<row_share>();
        share->row = page_.row_of(entry->member, res.info, a.path, a.why_not, res.rows);
        return share;
    }

    void commit(const file_result &res, std::optional<size_t> member, output_share *share) override
    {
        if (!member) {
            page_.skipped(res.name, res.reason);
            return;
        }
        page_.add(*member, std::move(static_cast<row_share *>(share)->row));
    }

    write_result finish() override
    {
        const write_result w = page_.write();
        if (!w.done())
            say_err("can't write %s: %s\n", page_.path().c_str(), w.reason());
        return w;
    }

private:
    struct row_share final : output_share {
        review_page::row row;
    };
    review_page page_;
    const output *figures_ = nullptr;
};

constexpr output_option own_options[] = {
    {{"html", true, value_kind::output, "name the page, e.g. --html=review/index.html"},
     "    --html=PAGE         also write PAGE, one HTML page to review the run's recordings and figures\n",
     "the review page",
     "svg"},
    {{"no-figures", false},
     "    --no-figures        with --html, write the page alone, without the figures (its pane shows each\n"
     "                        recording's band table)\n",
     nullptr,
     nullptr,
     "svg"},
};

} // namespace

extern const output_kind page_kind = {
    own_options,
    [](const run_config &cfg) { return cfg.has("html"); },
    [](const run_config &cfg, run_shared &shared) -> std::unique_ptr<output> {
        return std::make_unique<review>(cfg, shared.run);
    },
};
