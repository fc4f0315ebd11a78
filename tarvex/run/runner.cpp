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
    // The call fails where the kernel's CPU mask is larger than cpu_set_t; the run then falls back
    // to one job.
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
      window_(BATCHES_PER_JOB * BATCH_MAX * cfg.jobs)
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
    threads_.emplace_back([this] { write(); });
}

tarvex_run::~tarvex_run()
{
    drain();
    {
        std::lock_guard<std::mutex> lock(m_);
        stopping_ = true;
    }
    work_cv_.notify_all();
    write_cv_.notify_all();
    for (std::thread &t : threads_)
        t.join();
    if (release_.joinable())
        release_.join();
}

void tarvex_run::hand_to_outputs(std::span<const file_job> jobs)
{
    for (output *o : outs_)
        o->handed(jobs);
    claims_.known(jobs.front().seq, jobs.back().seq + 1);
}

bool tarvex_run::work_waits() const
{
    return resolving_ < todo_.size() || (!todo_.empty() && todo_.front()->resolved);
}

void tarvex_run::work(file_room &room)
{
    for (;;) {
        batch *b = nullptr;
        bool resolve = false, wake = false;
        {
            std::unique_lock<std::mutex> lock(m_);
            idle_workers_++;
            work_cv_.wait(lock, [&] { return stopping_ || work_waits(); });
            idle_workers_--;
            if (resolving_ < todo_.size()) {
                // A batch not yet handed to the outputs comes first.
                b = todo_[resolving_++];
                resolve = true;
            } else if (!todo_.empty()) {
                b = todo_.front();
                todo_.pop_front();
                resolving_--;
            } else {
                return; // stopping, every batch written out
            }
            wake = idle_workers_ > 0 && work_waits();
        }
        // More for another worker: it is woken too.
        if (wake)
            work_cv_.notify_one();
        if (resolve) {
            // The batch's hand-over to the outputs (its figures' paths and
            // claims), done as soon as a worker is free, well before the
            // batch's turn: a file settles its figure's claim only once
            // every file before it is known, and the batches are analysed
            // in order, each only once it is known.
            hand_to_outputs(b->jobs);
            {
                std::lock_guard<std::mutex> lock(m_);
                b->resolved = true;
                wake = idle_workers_ > 0 && work_waits();
            }
            if (wake)
                work_cv_.notify_one();
            continue;
        }
        b->results.reserve(b->jobs.size());
        for (const file_job &job : b->jobs)
            b->results.push_back(analyse(job, room));
        {
            std::lock_guard<std::mutex> lock(m_);
            b->done = true;
            wake = writer_waits_ && flight_.front().get() == b;
        }
        // Woken outside the lock, so that the writer does not wake only to
        // wait for it.
        if (wake)
            write_cv_.notify_one();
    }
}

void tarvex_run::write()
{
    std::unique_lock<std::mutex> lock(m_);
    for (;;) {
        if (!flight_.empty() && flight_.front()->done) {
            std::unique_ptr<batch> b = std::move(flight_.front());
            flight_.pop_front();
            lock.unlock();
            for (file_result &res : b->results)
                commit(res);
            const size_t n = b->results.size();
            b.reset();
            lock.lock();
            committed_ += n;
            if (walk_waits_) {
                lock.unlock();
                walk_cv_.notify_one();
                lock.lock();
            }
            continue;
        }
        // Nothing more to write out yet: what the buffer holds goes out
        // before the wait.
        if (written_ < committed_) {
            const uint64_t now = committed_;
            lock.unlock();
            end_output();
            lock.lock();
            written_ = now;
            if (walk_waits_) {
                lock.unlock();
                walk_cv_.notify_one();
                lock.lock();
            }
            continue;
        }
        if (stopping_)
            return;
        writer_waits_ = true;
        write_cv_.wait(lock);
        writer_waits_ = false;
    }
}

size_t tarvex_run::batch_target() const
{
    const uint64_t young = next_seq_ / (BATCHES_PER_JOB * cfg_.jobs);
    return young < 1 ? 1 : young > BATCH_MAX ? BATCH_MAX : static_cast<size_t>(young);
}

void tarvex_run::file(const char *name)
{
    file_job job;
    job.seq = next_seq_++;
    job.arg = name;
    job.opt = opts;
    if (room_) {
        hand_to_outputs(std::span<const file_job>(&job, 1));
        file_result res = analyse(job, *room_);
        commit(res);
        return;
    }
    filling_.push_back(std::move(job));
    if (filling_.size() >= batch_target())
        hand_over();
}

void tarvex_run::hand_over()
{
    if (filling_.empty())
        return;
    auto b = std::make_unique<batch>();
    b->jobs = std::move(filling_);
    filling_.clear();
    filling_.reserve(BATCH_MAX);
    const size_t n = b->jobs.size();
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(m_);
        // At most window_ files in flight: the walk waits for the writer.
        walk_waits_ = true;
        walk_cv_.wait(lock, [&] { return handed_ == committed_ || handed_ - committed_ + n <= window_; });
        walk_waits_ = false;
        todo_.push_back(b.get());
        flight_.push_back(std::move(b));
        handed_ += n;
        wake = idle_workers_ > 0;
    }
    if (wake)
        work_cv_.notify_one();
}

void tarvex_run::idle()
{
    if (room_)
        end_output();
    else
        hand_over();
}

void tarvex_run::drain()
{
    if (room_) {
        end_output();
        return;
    }
    hand_over();
    std::unique_lock<std::mutex> lock(m_);
    walk_waits_ = true;
    walk_cv_.wait(lock, [&] { return written_ == handed_; });
    walk_waits_ = false;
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
    // Every file has settled its figure: the claims are let go beside the
    // outputs' end (the page), on a thread of their own where the run has
    // threads.
    if (!room_)
        release_ = std::thread([this] { claims_.release(); });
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

file_result tarvex_run::analyse(const file_job &job, file_room &room)
{
    file_result res = analyse_file(job, room, outs_);
    const bool analysed = res.is == file_result::kind::analysed;
    // The study's entry by its rules alone (the members are added in
    // order, by the writer), then what each output's commit takes.
    if (analysed)
        res.entry = study_.entry_of(res.name, res.info, res.rows);
    res.shares.resize(outs_.size());
    for (size_t i = 0; i < outs_.size(); i++)
        res.shares[i] = outs_[i]->prepare(res, analysed ? &res.entry : nullptr);
    return res;
}

void tarvex_run::commit(file_result &res)
{
    // The file's output whole, in a write of its own or with the files
    // before and after it; its lines on standard error after it.
    put_output(res.out);
    if (!res.err.empty()) {
        end_output();
        std::fwrite(res.err.data(), 1, res.err.size(), stderr);
    }
    if (res.skipped)
        tally.not_done++;
    if (res.output_failed)
        outputs_ok_ = false;
    std::optional<size_t> member;
    if (res.is == file_result::kind::analysed) {
        member = study_.members().size();
        study_.add(std::move(res.entry));
    }
    for (size_t i = 0; i < outs_.size(); i++)
        outs_[i]->commit(res, member, res.shares[i].get());
}
