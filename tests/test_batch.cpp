// Both programs over one command line that mixes broken inputs with good
// recordings, as a lab runs them over a folder: every bad input gets its one
// line, every good one after it is processed in full, the run ends with one
// line that counts the files skipped and with exit status 2, and nothing is
// written for a refused file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "le.h"
#include "mat4_read.h"
#include "run.h"
#include "token.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> good(uint32_t seed = 1, int npts = 256)
{
    teoae_params p;
    p.npts = npts;
    p.seed = seed;
    return tok_bytes(teoae_recording(p));
}

std::vector<uint8_t> cut(std::vector<uint8_t> b, size_t len)
{
    b.resize(len);
    return b;
}

template <class F>
std::vector<uint8_t> edit(F f, uint32_t seed = 1)
{
    teoae_params p;
    p.npts = 256;
    p.seed = seed;
    tok_layout s = teoae_recording(p);
    f(s);
    return tok_bytes(s);
}

// Patches an int16 of the header of a good file.
std::vector<uint8_t> header_i16(size_t off, int16_t v)
{
    std::vector<uint8_t> b = good();
    le::put_i16(b, off, v);
    return b;
}

struct bad_input {
    const char *name; // file name, extension .tok
    std::vector<uint8_t> bytes;
    const char *tarvex; // its stderr line's reason ("" : analysed, no line)
    const char *pellux; // its message ("" : converted)
};

std::vector<bad_input> bad_inputs()
{
    // A 256-point recording: header, hitch in block 1, cars in 2 to 4 and
    // their runs in 5 to 7, one block each: 4096 bytes.
    std::vector<uint8_t> whole = good();
    std::vector<uint8_t> noise(3000);
    uint32_t x = 12345;
    for (uint8_t &c : noise)
        c = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    le::put_i16(noise, hdr::magic, TOK_MAGIC);

    return {
        {"empty", {}, "not a TOKEN file", "Can't open the file"},
        {"cut_before_magic", cut(whole, 100), "not a TOKEN file", "Can't open the file"},
        {"cut_in_header", cut(whole, 300), "truncated", "Truncated TOKEN file"},
        {"cut_after_header", cut(whole, 512), "truncated", "Truncated TOKEN file"},
        {"cut_in_hitch", cut(whole, 600), "truncated", "Truncated TOKEN file"},
        {"cut_after_hitch", cut(whole, 1024), "truncated", "Truncated TOKEN file"},
        {"cut_in_car2_record", cut(whole, 3 * 512 + 100), "truncated", "Truncated TOKEN file"},
        {"cut_in_car3_samples", cut(whole, whole.size() - 100), "truncated", "Truncated TOKEN file"},
        {"npts_huge", edit([](tok_layout &s) { s.npts = 32767; }), "too many points", "Truncated TOKEN file"},
        {"npts_one", edit([](tok_layout &s) { s.npts = 1; }), "too few points", ""},
        {"npts_zero", edit([](tok_layout &s) { s.npts = 0; }), "too few points", ""},
        {"npts_negative", edit([](tok_layout &s) { s.npts = -5; }), "too few points", "Bad number of points"},
        {"ntok_2", edit([](tok_layout &s) { s.ntok = 2; }), "fewer than 3 cars", ""},
        {"ntok_negative", edit([](tok_layout &s) { s.ntok = -3; }), "fewer than 3 cars", ""},
        {"hitch_base_huge", header_i16(hdr::hitch_base, 32767), "truncated", "Truncated TOKEN file"},
        {"hitch_base_negative", header_i16(hdr::hitch_base, -2), "truncated", "Truncated TOKEN file"},
        {"preload_huge", edit([](tok_layout &s) { s.preload_car = 32767; }), "", ""},
        {"preload_negative", edit([](tok_layout &s) { s.preload_car = -32768; }), "", ""},
        {"data_past_end", edit([](tok_layout &s) {
             s.cars[1].data_block = 1000;
             s.cars[1].samples.clear(); // the file ends before block 1000
         }),
         "truncated", "Truncated TOKEN file"},
        {"data_negative", edit([](tok_layout &s) { s.cars[2].data_block = -7; }), "truncated", "Truncated TOKEN file"},
        {"data_block_max", edit([](tok_layout &s) {
             s.cars[0].data_block = 2147483647;
             s.cars[0].samples.clear(); // nowhere to put them
         }),
         "truncated", "Truncated TOKEN file"},
        {"rate_exp_max", header_i16(hdr::rate_exp, 32767), "bad sample rate", ""},
        {"rate_exp_min", header_i16(hdr::rate_exp, -32768), "", ""},
        {"rate_mant_min", header_i16(hdr::rate_mant, -32768), "bad sample rate", ""},
        {"rate_mant_zero", header_i16(hdr::rate_mant, 0), "bad sample rate", ""},
        {"window_outside", edit([](tok_layout &s) {
             s.cars[1].win_start = -32768;
             s.cars[1].win_end = 32767;
         }),
         "", ""},
        {"window_reversed", edit([](tok_layout &s) {
             s.cars[1].win_start = 200;
             s.cars[1].win_end = 10;
         }),
         "", ""},
        {"format_wrong", header_i16(hdr::format_code, 0), "", "Not a valid TOKEN file"},
        {"not_teoae", edit([](tok_layout &s) { s.file_type = "TEOAX"; }), "", "Unknown TOKEN file type"},
        {"noise_behind_magic", noise, nullptr, nullptr},
    };
}

