// The figures (--svg; the page's --html asks for them too): each file
// analysed gets its figure at the path formed once, when the file is handed
// over, unless an earlier file of the run took that path (figure_claims) or
// it is another output's file (the review page, the table of changes) or
// standard output's. The figures keep each file's path and answer for it
// (figure_of) until the file is written out.
#include <map>
#include <mutex>
#include <string>

#include "figure/figure.h"
#include "newext.h"
#include "run/output.h"

namespace {

class figures final : public output {
public:
    figures(const run_config &cfg, figure_claims &claims) : out_dir_(cfg.value("outdir")), claims_(claims) {}

    bool wants_spectra() const override { return true; }

    void handed(const file_job &job) override
    {
        figure_answer a;
        a.path = output_name(out_dir_, job.arg, "svg");
        a.why_not = claims_.reserved(a.path);
        if (a.why_not.empty())
            claims_.expect(job.seq, a.path);
        std::lock_guard<std::mutex> lock(m_);
        answers_.emplace(job.seq, std::move(a));
    }

    void file(const file_view &f, file_room &room, file_result &res) override
    {
        const file_job &job = f.job;
        figure_answer a = answer(job.seq);
        // Every file expected settles, analysed or not.
        const bool expected = a.why_not.empty();
        if (f.an == nullptr) {
            if (expected)
                claims_.settle(job.seq, false);
            return;
        }
        if (expected) {
            if (!claims_.settle(job.seq, true)) {
                a.why_not = "it would replace the figure of an earlier file";
            } else {
                make_figure(f.rec, *f.an->sp, f.an->rows, room.svg, room.plan);
                if (write_result w = write_figure(a.path, !out_dir_.empty(), room.svg); !w.done())
                    a.why_not = w.reason();
            }
        }
        if (!a.why_not.empty()) {
            res.output_failed = true;
            res.err += "can't write " + a.path + ": " + a.why_not + "\n";
        }
        std::lock_guard<std::mutex> lock(m_);
        answers_[job.seq] = std::move(a);
    }

    void commit(const file_result &res, std::optional<size_t>) override
    {
        std::lock_guard<std::mutex> lock(m_);
        answers_.erase(res.seq);
    }

    bool answers_figures() const override { return true; }

    std::optional<figure_answer> figure_of(uint64_t seq) const override
    {
        std::lock_guard<std::mutex> lock(m_);
        const auto at = answers_.find(seq);
        if (at == answers_.end())
            return std::nullopt;
        return at->second;
    }

private:
    figure_answer answer(uint64_t seq) const
    {
        std::lock_guard<std::mutex> lock(m_);
        return answers_.at(seq);
    }

    const std::string out_dir_;
    figure_claims &claims_;
    // Each file in flight: its figure's path, and why it was not written.
    mutable std::mutex m_;
    std::map<uint64_t, figure_answer> answers_;
};

// --svg, and --outdir for where the figures go.
constexpr output_option own_options[] = {
    {{"svg", false}, "    --svg               write a figure of each recording, NAME.svg\n"},
    {{"outdir", true, value_kind::folder, "give the folder, e.g. --outdir=review/figures"},
     "    --outdir=DIR        write the figures under DIR, keeping each input's folders\n"},
};

} // namespace

extern const output_kind figure_kind = {
    own_options,
    [](const run_config &cfg) { return cfg.has("svg"); },
    [](const run_config &cfg, run_shared &shared) -> std::unique_ptr<output> {
        return std::make_unique<figures>(cfg, shared.claims);
    },
    false,
    [](const run_config &cfg, const char *name) { return output_name(cfg.value("outdir"), name, "svg"); },
    "the figure of",
};
