// Level 4 MAT-file records.
//
// A Level 4 MAT-file is a run of matrix records laid back to back, with no
// file header and no padding. Each record is a 20-byte header of five int32
// (type, mrows, ncols, imagf, namlen), the name with its NUL, and the
// elements. pellux writes only real column vectors in little-endian IEEE
// order, so type is 10 * P, ncols is 1 and imagf is 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Precision codes: the element type of a record.
enum mat_prec : int {
    MAT_F64 = 0, // double
    MAT_F32 = 1, // float
    MAT_I32 = 2, // int32_t
    MAT_I16 = 3, // int16_t
};

// Bytes per element, indexed by precision code.
constexpr std::array<size_t, 4> bsiz = {8, 4, 4, 2};

// Writes one record at fd's current position: name (NUL-terminated), then
// count elements of the type that P names, taken from data and written in
// little-endian order whatever the host. The position is left just past the
// record, so successive calls lay records back to back.
//
// Returns true when every byte went out; false on a failed or short write
// (a full disk, a bad descriptor), on a negative count or on a P outside
// 0..3. After a false the file may hold a partial record.
bool mat_wr(int fd, const char *name, const void *data, int32_t count, int P);

// Appends the same record to buf instead; false (and nothing appended) on a
// negative count or a P outside 0..3. A whole MAT-file can so be built in
// memory and written with one mat_put.
bool mat_record(std::vector<uint8_t> &buf, const char *name, const void *data, int32_t count, int P);

// write(2) until all of len went out; a short write that makes no progress
// (a full disk) or any error other than EINTR fails.
bool mat_put(int fd, const void *buf, size_t len);
