#include "tokname.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "cli.h"
#include "le.h"
#include "newext.h"
#include "source.h"
#include "token.h"

bool tok_named(std::string_view path)
{
    // Keeps size() - 4 from wrapping around; ".tok" alone still passes.
    if (path.size() < 4)
        return false;
    std::string_view ext = path.substr(path.size() - 4);
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return ext[0] == '.' && lower(ext[1]) == 't' && lower(ext[2]) == 'o' && lower(ext[3]) == 'k';
}

bool holds_recording(const char *path)
{
    // Only a regular file is read: a FIFO or a device would block or be
    // consumed by the look.
    struct stat st;
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Ends with the int16 at offset 124, so 126 bytes are enough even when the header is cut off
    // after them.
    std::array<uint8_t, hdr::magic + 2> head{};
    size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error leaves got short, which fails the final test.
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    return got == head.size() && le::get_i16(head, hdr::magic) == TOK_MAGIC;
}

namespace {

// A file there is, of any kind but a folder.
bool is_file(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

// A recording by its name or its bytes.
bool is_recording(const char *path)
{
    return tok_named(path) || holds_recording(path);
}

} // namespace

bool read_as_recording(const char *name)
{
    if (is_folder(name))
        return false;
    if (is_recording(name))
        return true;
    // A name without an extension, completed by the name rule ("study/x"
    // reads study/x.tok or study/x.TOK); one with an extension of its own
    // ("index.html", "y.svg") names that file, though tarvex would read
    // index.tok for it.
    const std::string completed = tok_path(name);
    return completed.size() == std::strlen(name) + 4 && is_file(completed.c_str());
}

const char *value_takes(const char *value, value_kind kind, bool next_argument)
{
    if (next_argument) {
        if (read_as_recording(value))
            return "a recording";
        if (kind != value_kind::output && is_file(value))
            return "a file";
        return nullptr;
    }
    if (kind == value_kind::output)
        return is_recording(value) ? "a recording" : nullptr;
    if (kind == value_kind::folder && is_file(value))
        return is_recording(value) ? "a recording" : "a file";
    return nullptr;
}

std::string patient_name(std::string_view last, std::string_view first)
{
    auto blank = [](std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; };
    if (blank(last) && blank(first))
        return {};
    // One blank part keeps the separator: "" and "Ann" give ", Ann".
    std::string name(last);
    name += ", ";
    name += first;
    return name;
}
