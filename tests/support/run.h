// Running a built program from a test and collecting what it did.
#pragma once

#include <sys/types.h>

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

// The same, as a user without privileges: when the test runs as root, the
// child becomes nobody (uid and gid 65534, no supplementary groups) before
// it starts prog, so that permissions apply to it.
run_result run_unprivileged(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd);

// Starts prog in the background with standard output and standard error
// going to the files out_path and err_path; wait_for collects its status
// (exit status, or 128 + signal number).
pid_t spawn(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path);
int wait_for(pid_t pid);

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
// The lines of s, without their line feeds.
std::vector<std::string> split_lines(const std::string &s);
