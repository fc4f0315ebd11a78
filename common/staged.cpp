#include "staged.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "write_all.h"

namespace {

// The temporary name of the staged file in hand, for the signal handler.
// PATH_MAX is the longest name the system takes for a file; a longer one
// can't be created anyway.
char tmp_name[PATH_MAX];
volatile sig_atomic_t tmp_armed = 0;

// How many signals_held are alive: only the outermost changes the mask.
int holds = 0;

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t stop_set()
{
    sigset_t s;
    sigemptyset(&s);
    for (int sig : stop_signals)
        sigaddset(&s, sig);
    return s;
}

// A stop_deferred is alive (its write must not be cut), and the stop signal
// that came meanwhile, if any.
volatile sig_atomic_t deferring = 0;
volatile sig_atomic_t deferred_sig = 0;

// Removes the staged file in hand and ends the program as sig would: the
// handler was installed with SA_RESETHAND, so sig raised again meets its
// default action (at once, or as soon as the handler returns).
void stop_now(int sig)
{
    if (tmp_armed) {
        ::unlink(tmp_name);
        tmp_armed = 0;
    }
    ::raise(sig);
}

extern "C" void on_stop_signal(int sig)
{
    int saved = errno;
    if (deferring)
        deferred_sig = sig;
    else
        stop_now(sig);
    errno = saved;
}

} // namespace

stop_deferred::stop_deferred()
{
    deferring = 1;
}

stop_deferred::~stop_deferred()
{
    deferring = 0;
    if (int sig = deferred_sig; sig != 0)
        stop_now(sig);
}

signals_held::signals_held()
{
    if (holds++ == 0) {
        sigset_t s = stop_set();
        ::sigprocmask(SIG_BLOCK, &s, &old_);
    }
}

signals_held::~signals_held()
{
    if (--holds == 0)
        ::sigprocmask(SIG_SETMASK, &old_, nullptr);
}

void staged_signals()
{
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sa.sa_mask = stop_set();
    sa.sa_flags = static_cast<int>(SA_RESETHAND);
    for (int sig : stop_signals) {
        // A signal the caller's caller chose to ignore stays ignored.
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

mode_t current_umask()
{
    static const mode_t mask = [] {
        mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

staged_file::~staged_file()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (armed_) {
        signals_held held;
        if (tmp_armed) {
            ::unlink(tmp_name);
            tmp_armed = 0;
        }
    }
}

namespace {

// Six characters for a temporary name, from a generator seeded by the
// process and the clock: the name only has to be free, which O_EXCL checks.
void fill_random(char *x)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static uint64_t state = 0;
    if (state == 0) {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        state = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                static_cast<uint64_t>(ts.tv_sec) ^ 0x9e3779b97f4a7c15u;
    }
    for (int i = 0; i < 6; i++) {
        // xorshift64*
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        uint64_t r = state * 0x2545f4914f6cdd1du;
        x[i] = letters[(r >> 32) % (sizeof letters - 1)];
    }
}

// Makes the folder path and every missing folder above it; 0, or the errno
// of the failure.
int make_path(const std::string &path)
{
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

bool staged_file::create(const std::string &dest, const char *prefix, mode_t mode, bool make_folders)
{
    if (armed_ || tmp_armed) {
        error_ = EBUSY; // one staged file at a time
        return false;
    }
    dest_ = dest;
    size_t slash = dest.rfind('/');
    if (make_folders && slash != std::string::npos && (error_ = make_path(dest.substr(0, slash))) != 0)
        return false;
    // A file replaced keeps its permissions: colleagues who could read the
    // old one can read the new one.
    struct stat old;
    if (::stat(dest.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        mode = old.st_mode & 0777;
    std::string name = (slash == std::string::npos ? std::string() : dest.substr(0, slash + 1)) + prefix + "XXXXXX";
    if (name.size() >= sizeof tmp_name) {
        error_ = ENAMETOOLONG;
        return false;
    }

    signals_held held;
    std::memcpy(tmp_name, name.c_str(), name.size() + 1);
    char *x = tmp_name + name.size() - 6;
    for (int tries = 0; tries < 100; tries++) {
        fill_random(x);
        fd_ = ::open(tmp_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    armed_ = true;
    tmp_armed = 1;

    // The umask may have taken bits away from mode: give them back.
    if ((mode & current_umask()) != 0 && ::fchmod(fd_, mode) != 0) {
        error_ = errno;
        return false;
    }
    return true;
}

bool staged_file::identity(dev_t &dev, ino_t &ino)
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    dev = st.st_dev;
    ino = st.st_ino;
    return true;
}

bool staged_file::write(const void *data, size_t len)
{
    if (error_ != 0)
        return false;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    error_ = write_all(fd_, data, len);
    return error_ == 0;
}

bool staged_file::commit()
{
    if (error_ != 0)
        return false;
    if (!armed_) {
        error_ = EBADF;
        return false;
    }
    signals_held held;
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        error_ = errno;
        return false;
    }
    if (::rename(tmp_name, dest_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    armed_ = false;
    tmp_armed = 0;
    return true;
}
