// The tree as it is built: tarvex keeps no writable variable of the
// analysis at namespace scope (what a run needs it owns and passes down),
// its folders include only their own layer and the layers below, and every
// source file follows .clang-format.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"

namespace fs = std::filesystem;

namespace {

const fs::path source = fs::path(EXAMPLES_DIR).parent_path();

// The objects in tarvex's writable sections (.data, .bss and their
// thread-local kin), by their demangled names, as objdump lists them.
std::vector<std::string> writable_objects()
{
    run_result r = run("/usr/bin/objdump", {"-t", "-C", TARVEX_BIN});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const std::string &line : split_lines(r.out)) {
        // address, flags (7 columns), section, TAB, size, name
        const size_t tab = line.find('\t');
        if (tab == std::string::npos || line.size() < 26 || line[23] != 'O')
            continue;
        const size_t sec = line.rfind(' ', tab);
        const std::string section = line.substr(sec + 1, tab - sec - 1);
        if (section != ".data" && section != ".bss" && section != ".tdata" && section != ".tbss")
            continue;
        std::string name = line.substr(line.find_first_not_of(' ', line.find(' ', tab + 1)));
        names.push_back(name);
    }
    return names;
}

TEST(Layout, NoWritableVariableOfTheAnalysis)
{
    // What the process has once, whatever the number of runs or threads:
    // the C and C++ runtimes' own; the stop signals' handler's table of the
    // temporary files in hand and its flags (a handler can reach nothing
    // else); the process's umask, read once; whether its files made without
    // a name can be named through /proc, found once; standard output's buffer and
    // the reason of its first failed write (standard output is the
    // process's); the random names' generator of each thread; the
    // transform's plans, one per length, made once and read-only after
    // (derived from the length alone, like a table of constants).
    const std::set<std::string> allowed = {
        "completed.0",
        "stdout@GLIBC_2.2.5",
        "stdin@GLIBC_2.2.5",
        "stderr@GLIBC_2.2.5",
        "__libc_single_threaded@GLIBC_2.32", // glibc's flag, which libstdc++'s shared counts read
        "__dso_handle",
        ".hidden __dso_handle",
        ".hidden DW.ref.__gxx_personality_v0",
        ".hidden __TMC_END__",
        ".hidden __cpu_features2",
        ".hidden __cpu_model",
        "(anonymous namespace)::slots",
        "(anonymous namespace)::stretches",
        "(anonymous namespace)::pending_sig",
        "(anonymous namespace)::held_here",
        "(anonymous namespace)::named",
        "(anonymous namespace)::stop_prog",
        "(anonymous namespace)::stop_taken",
        "current_umask()::mask",
        "guard variable for current_umask()::mask",
        "(anonymous namespace)::unnamed_files_work()::work",
        "guard variable for (anonymous namespace)::unnamed_files_work()::work",
        "(anonymous namespace)::fill_random(char*)::state",
        "(anonymous namespace)::stdout_errno",
        "whole_file_output()::buf",
        "(anonymous namespace)::fft_plans",
    };
    std::vector<std::string> found = writable_objects();
    ASSERT_FALSE(found.empty()) << "objdump listed no object: is the test reading the right columns?";
    // A sanitizer build adds its runtime's own (its options, its records of
    // each global); a coverage build (make coverage) its counters and
    // libgcov's own.
    const bool coverage = std::find(found.begin(), found.end(), ".hidden __gcov_root") != found.end();
    const auto runtimes = [coverage](const std::string &name) {
        for (const char *own : {"__asan_", "__odr_asan", "__ubsan_", "__tsan_", "__sanitizer_"})
            if (name.rfind(own, 0) == 0)
                return true;
        if (coverage)
            for (const char *own : {"__gcov", ".hidden __gcov", "fn_buffer", "list_size"})
                if (name.rfind(own, 0) == 0)
                    return true;
        return false;
    };
    for (const std::string &name : found)
        EXPECT_TRUE(allowed.count(name) != 0 || runtimes(name)) << "a writable variable: " << name;
}

// tarvex's folders, lowest first: a file may include a header of its own
// folder or of one below it, always with the folder ("analysis/bands.h"),
// and otherwise only the shared headers (common/, token/, fft/).
TEST(Layout, IncludesFollowTheLayers)
{
    const std::map<std::string, int> rank = {{"analysis", 0}, {"study", 1}, {"report", 2},
                                             {"figure", 3},   {"page", 4},  {"run", 5}};
    std::set<std::string> shared;
    for (const char *dir : {"common", "token", "fft"})
        for (const auto &e : fs::directory_iterator(source / dir))
            shared.insert(e.path().filename().string());
    size_t checked = 0;
    for (const auto &[layer, own] : rank) {
        for (const auto &e : fs::directory_iterator(source / "tarvex" / layer)) {
            const std::string ext = e.path().extension().string();
            if (ext != ".cpp" && ext != ".h")
                continue;
            std::ifstream in(e.path());
            std::string line;
            while (std::getline(in, line)) {
                if (line.rfind("#include \"", 0) != 0)
                    continue;
                const std::string header = line.substr(10, line.find('"', 10) - 10);
                const std::string where = layer + "/" + e.path().filename().string() + ": " + line;
                ++checked;
                const size_t slash = header.find('/');
                if (slash == std::string::npos) {
                    EXPECT_TRUE(shared.count(header) != 0) << where << " (a header of tarvex/ without its folder)";
                    continue;
                }
                const auto to = rank.find(header.substr(0, slash));
                ASSERT_NE(to, rank.end()) << where;
                EXPECT_LE(to->second, own) << where << " (a layer above " << layer << ")";
                EXPECT_TRUE(fs::exists(source / "tarvex" / header)) << where;
            }
        }
    }
    EXPECT_GT(checked, 0u);
}

// Every C++ source of the tree in clang-format's layout (.clang-format).
TEST(Layout, SourcesFollowClangFormat)
{
    const std::string clang_format = "/usr/bin/clang-format";
    if (!fs::exists(clang_format))
        GTEST_SKIP() << "no clang-format here";
    std::vector<std::string> args = {"--dry-run", "--Werror"};
    for (const char *dir : {"common", "token", "fft", "tarvex", "pellux", "tests", "bench", "fuzz", "cmake"})
        for (const auto &e : fs::recursive_directory_iterator(source / dir))
            if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".h"))
                args.push_back(e.path().string());
    ASSERT_GT(args.size(), 50u);
    run_result r = run(clang_format, args, source.string());
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 4000);
}

} // namespace
