// TOKEN data file reader.
//
// A TOKEN file is addressed in 512-byte blocks: block 0 is the header, block
// hitch_base + 1 the hitch (patient and test record), block hitch_base + 1 + n
// the record of car n, and each car's samples start at its own data_block.
// The reader keeps the byte images of the header, the hitch and the current
// car in a token_file record; callers take fields from those images through
// the accessors below, at the offsets of the format. The bytes come from a
// source (source.h): the file topen(path) opens, or any source a caller
// hands topen, such as bytes in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "le.h"
#include "source.h"

constexpr size_t TOK_BLOCK = 512;     // bytes per block
constexpr size_t TOK_BLOCK_PTS = 256; // int16 samples per block
constexpr size_t TOK_HEADER_LEN = 512;
constexpr size_t TOK_HITCH_LEN = 226;
constexpr size_t TOK_CAR_LEN = 202;
constexpr int16_t TOK_MAGIC = -32000;

// Header (block 0).
namespace hdr {
constexpr size_t hitch_base = 10;   // int16
constexpr size_t rate_exp = 120;    // int16
constexpr size_t rate_mant = 122;   // int16
constexpr size_t magic = 124;       // int16
constexpr size_t format_code = 126; // int16
constexpr size_t file_type = 128;   // text, 6 bytes
constexpr size_t file_type_len = 6;
} // namespace hdr

// Hitch (block hitch_base + 1, first 226 bytes).
namespace hit {
constexpr size_t ntok = 0;        // int16
constexpr size_t npts = 2;        // int16
constexpr size_t preload_car = 6; // int16
constexpr size_t comment = 26;    // text, 82 bytes
constexpr size_t comment_len = 82;
constexpr size_t patient_last = 108; // text, 13 bytes
constexpr size_t patient_last_len = 13;
constexpr size_t patient_first = 121; // text, 12 bytes
constexpr size_t patient_first_len = 12;
constexpr size_t ear = 133;          // char
constexpr size_t target_level = 158; // float32, Pa
constexpr size_t stability = 162;    // float32, %
constexpr size_t noise_limit = 166;  // float32, mPa
constexpr size_t test_time = 174;    // int16, s
constexpr size_t test_date = 176;    // text, 16 bytes
constexpr size_t test_date_len = 16;
constexpr size_t accepted = 192; // text, 16 bytes
constexpr size_t accepted_len = 16;
constexpr size_t sets_sweeps = 208; // text, 16 bytes
constexpr size_t sets_sweeps_len = 16;
constexpr size_t stim_mode = 224; // int16
} // namespace hit

// Car record (block hitch_base + 1 + n, first 202 bytes).
namespace car {
constexpr size_t data_block = 2; // int32
constexpr size_t half_reps = 12; // int16
constexpr size_t atten = 22;     // int16, 1/100 dB
constexpr size_t scale_num = 30; // int32
constexpr size_t scale_den = 34; // int16
constexpr size_t car_name = 40;  // text, 124 bytes
constexpr size_t car_name_len = 124;
constexpr size_t win_start = 164;       // int16
constexpr size_t win_end = 166;         // int16
constexpr size_t pa_per_unit = 178;     // float32
constexpr size_t counts_per_volt = 194; // float32
constexpr size_t volts_per_pa = 198;    // float32
} // namespace car

struct token_file {
    // Where every read goes: the file topen(path) opened (owned here and
    // closed by tclose), or the source a caller handed topen.
    tok_source *src = nullptr;
    std::unique_ptr<tok_source> owned;
    std::array<uint8_t, TOK_HEADER_LEN> header{};
    std::array<uint8_t, TOK_HITCH_LEN> hitch{};
    std::array<uint8_t, TOK_CAR_LEN> car{};
    // What topen's header and hitch reads returned, so that a caller can
    // tell a cut-off file from a whole one.
    int header_got = 0;
    int hitch_got = 0;
};

// Opens the file at path (read-only) and reads its header, hitch and
// preloaded car: null when the file can't be opened or its magic is wrong.
token_file *topen(const char *path);
// The same over src, which the caller keeps until tclose (tclose leaves it
// as it is): null when the magic is wrong.
token_file *topen(tok_source &src);
int trdheader(token_file *tf);
int trdhitch(token_file *tf);
int trdcar(int n, token_file *tf);
int trddata(int16_t *buf, token_file *tf);
int tread(int16_t *buf, int n, token_file *tf);
void tclose(token_file *tf);

// Whether topen read the header and the hitch in full: a file cut off
// before the end of either is truncated.
inline bool thead_whole(const token_file *tf)
{
    return tf->header_got == static_cast<int>(TOK_HEADER_LEN) && tf->hitch_got == static_cast<int>(TOK_HITCH_LEN);
}

// tread that tells whether car n's record and its npts samples were read in
// full (a last block cut short after the npts-th sample still counts as
// full). Car n is the current car afterwards, as with tread.
bool tread_full(int16_t *buf, int n, token_file *tf);

// Room a sample buffer needs for tread: whole blocks of 256 values.
inline size_t tok_buffer_len(int npts)
{
    return npts > 0 ? (static_cast<size_t>(npts) + TOK_BLOCK_PTS - 1) / TOK_BLOCK_PTS * TOK_BLOCK_PTS : 0;
}

// A text field: its bytes up to the first NUL or the end of its space.
inline std::string_view tok_text(const uint8_t *field, size_t space)
{
    size_t n = 0;
    while (n < space && field[n] != 0)
        n++;
    return {reinterpret_cast<const char *>(field), n};
}

// Field accessors.
inline int16_t hdr_i16(const token_file *t, size_t off)
{
    return le::get_i16(t->header, off);
}
inline int16_t hit_i16(const token_file *t, size_t off)
{
    return le::get_i16(t->hitch, off);
}
inline float hit_f32(const token_file *t, size_t off)
{
    return le::get_f32(t->hitch, off);
}
inline std::string_view hit_text(const token_file *t, size_t off, size_t len)
{
    return tok_text(t->hitch.data() + off, len);
}
inline int16_t car_i16(const token_file *t, size_t off)
{
    return le::get_i16(t->car, off);
}
inline int32_t car_i32(const token_file *t, size_t off)
{
    return le::get_i32(t->car, off);
}
inline float car_f32(const token_file *t, size_t off)
{
    return le::get_f32(t->car, off);
}
inline std::string_view car_text(const token_file *t, size_t off, size_t len)
{
    return tok_text(t->car.data() + off, len);
}
