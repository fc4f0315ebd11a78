// One Level 4 record written straight to a file descriptor, for the tests
// of the record layout: the programs stream their records through a
// mat_sink instead.
#pragma once

#include <cstdint>
#include <memory>

#include "mat_wr.h"

// Writes one record at fd's current position, as a MAT-file of one record:
// name (NUL-terminated), then count elements of the type that P names, in
// little-endian order. True when every byte went out; false on a failed
// write, a negative count or a P outside 0..3.
inline bool mat_wr(int fd, const char *name, const void *data, int32_t count, int P)
{
    auto s = std::make_unique<mat_sink>();
    mat_start(*s, fd);
    return mat_record(*s, name, data, count, P) && mat_flush(*s);
}
