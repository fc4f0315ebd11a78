// TOKEN reader: topen, trdcar, tread, tread_full and tclose on files laid out
// by the test writer, whole and broken, read from memory; the file and the
// memory source read alike, and the file source's own cases (a missing
// file, a folder, its descriptor closed).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fields.h"
#include "run.h"
#include "source.h"
#include "text.h"
#include "token.h"
#include "tokname.h"
#include "tokwrite.h"

namespace {

constexpr int16_t SENTINEL = 0x5A5A;

// Sample i of car c: distinct for every car and position, both signs.
int16_t sample(int c, size_t i)
{
    int v = c * 1000 + static_cast<int>(i);
    return static_cast<int16_t>(i % 2 ? -v : v);
}

std::vector<int16_t> samples(int c, size_t n)
{
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = sample(c, i);
    return v;
}

tok_car make_car(int c, size_t nsamples, std::optional<int32_t> data_block = {})
{
    tok_car car;
    car.data_block = data_block;
    car.name = "car " + std::to_string(c);
    car.atten = static_cast<int16_t>(100 * c);
    car.win_start = static_cast<int16_t>(10 * c);
    car.samples = samples(c, nsamples);
    return car;
}

// The small file of the format description: hitch_base 0, hitch in block 1,
// ntok 3, npts 300, preload_car 1, cars in blocks 2, 3 and 4 whose two-block
// sample runs start at blocks 5, 7 and 9.
tok_layout small_file()
{
    tok_layout s;
    s.hitch_base = 0;
    s.preload_car = 1;
    for (int c = 1; c <= 3; c++)
        s.cars.push_back(make_car(c, 300, 5 + 2 * (c - 1)));
    return s;
}

int open_fds()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    if (d == nullptr)
        return -1;
    while (readdir(d) != nullptr)
        n++;
    closedir(d);
    return n;
}

std::vector<int16_t> sentinel_buf(size_t n = 1024)
{
    return std::vector<int16_t>(n, SENTINEL);
}

class TokenReader : public ::testing::Test {
protected:
    temp_dir dir;
    // The byte images opened from memory and their sources, kept for the
    // test's lifetime: a source reads its image in place.
    std::deque<std::vector<uint8_t>> images;
    std::deque<tok_memory_source> sources;

    std::string put(const std::vector<uint8_t> &bytes, const std::string &name = "f.tok")
    {
        std::string path = dir / name;
        EXPECT_TRUE(write_file(path, bytes));
        return path;
    }
    token_file *open_bytes(std::vector<uint8_t> bytes)
    {
        images.push_back(std::move(bytes));
        sources.emplace_back(images.back());
        return topen(sources.back());
    }
    token_file *open_layout(const tok_layout &s) { return open_bytes(tok_bytes(s)); }
};

// Checks that buf holds car c's samples 0 .. filled-1 and the sentinel after.
void expect_filled(const std::vector<int16_t> &buf, int c, size_t filled)
{
    for (size_t i = 0; i < buf.size(); i++) {
        int16_t want = i < filled ? sample(c, i) : SENTINEL;
        ASSERT_EQ(buf[i], want) << "value " << i;
    }
}

std::string car_name(const token_file *tf)
{
    return std::string(car_text(tf, car::car_name, car::car_name_len));
}

TEST_F(TokenReader, SmallValidFile)
{
    std::vector<uint8_t> bytes = tok_bytes(small_file());
    ASSERT_EQ(bytes.size(), 11 * TOK_BLOCK);
    // Mark the padding after car 2's 300th sample: tread must bring the
    // whole second block in, padding included.
    for (size_t off = 7 * TOK_BLOCK + 600; off < 9 * TOK_BLOCK; off += 2)
        le::put_i16(bytes, off, 0x1234);
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);

    EXPECT_EQ(hdr_i16(tf, hdr::magic), -32000);
    EXPECT_EQ(hdr_i16(tf, hdr::format_code), 11111);
    EXPECT_EQ(tok_text(tf->header.data() + hdr::file_type, hdr::file_type_len), "TEOAE");
    EXPECT_EQ(hit_i16(tf, hit::ntok), 3);
    EXPECT_EQ(hit_i16(tf, hit::npts), 300);
    EXPECT_EQ(tf->header_got, 512);
    EXPECT_EQ(tf->hitch_got, 226);
    // Car 1 is the current car after topen.
    EXPECT_EQ(car_i32(tf, car::data_block), 5);
    EXPECT_EQ(car_name(tf), "car 1");

    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 2, tf), 1024);
    for (size_t i = 0; i < 300; i++)
        ASSERT_EQ(buf[i], sample(2, i)) << i;
    for (size_t i = 300; i < 512; i++)
        ASSERT_EQ(buf[i], 0x1234) << i;
    for (size_t i = 512; i < buf.size(); i++)
        ASSERT_EQ(buf[i], SENTINEL) << i;
    EXPECT_EQ(car_i32(tf, car::data_block), 7);
    EXPECT_EQ(car_name(tf), "car 2");
    EXPECT_EQ(car_i16(tf, car::atten), 200);
    tclose(tf);
}

TEST_F(TokenReader, WrongMagicGivesNullAndClosesTheFile)
{
    for (int16_t magic : {int16_t{0}, int16_t{32000}, int16_t{-31999}}) {
        tok_layout s = small_file();
        s.magic = magic;
        std::string path = put(tok_bytes(s));
        int before = open_fds();
        EXPECT_EQ(topen(path.c_str()), nullptr) << magic;
        EXPECT_EQ(open_fds(), before) << magic;
        EXPECT_EQ(open_layout(s), nullptr) << magic;
    }
}

