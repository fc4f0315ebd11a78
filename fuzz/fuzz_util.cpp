#include "fuzz_util.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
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
                             [](const char *, const char *, std::string &) { return true; },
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

// The coverage counters that -fsanitize=fuzzer places in their own section;
// the linker marks its bounds. Absent (null) in the replayer, which has no
// coverage.
extern "C" {
extern uint8_t __start___sancov_cntrs[] __attribute__((weak));
extern uint8_t __stop___sancov_cntrs[] __attribute__((weak));
}

void in_child(const std::function<void()> &body)
{
    uint8_t *const counters = __start___sancov_cntrs;
    const size_t n = counters != nullptr ? static_cast<size_t>(__stop___sancov_cntrs - counters) : 0;
    // Where the child leaves its counters: shared with it, made once.
    static uint8_t *const shared = [n] {
        if (n == 0)
            return static_cast<uint8_t *>(nullptr);
        void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            std::abort();
        return static_cast<uint8_t *>(p);
    }();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        std::abort();
    if (pid == 0) {
        // A child left behind by a fuzzer stopped on a timeout ends with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        body();
        if (n > 0)
            std::memcpy(shared, counters, n);
        _exit(0);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            std::abort();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        if (WIFSIGNALED(status))
            std::fprintf(stderr, "fuzz: the run of this input ended by signal %d\n", WTERMSIG(status));
        else
            std::fprintf(stderr, "fuzz: the run of this input ended with status %d\n", WEXITSTATUS(status));
        std::abort();
    }
    // The child began with this process's counters and only added to them.
    for (size_t i = 0; i < n; i++)
        counters[i] = std::max(counters[i], shared[i]);
}
