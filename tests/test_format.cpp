// The file formats pinned by numbers written here, not taken from the
// headers that the reader and the writers use: a TOKEN file laid out byte by
// byte at the format's offsets must read back field for field, the test
// writer must put each field at its offset, and a MAT record must have its
// fields where the Level 4 layout puts them. A wrong offset in token.h (or
// in the writers) fails here even when a round trip through the same wrong
// offset would not.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mat_wr.h"
#include "mat_wr_one.h"
#include "run.h"
#include "token.h"
#include "tokwrite.h"

namespace {

using bytes = std::vector<uint8_t>;

// Little-endian stores of the test's own, at absolute byte positions.
void p16(bytes &f, size_t at, int v)
{
    f[at] = static_cast<uint8_t>(v & 0xff);
    f[at + 1] = static_cast<uint8_t>((v >> 8) & 0xff);
}
void p32(bytes &f, size_t at, int64_t v)
{
    for (int i = 0; i < 4; i++)
        f[at + static_cast<size_t>(i)] = static_cast<uint8_t>((v >> (8 * i)) & 0xff);
}
void pf(bytes &f, size_t at, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    p32(f, at, u);
}
// A text field filled to its whole space with c, no NUL.
void pfill(bytes &f, size_t at, size_t space, char c)
{
    for (size_t i = 0; i < space; i++)
        f[at + i] = static_cast<uint8_t>(c);
}
int g16(const bytes &f, size_t at)
{
    return static_cast<int16_t>(f[at] | (f[at + 1] << 8));
}
int64_t g32(const bytes &f, size_t at)
{
    uint32_t u = static_cast<uint32_t>(f[at]) | static_cast<uint32_t>(f[at + 1]) << 8 |
                 static_cast<uint32_t>(f[at + 2]) << 16 | static_cast<uint32_t>(f[at + 3]) << 24;
    return static_cast<int32_t>(u);
}
float gf(const bytes &f, size_t at)
{
    uint32_t u = static_cast<uint32_t>(g32(f, at));
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

// Blocks of 512 bytes: the header in block 0, hitch_base 2 puts the hitch in
// block 3 and car n in block 3 + n; car 2's samples in block 9.
constexpr size_t B = 512;
constexpr size_t HITCH = 3 * B;
constexpr size_t CAR2 = 5 * B;

bytes literal_file()
{
    bytes f(11 * B, 0);
    // Header.
    p16(f, 10, 2);   // hitch_base
    p16(f, 120, 3);  // rate_exp
    p16(f, 122, 25); // rate_mant
    f[124] = 0x00;   // magic -32000
    f[125] = 0x83;
    f[126] = 0x67; // format_code 11111
    f[127] = 0x2b;
    std::memcpy(&f[128], "TEOAE", 6); // file_type, NUL included
    // Hitch.
    p16(f, HITCH + 0, 3);           // ntok
    p16(f, HITCH + 2, 300);         // npts
    p16(f, HITCH + 6, 2);           // preload_car
    pfill(f, HITCH + 26, 82, 'c');  // comment
    pfill(f, HITCH + 108, 13, 'L'); // patient_last
    pfill(f, HITCH + 121, 12, 'F'); // patient_first
    f[HITCH + 133] = 'L';           // ear
    pf(f, HITCH + 158, 0.02f);      // target_level
    pf(f, HITCH + 162, 98.5f);      // stability
    pf(f, HITCH + 166, 2.0f);       // noise_limit
    p16(f, HITCH + 174, 61);        // test_time
    pfill(f, HITCH + 176, 16, 'd'); // test_date
    pfill(f, HITCH + 192, 16, 'a'); // accepted
    pfill(f, HITCH + 208, 16, 's'); // sets_sweeps
    p16(f, HITCH + 224, -7);        // stim_mode, the hitch's last field
    f[HITCH + 226] = 'X';           // past the 226 bytes the reader takes
    // Car 2.
    p32(f, CAR2 + 2, 9);           // data_block
    p16(f, CAR2 + 12, 250);        // half_reps
    p16(f, CAR2 + 22, 1250);       // atten
    p32(f, CAR2 + 30, -100000);    // scale_num
    p16(f, CAR2 + 34, 7);          // scale_den
    pfill(f, CAR2 + 40, 124, 'n'); // car_name
    p16(f, CAR2 + 164, -12);       // win_start
    p16(f, CAR2 + 166, 300);       // win_end
    pf(f, CAR2 + 178, 1.5e-6f);    // pa_per_unit
    pf(f, CAR2 + 194, 3276.7f);    // counts_per_volt
    pf(f, CAR2 + 198, 0.05f);      // volts_per_pa, the car's last field
    f[CAR2 + 202] = 'X';           // past the 202 bytes the reader takes
    // Car 2's 300 samples from block 9 on: two blocks, the second partly.
    for (int i = 0; i < 300; i++)
        p16(f, 9 * B + 2 * static_cast<size_t>(i), i * 100 - 15000);
    f.resize(9 * B + 600);
    return f;
}

TEST(TokenFormat, RecordLengths)
{
    EXPECT_EQ(TOK_BLOCK, 512u);
    EXPECT_EQ(TOK_BLOCK_PTS, 256u);
    EXPECT_EQ(TOK_HEADER_LEN, 512u);
    EXPECT_EQ(TOK_HITCH_LEN, 226u);
    EXPECT_EQ(TOK_CAR_LEN, 202u);
    EXPECT_EQ(TOK_MAGIC, -32000);
}

TEST(TokenFormat, EveryFieldReadsFromItsOffset)
{
    const bytes f = literal_file();
    tok_memory_source src(f);
    token_file *tf = topen(src);
    ASSERT_NE(tf, nullptr);
    EXPECT_EQ(tf->header_got, 512);
    EXPECT_EQ(tf->hitch_got, 226);

    EXPECT_EQ(hdr_i16(tf, hdr::hitch_base), 2);
    EXPECT_EQ(hdr_i16(tf, hdr::rate_exp), 3);
    EXPECT_EQ(hdr_i16(tf, hdr::rate_mant), 25);
    EXPECT_EQ(hdr_i16(tf, hdr::magic), -32000);
    EXPECT_EQ(hdr_i16(tf, hdr::format_code), 11111);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(tf->header.data() + hdr::file_type), hdr::file_type_len),
              std::string("TEOAE\0", 6));

