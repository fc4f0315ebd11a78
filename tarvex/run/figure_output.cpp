// The figures (--svg; the page's --html asks for them too): each file
// analysed gets its figure at the path formed once, when the file is handed
// over, unless an earlier file of the run took that path (figure_claims) or
// it is another output's file (the review page, the table of changes) or
// standard output's. The figures keep each file's path and answer for it
// (figure_of) until the file is written out.
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "figure/figure.h"
#include "newext.h"
#include "run/output.h"

namespace {

class figures final : public output {
public:
    figures(const run_config &cfg, figure_claims &claims) : out_dir_(cfg.value("outdir")), claims_(claims) {}

    bool wants_spectra() const override { return true; }

    void handed(std::span<const file_job> jobs) override
    {
        // The paths of the batch and their claims, then its files in the
        // map at once.
        std::map<uint64_t, in_flight> made;
        std::vector<figure_claims::wanting> wanting;
        for (const file_job &job : jobs) {
            in_flight a;
            a.answer.path = output_name(out_dir_, job.arg, "svg");
            a.answer.why_not = claims_.reserved(a.answer.path);
            if (a.answer.why_not.empty())
                wanting.push_back({job.seq, a.answer.path, {}});
            made.emplace(job.seq, std::move(a));
        }
        claims_.expect(wanting);
        for (figure_claims::wanting &w : wanting)
            made[w.seq].key = std::move(w.key);
        // Into their shards, a run of the batch's files at a time.
        while (!made.empty()) {
            shard &s = shard_of(made.begin()->first);
            std::map<uint64_t, in_flight> run;
            for (auto at = made.begin(); at != made.end() && &shard_of(at->first) == &s;)
                run.insert(made.extract(at++));
            std::lock_guard<std::mutex> lock(s.m);
            s.answers.merge(run);
        }
    }

    void file(const file_view &f, file_room &room, file_result &res) override
    {
        const file_job &job = f.job;
        // The file's own record: nothing else reads it until the file is
        // written out (figure_of, commit).
        in_flight *at = nullptr;
        {
            shard &s = shard_of(job.seq);
            std::lock_guard<std::mutex> lock(s.m);
            at = &s.answers.at(job.seq);
        }
        figure_answer &a = at->answer;
        // Every file expected settles, analysed or not.
        const bool expected = a.why_not.empty();
        if (f.an == nullptr) {
            if (expected)
                claims_.settle(job.seq, at->key, false);
            return;
        }
        if (expected) {
            if (!claims_.settle(job.seq, at->key, true)) {
                a.why_not = "it would replace the figure of an earlier file";
            } else {
                make_figure(f.rec, *f.an->sp, f.an->rows, room.svg, room.plan);
                // Standard output's file, found in the figure's place by
                // another name than its own (reserved tells its own), stays.
                const struct stat *spare = claims_.standard_output().regular();
                if (write_result w = write_figure(a.path, !out_dir_.empty(), room.svg, spare); !w.done())
                    a.why_not = w.err == EEXIST && spare != nullptr ? "it would replace standard output" : w.reason();
            }
        }
        if (!a.why_not.empty()) {
            res.output_failed = true;
            res.err += "can't write " + a.path + ": " + a.why_not + "\n";
        }
    }

    void commit(const file_result &res, std::optional<size_t>, output_share *) override
    {
        shard &s = shard_of(res.seq);
        std::lock_guard<std::mutex> lock(s.m);
        s.answers.erase(res.seq);
    }

    bool answers_figures() const override { return true; }

    std::optional<figure_answer> figure_of(uint64_t seq) const override
    {
        const shard &s = shards_[shard_at(seq)];
        std::lock_guard<std::mutex> lock(s.m);
        const auto at = s.answers.find(seq);
        if (at == s.answers.end())
            return std::nullopt;
        return at->second.answer;
    }

private:
    // A file in flight: its figure's path and why it was not written, and
    // the key of its claim.
    struct in_flight {
        figure_answer answer;
        std::string key;
    };

    const std::string out_dir_;
    figure_claims &claims_;
    // Each file from its hand-over until it is written out, in shards by
    // its place in the run, each with its own lock: eight files in a row
    // share one, so that a batch goes into a few (a map's nodes stay where
    // they are while others come and go).
    static constexpr size_t SHARDS = 64;
    struct shard {
        mutable std::mutex m;
        std::map<uint64_t, in_flight> answers;
    };
    static size_t shard_at(uint64_t seq) { return static_cast<size_t>(seq / 8 % SHARDS); }
    shard &shard_of(uint64_t seq) { return shards_[shard_at(seq)]; }
    std::array<shard, SHARDS> shards_;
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
