#include "run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace {

const uid_t nobody = 65534;
const gid_t nogroup = 65534;

// A copy of prog that a user without privileges can run: the build may lie
// in a folder that only its owner can enter (root's home). One copy per
// program, in a folder of its own that everyone may enter, kept for the
// test program's lifetime.
std::string reachable_copy(const std::string &prog)
{
    static temp_dir dir;
    static std::map<std::string, std::string> copies;
    auto it = copies.find(prog);
    if (it != copies.end())
        return it->second;
    namespace fs = std::filesystem;
    fs::permissions(dir.path, fs::perms(0755));
    std::string copy = dir / (std::to_string(copies.size()) + "-" + fs::path(prog).filename().string());
    fs::copy_file(prog, copy, fs::copy_options::overwrite_existing);
    fs::permissions(copy, fs::perms(0755));
    return copies[prog] = copy;
}

// Closes every descriptor from `first` up, in a child between fork and
// exec; where the system has no close_range, one by one up to the limit.
void close_from(int first)
{
    if (close_range(static_cast<unsigned>(first), ~0u, 0) == 0)
        return;
    const long limit = sysconf(_SC_OPEN_MAX);
    for (long fd = first; fd < (limit > 0 ? limit : 1024); fd++)
        close(static_cast<int>(fd));
}

pid_t start(const std::string &prog_path, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path, bool unprivileged, const run_io &io = {})
{
    bool drop = unprivileged && geteuid() == 0;
    const std::string prog = drop ? reachable_copy(prog_path) : prog_path;
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid > 0)
        return pid;

    int in = open(io.in_path.empty() ? "/dev/null" : io.in_path.c_str(), O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | (io.append ? O_APPEND : O_TRUNC), 0600);
    int err = io.err_to_out ? dup(out) : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    // The program gets the three standard streams and nothing else: a
    // descriptor the test holds (a file, a pipe, the test framework's own)
    // would keep a pipe open or count against a limit of the child's.
    close_from(3);
    if (drop) {
        if (setgroups(0, nullptr) != 0 || setgid(nogroup) != 0 || setuid(nobody) != 0)
            _exit(126);
    }
    if (!cwd.empty() && chdir(cwd.c_str()) != 0)
        _exit(126);
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(prog.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(prog.c_str(), argv.data());
    _exit(127);
}

int collect(pid_t pid, long *max_rss_kib)
{
    int wstatus = 0;
    struct rusage ru {};
    while (wait4(pid, &wstatus, 0, &ru) < 0) {
    }
    if (max_rss_kib != nullptr)
        *max_rss_kib = ru.ru_maxrss;
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

run_result run_as(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
                  bool unprivileged, const std::string *input = nullptr)
{
    temp_dir io;
    std::string out_path = io / "out", err_path = io / "err";
    run_io how;
    if (input != nullptr) {
        how.in_path = io / "in";
        std::ofstream(how.in_path, std::ios::binary) << *input;
    }
    pid_t pid = start(prog, args, cwd, out_path, err_path, unprivileged, how);
    run_result r;
    r.status = collect(pid, &r.max_rss_kib);
    r.out = read_file(out_path);
    r.err = read_file(err_path);
    return r;
}

} // namespace

run_result run(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd)
{
    return run_as(prog, args, cwd, false);
}

run_result run_input(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
                     const std::string &input)
{
    return run_as(prog, args, cwd, false, &input);
}

std::string unprivileged_blocker(const std::string &cwd)
{
    if (geteuid() != 0)
        return {}; // the test runs as an ordinary user already
    // Every folder on the way to cwd must let others through.
    namespace fs = std::filesystem;
    for (fs::path p = fs::absolute(cwd); !p.empty(); p = p.parent_path()) {
        struct stat st;
        if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0)
            return "a user without privileges can't enter " + p.string() +
                   " (set TMPDIR to a folder that everyone may enter)";
        if (p == p.parent_path())
            break;
    }
    // And the system must let a child become nobody.
    pid_t pid = fork();
    if (pid == 0)
        _exit(setgroups(0, nullptr) == 0 && setgid(nogroup) == 0 && setuid(nobody) == 0 ? 0 : 1);
    if (pid < 0 || collect(pid, nullptr) != 0)
        return "this process can't drop its privileges to uid 65534";
    return {};
}

run_result run_unprivileged(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd)
{
    return run_as(prog, args, cwd, true);
}

pid_t spawn(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path, const run_io &io)
{
    return start(prog, args, cwd, out_path, err_path, false, io);
}

int wait_for(pid_t pid, long *max_rss_kib)
{
    return collect(pid, max_rss_kib);
}

int in_child_with_file_limit(uint64_t bytes, const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit was {};
        ::getrlimit(RLIMIT_FSIZE, &was);
        struct rlimit small = was;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        ::setrlimit(RLIMIT_FSIZE, &small);
        const int code = body();
        ::setrlimit(RLIMIT_FSIZE, &was);
        std::exit(code);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

temp_dir::temp_dir()
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/teoae-test-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

temp_dir::~temp_dir()
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> listing(const std::string &folder)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}
