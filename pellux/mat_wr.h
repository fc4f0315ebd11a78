// Level 4 MAT-file records.
//
// A Level 4 MAT-file is a run of matrix records laid back to back, with no
// file header and no padding. Each record is a 20-byte header of five int32
// (type, mrows, ncols, imagf, namlen), the name with its NUL, and the
// elements. pellux writes real matrices in little-endian IEEE order, so
// imagf is 0 and type is 10 * P for a numeric matrix, 10 * P + 1 for text
// (the format's text flag T = 1: readers load the elements as character
// codes). Its numbers are column vectors (ncols 1), its text one row of
// characters (mrows 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// Precision codes: the element type of a record.
enum mat_prec : int {
    MAT_F64 = 0, // double
    MAT_F32 = 1, // float
    MAT_I32 = 2, // int32_t
    MAT_I16 = 3, // int16_t
};

// Bytes per element, indexed by precision code.
constexpr std::array<size_t, 4> bsiz = {8, 4, 4, 2};

// A MAT-file on its way out through a buffer of fixed size: records are
// appended with mat_record and reach fd whenever the buffer fills and at
// mat_flush, so a file of any size costs the same memory, and an ordinary
// recording goes out with a single write. After the first failed write
// nothing more is written; error keeps its errno.
constexpr size_t MAT_SINK_LEN = 65536;
struct mat_sink {
    int fd = -1;
    int error = 0;
    size_t used = 0;
    std::array<uint8_t, MAT_SINK_LEN> buf;
};

// Starts a new MAT-file for fd in s (a negative fd: one that could not be
// created, whose errno is given as error).
void mat_start(mat_sink &s, int fd, int error = 0);
// Appends one record of a column vector; false on a negative count or a P
// outside 0..3 (and nothing appended), or once a write has failed.
bool mat_record(mat_sink &s, const char *name, const void *data, int32_t count, int P);
// Appends one record of a text matrix: 1 x size, each byte of text as its
// code (0 .. 255) in a double, with the text flag; false once a write has
// failed. At most MAT_TEXT_MAX bytes are taken.
constexpr size_t MAT_TEXT_MAX = 256;
bool mat_text(mat_sink &s, const char *name, const char *text, size_t size);
// Appends the header of a record of a column of count floats and returns
// where its count * 4 bytes of elements go in the buffer, for the caller
// to fill with the floats' little-endian bytes (the record is whole once
// they are there, before anything else is appended); nullptr, with nothing
// appended, where they would not fit in the buffer with the header, on a
// host that is not little-endian, on a negative count or once a write has
// failed. Saves copying the elements through a buffer of the caller's own.
uint8_t *mat_float_room(mat_sink &s, const char *name, int32_t count);
// Writes out what the buffer holds; false once a write has failed.
bool mat_flush(mat_sink &s);