class Batch : public ::testing::Test {
protected:
    temp_dir dir;
    std::vector<std::string> args; // file names, bad and good interleaved
    std::vector<std::string> goods;

    void SetUp() override
    {
        uint32_t seed = 1;
        for (const bad_input &b : bad_inputs()) {
            ASSERT_TRUE(write_file(dir / (std::string(b.name) + ".tok"), b.bytes));
            std::string g = "good" + std::to_string(seed) + ".tok";
            ASSERT_TRUE(write_file(dir / g, good(seed, seed % 2 ? 256 : 4096)));
            args.push_back(std::string(b.name) + ".tok");
            args.push_back(g);
            goods.push_back(g);
            seed++;
        }
        fs::create_directory(dir / "folder.tok");
        args.push_back("folder.tok");
        args.push_back(std::string(5000, 'p') + ".tok");
        args.push_back(goods.front());
    }

    // What a program prints for each argument alone, in the same folder,
    // without the line that ends a run of one skipped file (status 2).
    struct solo_run {
        std::string out, err;
        bool skipped;
    };
    solo_run solo(const char *prog, const std::vector<std::string> &opts, const std::string &arg)
    {
        std::vector<std::string> a = opts;
        a.push_back(arg);
        run_result r = run(prog, a, dir.path);
        EXPECT_EQ(r.out.back(), '\n') << arg;
        const std::string last = "tarvex: 1 of 1 files not analysed\n";
        bool skipped = r.status == 2;
        EXPECT_TRUE(r.status == 0 || skipped) << arg;
        if (skipped) {
            EXPECT_GE(r.err.size(), last.size()) << arg;
            if (r.err.size() >= last.size()) {
                EXPECT_EQ(r.err.substr(r.err.size() - last.size()), last) << arg;
                r.err.resize(r.err.size() - last.size());
            }
        }
        return {r.out.substr(0, r.out.size() - 1), r.err, skipped};
    }
};

