#include "run.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

pid_t start(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path, bool unprivileged)
{
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid > 0)
        return pid;

    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0)
        _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    close(in);
    close(out);
    close(err);
    if (unprivileged && geteuid() == 0) {
        const gid_t nogroup = 65534;
        const uid_t nobody = 65534;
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
                  bool unprivileged)
{
    temp_dir io;
    std::string out_path = io / "out", err_path = io / "err";
    pid_t pid = start(prog, args, cwd, out_path, err_path, unprivileged);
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

run_result run_unprivileged(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd)
{
    return run_as(prog, args, cwd, true);
}

pid_t spawn(const std::string &prog, const std::vector<std::string> &args, const std::string &cwd,
            const std::string &out_path, const std::string &err_path)
{
    return start(prog, args, cwd, out_path, err_path, false);
}

int wait_for(pid_t pid)
{
    return collect(pid, nullptr);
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

std::vector<std::string> split_lines(const std::string &s)
{
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);)
        v.push_back(l);
    return v;
}