    EXPECT_EQ(hit_i16(tf, hit::ntok), 3);
    EXPECT_EQ(hit_i16(tf, hit::npts), 300);
    EXPECT_EQ(hit_i16(tf, hit::preload_car), 2);
    // Each full text field ends at the end of its space, not in the next.
    EXPECT_EQ(hit_text(tf, hit::comment, hit::comment_len), std::string(82, 'c'));
    EXPECT_EQ(hit_text(tf, hit::patient_last, hit::patient_last_len), std::string(13, 'L'));
    EXPECT_EQ(hit_text(tf, hit::patient_first, hit::patient_first_len), std::string(12, 'F'));
    EXPECT_EQ(tf->hitch[hit::ear], 'L');
    EXPECT_EQ(hit_f32(tf, hit::target_level), 0.02f);
    EXPECT_EQ(hit_f32(tf, hit::stability), 98.5f);
    EXPECT_EQ(hit_f32(tf, hit::noise_limit), 2.0f);
    EXPECT_EQ(hit_i16(tf, hit::test_time), 61);
    EXPECT_EQ(hit_text(tf, hit::test_date, hit::test_date_len), std::string(16, 'd'));
    EXPECT_EQ(hit_text(tf, hit::accepted, hit::accepted_len), std::string(16, 'a'));
    EXPECT_EQ(hit_text(tf, hit::sets_sweeps, hit::sets_sweeps_len), std::string(16, 's'));
    EXPECT_EQ(hit_i16(tf, hit::stim_mode), -7);

    // preload_car 2: car 2 is the current car after topen.
    EXPECT_EQ(car_i32(tf, car::data_block), 9);
    EXPECT_EQ(car_i16(tf, car::half_reps), 250);
    EXPECT_EQ(car_i16(tf, car::atten), 1250);
    EXPECT_EQ(car_i32(tf, car::scale_num), -100000);
    EXPECT_EQ(car_i16(tf, car::scale_den), 7);
    EXPECT_EQ(car_text(tf, car::car_name, car::car_name_len), std::string(124, 'n'));
    EXPECT_EQ(car_i16(tf, car::win_start), -12);
    EXPECT_EQ(car_i16(tf, car::win_end), 300);
    EXPECT_EQ(car_f32(tf, car::pa_per_unit), 1.5e-6f);
    EXPECT_EQ(car_f32(tf, car::counts_per_volt), 3276.7f);
    EXPECT_EQ(car_f32(tf, car::volts_per_pa), 0.05f);

    // The samples: whole blocks from data_block on.
    std::vector<int16_t> buf(512, 1);
    EXPECT_EQ(tread(buf.data(), 2, tf), 600);
    for (int i = 0; i < 300; i++)
        ASSERT_EQ(buf[static_cast<size_t>(i)], i * 100 - 15000) << i;
    tclose(tf);
}

