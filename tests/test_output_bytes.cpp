// The text reports, the figures, the MAT-files, the CSV tables and the
// tables of changes keep their bytes: a digest of each output of the
// examples and of recordings made by the TOKEN writer (several lengths and
// rates), and of the monitoring example's table of changes, against
// tests/data/output_digests.txt.
//
// The digests were taken from the build before the analysis and the
// figure's text were made faster (which must change none of these bytes);
// tests/tools/same_outputs.sh compares two builds output by output. An
// intended change of an output is written into the table by running this
// test with OUTPUT_DIGESTS_WRITE=<file> (and OUTPUT_DIGESTS_BIN=<bin folder>
// to take the programs of another build), and checking the new bytes by
// other means first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "run.h"
#include "tokwrite.h"

namespace {

// FNV-1a, 64 bits, in hex.
std::string digest(const std::string &bytes)
{
    uint64_t h = 0xcbf29ce484222325u;
    for (char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3u;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// "csv-c-s ear_left_512": the output, its options, its input.
std::string key(const char *kind, const std::string &opts, const std::string &in)
{
    std::string k = kind;
    k.append(opts);
    k.push_back(' ');
    k.append(in);
    return k;
}

std::string program(const char *name, const char *built)
{
    const char *dir = std::getenv("OUTPUT_DIGESTS_BIN");
    return dir != nullptr ? std::string(dir) + "/" + name : built;
}

// name -> digest of every output, made in dir.
std::map<std::string, std::string> outputs(const temp_dir &dir)
{
    namespace fs = std::filesystem;
    std::vector<std::string> inputs;
    for (const auto &e : fs::directory_iterator(EXAMPLES_DIR))
        if (e.path().extension() == ".tok") {
            fs::copy_file(e.path(), dir / e.path().filename().string());
            inputs.push_back(e.path().stem().string());
        }
    // Recordings of the TOKEN writer: lengths that are and are not powers
    // of two, low and high rates, both ears.
    uint32_t seed = 40;
    for (int npts : {256, 1000, 4096})
        for (int rate : {8, 25, 50}) {
            teoae_params p;
            p.npts = npts;
            p.rate_mant = static_cast<int16_t>(rate);
            p.seed = ++seed;
            p.ear = seed % 2 != 0 ? 'L' : 'R';
            char name_buf[32];
            std::snprintf(name_buf, sizeof name_buf, "w%d_%dk", npts, rate);
            const std::string name = name_buf;
            EXPECT_TRUE(write_file(dir / (name + ".tok"), tok_bytes(teoae_recording(p))));
            inputs.push_back(name);
        }
    std::sort(inputs.begin(), inputs.end());

    std::map<std::string, std::string> got;
    const std::string tarvex = program("tarvex", TARVEX_BIN), pellux = program("pellux", PELLUX_BIN);
    for (const std::string &in : inputs) {
        const std::string tok = in + ".tok";
        for (const std::vector<std::string> &opts : {std::vector<std::string>{}, {"-c", "-s"}, {"-k", "-r"}}) {
            std::string label;
            for (const std::string &o : opts)
                label += o;
            std::vector<std::string> args = opts;
            args.insert(args.begin(), "--svg");
            args.insert(args.begin(), "--csv");
            args.push_back(tok);
            const run_result r = run(tarvex, args, dir.path);
            EXPECT_EQ(r.status, 0) << in << ": " << r.err;
            got[key("csv", label, in)] = digest(r.out);
            got[key("svg", label, in)] = digest(read_file(dir / (in + ".svg")));
        }
        for (const std::vector<std::string> &opts :
             {std::vector<std::string>{}, {"-c", "-s"}, {"-k", "-r"}, {"-i", "-a"}}) {
            std::string label;
            for (const std::string &o : opts)
                label += o;
            std::vector<std::string> args = opts;
            args.push_back(tok);
            const run_result r = run(tarvex, args, dir.path);
            EXPECT_EQ(r.status, 0) << in << ": " << r.err;
            got[key("text", label, in)] = digest(r.out);
        }
        for (const std::string opt : {"", "-i"}) {
            std::vector<std::string> args = {tok};
            if (!opt.empty())
                args.insert(args.begin(), opt);
            const run_result r = run(pellux, args, dir.path);
            EXPECT_EQ(r.status, 0) << in << ": " << r.out;
            got[key("mat", opt, in)] = digest(read_file(dir / (in + ".mat")));
        }
    }
    // The monitoring example's table of changes, by the defaults and by
    // other rules.
    fs::copy(fs::path(EXAMPLES_DIR) / "monitoring", dir / "monitoring", fs::copy_options::recursive);
    std::vector<std::string> visits;
    for (const auto &e : fs::recursive_directory_iterator(dir / "monitoring"))
        if (e.path().extension() == ".tok")
            visits.push_back(e.path().lexically_relative(dir.path).string());
    std::sort(visits.begin(), visits.end());
    for (const std::vector<std::string> &opts : {std::vector<std::string>{}, {"-c"}, {"--shift=6", "--alpha=0.01"}}) {
        std::string label;
        for (const std::string &o : opts)
            label += o;
        std::vector<std::string> args = {"--changes=changes.csv", "--subject=^monitoring/([^/]+)/"};
        args.insert(args.end(), opts.begin(), opts.end());
        args.insert(args.end(), visits.begin(), visits.end());
        const run_result r = run(tarvex, args, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        got[key("changes", label, "monitoring")] = digest(read_file(dir / "changes.csv"));
    }
    return got;
}

TEST(OutputBytes, FiguresMatFilesAndCsvTablesAsBefore)
{
    temp_dir dir;
    const std::map<std::string, std::string> got = outputs(dir);
    if (const char *to = std::getenv("OUTPUT_DIGESTS_WRITE")) {
        std::ofstream f(to);
        for (const auto &[name, d] : got)
            f << name << ' ' << d << '\n';
        GTEST_SKIP() << "digests written to " << to;
    }
    std::ifstream f(std::string(TESTDATA_DIR) + "/output_digests.txt");
    ASSERT_TRUE(f) << "no output_digests.txt";
    std::map<std::string, std::string> want;
    std::string line;
    while (std::getline(f, line)) {
        const size_t sp = line.rfind(' ');
        want[line.substr(0, sp)] = line.substr(sp + 1);
    }
    EXPECT_EQ(want.size(), got.size());
    for (const auto &[name, d] : want) {
        auto it = got.find(name);
        ASSERT_NE(it, got.end()) << name;
        EXPECT_EQ(it->second, d) << name << " changed";
    }
}

} // namespace
