// tarvex: which file of a run writes which figure (claims.cpp). Two files
// whose figures are one file (x.tok and x.TOK give x.svg; under --outdir
// a/../x/R.tok and a/x/R.tok give out/a/x/R.svg) must not both write it:
// the first of them, in the order of the arguments, that is analysed takes
// it, as a serial run decides it, also when files are analysed at once on
// several threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class figure_claims {
public:
    // The figures' paths are taken from the working folder as it is now.
    figure_claims();

    // Before the first file: path is another output of the run (the review
    // page, the table of changes), which no figure may replace; why says so
    // ("it would replace the review page").
    void reserve(const std::string &path, const char *why);
    // Why no figure may be written at dest: the reason reserve() was given
    // with its path, "it would replace standard output" when dest is the
    // file standard output writes to (a figure of a file from a list: the
    // command line's own are refused before the run), or null when it may.
    const char *reserved(const std::string &dest) const;

    // In the order of the arguments, before the file is handed out: file
    // seq will want the figure dest.
    void expect(uint64_t seq, const std::string &dest);
    // File seq is analysed (or not): whether it takes its figure. Waits
    // until every earlier file that wants the same figure has settled.
    // Every file expected must settle once.
    bool settle(uint64_t seq, bool analysed);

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
    std::string key(const std::string &dest) const;

    std::filesystem::path cwd_;
    std::vector<std::pair<std::string, const char *>> reserved_; // keys and reasons
    std::mutex m_;
    std::condition_variable settled_;
    std::map<std::string, figure> figures_;
    std::map<uint64_t, std::string> key_of_;
};
