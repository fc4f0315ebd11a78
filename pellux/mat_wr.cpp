// mat_wr: one Level 4 matrix record.
#include "mat_wr.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "le.h"
#include "staged.h"

namespace {

// Record header, five int32 in this order.
namespace mhdr {
constexpr size_t type = 0;    // 1000*M + 100*O + 10*P + T; here M = O = T = 0
constexpr size_t mrows = 4;   // number of elements
constexpr size_t ncols = 8;   // 1: a column vector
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
    const size_t n = std::strlen(name);

    std::array<uint8_t, mhdr::len> h{};
    le::put_i32(h, mhdr::type, 10 * P);
    le::put_i32(h, mhdr::mrows, count);
    le::put_i32(h, mhdr::ncols, 1);
    le::put_i32(h, mhdr::imagf, 0);
    le::put_i32(h, mhdr::namlen, static_cast<int32_t>(n + 1));

    put(s, h.data(), h.size());
    put(s, name, n + 1);
    put_elements(s, data, static_cast<size_t>(count), P);
    return s.error == 0;
}

bool mat_flush(mat_sink &s)
{
    if (s.error == 0 && s.used > 0)
        s.error = write_all(s.fd, s.buf.data(), s.used);
    s.used = 0;
    return s.error == 0;
}

bool mat_wr(int fd, const char *name, const void *data, int32_t count, int P)
{
    auto s = std::make_unique<mat_sink>();
    mat_start(*s, fd);
    return mat_record(*s, name, data, count, P) && mat_flush(*s);
}
