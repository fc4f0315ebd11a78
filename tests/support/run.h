// Running a built program from a test and collecting what it did.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct run_result {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
    long max_rss_kib = 0; // the child's peak resident size
};

// Runs prog with args (argv[0] is prog itself) in directory cwd (empty: the
// test's own), standard input from /dev/null.
run_result run(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd = "");

// The same with standard input reading the bytes of input.
run_result run_input(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
                     const std::string &input);

// The same, as a user without privileges: when the test runs as root, the
// child becomes nobody (uid and gid 65534, no supplementary groups) before
// it starts prog, so that permissions apply to it; it runs a copy of prog
// in a folder that everyone may enter, since the build may lie where only
// its owner can go.
run_result run_unprivileged(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd);
// Why run_unprivileged can't serve a test in cwd (a folder on the way that
// others may not enter, or no way to become nobody); empty when it can.
// A test skips with this reason.
std::string unprivileged_blocker(const std::string &cwd);

// How a spawned child's standard streams are set up.
struct run_io {
    std::string in_path;     // standard input from this file (empty: /dev/null)
    bool append = false;     // standard output appends to out_path instead of truncating it
    bool err_to_out = false; // standard error goes where standard output goes
};

// Starts prog in the background with standard output and standard error
// going to the files out_path and err_path; wait_for collects its status
// (exit status, or 128 + signal number) and, when max_rss_kib is given,
// its peak resident size. (The peak counts what the child shared with the
// test when it was forked: keep the test small before such a spawn.)
pid_t spawn(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path, const run_io &io = {});
int wait_for(pid_t pid, long *max_rss_kib = nullptr);

// Runs body in a forked child whose soft file-size limit is `bytes`, with
// SIGXFSZ ignored, so that a write past the limit fails with EFBIG; the
// limit is put back before the child ends, so that the test's own files
// are written. The child's exit status is body's value; this returns it,
// or -1 where the child could not be made or did not exit.
int in_child_with_file_limit(uint64_t bytes, const std::function<int()> &body);

// A fresh private directory, removed with everything in it when the object
// goes away.
struct temp_dir {
    std::string path;
    temp_dir();
    ~temp_dir();
    temp_dir(const temp_dir &) = delete;
    temp_dir &operator=(const temp_dir &) = delete;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path);
// The names in folder, sorted.
std::vector<std::string> listing(const std::string &folder);
// The lines of s, without their line feeds.
std::vector<std::string> split_lines(const std::string &s);