// A file that is missing, empty or a folder gives null and leaves nothing
// open; a record of a file holds one descriptor, which tclose closes.
TEST_F(TokenReader, MissingEmptyOrFolderGivesNullAndTcloseClosesTheFile)
{
    std::filesystem::create_directory(dir / "folder.tok");
    const std::string empty = put({}, "empty.tok"), whole = put(tok_bytes(small_file()), "whole.tok");
    int before = open_fds();
    EXPECT_EQ(topen((dir / "absent.tok").c_str()), nullptr);
    EXPECT_EQ(topen(empty.c_str()), nullptr);
    EXPECT_EQ(topen((dir / "folder.tok").c_str()), nullptr);
    EXPECT_EQ(open_bytes({}), nullptr);
    EXPECT_EQ(open_fds(), before);

    token_file *tf = topen(whole.c_str());
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(open_fds(), before + 1);
    tclose(tf);
    EXPECT_EQ(open_fds(), before);
}

// A source handed to topen stays the caller's: tclose leaves it, and it
// serves the next record.
TEST_F(TokenReader, TcloseLeavesTheCallersSource)
{
    const std::vector<uint8_t> bytes = tok_bytes(small_file());
    tok_memory_source src(bytes);
    for (int round = 0; round < 2; round++) {
        token_file *tf = topen(src);
        ASSERT_NE(tf, nullptr) << round;
        EXPECT_EQ(tf->src, &src);
        std::vector<int16_t> buf = sentinel_buf();
        EXPECT_EQ(tread(buf.data(), 3, tf), 1024);
        EXPECT_EQ(buf[299], sample(3, 299));
        tclose(tf);
    }
    EXPECT_EQ(src.size(), static_cast<int64_t>(bytes.size()));
}

TEST_F(TokenReader, EachRecordHasItsOwnRecord)
{
    tok_layout s1 = small_file();
    tok_layout s2 = small_file();
    s2.preload_car = 3;
    s2.npts = 256;
    token_file *a = open_bytes(tok_bytes(s1));
    token_file *b = open_bytes(tok_bytes(s2));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(car_name(a), "car 1");
    EXPECT_EQ(car_name(b), "car 3");
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 2, b), 512);
    EXPECT_EQ(car_name(a), "car 1");
    EXPECT_EQ(hit_i16(a, hit::npts), 300);
    tclose(a);
    tclose(b);
}

TEST_F(TokenReader, HitchBaseTwo)
{
    tok_layout s = small_file();
    s.hitch_base = 2;
    for (tok_car &c : s.cars)
        c.data_block.reset(); // runs follow the car records
    std::vector<uint8_t> bytes = tok_bytes(s);
    // Blocks 1 and 2 are not read: fill them with noise.
    std::fill(bytes.begin() + TOK_BLOCK, bytes.begin() + 3 * TOK_BLOCK, 0xEE);
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(hit_i16(tf, hit::ntok), 3);
    EXPECT_EQ(hit_i16(tf, hit::npts), 300);
    EXPECT_EQ(car_name(tf), "car 1");
    // Hitch in block 3, cars in blocks 4, 5 and 6, runs from block 7 on.
    EXPECT_EQ(car_i32(tf, car::data_block), 7);
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 3, tf), 1024);
    EXPECT_EQ(car_name(tf), "car 3");
    EXPECT_EQ(car_i32(tf, car::data_block), 11);
    for (size_t i = 0; i < 300; i++)
        ASSERT_EQ(buf[i], sample(3, i)) << i;
    tclose(tf);
}

TEST_F(TokenReader, HitchBaseMinusOneReadsTheHeaderAsHitch)
{
    // hitch_base is signed: -1 puts the hitch in block 0.
    std::vector<uint8_t> bytes = tok_bytes(small_file());
    le::put_i16(bytes, hdr::hitch_base, -1);
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->hitch_got, 226);
    EXPECT_TRUE(std::equal(tf->hitch.begin(), tf->hitch.end(), bytes.begin()));
    tclose(tf);
}

struct preload_case {
    int16_t preload;
    const char *name; // current car's name after topen, "" for none
    int32_t data_block;
};

void PrintTo(const preload_case &c, std::ostream *os)
{
    *os << "preload " << c.preload;
}

class Preload : public TokenReader, public ::testing::WithParamInterface<preload_case> {};

TEST_P(Preload, CurrentCarAfterTopen)
{
    const preload_case &pc = GetParam();
    tok_layout s = small_file();
    s.preload_car = pc.preload;
    token_file *tf = open_layout(s);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(car_name(tf), pc.name);
    EXPECT_EQ(car_i32(tf, car::data_block), pc.data_block);
    if (pc.preload <= 0) { // no car read: the record's car bytes are zero
        EXPECT_TRUE(std::all_of(tf->car.begin(), tf->car.end(), [](uint8_t v) { return v == 0; }));
    }

    // Whatever was preloaded, tread makes the car it read the current one.
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 3, tf), 1024);
    EXPECT_EQ(car_name(tf), "car 3");
    EXPECT_EQ(car_i32(tf, car::data_block), 9);
    EXPECT_EQ(car_i16(tf, car::atten), 300);
    EXPECT_EQ(car_i16(tf, car::win_start), 30);
    tclose(tf);
}

