// tarvex: the files the outputs of a run write (paths.cpp), in one
// registry: the page and the table of changes name theirs as the command
// line is read, each figure is looked up as its file is handed over. A path
// is one key whichever way it was written (absolute from the working folder
// as the run found it, without "." and ".." components: `c.csv` and
// `./c.csv`, `a/../x/R.svg` and `x/R.svg`), so that no output replaces
// another (figure_claims decides among the figures themselves).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

class output_paths {
public:
    // The working folder is read once, here.
    output_paths();

    // path as one key.
    std::string key(const std::string &path) const;
    // An output names its own file, with what it is ("the review page"):
    // null when no other output named the same file, else what that one
    // is (and path is not taken).
    const char *name(const std::string &path, const char *what);
    // What the output that named path is; null when none did.
    const char *owner(const std::string &path) const;
    // Every path named, with what it is, in the order named.
    const std::vector<std::pair<std::string, const char *>> &named() const { return named_; }

private:
    std::filesystem::path cwd_;
    std::vector<std::pair<std::string, const char *>> named_; // paths as given, and what each is
    std::vector<std::string> keys_;                           // the same as keys
};
