// Reading the header, the hitch, a car record and a car's sample blocks.
//
// Each record is one read at a block boundary of the record's source; a
// car's run of sample blocks is one read too. Positions are formed in 64
// bits: a position that comes out negative reads nothing and counts as a
// failed read (-1 for a record, -1 for each block of a run), and the bytes
// it would have filled keep what they held.
#include <algorithm>
#include <climits>
#include <cstring>

#include "token.h"

namespace {

// One read of len bytes (a record, or a run of at most 128 blocks) at pos:
// the bytes read, or -1.
int read_at(tok_source &src, void *dst, size_t len, int64_t pos)
{
    if (pos < 0 || src.seek(pos) < 0)
        return -1;
    const int64_t got = src.read(dst, len);
    return got < 0 ? -1 : static_cast<int>(std::min<int64_t>(got, INT_MAX));
}

int64_t block_pos(int64_t block)
{
    return block * static_cast<int64_t>(TOK_BLOCK);
}

// The hitch lies in block hitch_base + 1; car n in block hitch_base + 1 + n.
int64_t hitch_block(const token_file *tf)
{
    return static_cast<int64_t>(hdr_i16(tf, hdr::hitch_base)) + 1;
}

} // namespace

int trdheader(token_file *tf)
{
    return read_at(*tf->src, tf->header.data(), TOK_HEADER_LEN, 0);
}

int trdhitch(token_file *tf)
{
    return read_at(*tf->src, tf->hitch.data(), TOK_HITCH_LEN, block_pos(hitch_block(tf)));
}

int trdcar(int n, token_file *tf)
{
    return read_at(*tf->src, tf->car.data(), TOK_CAR_LEN, block_pos(hitch_block(tf) + n));
}

int trddata(int16_t *buf, token_file *tf)
{
    int npts = hit_i16(tf, hit::npts);
    if (npts <= 0)
        return 0;

    int nblocks = (npts + 255) / 256;
    int64_t pos = block_pos(car_i32(tf, car::data_block));
    // A run that starts before the file reads nothing: each of its block
    // reads counts as failed.
    if (pos < 0)
        return -nblocks;

    // The run is read with one read of all its blocks. For a regular file
    // or bytes in memory that is the same as one read per block: the blocks
    // before the end arrive whole, the one that holds the end arrives
    // short and the blocks after it read nothing, so the byte count is the
    // sum the block reads would give; a failed read counts -1 for each block.
    // Samples are little-endian int16 on disk and are put into host order
    // afterwards when the host is not little-endian.
    auto *bytes = reinterpret_cast<uint8_t *>(buf);
    const size_t len = static_cast<size_t>(nblocks) * TOK_BLOCK;
    int got = read_at(*tf->src, bytes, len, pos);
    if (got < 0)
        return -nblocks;
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0; i < len / 2; i++)
            buf[i] = le::get_i16({bytes, len}, 2 * i);
    }
    return got;
}

int tread(int16_t *buf, int n, token_file *tf)
{
    if (n <= 0)
        return -1;
    trdcar(n, tf);
    return trddata(buf, tf);
}

bool tread_full(int16_t *buf, int n, token_file *tf)
{
    if (n <= 0)
        return false;
    int got_car = trdcar(n, tf);
    int got_data = trddata(buf, tf);
    int npts = hit_i16(tf, hit::npts);
    int need = npts > 0 ? 2 * npts : 0;
    return got_car == static_cast<int>(TOK_CAR_LEN) && got_data >= need;
}
