// The file and the memory source of the TOKEN reader.
#include "source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

// A failed open leaves fd_ at -1; read and size then return -1.
tok_file_source::tok_file_source(const char *path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}

tok_file_source::~tok_file_source()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int64_t tok_file_source::seek(int64_t pos)
{
    if (pos < 0)
        return -1;
    // Only pos_ moves; a position past the end is accepted, and read then returns 0.
    pos_ = pos;
    return pos;
}

int64_t tok_file_source::read(void *dst, size_t len)
{
    // pread takes the offset from pos_, not the descriptor's own; it may return fewer bytes than
    // len.
    const ssize_t got = ::pread(fd_, dst, len, static_cast<off_t>(pos_));
    if (got > 0)
        pos_ += got;
    return got;
}

int64_t tok_file_source::size()
{
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        return -1;
    return st.st_size;
}

int64_t tok_memory_source::seek(int64_t pos)
{
    if (pos < 0)
        return -1;
    pos_ = static_cast<uint64_t>(pos);
    return pos;
}

int64_t tok_memory_source::read(void *dst, size_t len)
{
    // seek may have gone past the end, where the subtraction below would wrap around.
    if (pos_ >= bytes_.size())
        return 0;
    // With 10 bytes, pos_ 8 and len 4, n is 2.
    const size_t n = std::min<size_t>(len, bytes_.size() - static_cast<size_t>(pos_));
    std::memcpy(dst, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<int64_t>(n);
}

int64_t tok_memory_source::size()
{
    return static_cast<int64_t>(bytes_.size());
}

bool is_folder(const char *name)
{
    struct stat st;
    return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

tok_file_input::tok_file_input(const char *path, std::vector<uint8_t> &buffer) : file_(path)
{
    struct stat st;
    if (!file_.is_open() || ::fstat(file_.fd(), &st) != 0) {
        folder_ = ::is_folder(path);
        return;
    }
    folder_ = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) || st.st_size >= static_cast<off_t>(TOK_WHOLE_FILE_MAX))
        return;
    // One byte more than its size, so that a file that grew since is seen
    // to have grown. Only a read of exactly its size is the whole file: a
    // file that grew or shrank since, or a read that stopped short, is read
    // where its parts lie.
    const auto size = static_cast<size_t>(st.st_size);
    if (buffer.size() < size + 1)
        buffer.resize(size + 1);
    if (file_.read(buffer.data(), size + 1) == static_cast<int64_t>(size))
        whole_.emplace(buffer.data(), size);
}

tok_source &tok_file_input::source()
{
    if (whole_)
        return *whole_;
    return file_;
}
