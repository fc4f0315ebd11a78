// Running a built program from a test and collecting what it did.
#pragma once

#include <string>
#include <vector>

struct run_result {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

// Runs prog with args (argv[0] is prog itself) in directory cwd (empty: the
// test's own), standard input from /dev/null.
run_result run(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd = "");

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
