// tarvex: one run over the files of the command line and its lists
// (runner.cpp). The run hands each file, with the options in force for it, to
// the driver, on --jobs threads at once (one: in the walk's own thread),
// and writes what each file gives out in the order the files were handed
// over: standard output whole per file, then its lines on standard error,
// its place on the page, its count. So every output is the one a serial
// run gives, whatever the number of jobs; the figures of two files that
// would be one are decided in that order too (figure_claims).
//
// In parallel the walk's thread only takes the names: it hands them over
// in batches, which the workers take whole (each file's hand-over to the
// outputs, its figure's path, its analysis), and one writer thread writes
// the batches out in order, the outputs' commit of each file, standard
// output in writes of several whole files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "cli.h"
#include "run/claims.h"
#include "run/driver.h"
#include "run/output.h"
#include "study/study.h"

// The most files analysed at once (--jobs).
constexpr unsigned MAX_JOBS = 256;
// The most files of one batch handed over; and the batches in flight at
// most per job (handed over and not yet written out). The files worked on
// at once, a batch per job, lie the further apart the larger the batch:
// files listed folder by folder make their figures in as many folders at
// once, each behind its own lock.
constexpr size_t BATCH_MAX = 128;
constexpr size_t BATCHES_PER_JOB = 4;

// The CPUs this process may run on (at least 1).
unsigned cpus_available();

class tarvex_run {
public:
    explicit tarvex_run(const run_config &cfg);
    ~tarvex_run(); // writes out what is still in flight, and stops the threads
    tarvex_run(const tarvex_run &) = delete;
    tarvex_run &operator=(const tarvex_run &) = delete;

    // The one-letter options in force: the walk counts into them, and each
    // file takes them as they are when it is handed over.
    options opts;
    // The files handed over and those not analysed.
    run_tally tally;
    // Every recording analysed, in the order of the arguments.
    const study &recordings() const { return study_; }

    // Before the first file: each output's beginning (the page's temporary
    // file, the CSV header). False, after the output's line on standard
    // error, when one can't begin: the run ends at once.
    bool begin();
    // Hands a file over. At most a few batches per job are in flight: when
    // that many are, the walk waits for the oldest to be written out.
    void file(const char *name);
    // The walk is about to wait for more names: the names it holds are
    // handed over (with one job, what is done is written out).
    void idle();
    // Writes out every file handed over, in order.
    void drain();
    // The end of the run: every file written out, then each output's end
    // (the text report's closing newline, the page). Whether every output
    // (figures, page) was written.
    bool finish();

private:
    // Files handed over together: their jobs, and once a worker has
    // analysed them all, their results.
    struct batch {
        std::vector<file_job> jobs;
        std::vector<file_result> results;
        bool resolved = false; // handed to the outputs, known to the claims
        bool done = false;     // analysed
    };

    // A file's whole way on the thread that analyses it: the driver, then
    // its study entry and each output's share for its commit.
    file_result analyse(const file_job &job, file_room &room);
    void commit(file_result &res);
    // Each output's hand-over of the files, then the claims know them.
    void hand_to_outputs(std::span<const file_job> jobs);
    // The batch in hand to the workers, once the window has room for it.
    void hand_over();
    // How many files the next batch holds at most: few while the run is
    // young, so that a short run still spreads over every job.
    size_t batch_target() const;
    // Whether a batch waits for a worker: to be handed to the outputs, or,
    // the oldest once that is done, to be analysed (under m_).
    bool work_waits() const;
    void work(file_room &room);
    void write();

    const run_config cfg_;
    output_paths paths_; // every file an output of the run writes
    figure_claims claims_;
    study study_;
    std::vector<std::unique_ptr<output>> outputs_;
    std::vector<output *> outs_; // the same, as the driver takes them
    bool outputs_ok_ = true;     // every figure and the page written
    uint64_t next_seq_ = 0;      // the next file handed over
    size_t window_;              // files in flight at most

    // Serial: the room of the walk's own thread.
    std::unique_ptr<file_room> room_;
    // In parallel: the files of the batch the walk fills; under m_ the batches for the
    // workers (todo_), those handed over in order until written out
    // (flight_), the counts of the files handed over, committed and
    // written out, and who waits.
    std::vector<file_job> filling_;
    std::mutex m_;
    std::condition_variable work_cv_, write_cv_, walk_cv_;
    std::deque<batch *> todo_; // not yet taken to be analysed, in order
    size_t resolving_ = 0;     // the first of todo_ taken to be handed to the outputs
    std::deque<std::unique_ptr<batch>> flight_;
    uint64_t handed_ = 0, committed_ = 0, written_ = 0;
    unsigned idle_workers_ = 0;
    bool writer_waits_ = false, walk_waits_ = false;
    bool stopping_ = false;
    std::vector<std::unique_ptr<file_room>> rooms_;
    std::vector<std::thread> threads_;
    std::thread release_; // lets the claims go at the end (finish)
};
