#include "run/runner.h"

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "run/notes.h"

unsigned cpus_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

namespace {

// The files the outputs of cfg name (the page, the table of changes), in
// one registry: no figure replaces them.
output_paths named_paths(const run_config &cfg)
{
    output_paths paths;
    for (const output_kind *k : output_kinds())
        for (const output_option &o : k->options)
            if (o.names != nullptr && cfg.has(o.opt.name))
                paths.name(cfg.value(o.opt.name), o.names);
    return paths;
}

} // namespace

tarvex_run::tarvex_run(const run_config &cfg)
    : cfg_(cfg), paths_(named_paths(cfg_)), claims_(paths_), study_(cfg.rules),
      window_(4 * static_cast<size_t>(cfg.jobs))
{
    run_shared shared{study_, claims_};
    outputs_ = make_outputs(cfg_, shared);
    for (const std::unique_ptr<output> &o : outputs_) {
        outs_.push_back(o.get());
        if (o->reads_bands())
            study_.keep_bands();
        if (o->follows_ears())
            study_.follow();
    }
    if (cfg_.jobs <= 1) {
        room_ = std::make_unique<file_room>();
        return;
    }
    for (unsigned i = 0; i < cfg_.jobs; i++) {
        rooms_.push_back(std::make_unique<file_room>());
        threads_.emplace_back([this, room = rooms_.back().get()] { work(*room); });
    }
}

tarvex_run::~tarvex_run()
{
    drain();
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    for (std::thread &t : threads_)
        t.join();
}

void tarvex_run::work(file_room &room)
{
    for (;;) {
        file_job job;
        {
            std::unique_lock<std::mutex> lock(m_);
            work_cv_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        file_result res = analyse_file(job, room, outs_);
        {
            std::lock_guard<std::mutex> lock(m_);
            done_.emplace(job.seq, std::move(res));
        }
        done_cv_.notify_all();
    }
}

void tarvex_run::file(const char *name)
{
    file_job job;
    job.seq = next_seq_++;
    job.arg = name;
    job.opt = opts;
    for (output *o : outs_)
        o->handed(job);
    if (room_) {
        file_result res = analyse_file(job, *room_, outs_);
        next_commit_++;
        commit(res);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_);
        jobs_.push_back(std::move(job));
    }
    work_cv_.notify_one();
    // Write out what is done in order; wait for the oldest while too many
    // are in flight.
    while (commit_next(next_seq_ - next_commit_ >= window_)) {
    }
}

bool tarvex_run::commit_next(bool wait)
{
    file_result res;
    {
        std::unique_lock<std::mutex> lock(m_);
        if (wait)
            done_cv_.wait(lock, [&] { return done_.count(next_commit_) != 0; });
        auto it = done_.find(next_commit_);
        if (it == done_.end())
            return false;
        res = std::move(it->second);
        done_.erase(it);
    }
    next_commit_++;
    commit(res);
    return true;
}

void tarvex_run::drain()
{
    while (next_commit_ < next_seq_)
        commit_next(true);
}

bool tarvex_run::begin()
{
    for (output *o : outs_)
        if (!o->begin().done())
            return false;
    return true;
}

bool tarvex_run::finish()
{
    drain();
    // Every recording is in: the ears' series are formed once, for the
    // table of changes and the page alike.
    study_.follow_up();
    for (auto o = outs_.rbegin(); o != outs_.rend(); ++o)
        if (!(*o)->finish().done())
            outputs_ok_ = false;
    // What the run could not follow, said after what it wrote.
    for (const std::string &line : retest_notes(study_, study_.changes(), "tarvex"))
        say_err("%s", line.c_str());
    for (const std::string &line : follow_notes(study_, study_.changes(), "tarvex"))
        say_err("%s", line.c_str());
    return outputs_ok_;
}

void tarvex_run::commit(file_result &res)
{
    if (!res.out.empty() && std::fwrite(res.out.data(), 1, res.out.size(), stdout) != res.out.size())
        note_stdout(-1);
    // The file's output goes out whole, before its lines on standard error
    // and before the next file's.
    end_output();
    if (!res.err.empty())
        std::fwrite(res.err.data(), 1, res.err.size(), stderr);
    if (res.skipped)
        tally.not_done++;
    if (res.output_failed)
        outputs_ok_ = false;
    std::optional<size_t> member;
    if (res.is == file_result::kind::analysed) {
        member = study_.members().size();
        study_.add(res.name, res.info, res.rows);
    }
    for (output *o : outs_)
        o->commit(res, member);
}
