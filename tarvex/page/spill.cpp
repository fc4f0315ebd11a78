#include "page/spill.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <span>

#include "le.h"
#include "staged.h"
#include "write_all.h"

namespace {

// The records go out, and come back, in pieces of about this size.
constexpr size_t PIECE = 1 << 16;

void put_u32(std::string &out, uint32_t v)
{
    uint8_t b[4];
    le::put_u32(b, 0, v);
    out.append(reinterpret_cast<const char *>(b), 4);
}

uint32_t get_u32(const std::string &in, size_t at)
{
    return le::get_u32(std::span(reinterpret_cast<const uint8_t *>(in.data()) + at, 4), 0);
}

} // namespace

spill::~spill()
{
    if (fd_ >= 0)
        close(fd_);
}

int spill::create(const std::string &folder)
{
    const std::string where = folder.empty() ? "." : folder;
    fd_ = open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        // A file system without unnamed files: a named one, unnamed at once
        // (a stop can't fall between).
        std::string name = where + "/.tarvex-spill-XXXXXX";
        stop_deferred no_stop;
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ >= 0)
            unlink(name.c_str());
    }
    if (fd_ < 0)
        error_ = errno;
    return error_;
}

void spill::add(uint32_t key, std::initializer_list<std::string_view> texts)
{
    put_u32(out_, key);
    put_u32(out_, static_cast<uint32_t>(texts.size()));
    for (std::string_view t : texts) {
        put_u32(out_, static_cast<uint32_t>(t.size()));
        out_ += t;
    }
    count_++;
    if (out_.size() >= PIECE)
        flush();
}

void spill::flush()
{
    if (error_ == 0)
        error_ = write_all(fd_, out_.data(), out_.size());
    out_.clear();
}

bool spill::fill(size_t n)
{
    if (at_ > 0) {
        in_.erase(0, at_);
        at_ = 0;
    }
    while (in_.size() < n && error_ == 0) {
        const size_t had = in_.size();
        in_.resize(had + std::max(PIECE, n - had));
        const ssize_t got = read(fd_, in_.data() + had, in_.size() - had);
        in_.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error_ = errno;
        if (got <= 0)
            break;
    }
    return in_.size() >= n;
}

void spill::put(std::string_view bytes)
{
    out_ += bytes;
    if (out_.size() >= PIECE)
        flush();
}

void spill::start_reading()
{
    if (reading_)
        return;
    flush();
    reading_ = true;
    if (error_ == 0 && lseek(fd_, 0, SEEK_SET) < 0)
        error_ = errno;
}

bool spill::next_piece(std::string &out)
{
    start_reading();
    while (error_ == 0) {
        const size_t had = out.size();
        out.resize(had + PIECE);
        const ssize_t got = read(fd_, out.data() + had, PIECE);
        out.resize(had + (got > 0 ? static_cast<size_t>(got) : 0));
        if (got > 0)
            return true;
        if (got == 0)
            return false;
        if (errno != EINTR)
            error_ = errno;
    }
    return false;
}

bool spill::next(uint32_t &key, std::vector<std::string> &texts)
{
    start_reading();
    // The file ends after a whole record; one cut short is a fault.
    auto have = [&](size_t n) {
        if (at_ + n <= in_.size() || fill(n))
            return true;
        if (error_ == 0)
            error_ = EIO;
        return false;
    };
    if (error_ != 0 || (at_ == in_.size() && !fill(1)) || !have(8))
        return false;
    key = get_u32(in_, at_);
    const uint32_t n = get_u32(in_, at_ + 4);
    at_ += 8;
    texts.resize(n);
    for (std::string &t : texts) {
        if (!have(4))
            return false;
        const uint32_t len = get_u32(in_, at_);
        at_ += 4;
        if (!have(len))
            return false;
        t.assign(in_, at_, len);
        at_ += len;
    }
    return true;
}