INSTANTIATE_TEST_SUITE_P(Cars, Preload,
                         ::testing::Values(preload_case{1, "car 1", 5}, preload_case{2, "car 2", 7},
                                           preload_case{3, "car 3", 9}, preload_case{0, "", 0},
                                           preload_case{-1, "", 0}, preload_case{-32768, "", 0}));

struct npts_case {
    int16_t npts;
    int result;    // what tread returns
    size_t filled; // values that enter the buffer
};

void PrintTo(const npts_case &c, std::ostream *os)
{
    *os << "npts " << c.npts;
}

class Npts : public TokenReader, public ::testing::WithParamInterface<npts_case> {};

TEST_P(Npts, WholeBlocksEnterTheBuffer)
{
    const npts_case &nc = GetParam();
    // Every car holds three blocks of samples; npts alone decides how many
    // of them are read.
    tok_layout s;
    s.npts = nc.npts;
    for (int c = 1; c <= 3; c++)
        s.cars.push_back(make_car(c, 768, 5 + 3 * (c - 1)));
    token_file *tf = open_layout(s);
    ASSERT_NE(tf, nullptr);
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 2, tf), nc.result);
    expect_filled(buf, 2, nc.filled);
    // The car's record is read even when no sample is.
    EXPECT_EQ(car_name(tf), "car 2");
    EXPECT_EQ(car_i32(tf, car::data_block), 8);
    EXPECT_EQ(trddata(buf.data(), tf), nc.result);
    tclose(tf);
}

INSTANTIATE_TEST_SUITE_P(Lengths, Npts,
                         ::testing::Values(npts_case{1, 512, 256}, npts_case{255, 512, 256}, npts_case{256, 512, 256},
                                           npts_case{257, 1024, 512}, npts_case{300, 1024, 512},
                                           npts_case{512, 1024, 512}, npts_case{513, 1536, 768}, npts_case{0, 0, 0},
                                           npts_case{-1, 0, 0}, npts_case{-32768, 0, 0}));

TEST_F(TokenReader, CarZeroOrNegativeChangesNothing)
{
    token_file *tf = open_layout(small_file());
    ASSERT_NE(tf, nullptr);
    auto car_before = tf->car;
    auto hitch_before = tf->hitch;
    std::vector<int16_t> buf = sentinel_buf();
    for (int n : {0, -1, -3, std::numeric_limits<int>::min()}) {
        EXPECT_EQ(tread(buf.data(), n, tf), -1) << n;
        EXPECT_FALSE(tread_full(buf.data(), n, tf)) << n;
    }
    EXPECT_EQ(tf->car, car_before);
    EXPECT_EQ(tf->hitch, hitch_before);
    expect_filled(buf, 0, 0);
    tclose(tf);
}

TEST_F(TokenReader, SampleRunsInAnyOrder)
{
    // Runs of cars 1, 2, 3 at blocks 12, 5 and 8, with unused blocks between
    // them that hold noise.
    tok_layout s;
    const int32_t at[] = {12, 5, 8};
    for (int c = 1; c <= 3; c++)
        s.cars.push_back(make_car(c, 300, at[c - 1]));
    std::vector<uint8_t> bytes = tok_bytes(s);
    for (size_t blk : {7u, 10u, 11u})
        std::fill_n(bytes.data() + blk * TOK_BLOCK, TOK_BLOCK, 0xC3);
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    for (int c : {3, 1, 2, 1}) {
        std::vector<int16_t> buf = sentinel_buf();
        EXPECT_EQ(tread(buf.data(), c, tf), 1024);
        for (size_t i = 0; i < 300; i++)
            ASSERT_EQ(buf[i], sample(c, i)) << "car " << c << " value " << i;
        EXPECT_EQ(car_i32(tf, car::data_block), at[c - 1]);
    }
    tclose(tf);
}

// A position that comes out negative reads nothing: the read counts as
// failed and the bytes it would have filled keep what they held.
TEST_F(TokenReader, NegativeHitchPosition)
{
    for (int16_t base : {int16_t{-2}, int16_t{-100}, int16_t{-32768}}) {
        std::vector<uint8_t> bytes = tok_bytes(small_file());
        le::put_i16(bytes, hdr::hitch_base, base);
        token_file *tf = open_bytes(bytes);
        ASSERT_NE(tf, nullptr) << base;
        EXPECT_EQ(tf->hitch_got, -1) << base;
        EXPECT_TRUE(std::all_of(tf->hitch.begin(), tf->hitch.end(), [](uint8_t v) { return v == 0; }));
        // preload_car reads as 0, so no car was read either.
        EXPECT_TRUE(std::all_of(tf->car.begin(), tf->car.end(), [](uint8_t v) { return v == 0; }));
        EXPECT_EQ(trdhitch(tf), -1);
        tclose(tf);
    }
}

TEST_F(TokenReader, NegativeCarPosition)
{
    token_file *tf = open_layout(small_file());
    ASSERT_NE(tf, nullptr);
    auto before = tf->car;
    // hitch_base 0: car -2 would lie in block -1.
    EXPECT_EQ(trdcar(-2, tf), -1);
    EXPECT_EQ(trdcar(std::numeric_limits<int>::min(), tf), -1);
    EXPECT_EQ(tf->car, before);
    // Car -1 lies in block 0 and car 0 in block 1: both are read, unchecked.
    EXPECT_EQ(trdcar(-1, tf), 202);
    EXPECT_TRUE(std::equal(tf->car.begin(), tf->car.end(), tf->header.begin()));
    EXPECT_EQ(trdcar(0, tf), 202);
    EXPECT_TRUE(std::equal(tf->car.begin(), tf->car.end(), tf->hitch.begin()));
    tclose(tf);
}

