// mat_wr: one Level 4 matrix record.
#include "mat_wr.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "le.h"
#include "write_all.h"

namespace {

// Record header, five int32 in this order.
namespace mhdr {
constexpr size_t type = 0;    // 1000*M + 100*O + 10*P + T; here M = O = 0, T = 0 or 1 (text)
constexpr size_t mrows = 4;   // rows: the elements of a column vector, 1 for text
constexpr size_t ncols = 8;   // columns: 1 for a column vector, the length of a text
constexpr size_t imagf = 12;  // 0: real
constexpr size_t namlen = 16; // name length with its NUL
constexpr size_t len = 20;
} // namespace mhdr

void put(mat_sink &s, const void *data, size_t len)
{
    const auto *p = static_cast<const uint8_t *>(data);
    while (len > 0 && s.error == 0) {
        // A run at least a whole buffer long, with nothing waiting before
        // it, goes out straight from where it lies.
        if (s.used == 0 && len >= s.buf.size()) {
            s.error = write_all(s.fd, p, len);
            return;
        }
        size_t n = std::min(len, s.buf.size() - s.used);
        std::memcpy(s.buf.data() + s.used, p, n);
        s.used += n;
        p += n;
        len -= n;
        if (s.used == s.buf.size())
            mat_flush(s);
    }
}

// The elements as little-endian bytes. They are copied out of data with
// memcpy, so data needs no particular alignment; on a little-endian host
// that is all there is to do.
void put_elements(mat_sink &s, const void *data, size_t count, int P)
{
    const size_t w = bsiz[static_cast<size_t>(P)];
    const auto *src = static_cast<const uint8_t *>(data);
    if constexpr (std::endian::native == std::endian::little) {
        put(s, src, count * w);
        return;
    }
    for (size_t i = 0; i < count && s.error == 0; i++) {
        std::array<uint8_t, 8> e{};
        std::span<uint8_t> out(e.data(), w);
        switch (P) {
        case MAT_F64: {
            uint64_t u;
            std::memcpy(&u, src + i * w, sizeof u);
            le::put_u32(out, 0, static_cast<uint32_t>(u));
            le::put_u32(out, 4, static_cast<uint32_t>(u >> 32));
            break;
        }
        case MAT_F32:
        case MAT_I32: {
            uint32_t u;
            std::memcpy(&u, src + i * w, sizeof u);
            le::put_u32(out, 0, u);
            break;
        }
        default: {
            uint16_t u;
            std::memcpy(&u, src + i * w, sizeof u);
            le::put_u16(out, 0, u);
            break;
        }
        }
        put(s, e.data(), w);
    }
}

// The header and the name of a record of mrows x ncols elements.
void put_header(mat_sink &s, const char *name, int32_t type, int32_t mrows, int32_t ncols)
{
    const size_t n = std::strlen(name);
    std::array<uint8_t, mhdr::len> h{};
    le::put_i32(h, mhdr::type, type);
    le::put_i32(h, mhdr::mrows, mrows);
    le::put_i32(h, mhdr::ncols, ncols);
    le::put_i32(h, mhdr::imagf, 0);
    le::put_i32(h, mhdr::namlen, static_cast<int32_t>(n + 1));
    put(s, h.data(), h.size());
    put(s, name, n + 1);
}

} // namespace

void mat_start(mat_sink &s, int fd, int error)
{
    s.fd = fd;
    s.error = fd < 0 && error == 0 ? EBADF : error;
    s.used = 0;
}

bool mat_record(mat_sink &s, const char *name, const void *data, int32_t count, int P)
{
    if (P < 0 || P > 3 || count < 0)
        return false;
    put_header(s, name, 10 * P, count, 1);
    put_elements(s, data, static_cast<size_t>(count), P);
    return s.error == 0;
}

bool mat_text(mat_sink &s, const char *name, const char *text, size_t size)
{
    // Level 4 text: the character codes as numbers of any precision, with
    // T = 1. Doubles hold every code exactly, and libmatio, SciPy and Octave
    // load them as characters.
    std::array<double, MAT_TEXT_MAX> codes;
    const size_t n = std::min(size, MAT_TEXT_MAX);
    for (size_t i = 0; i < n; i++)
        codes[i] = static_cast<unsigned char>(text[i]);
    put_header(s, name, 10 * MAT_F64 + 1, 1, static_cast<int32_t>(n));
    put_elements(s, codes.data(), n, MAT_F64);
    return s.error == 0;
}

uint8_t *mat_float_room(mat_sink &s, const char *name, int32_t count)
{
    const size_t head = mhdr::len + std::strlen(name) + 1;
    if (std::endian::native != std::endian::little || count < 0 || s.error != 0 ||
        head + static_cast<size_t>(count) * bsiz[MAT_F32] > s.buf.size())
        return nullptr;
    if (s.used + head + static_cast<size_t>(count) * bsiz[MAT_F32] > s.buf.size() && !mat_flush(s))
        return nullptr;
    put_header(s, name, 10 * MAT_F32, count, 1);
    uint8_t *room = s.buf.data() + s.used;
    s.used += static_cast<size_t>(count) * bsiz[MAT_F32];
    return room;
}

bool mat_flush(mat_sink &s)
{
    if (s.error == 0 && s.used > 0)
        s.error = write_all(s.fd, s.buf.data(), s.used);
    s.used = 0;
    return s.error == 0;
}
