// Little-endian field access over byte images.
//
// Every binary field of a TOKEN file and of a MAT-file is read or written
// through these helpers: a value is copied out of (or into) a byte image with
// memcpy and put into host order with explicit shifts, so nothing depends on
// the host's byte order or on how a compiler lays out a struct.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace le {

inline uint16_t get_u16(std::span<const uint8_t> b, size_t off)
{
    return static_cast<uint16_t>(b[off] | (b[off + 1] << 8));
}

inline int16_t get_i16(std::span<const uint8_t> b, size_t off)
{
    return static_cast<int16_t>(get_u16(b, off));
}

inline uint32_t get_u32(std::span<const uint8_t> b, size_t off)
{
    return static_cast<uint32_t>(b[off]) | (static_cast<uint32_t>(b[off + 1]) << 8) |
           (static_cast<uint32_t>(b[off + 2]) << 16) | (static_cast<uint32_t>(b[off + 3]) << 24);
}

inline int32_t get_i32(std::span<const uint8_t> b, size_t off)
{
    return static_cast<int32_t>(get_u32(b, off));
}

inline float get_f32(std::span<const uint8_t> b, size_t off)
{
    return std::bit_cast<float>(get_u32(b, off));
}

inline void put_u16(std::span<uint8_t> b, size_t off, uint16_t v)
{
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

inline void put_i16(std::span<uint8_t> b, size_t off, int16_t v)
{
    put_u16(b, off, static_cast<uint16_t>(v));
}

inline void put_u32(std::span<uint8_t> b, size_t off, uint32_t v)
{
    for (size_t i = 0; i < 4; i++)
        b[off + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void put_i32(std::span<uint8_t> b, size_t off, int32_t v)
{
    put_u32(b, off, static_cast<uint32_t>(v));
}

inline void put_f32(std::span<uint8_t> b, size_t off, float v)
{
    put_u32(b, off, std::bit_cast<uint32_t>(v));
}

} // namespace le