TEST(TokenFormat, WriterPutsEveryFieldAtItsOffset)
{
    tok_layout s;
    s.hitch_base = 2;
    s.rate_exp = 3;
    s.rate_mant = 25;
    s.preload_car = 2;
    s.comment = "a comment";
    s.patient_last = "Last";
    s.patient_first = "First";
    s.ear = 'R';
    s.target_level = 0.02f;
    s.stability = 98.5f;
    s.noise_limit = 2.0f;
    s.test_time = 61;
    s.test_date = "2026-12-14";
    s.accepted = "yes";
    s.sets_sweeps = "2 x 260";
    s.stim_mode = -7;
    for (int k = 1; k <= 3; k++) {
        tok_car c;
        c.half_reps = static_cast<int16_t>(250 + k);
        c.atten = 1250;
        c.scale_num = -100000;
        c.scale_den = 7;
        c.name = "car";
        c.win_start = -12;
        c.win_end = 300;
        c.pa_per_unit = 1.5e-6f;
        c.counts_per_volt = 3276.7f;
        c.volts_per_pa = 0.05f;
        c.samples.assign(300, static_cast<int16_t>(k));
        s.cars.push_back(c);
    }
    const bytes f = tok_bytes(s);

    EXPECT_EQ(g16(f, 10), 2);
    EXPECT_EQ(g16(f, 120), 3);
    EXPECT_EQ(g16(f, 122), 25);
    EXPECT_EQ(f[124], 0x00);
    EXPECT_EQ(f[125], 0x83);
    EXPECT_EQ(f[126], 0x67);
    EXPECT_EQ(f[127], 0x2b);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[128]), 6), std::string("TEOAE\0", 6));

    EXPECT_EQ(g16(f, HITCH + 0), 3);
    EXPECT_EQ(g16(f, HITCH + 2), 300);
    EXPECT_EQ(g16(f, HITCH + 6), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 26]), 10), std::string("a comment\0", 10));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 108]), 5), std::string("Last\0", 5));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 121]), 6), std::string("First\0", 6));
    EXPECT_EQ(f[HITCH + 133], 'R');
    EXPECT_EQ(gf(f, HITCH + 158), 0.02f);
    EXPECT_EQ(gf(f, HITCH + 162), 98.5f);
    EXPECT_EQ(gf(f, HITCH + 166), 2.0f);
    EXPECT_EQ(g16(f, HITCH + 174), 61);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 176]), 10), "2026-12-14");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 192]), 4), std::string("yes\0", 4));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[HITCH + 208]), 7), "2 x 260");
    EXPECT_EQ(g16(f, HITCH + 224), -7);

    for (int k = 1; k <= 3; k++) {
        const size_t car = (3 + static_cast<size_t>(k)) * B;
        // Sample runs after the three car records: blocks 7, 9, 11.
        const int64_t run = 7 + 2 * (k - 1);
        EXPECT_EQ(g32(f, car + 2), run) << k;
        EXPECT_EQ(g16(f, car + 12), 250 + k);
        EXPECT_EQ(g16(f, car + 22), 1250);
        EXPECT_EQ(g32(f, car + 30), -100000);
        EXPECT_EQ(g16(f, car + 34), 7);
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[car + 40]), 4), std::string("car\0", 4));
        EXPECT_EQ(g16(f, car + 164), -12);
        EXPECT_EQ(g16(f, car + 166), 300);
        EXPECT_EQ(gf(f, car + 178), 1.5e-6f);
        EXPECT_EQ(gf(f, car + 194), 3276.7f);
        EXPECT_EQ(gf(f, car + 198), 0.05f);
        EXPECT_EQ(g16(f, static_cast<size_t>(run) * B), k);
        EXPECT_EQ(g16(f, static_cast<size_t>(run) * B + 2 * 299), k);
    }
    EXPECT_EQ(f.size(), 13 * B);
}

// A Level 4 record: type, mrows, ncols, imagf and namlen as int32 at 0, 4,
// 8, 12 and 16; the name with its NUL at 20; the elements right after it.
TEST(MatFormat, RecordFieldsAtTheirOffsets)
{
    struct rec_case {
        int P;
        int64_t type;
        size_t width;
    };
    const rec_case cases[] = {{MAT_F64, 0, 8}, {MAT_F32, 10, 4}, {MAT_I32, 20, 4}, {MAT_I16, 30, 2}};
    const double d[3] = {1.5, -2.0, 0.25};
    const float fl[3] = {1.5f, -2.0f, 0.25f};
    const int32_t i32[3] = {-1, 65536, 7};
    const int16_t i16[3] = {-1, 256, 7};
    const void *data[4] = {d, fl, i32, i16};

    for (const rec_case &c : cases) {
        temp_dir dir;
        std::string path = dir / "r.mat";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(mat_wr(fd, "tok12", data[c.P], 3, c.P));
        ::close(fd);
        std::string s = read_file(path);
        bytes f(s.begin(), s.end());
        ASSERT_EQ(f.size(), 20 + 6 + 3 * c.width) << c.P;
        EXPECT_EQ(g32(f, 0), c.type);
        EXPECT_EQ(g32(f, 4), 3);  // mrows
        EXPECT_EQ(g32(f, 8), 1);  // ncols
        EXPECT_EQ(g32(f, 12), 0); // imagf
        EXPECT_EQ(g32(f, 16), 6); // namlen, NUL included
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&f[20]), 6), std::string("tok12\0", 6));
        const size_t e = 26;
        switch (c.P) {
        case MAT_F64: {
            uint64_t u = static_cast<uint64_t>(static_cast<uint32_t>(g32(f, e + 8))) |
                         static_cast<uint64_t>(static_cast<uint32_t>(g32(f, e + 12))) << 32;
            double v;
            std::memcpy(&v, &u, 8);
            EXPECT_EQ(v, -2.0);
            break;
        }
        case MAT_F32: EXPECT_EQ(gf(f, e + 4), -2.0f); break;
        case MAT_I32: EXPECT_EQ(g32(f, e + 4), 65536); break;
        default: EXPECT_EQ(g16(f, e + 2), 256); break;
        }
    }
}

} // namespace