TEST_F(Batch, TarvexGivesEachBadFileItsLineAndAnalysesEveryGoodOne)
{
    const std::vector<std::string> opts = {"-s", "-i"};
    std::vector<std::string> all = opts;
    all.insert(all.end(), args.begin(), args.end());
    run_result r = run(TARVEX_BIN, all, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;

    // The whole run is each file's own output, one after another, and then
    // the count of the files skipped among all of them.
    std::string out, err;
    size_t skipped = 0;
    for (const std::string &a : args) {
        solo_run s = solo(TARVEX_BIN, opts, a);
        out += s.out;
        err += s.err;
        skipped += s.skipped;
    }
    EXPECT_EQ(r.out, out + "\n");
    EXPECT_EQ(r.err, err + "tarvex: " + std::to_string(skipped) + " of " + std::to_string(args.size()) +
                         " files not analysed\n");
    // Those are the bad files of the table with a reason, the folder and
    // the missing file, and perhaps the noise.
    size_t refused = 2;
    for (const bad_input &b : bad_inputs())
        refused += b.tarvex != nullptr && *b.tarvex;
    EXPECT_GE(skipped, refused);
    EXPECT_LE(skipped, refused + 1);

    // Each bad file gets its line; each good one its whole report.
    for (const bad_input &b : bad_inputs()) {
        if (b.tarvex == nullptr)
            continue;
        std::string line = std::string("can't analyse ") + b.name + ".tok: " + b.tarvex + "\n";
        if (*b.tarvex)
            EXPECT_NE(r.err.find(line), std::string::npos) << b.name;
        else
            EXPECT_EQ(r.err.find(std::string(b.name) + ".tok"), std::string::npos) << b.name;
    }
    EXPECT_NE(r.err.find("can't open folder.tok: it is a folder (give its files, e.g. find folder.tok -iname '*.tok' "
                         "-print0 | tarvex --files0-from=-)\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("can't open " + std::string(5000, 'p') + ".tok\n"), std::string::npos);
    for (const std::string &g : goods) {
        solo_run s = solo(TARVEX_BIN, opts, g);
        EXPECT_FALSE(s.skipped) << g;
        EXPECT_EQ(s.err, "") << g;
        EXPECT_NE(s.out.find(" stim:"), std::string::npos) << g;
        EXPECT_NE(r.out.find("Data file: " + g + "\n"), std::string::npos) << g;
    }
    // tarvex writes no file.
    size_t files = 0;
    for (const auto &e : fs::directory_iterator(dir.path)) {
        (void)e;
        files++;
    }
    EXPECT_EQ(files, 2 * bad_inputs().size() + 1);
}

TEST_F(Batch, PelluxGivesEachBadFileItsLineAndConvertsEveryGoodOne)
{
    std::vector<std::string> all = {"-x"};
    all.insert(all.end(), args.begin(), args.end());
    run_result r = run(PELLUX_BIN, all, dir.path);
    ASSERT_EQ(r.status, 2) << r.err;
    // Not converted: the bad files of the table with a message, the folder,
    // the missing file, the second naming of the first good file (its
    // MAT-file was written earlier in the run), and the noise unless it
    // was converted.
    size_t refused = 3;
    for (const bad_input &b : bad_inputs())
        refused += b.pellux != nullptr && *b.pellux;
    refused += !fs::exists(dir / "noise_behind_magic.mat");
    EXPECT_EQ(r.err, "pellux: option -x ignored (unknown; see pellux --help)\npellux: " + std::to_string(refused) +
                         " of " + std::to_string(args.size()) + " files not converted\n");
    EXPECT_NE(r.out.find("File " + goods.front() + ": Output would replace an earlier output\n"), std::string::npos);

    for (const bad_input &b : bad_inputs()) {
        std::string name = std::string(b.name) + ".tok";
        std::string mat = dir / (std::string(b.name) + ".mat");
        if (b.pellux == nullptr)
            continue;
        if (*b.pellux) {
            EXPECT_NE(r.out.find("File " + name + ": " + b.pellux + "\n"), std::string::npos) << b.name;
            EXPECT_FALSE(fs::exists(mat)) << b.name;
        } else {
            EXPECT_NE(r.out.find("File " + name + ": ntok="), std::string::npos) << b.name;
            EXPECT_TRUE(mat_read(mat).ok) << b.name;
        }
    }
    EXPECT_NE(r.out.find("File folder.tok: Is a folder (give its files, e.g. find folder.tok -iname '*.tok' -print0 "
                         "| pellux --files0-from=-)\n"),
              std::string::npos);
    EXPECT_NE(r.out.find("File " + std::string(5000, 'p') + ".tok: Can't open the file\n"), std::string::npos);
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\n\n");

    // Every good file's MAT-file is the one it gets alone.
    temp_dir other;
    for (const std::string &g : goods) {
        fs::copy_file(dir / g, other / g);
        run_result s = run(PELLUX_BIN, {g}, other.path);
        std::string mat = g.substr(0, g.size() - 4) + ".mat";
        EXPECT_NE(r.out.find(s.out.substr(0, s.out.size() - 1)), std::string::npos) << g;
        EXPECT_EQ(read_file(dir / mat), read_file(other / mat)) << g;
        // And an independent reader loads it: three cars of samples between
        // the scalars.
        mat_file f = mat_read(dir / mat);
        EXPECT_TRUE(f.ok) << g;
        EXPECT_EQ(f.names(), (std::vector<std::string>{"TEOAE_TOK", "rate", "npts", "tok1", "tok2", "tok3", "reps",
                                                       "ppc", "vpc"}))
            << g;
    }
    // No temporary file is left behind.
    for (const auto &e : fs::directory_iterator(dir.path))
        EXPECT_NE(e.path().filename().string().rfind(".pellux", 0), 0u) << e.path();
}

} // namespace
