#include "fuzz_util.h"

#include <cstring>
#include <vector>

#include "cli.h"
#include "newext.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct scratch {
    std::string path;
    scratch()
    {
        const char *base = std::getenv("TMPDIR");
        std::string tmpl = std::string(base && *base ? base : "/tmp") + "/teoae-fuzz-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        path = tmpl;
    }
    ~scratch()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

const std::string &fuzz_dir()
{
    static scratch s;
    return s.path;
}

bool fuzz_write(const std::string &path, const uint8_t *data, size_t size)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool has_prefix(const uint8_t *data, size_t size, const char *prefix)
{
    size_t n = std::strlen(prefix);
    return size >= n && std::memcmp(data, prefix, n) == 0;
}

namespace {

// The names a list of these bytes holds: the pieces between delimiters
// (a line without the carriage return that ends it), each up to its first
// NUL, the empty ones left out.
std::vector<std::string> names_in(const std::string &list, char delim)
{
    std::vector<std::string> v;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find(delim, at);
        if (end == std::string::npos)
            end = list.size();
        std::string piece = list.substr(at, end - at);
        if (delim == '\n' && !piece.empty() && piece.back() == '\r')
            piece.pop_back();
        piece = piece.substr(0, piece.find('\0'));
        if (!piece.empty())
            v.push_back(piece);
        at = end + 1;
    }
    return v;
}

// out lies under folder: it begins with folder and "/", and no component
// after that is empty, "." or "..".
bool stays_under(const std::string &out, const std::string &folder)
{
    if (out.compare(0, folder.size() + 1, folder + "/") != 0)
        return false;
    size_t at = folder.size() + 1;
    while (at <= out.size()) {
        size_t end = out.find('/', at);
        if (end == std::string::npos)
            end = out.size();
        std::string part = out.substr(at, end - at);
        if (part.empty() || part == "." || part == "..")
            return false;
        at = end + 1;
    }
    return true;
}

} // namespace

void fuzz_list(const uint8_t *data, size_t size)
{
    if (size < 1)
        return;
    static const std::string path = fuzz_dir() + "/list";
    const char delim = (data[0] & 1) ? '\0' : '\n';
    const std::string list(reinterpret_cast<const char *>(data + 1), size - 1);
    if (!fuzz_write(path, data + 1, size - 1))
        return;
    std::string arg = std::string(delim == '\0' ? "--files0-from=" : "--files-from=") + path;
    char prog[] = "fuzz";
    char *argv[] = {prog, arg.data(), nullptr};
    std::vector<std::string> names_seen;
    const program_cli cli = {"fuzz",
                             "",
                             "",
                             {},
                             [](const char *, const char *) { return true; },
                             [](const char *) {},
                             "",
                             [&](const char *name) { names_seen.push_back(name); }};
    run_tally tally;
    walk_files(2, argv, cli, tally);
    if (names_seen != names_in(list, delim))
        std::abort();
    for (const std::string &name : names_seen)
        for (const char *dir : {"/out", "out", "out/"}) {
            std::string folder = dir;
            if (folder.back() == '/')
                folder.pop_back();
            if (!stays_under(output_name(dir, name, "svg"), folder))
                std::abort();
        }
}