struct data_pos_case {
    int32_t data_block;
    int16_t npts;
};

void PrintTo(const data_pos_case &c, std::ostream *os)
{
    *os << "data_block " << c.data_block << ", npts " << c.npts;
}

class DataPosition : public TokenReader, public ::testing::WithParamInterface<data_pos_case> {};

TEST_P(DataPosition, NegativeRunReadsNothing)
{
    const data_pos_case &dc = GetParam();
    tok_layout s = small_file();
    s.npts = dc.npts;
    s.cars[1].data_block = dc.data_block;
    s.cars[1].samples.clear();
    token_file *tf = open_layout(s);
    ASSERT_NE(tf, nullptr);
    std::vector<int16_t> buf = sentinel_buf(std::max<size_t>(1024, tok_buffer_len(dc.npts)));
    // The run starts before the file: none of its blocks is read, and each
    // counts as a failed read.
    EXPECT_EQ(tread(buf.data(), 2, tf), -static_cast<int>(tok_buffer_len(dc.npts) / 256));
    expect_filled(buf, 2, 0);
    // The car's record itself was read.
    EXPECT_EQ(car_i32(tf, car::data_block), dc.data_block);
    EXPECT_FALSE(tread_full(buf.data(), 2, tf));
    tclose(tf);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DataPosition,
                         ::testing::Values(data_pos_case{-1, 200}, data_pos_case{-1, 300}, data_pos_case{-5, 300},
                                           data_pos_case{std::numeric_limits<int32_t>::min(), 300},
                                           data_pos_case{-4194305, 4096}));

TEST_F(TokenReader, FarRunReadsNothingWithoutOverflow)
{
    // data_block * 512 does not fit in 32 bits; the position lies far past
    // the end of the file, where reads return 0.
    tok_layout s = small_file();
    s.cars[1].data_block = std::numeric_limits<int32_t>::max();
    s.cars[1].samples.clear();
    token_file *tf = open_layout(s);
    ASSERT_NE(tf, nullptr);
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_EQ(tread(buf.data(), 2, tf), 0);
    expect_filled(buf, 2, 0);
    EXPECT_FALSE(tread_full(buf.data(), 2, tf));
    tclose(tf);
}

