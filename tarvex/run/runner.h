// tarvex: one run over the files of the command line and its lists
// (runner.cpp). The run hands each file, with the options in force for it, to
// the driver, on --jobs threads at once (one: in the walk's own thread),
// and writes what each file gives out in the order the files were handed
// over: standard output whole per file, then its lines on standard error,
// its place on the page, its count. So every output is the one a serial
// run gives, whatever the number of jobs; the figures of two files that
// would be one are decided in that order too (figure_claims).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "cli.h"
#include "run/claims.h"
#include "run/driver.h"
#include "run/output.h"
#include "study/study.h"

// The most files analysed at once (--jobs).
constexpr unsigned MAX_JOBS = 256;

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
    // Hands a file over. At most a few files per job are in flight: when
    // that many are, the oldest is waited for and written out first.
    void file(const char *name);
    // Writes out every file handed over, in order.
    void drain();
    // The end of the run: every file written out, then each output's end
    // (the text report's closing newline, the page). Whether every output
    // (figures, page) was written.
    bool finish();

private:
    void commit(file_result &res);
    // Writes out the oldest file in flight once it is done: waiting for it
    // when wait is true, else only when it is done already. Whether one was
    // written out.
    bool commit_next(bool wait);
    void work(file_room &room);

    const run_config cfg_;
    output_paths paths_; // every file an output of the run writes
    figure_claims claims_;
    study study_;
    std::vector<std::unique_ptr<output>> outputs_;
    std::vector<output *> outs_; // the same, as the driver takes them
    bool outputs_ok_ = true;     // every figure and the page written
    uint64_t next_seq_ = 0;      // the next file handed over
    uint64_t next_commit_ = 0;   // the next file to write out
    size_t window_;              // files in flight at most

    // Serial: the room of the walk's own thread.
    std::unique_ptr<file_room> room_;
    // In parallel: the jobs waiting, the results waiting to be written out.
    std::mutex m_;
    std::condition_variable work_cv_, done_cv_;
    std::deque<file_job> jobs_;
    std::map<uint64_t, file_result> done_;
    bool stopping_ = false;
    std::vector<std::unique_ptr<file_room>> rooms_;
    std::vector<std::thread> threads_;
};
