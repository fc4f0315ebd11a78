/*
 * Turns input paths into output or TOKEN file names by string editing around the last slash and
 * dot; only the TOKEN lookup touches the disk, to choose between lower and upper case.
 */
#include "newext.h"

#include <sys/stat.h>

namespace {

// The position of the file name's extension dot, or npos when it has none.
size_t ext_dot(const std::string &path)
{
    size_t slash = path.rfind('/');
    size_t name = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    // One comparison rules out both a leading dot and a dot in a folder: "run.2/S01" has name 6
    // and dot 3, so npos.
    return dot != std::string::npos && dot > name ? dot : std::string::npos;
}

bool exists(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

} // namespace

void newext(std::string &path, const char *ext)
{
    size_t dot = ext_dot(path);
    if (dot != std::string::npos)
        path.erase(dot);
    path += '.';
    path += ext;
}

std::string tok_path(const std::string &arg)
{
    size_t dot = ext_dot(arg);
    if (dot != std::string::npos && arg.size() - dot == 4) {
        std::string ext = arg.substr(dot + 1);
        // Setting bit 0x20 lowers ASCII letters, and only T, O, K in either case can yield "tok".
        for (char &c : ext)
            c = static_cast<char>(c | 0x20);
        if (ext == "tok")
            return arg;
    }
    std::string name = arg;
    newext(name, "tok");
    if (!exists(name)) {
        std::string upper = name.substr(0, name.size() - 3) + "TOK";
        if (exists(upper))
            return upper;
    }
    // Also reached when neither spelling exists, so the caller gets the lower-case name.
    return name;
}

std::string output_name(const std::string &outdir, const std::string &input, const char *ext)
{
    std::string out;
    if (outdir.empty()) {
        out = input;
    } else {
        out = outdir;
        bool named = false;
        size_t at = 0;
        while (at <= input.size()) {
            size_t end = input.find('/', at);
            if (end == std::string::npos)
                end = input.size();
            std::string part = input.substr(at, end - at);
            at = end + 1;
            if (part.empty() || part == "." || part == "..")
                continue;
            if (out.back() != '/')
                out += '/';
            out += part;
            named = true;
        }
        // Without this slash newext would edit outdir's own name: "out" would become "out.ext"
        // instead of "out/.ext".
        if (!named && out.back() != '/')
            out += '/'; // a path of nothing but "/", "." and "..": a bare name inside outdir
    }
    newext(out, ext);
    return out;
}
