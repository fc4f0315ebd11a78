#include "run/runner.h"

#include <sched.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include "newext.h"

unsigned cpus_available()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<unsigned>(n) : 1u;
}

tarvex_run::tarvex_run(const run_config &cfg) : cfg_(cfg), window_(4 * static_cast<size_t>(cfg.jobs))
{
    if (!cfg_.html_page.empty())
        page_.emplace(cfg_.html_page);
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
        file_result res = analyse_file(cfg_, job, room, &claims_);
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
    if (cfg_.svg_out) {
        job.figure = output_name(cfg_.out_dir, job.arg, "svg");
        if (claims_.reserved(job.figure))
            job.no_figure = "it would replace the review page";
        else
            claims_.expect(job.seq, job.figure);
    }
    if (room_) {
        file_result res = analyse_file(cfg_, job, *room_, &claims_);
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
    for (;;) {
        file_result res;
        {
            std::unique_lock<std::mutex> lock(m_);
            if (next_seq_ - next_commit_ >= window_)
                done_cv_.wait(lock, [&] { return done_.count(next_commit_) != 0; });
            auto it = done_.find(next_commit_);
            if (it == done_.end())
                return;
            res = std::move(it->second);
            done_.erase(it);
        }
        next_commit_++;
        commit(res);
    }
}

void tarvex_run::drain()
{
    while (next_commit_ < next_seq_) {
        file_result res;
        {
            std::unique_lock<std::mutex> lock(m_);
            done_cv_.wait(lock, [&] { return done_.count(next_commit_) != 0; });
            auto it = done_.find(next_commit_);
            res = std::move(it->second);
            done_.erase(it);
        }
        next_commit_++;
        commit(res);
    }
}

bool tarvex_run::begin()
{
    if (!page_)
        return true;
    if (int err = page_->begin(); err != 0) {
        say_err("can't write %s: %s\n", page_->path().c_str(), std::strerror(err));
        return false;
    }
    // No figure of the run replaces the page.
    claims_.reserve(page_->path());
    return true;
}

bool tarvex_run::finish()
{
    drain();
    if (!cfg_.csv_out)
        note_stdout(std::printf("\n"));
    if (page_) {
        if (int err = page_->write(); err != 0) {
            say_err("can't write %s: %s\n", page_->path().c_str(), std::strerror(err));
            outputs_ok_ = false;
        }
    }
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
    if (!page_)
        return;
    if (res.page == file_result::page_kind::skipped)
        page_->skipped(res.name, res.reason);
    else if (res.page == file_result::page_kind::analysed)
        page_->add(res.name, res.info, output_name(cfg_.out_dir, res.name, "svg"), res.no_figure, res.rows);
}
