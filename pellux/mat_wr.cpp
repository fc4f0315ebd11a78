// mat_wr: one Level 4 matrix record.
#include "mat_wr.h"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <span>
#include <vector>

#include "le.h"

namespace {

// Record header, five int32 in this order.
namespace mhdr {
constexpr size_t type = 0;   // 1000*M + 100*O + 10*P + T; here M = O = T = 0
constexpr size_t mrows = 4;  // number of elements
constexpr size_t ncols = 8;  // 1: a column vector
constexpr size_t imagf = 12; // 0: real
constexpr size_t namlen = 16; // name length with its NUL
constexpr size_t len = 20;
} // namespace mhdr

// Appends the elements as little-endian bytes. The element values are
// copied out of data with memcpy, so data needs no particular alignment; on
// a little-endian host that is all there is to do.
void put_elements(std::vector<uint8_t> &buf, const void *data, size_t count, int P)
{
    const size_t w = bsiz[static_cast<size_t>(P)];
    const size_t at = buf.size();
    buf.resize(at + count * w);
    const auto *src = static_cast<const uint8_t *>(data);
    if constexpr (std::endian::native == std::endian::little) {
        if (count > 0)
            std::memcpy(buf.data() + at, src, count * w);
        return;
    }
    std::span<uint8_t> out(buf.data() + at, count * w);
    for (size_t i = 0; i < count; i++) {
        const uint8_t *e = src + i * w;
        switch (P) {
        case MAT_F64: {
            double v;
            std::memcpy(&v, e, sizeof v);
            uint64_t u = std::bit_cast<uint64_t>(v);
            le::put_u32(out, i * w, static_cast<uint32_t>(u));
            le::put_u32(out, i * w + 4, static_cast<uint32_t>(u >> 32));
            break;
        }
        case MAT_F32: {
            float v;
            std::memcpy(&v, e, sizeof v);
            le::put_f32(out, i * w, v);
            break;
        }
        case MAT_I32: {
            int32_t v;
            std::memcpy(&v, e, sizeof v);
            le::put_i32(out, i * w, v);
            break;
        }
        default: {
            int16_t v;
            std::memcpy(&v, e, sizeof v);
            le::put_i16(out, i * w, v);
            break;
        }
        }
    }
}

} // namespace

bool mat_record(std::vector<uint8_t> &buf, const char *name, const void *data, int32_t count, int P)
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

    buf.insert(buf.end(), h.begin(), h.end());
    buf.insert(buf.end(), name, name + n + 1);
    put_elements(buf, data, static_cast<size_t>(count), P);
    return true;
}

bool mat_put(int fd, const void *buf, size_t len)
{
    const auto *p = static_cast<const uint8_t *>(buf);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

bool mat_wr(int fd, const char *name, const void *data, int32_t count, int P)
{
    std::vector<uint8_t> rec;
    return mat_record(rec, name, data, count, P) && mat_put(fd, rec.data(), rec.size());
}