TEST_F(TokenReader, ShortHeaderAndHitchLeaveZeros)
{
    // A file cut inside the header (after the magic) and one cut inside the
    // hitch: what was not read stays zero.
    tok_layout s = small_file();
    s.comment = std::string(82, 'c');
    s.patient_last = "Doe";
    s.target_level = 1.5f;
    s.test_date = "2026-12-14";
    s.accepted = "yes";
    s.sets_sweeps = "2 x 260";
    s.stim_mode = 7;
    std::vector<uint8_t> whole = tok_bytes(s);

    std::vector<uint8_t> head(whole.begin(), whole.begin() + 200);
    token_file *tf = open_bytes(head);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->header_got, 200);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), tf->header.begin()));
    EXPECT_TRUE(std::all_of(tf->header.begin() + 200, tf->header.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(tf->hitch_got, 0);
    EXPECT_TRUE(std::all_of(tf->hitch.begin(), tf->hitch.end(), [](uint8_t v) { return v == 0; }));
    tclose(tf);

    std::vector<uint8_t> hitch(whole.begin(), whole.begin() + 512 + 180);
    tf = open_bytes(hitch);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->header_got, 512);
    EXPECT_EQ(tf->hitch_got, 180);
    EXPECT_TRUE(std::equal(tf->hitch.begin(), tf->hitch.begin() + 180, whole.begin() + 512));
    EXPECT_TRUE(std::all_of(tf->hitch.begin() + 180, tf->hitch.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(hit_i16(tf, hit::stim_mode), 0);
    tclose(tf);
}

TEST_F(TokenReader, ShortCarReadKeepsTheRestOfThePreviousCar)
{
    std::vector<uint8_t> bytes = tok_bytes(small_file());
    bytes.resize(4 * TOK_BLOCK + 100); // car 3's record cut after 100 bytes
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    auto car1 = tf->car;
    EXPECT_EQ(trdcar(3, tf), 100);
    EXPECT_TRUE(std::equal(tf->car.begin(), tf->car.begin() + 100, bytes.begin() + 4 * TOK_BLOCK));
    EXPECT_TRUE(std::equal(tf->car.begin() + 100, tf->car.end(), car1.begin() + 100));
    EXPECT_EQ(trdcar(4, tf), 0);
    tclose(tf);
}

struct cut_case {
    const char *what;
    size_t length;            // bytes of the small file kept; 0: all
    std::array<bool, 3> full; // tread_full for cars 1, 2 and 3
};

void PrintTo(const cut_case &c, std::ostream *os)
{
    *os << c.what;
}

class Truncated : public TokenReader, public ::testing::WithParamInterface<cut_case> {};

TEST_P(Truncated, FullOnlyWhenRecordAndSamplesAreWhole)
{
    const cut_case &cc = GetParam();
    std::vector<uint8_t> bytes = tok_bytes(small_file());
    if (cc.length)
        bytes.resize(cc.length);
    token_file *tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    for (int c = 1; c <= 3; c++) {
        std::vector<int16_t> buf = sentinel_buf();
        EXPECT_EQ(tread_full(buf.data(), c, tf), cc.full[static_cast<size_t>(c - 1)]) << cc.what << ", car " << c;
    }
    tclose(tf);
}

// Car 3's run is blocks 9 and 10; its 300th sample ends at byte 9 * 512 + 600.
INSTANTIATE_TEST_SUITE_P(Cuts, Truncated,
                         ::testing::Values(cut_case{"whole", 0, {true, true, true}},
                                           cut_case{
                                               "padding of the last block missing", 9 * 512 + 600, {true, true, true}},
                                           cut_case{"padding partly there", 9 * 512 + 700, {true, true, true}},
                                           cut_case{"last sample cut by one byte", 9 * 512 + 599, {true, true, false}},
                                           cut_case{"second block missing", 10 * 512, {true, true, false}},
                                           cut_case{"run missing", 9 * 512, {true, true, false}},
                                           cut_case{"car 2's run cut", 8 * 512 + 10, {true, false, false}},
                                           cut_case{"car 3's record cut", 4 * 512 + 201, {false, false, false}}));

TEST_F(TokenReader, TruncatedRecordWithWholeSamples)
{
    // Car 3's samples lie in block 1 (the hitch), before its record, so a
    // file cut inside that record still holds them: only the record is short.
    tok_layout s = small_file();
    s.npts = 200;
    s.cars[2].data_block = 1;
    s.cars[2].samples.clear();
    std::vector<uint8_t> bytes = tok_bytes(s);
    std::vector<int16_t> buf = sentinel_buf();

    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 4 * TOK_BLOCK + 201);
    token_file *tf = open_bytes(cut);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(car_i32(tf, car::data_block), 5);
    EXPECT_FALSE(tread_full(buf.data(), 3, tf));
    // The short record's first bytes hold data_block 1: the hitch block was read.
    EXPECT_EQ(car_i32(tf, car::data_block), 1);
    EXPECT_EQ(buf[0], le::get_i16(bytes, TOK_BLOCK));
    tclose(tf);

    // The record whole, the rest of its block missing: nothing is short.
    std::vector<uint8_t> rec(bytes.begin(), bytes.begin() + 4 * TOK_BLOCK + 202);
    tf = open_bytes(rec);
    ASSERT_NE(tf, nullptr);
    EXPECT_TRUE(tread_full(buf.data(), 3, tf));
    tclose(tf);
}

TEST_F(TokenReader, FullWithoutSamplesNeedsTheRecord)
{
    // npts 0: no samples are needed, only the record.
    tok_layout s = small_file();
    s.npts = 0;
    std::vector<uint8_t> bytes = tok_bytes(s);
    token_file *tf = open_layout(s);
    ASSERT_NE(tf, nullptr);
    std::vector<int16_t> buf = sentinel_buf();
    EXPECT_TRUE(tread_full(buf.data(), 3, tf));
    // Car 4 has no record in the file (its block is car 1's run: cut it off).
    tclose(tf);
    bytes.resize(5 * TOK_BLOCK);
    tf = open_bytes(bytes);
    ASSERT_NE(tf, nullptr);
    EXPECT_FALSE(tread_full(buf.data(), 4, tf));
    expect_filled(buf, 0, 0);
    tclose(tf);
}

// ---- The sources -----------------------------------------------------------

enum class source_kind { file, memory };

// The same 1000 bytes (byte i holds i mod 251) as a file and in memory.
struct both_sources {
    temp_dir dir;
    std::vector<uint8_t> bytes;
    both_sources() : bytes(1000)
    {
        for (size_t i = 0; i < bytes.size(); i++)
            bytes[i] = static_cast<uint8_t>(i % 251);
        EXPECT_TRUE(write_file(dir / "f", bytes));
    }
    std::unique_ptr<tok_source> open(source_kind k) const
    {
        if (k == source_kind::file)
            return std::make_unique<tok_file_source>((dir / "f").c_str());
        return std::make_unique<tok_memory_source>(bytes);
    }
};

// Each step of a source's walk: a seek (len < 0) or a read of len bytes, and
// what it gives (for a read, its bytes from `from` on).
struct source_step {
    int64_t pos; // seek: where to; read: unused
    int64_t len; // read: how many bytes; -1 for a seek
    int64_t result;
    size_t from; // a read: the image's bytes it brings
};

TEST(TokenSource, SeekAndReadAlikeFromAFileAndFromMemory)
{
    const source_step walk[] = {
        {0, 10, 10, 0},      // a read from the start
        {0, 5, 5, 10},       // the next read follows on
        {990, -1, 990, 0},   // a seek...
        {0, 20, 10, 990},    // ...and a read cut short by the end
        {0, 4, 0, 0},        // at the end: nothing
        {-1, -1, -1, 0},     // a negative seek fails...
        {100, -1, 100, 0},   //
        {-512, -1, -1, 0},   //
        {0, 4, 4, 100},      // ...and leaves the position as it was
        {5000, -1, 5000, 0}, // past the end: a seek that holds...
        {0, 512, 0, 0},      // ...and reads nothing
        {999, -1, 999, 0},   //
        {0, 1, 1, 999},      // the last byte
        {0, 0, 0, 0},        // a read of nothing
        {1000, -1, 1000, 0}, //
        {0, 1, 0, 0},        // just past the last byte
    };
    both_sources b;
    for (source_kind k : {source_kind::file, source_kind::memory}) {
        SCOPED_TRACE(k == source_kind::file ? "file" : "memory");
        std::unique_ptr<tok_source> src = b.open(k);
        EXPECT_EQ(src->size(), 1000);
        for (const source_step &st : walk) {
            if (st.len < 0) {
                EXPECT_EQ(src->seek(st.pos), st.result) << "seek " << st.pos;
                continue;
            }
            std::vector<uint8_t> got(static_cast<size_t>(st.len) + 1, 0xEE);
            ASSERT_EQ(src->read(got.data(), static_cast<size_t>(st.len)), st.result) << "from " << st.from;
            for (size_t i = 0; i < static_cast<size_t>(st.result); i++)
                ASSERT_EQ(got[i], b.bytes[st.from + i]) << "from " << st.from << ", byte " << i;
            // Nothing is written past what was read.
            for (size_t i = static_cast<size_t>(st.result); i < got.size(); i++)
                ASSERT_EQ(got[i], 0xEE) << "from " << st.from << ", byte " << i;
        }
    }
}

// A source whose reads of sample runs (longer than one block) fail, or
// whose seeks past the car records fail: the header, the hitch and the
// cars read, a run counts -1 for each of its blocks, and the file is not
// whole.
class failing_source final : public tok_source {
public:
    enum class fails { run_reads, far_seeks };
    failing_source(std::span<const uint8_t> bytes, fails how) : inner_(bytes), how_(how) {}
    int64_t seek(int64_t pos) override
    {
        if (how_ == fails::far_seeks && pos >= 5 * static_cast<int64_t>(TOK_BLOCK))
            return -1;
        return inner_.seek(pos);
    }
    int64_t read(void *dst, size_t len) override
    {
        if (how_ == fails::run_reads && len > TOK_BLOCK)
            return -1;
        return inner_.read(dst, len);
    }
    int64_t size() override { return inner_.size(); }

private:
    tok_memory_source inner_;
    fails how_;
};

TEST(TokenSource, ARunThatCantBeReadCountsEachOfItsBlocksFailed)
{
    // small_file(): cars in blocks 2 to 4, two-block runs from block 5.
    const std::vector<uint8_t> bytes = tok_bytes(small_file());
    for (failing_source::fails how : {failing_source::fails::run_reads, failing_source::fails::far_seeks}) {
        failing_source src(bytes, how);
        token_file *tf = topen(src);
        ASSERT_NE(tf, nullptr);
        EXPECT_EQ(hit_i16(tf, hit::npts), 300);
        std::vector<int16_t> buf = sentinel_buf();
        EXPECT_EQ(tread(buf.data(), 2, tf), -2);
        EXPECT_EQ(car_i16(tf, car::win_start), 20); // the car record read
        EXPECT_EQ(buf[0], SENTINEL);
        EXPECT_FALSE(tread_full(buf.data(), 3, tf));
        tclose(tf);
    }
}

// Text from a file as UTF-8: a valid sequence passes as it is, any other
// byte is taken as Latin-1 (the expected bytes formed by Python's own
// UTF-8 decoder and that rule): overlong forms, surrogates, code points
// past U+10FFFF, lone continuation bytes and a sequence cut short.
TEST(TokenText, BytesThatAreNotUtf8AreTakenAsLatin1)
{
    struct row {
        const char *in, *out;
    };
    const row rows[] = {
        {"plain", "plain"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\xe2\x82\xac", "\xe2\x82\xac"},
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"}, // U+10FFFF
        {"\xed\x9f\xbf", "\xed\x9f\xbf"},         // U+D7FF, below the surrogates
        {"\xe0\xa0\x80", "\xe0\xa0\x80"},         // U+0800
        {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"}, // U+10000
        {"\xe0\x9f\xbf", "\xc3\xa0\xc2\x9f\xc2\xbf"},
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},
        {"\xf0\x8f\xbf\xbf", "\xc3\xb0\xc2\x8f\xc2\xbf\xc2\xbf"},
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},
        {"\xc1\xbf", "\xc3\x81\xc2\xbf"},
        {"a\xe2\x82", "a\xc3\xa2\xc2\x82"},
        {"\xf0\x9f\x98", "\xc3\xb0\xc2\x9f\xc2\x98"},
        {"\xf5\x80\x80\x80", "\xc3\xb5\xc2\x80\xc2\x80\xc2\x80"},
        {"\xe9t\xe9", "\xc3\xa9t\xc3\xa9"},
        {"\x80", "\xc2\x80"},
    };
    for (const row &r : rows)
        EXPECT_EQ(as_utf8(r.in), r.out) << r.in;
}

// A name is a recording's by its last four characters, ".tok" in any
// letter case.
TEST(TokenNames, ARecordingIsNamedDotTokInAnyCase)
{
    struct row {
        const char *name;
        bool named;
    };
    const row rows[] = {
        {"x.tok", true},  {"x.TOK", true},  {"a/b.ToK", true}, {".tok", true},       {"tok", false},
        {"x.tox", false}, {"x.t0k", false}, {"x.[ok", false},  {"x.tok.bak", false}, {"xttok", false},
        {"x.tOk", true},  {"x_tok", false}, {"x.to", false},   {"", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(tok_named(r.name), r.named) << r.name;
}

TEST(TokenSource, AFileThatCantBeOpenedOrReadFailsEveryRead)
{
    temp_dir dir;
    std::filesystem::create_directory(dir / "folder");
    uint8_t byte = 0;
    tok_file_source missing((dir / "absent").c_str());
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(missing.fd(), -1);
    EXPECT_EQ(missing.size(), -1);
    EXPECT_EQ(missing.read(&byte, 1), -1);
    // A folder opens, but gives no bytes.
    tok_file_source folder((dir / "folder").c_str());
    EXPECT_TRUE(folder.is_open());
    EXPECT_EQ(folder.read(&byte, 1), -1);
}

// tok_file_input reads an ordinary file below TOK_WHOLE_FILE_MAX whole,
// once: bytes written over the file afterwards are not seen. A larger file,
// a FIFO and a folder are read where their parts lie (the new bytes, the
// FIFO's and the folder's failed reads); the open tells a folder, and a
// missing name is no folder.
TEST(TokenSource, AnOrdinaryFileIsReadWholeOnceAndAnyOtherWhereItsPartsLie)
{
    temp_dir dir;
    const size_t max = TOK_WHOLE_FILE_MAX;
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A writer, so that opening the FIFO to read does not wait.
    const int writer = ::open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "TOKEN", 5), 5);
    struct input_case {
        const char *name;
        size_t size; // a file of this many bytes 'a' (unused for the others)
        bool open, folder, whole;
    } cases[] = {
        {"empty", 0, true, false, true},
        {"small", 27000, true, false, true},
        {"largest read whole", max - 1, true, false, true},
        {"too large", max, true, false, false},
        {"fifo", 0, true, false, false},
        {"folder", 0, true, true, false},
        {"absent", 0, false, false, false},
    };
    std::vector<uint8_t> buffer;
    for (const input_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir / c.name;
        const bool ordinary = c.open && !c.folder && std::string(c.name) != "fifo";
        if (ordinary) {
            ASSERT_TRUE(write_file(path, std::vector<uint8_t>(c.size, 'a')));
        }
        tok_file_input in(path.c_str(), buffer);
        EXPECT_EQ(in.is_open(), c.open);
        EXPECT_EQ(in.is_folder(), c.folder);
        EXPECT_EQ(in.fd() >= 0, c.open);
        if (ordinary) {
            // The same length in other bytes, in place.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            const std::vector<uint8_t> b(c.size, 'b');
            ASSERT_EQ(::pwrite(fd, b.data(), b.size(), 0), static_cast<ssize_t>(b.size()));
            ::close(fd);
        }
        tok_source &src = in.source();
        std::vector<uint8_t> got(c.size + 1, 0);
        ASSERT_EQ(src.seek(0), 0);
        const int64_t n = src.read(got.data(), got.size());
        if (!ordinary) {
            // What the file itself gives: no reading at a position.
            EXPECT_EQ(n, -1);
            continue;
        }
        ASSERT_EQ(n, static_cast<int64_t>(c.size));
        EXPECT_EQ(src.size(), static_cast<int64_t>(c.size));
        const uint8_t want = c.whole ? 'a' : 'b';
        EXPECT_EQ(std::count(got.begin(), got.begin() + n, want), n);
    }
    ::close(writer);
    // The buffer grew to the largest file read whole, and no further.
    EXPECT_EQ(buffer.size(), max);
}

// Every reading of every image gives the same results and bytes through
// the file as from memory: whole, cut anywhere, with positions before the
// start and far past the end.
TEST_F(TokenReader, FileAndMemoryGiveTheSameRecords)
{
    const std::vector<uint8_t> whole = tok_bytes(small_file());
    std::vector<std::pair<std::string, std::vector<uint8_t>>> cases;
    for (size_t len : {size_t{0}, size_t{3}, size_t{200}, size_t{512}, size_t{512 + 180}, size_t{4 * 512 + 100},
                       size_t{8 * 512 + 10}, size_t{9 * 512 + 599}, whole.size()})
        cases.emplace_back("first " + std::to_string(len) + " bytes",
                           std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(len)));
    for (int16_t base : {int16_t{-1}, int16_t{-2}, int16_t{2}}) {
        std::vector<uint8_t> b = whole;
        le::put_i16(b, hdr::hitch_base, base);
        cases.emplace_back("hitch_base " + std::to_string(base), b);
    }
    for (int32_t block : {-1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        tok_layout s = small_file();
        s.cars[1].data_block = block;
        s.cars[1].samples.clear();
        cases.emplace_back("car 2's run at block " + std::to_string(block), tok_bytes(s));
    }
    for (const auto &[what, bytes] : cases) {
        SCOPED_TRACE(what);
        token_file *f = topen(put(bytes).c_str());
        token_file *m = open_bytes(bytes);
        ASSERT_EQ(f == nullptr, m == nullptr);
        if (f == nullptr)
            continue;
        EXPECT_EQ(f->header_got, m->header_got);
        EXPECT_EQ(f->hitch_got, m->hitch_got);
        EXPECT_EQ(f->header, m->header);
        EXPECT_EQ(f->hitch, m->hitch);
        EXPECT_EQ(f->car, m->car);
        for (int c : {-2, -1, 0, 1, 2, 3, 4, 9, 100000}) {
            EXPECT_EQ(trdcar(c, f), trdcar(c, m)) << "car " << c;
            EXPECT_EQ(f->car, m->car) << "car " << c;
            std::vector<int16_t> fb = sentinel_buf(), mb = sentinel_buf();
            EXPECT_EQ(tread(fb.data(), c, f), tread(mb.data(), c, m)) << "car " << c;
            EXPECT_EQ(fb, mb) << "car " << c;
            EXPECT_EQ(tread_full(fb.data(), c, f), tread_full(mb.data(), c, m)) << "car " << c;
        }
        tclose(f);
        tclose(m);
    }
}

// ---- Fields both programs read --------------------------------------------

struct rate_case {
    int16_t mant, exp;
    int32_t wrapping, truncated; // tarvex's rule, pellux's rule
};

// The rates worked by hand: 25 x 10^9 is 5 x 2^32 + 3525163520, which as an
// int32 is -769803776; 10^32 and up are multiples of 2^32, so they wrap to 0.
TEST_F(TokenReader, TheTwoRateRules)
{
    const rate_case cases[] = {
        {25, 3, 25000, 25000},
        {48, 3, 48000, 48000},
        {8000, 0, 8000, 8000},
        {-25, 3, -25000, -25000},
        {25, -1, 25, 2},
        {-25, -1, -25, -2},
        {5, -32768, 5, 0},
        {25, 9, -769803776, 2147483647},
        {-25, 9, 769803776, -2147483647 - 1},
        {5, 32767, 0, 2147483647},
        {-5, 32767, 0, -2147483647 - 1},
        {0, 32767, 0, 0}, // 0 x infinity is no number
        {0, 3, 0, 0},
    };
    for (const rate_case &c : cases) {
        std::vector<uint8_t> bytes = tok_bytes(small_file());
        le::put_i16(bytes, hdr::rate_mant, c.mant);
        le::put_i16(bytes, hdr::rate_exp, c.exp);
        token_file *tf = open_bytes(bytes);
        ASSERT_NE(tf, nullptr);
        EXPECT_EQ(tok_rate_wrapping(tf), c.wrapping) << c.mant << "e" << c.exp;
        EXPECT_EQ(tok_rate_truncated(tf), c.truncated) << c.mant << "e" << c.exp;
        tclose(tf);
    }
}

TEST_F(TokenReader, PatientTextsBoundedByTheirSpace)
{
    tok_layout s = small_file();
    s.patient_last = std::string(13, 'L'); // a whole space: no NUL
    s.patient_first = "Jo";
    s.comment = std::string(82, 'c');
    s.test_date = "2026-12-14";
    for (char ear : {'L', 'R', 'l', '\0'}) {
        s.ear = ear;
        token_file *tf = open_layout(s);
        ASSERT_NE(tf, nullptr);
        const tok_patient p = tok_patient_of(tf);
        EXPECT_EQ(p.last, std::string(13, 'L'));
        EXPECT_EQ(p.first, "Jo");
        EXPECT_EQ(p.comment, std::string(82, 'c'));
        EXPECT_EQ(p.date, "2026-12-14");
        EXPECT_EQ(p.left, ear == 'L') << ear;
        tclose(tf);
    }
}

// The writer's tool: its files open with the reader and hold what was asked.
struct tokmake_case {
    int npts;
    int16_t rate_mant, rate_exp;
};

void PrintTo(const tokmake_case &c, std::ostream *os)
{
    *os << "npts " << c.npts << ", rate " << c.rate_mant << "e" << c.rate_exp;
}

class TokMake : public ::testing::TestWithParam<tokmake_case> {};

TEST_P(TokMake, WritesAFileTheReaderOpens)
{
    const tokmake_case &tc = GetParam();
    temp_dir dir;
    std::string out = dir / "made.tok";
    run_result r = run(TOKMAKE_BIN, {"--npts", std::to_string(tc.npts), "--rate-mant", std::to_string(tc.rate_mant),
                                     "--rate-exp", std::to_string(tc.rate_exp), out});
    ASSERT_EQ(r.status, 0) << r.err;
    token_file *tf = topen(out.c_str());
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->header_got, 512);
    EXPECT_EQ(tf->hitch_got, 226);
    EXPECT_EQ(hdr_i16(tf, hdr::format_code), 11111);
    EXPECT_EQ(hdr_i16(tf, hdr::rate_mant), tc.rate_mant);
    EXPECT_EQ(hdr_i16(tf, hdr::rate_exp), tc.rate_exp);
    EXPECT_EQ(hit_i16(tf, hit::ntok), 3);
    EXPECT_EQ(hit_i16(tf, hit::npts), tc.npts);
    std::vector<int16_t> buf(std::max<size_t>(tok_buffer_len(tc.npts), 1));
    for (int c = 1; c <= 3; c++)
        EXPECT_TRUE(tread_full(buf.data(), c, tf)) << "car " << c;
    EXPECT_EQ(car_name(tf), "response B");
    tclose(tf);
}

INSTANTIATE_TEST_SUITE_P(Args, TokMake,
                         ::testing::Values(tokmake_case{300, 25, 3}, tokmake_case{512, 25, 3},
                                           tokmake_case{4096, 48, 3}, tokmake_case{100, 25, -1},
                                           tokmake_case{1, 250, 2}));

} // namespace

namespace {

TEST(TokMakeUsage, HelpPrintsTheUsageAndBadArgumentsGiveIt)
{
    run_result help = run(TOKMAKE_BIN, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: tokmake [--npts N]", 0), 0u);
    EXPECT_NE(help.out.find("out.tok\n"), std::string::npos);

    for (std::vector<std::string> args : {std::vector<std::string>{}, {"--npts", "40000", "x.tok"}}) {
        run_result r = run(TOKMAKE_BIN, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, help.out);
    }
    run_result bad = run(TOKMAKE_BIN, {"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "tokmake: unknown argument --bogus\n");
}

} // namespace
