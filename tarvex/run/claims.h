// tarvex: which file of a run writes which figure (claims.cpp). Two files
// whose figures are one file (x.tok and x.TOK give x.svg; under --outdir
// a/../x/R.tok and a/x/R.tok give out/a/x/R.svg) must not both write it:
// the first of them, in the order of the arguments, that is analysed takes
// it, as a serial run decides it, also when files are analysed at once on
// several threads.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cli.h"
#include "run/paths.h"

class figure_claims {
public:
    // The figures' paths are keyed as the run's registry keys every path.
    explicit figure_claims(const output_paths &paths);

    // Why no figure may be written at dest: it is another output's file
    // ("it would replace the review page"), or the file standard output
    // writes to ("it would replace standard output": a figure of a file
    // from a list; the command line's own are refused before the run);
    // empty when it may.
    std::string reserved(const std::string &dest) const;
    // Standard output's file as the run began, which reserved() tells
    // apart from each dest by its own name where it can (a figure that
    // finds it in its place all the same spares it, standard_output_file).
    const standard_output_file &standard_output() const { return stdout_; }

    // A file that will want a figure: its place in the run, its figure's
    // path, and the key it settles by (expect fills it in).
    struct wanting {
        uint64_t seq;
        std::string dest;
        std::string key;
    };
    // Before they are analysed: the files of a batch will want the
    // figures of their dests. Batches are expected on several threads at
    // once, in any order.
    void expect(std::span<wanting> files);
    // The files from first to end (not included) have been expected, each
    // that wants a figure: a file settles only once every file before it
    // is known.
    void known(uint64_t first, uint64_t end);
    // File seq, expected with the figure of key, is analysed (or not):
    // whether it takes its figure. Waits until every earlier file is known
    // and every earlier one that wants the same figure has settled. Every
    // file expected must settle once.
    bool settle(uint64_t seq, const std::string &key, bool analysed);
    // Once every file has settled: the figures' keys let go, on the thread
    // that calls it (the run's end need not wait for their memory).
    void release();

private:
    enum class state { waiting, analysed, not_analysed };
    struct wanted {
        uint64_t seq;
        state s = state::waiting;
        bool done = false; // its settle has returned
    };
    struct figure {
        std::vector<wanted> by; // in seq order; those done at the front are dropped
        bool taken = false;
        uint64_t owner = 0;
    };
    // The figures in shards by their keys, each with its own lock, so that
    // the files of a run settle at once on many threads; a file waits on
    // its figure's shard, woken by whoever changes it, and only while one
    // waits.
    static constexpr size_t SHARDS = 64;
    struct shard {
        std::mutex m;
        std::condition_variable changed;
        unsigned waiting = 0;
        std::unordered_map<std::string, figure> figures;
    };
    shard &shard_of(const std::string &key);

    const output_paths &paths_;
    const standard_output_file stdout_;
    std::array<shard, SHARDS> shards_;
    // Every file before known_ is known; the batches known beyond it, in
    // their order (first -> end), under known_m_.
    std::atomic<uint64_t> known_{0};
    std::mutex known_m_;
    std::condition_variable known_cv_;
    unsigned known_waiting_ = 0;
    std::map<uint64_t, uint64_t> ahead_;
};
