#include "staged.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "write_all.h"

namespace {

// The temporary names of the staged files in hand, for the signal handler.
// A slot is free, taken (its name being written) or armed (its name is a
// file of ours that a stop removes). PATH_MAX is the longest name the
// system takes for a file; a longer one can't be created anyway.
enum : int { FREE, TAKEN, ARMED };
// Every byte of the tables is zero at first, so that they lie in memory the
// program never touches until a slot is used (no initialiser runs over
// them at start).
struct slot {
    std::atomic<int> state{FREE};
    char name[PATH_MAX] = {};
};
slot slots[STAGED_MAX];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots");

// The outputs of the whole run that a stop names when it leaves them
// unwritten: the slot of each plus one (0: none; -1 while its name is
// copied in) and its destination. The program's name for the line is set
// once, before the handlers are installed.
struct named_output {
    std::atomic<int> slot{0};
    char dest[PATH_MAX] = {};
};
named_output named[NAMED_MAX];
const char *stop_prog = "";

constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

void put_err(const char *s)
{
    size_t len = std::strlen(s);
    while (len > 0) {
        const ssize_t n = ::write(STDERR_FILENO, s, len);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        s += n;
        len -= static_cast<size_t>(n);
    }
}

// "PROG: stopped; A, B not written" for the named outputs still in hand.
void name_unwritten()
{
    bool any = false;
    for (named_output &o : named) {
        const int s = o.slot.load() - 1;
        if (s < 0 || slots[s].state.load() != ARMED)
            continue;
        put_err(any ? ", " : stop_prog);
        if (!any)
            put_err(": stopped; ");
        put_err(o.dest);
        any = true;
    }
    if (any)
        put_err(" not written\n");
}

// The stretches of work in progress that a stop must not cut
// (stop_deferred), and the stop signal that came, if any. The handler
// stores the signal, then looks at the count; a stretch counts itself in,
// then looks at the signal (and, on its way out, counts itself out, then
// looks again): with sequentially consistent atomics one of the two always
// sees the other, so a stop is taken once no stretch is in progress, and no
// stretch begins after it.
std::atomic<int> stretches{0};
std::atomic<int> pending_sig{0};
// How many stop_deferred this thread holds: a stretch inside another of
// the same thread is part of it (the outer one ends it).
thread_local int held_here = 0;

// Whether a stop is being taken: the handler and the end of a stretch on
// another thread may both come to take it, and only the first does.
std::atomic<int> stop_taken{0};

// Names the run's outputs left unwritten, removes every staged file in hand
// and ends the program as sig would. A second caller waits for the first
// to end the program.
void stop_now(int sig)
{
    if (stop_taken.exchange(1) != 0)
        for (;;)
            ::pause();
    name_unwritten();
    for (slot &s : slots)
        if (s.state.load() == ARMED && s.name[0] != '\0') // a file without a name vanishes by itself
            ::unlink(s.name);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

extern "C" void on_stop_signal(int sig)
{
    int saved = errno;
    pending_sig.store(sig);
    if (stretches.load() == 0)
        stop_now(sig);
    errno = saved;
}

void end_stretch()
{
    if (stretches.fetch_sub(1) == 1)
        if (int sig = pending_sig.load(); sig != 0)
            stop_now(sig);
}

// A slot for a temporary name, taken; -1 when every slot is in use.
int take_slot()
{
    for (size_t i = 0; i < STAGED_MAX; i++) {
        int expected = FREE;
        if (slots[i].state.compare_exchange_strong(expected, TAKEN))
            return static_cast<int>(i);
    }
    return -1;
}

// Six characters for a temporary name, from a generator of the thread's
// own seeded by the process, the thread and the clock: the name only has to
// be free, which O_EXCL checks.
void fill_random(char *x)
{
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local uint64_t state = 0;
    if (state == 0) {
        struct timespec ts {};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        state = (static_cast<uint64_t>(::getpid()) << 32) ^ static_cast<uint64_t>(ts.tv_nsec) ^
                static_cast<uint64_t>(ts.tv_sec) ^ reinterpret_cast<uintptr_t>(&state) ^ 0x9e3779b97f4a7c15u;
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

// Whether a file made without a name (O_TMPFILE) can be given one later:
// through its descriptor's link in /proc, which every process may use.
bool unnamed_files_work()
{
    static const bool work = ::access("/proc/self/fd", X_OK) == 0;
    return work;
}

// Makes the folder path and every missing folder above it; 0, or the errno
// of the failure. A folder that is there already is only looked at: a
// mkdir that finds its folder there still locks the folder above it, which
// every figure of a run under --outdir shares.
int make_path(const std::string &path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return 0;
    for (size_t at = 1; at <= path.size(); at++) {
        if (at < path.size() && path[at] != '/')
            continue;
        std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

} // namespace

stop_deferred::stop_deferred()
{
    if (held_here++ > 0)
        return;
    stretches.fetch_add(1);
    if (pending_sig.load() != 0) {
        // The program is being stopped: this stretch does not begin.
        held_here--;
        end_stretch();
        for (;;)
            ::pause();
    }
}

stop_deferred::~stop_deferred()
{
    if (--held_here == 0)
        end_stretch();
}

void staged_signals(const char *prog)
{
    stop_prog = prog;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : stop_signals)
        sigaddset(&sa.sa_mask, sig);
    // A write to a pipe or a terminal that the handler interrupts goes on.
    sa.sa_flags = SA_RESTART;
    for (int sig : stop_signals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

mode_t shared_mode()
{
    return static_cast<mode_t>(0666 & ~current_umask());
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

void staged_file::name_on_stop()
{
    if (slot_ < 0 || named_ >= 0 || dest_.size() >= PATH_MAX)
        return;
    for (size_t i = 0; i < NAMED_MAX; i++) {
        // An entry is free while it holds 0; -1 holds it while its name is
        // copied in.
        int expected = 0;
        if (!named[i].slot.compare_exchange_strong(expected, -1))
            continue;
        std::memcpy(named[i].dest, dest_.c_str(), dest_.size() + 1);
        named[i].slot.store(slot_ + 1);
        named_ = static_cast<int>(i);
        return;
    }
}

void staged_file::unname()
{
    if (named_ >= 0)
        named[named_].slot.store(0);
    named_ = -1;
}

staged_file::~staged_file()
{
    unname();
    if (fd_ >= 0)
        ::close(fd_);
    if (slot_ >= 0) {
        stop_deferred deferred;
        if (slots[slot_].name[0] != '\0')
            ::unlink(slots[slot_].name);
        slots[slot_].state.store(FREE);
    }
    if (folder_fd_ >= 0)
        ::close(folder_fd_);
}

int staged_file::set_pattern(const std::string &folder, const char *prefix)
{
    pattern_ = folder + prefix + "XXXXXX";
    if (pattern_.size() >= PATH_MAX && unnamed_files_work()) {
        // dest's path fits, a temporary name beside it would not (its name
        // is longer than dest's own): the folder through its descriptor's
        // link in /proc, a short path to the same folder.
        if (folder_fd_ < 0)
            folder_fd_ = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (folder_fd_ >= 0)
            pattern_ = "/proc/self/fd/" + std::to_string(folder_fd_) + "/" + prefix + "XXXXXX";
    }
    return pattern_.size() >= PATH_MAX ? ENAMETOOLONG : 0;
}

bool staged_file::create_unlooked(const std::string &folder, const char *prefix, mode_t mode)
{
    if (set_pattern(folder, prefix) != 0)
        return false;
    stop_deferred deferred;
    const int s = take_slot();
    if (s < 0)
        return false;
    slots[s].name[0] = '\0';
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd_ < 0) {
        slots[s].state.store(FREE);
        return false;
    }
    slots[s].state.store(ARMED);
    slot_ = s;
    unnamed_ = unlooked_ = true;
    return true;
}

write_result staged_file::create(const std::string &dest, const char *prefix, mode_t mode, bool make_folders,
                                 lookup look)
{
    if (slot_ >= 0) {
        error_ = EBUSY; // one file per staged_file
        return {error_};
    }
    dest_ = dest;
    size_t slash = dest.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : dest.substr(0, slash + 1);
    // Made without a name at once, dest left for commit's link to meet;
    // where that fails (a missing folder, a file system without unnamed
    // files, a full table of slots) the file is made as at_create makes it,
    // which says why.
    if (look == lookup::at_commit && unnamed_files_work() && create_unlooked(folder, prefix, mode)) {
        // The umask may have taken bits away from mode: give them back.
        if ((mode & current_umask()) != 0 && ::fchmod(fd_, mode) != 0)
            error_ = errno;
        return {error_};
    }
    if (make_folders && slash != std::string::npos && (error_ = make_path(dest.substr(0, slash))) != 0)
        return {error_};
    // A file replaced keeps its permissions: colleagues who could read the
    // old one can read the new one. A folder can't be replaced.
    struct stat old;
    const bool exists = ::stat(dest.c_str(), &old) == 0;
    if (exists) {
        if ((error_ = kept(old)) != 0)
            return {error_};
        if (S_ISREG(old.st_mode))
            mode = old.st_mode & 0777;
    }
    if ((error_ = set_pattern(folder, prefix)) != 0)
        return {error_};

    stop_deferred deferred;
    int s = take_slot();
    if (s < 0) {
        error_ = EMFILE;
        return {error_};
    }
    // A new file is made without a name in its folder and named only when
    // complete (commit): no temporary name to create, rename or remove, and
    // nothing left behind by a program that ends on the way. Where the
    // folder's file system can't do that, or a file is replaced (a rename
    // replaces it in one step), it gets a temporary name.
    slots[s].name[0] = '\0';
    if (!exists && unnamed_files_work()) {
        fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        unnamed_ = fd_ >= 0;
    }
    if (!unnamed_ && (error_ = open_named(slots[s].name, mode)) != 0) {
        slots[s].state.store(FREE);
        return {error_};
    }
    slots[s].state.store(ARMED);
    slot_ = s;

    // The umask may have taken bits away from mode: give them back.
    if ((mode & current_umask()) != 0 && ::fchmod(fd_, mode) != 0) {
        error_ = errno;
        return {error_};
    }
    return {};
}

int staged_file::open_named(char *tmp, mode_t mode)
{
    std::memcpy(tmp, pattern_.c_str(), pattern_.size() + 1);
    char *x = tmp + pattern_.size() - 6;
    for (int tries = 0; tries < 100; tries++) {
        fill_random(x);
        fd_ = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    return fd_ < 0 ? errno : 0;
}

int staged_file::meet_dest()
{
    unlooked_ = false;
    struct stat old;
    if (::stat(dest_.c_str(), &old) != 0)
        return errno == ENOENT ? ENOENT : 0; // not to be looked at: replaced as it is
    // A file replaced keeps its permissions.
    if (const int err = kept(old); err != 0)
        return err;
    if (S_ISREG(old.st_mode) && ::fchmod(fd_, old.st_mode & 0777) != 0)
        return errno;
    return 0;
}

int staged_file::kept(const struct stat &old) const
{
    if (S_ISDIR(old.st_mode))
        return EISDIR;
    if (spare_ && old.st_dev == spare_dev_ && old.st_ino == spare_ino_)
        return EEXIST;
    return 0;
}

int staged_file::link_named(const char *self)
{
    // The slot holds no name until the link is made (a stop can't come
    // between: the caller holds a stop_deferred), then the temporary name.
    char *tmp = slots[slot_].name;
    char name[PATH_MAX];
    std::memcpy(name, pattern_.c_str(), pattern_.size() + 1);
    char *x = name + pattern_.size() - 6;
    for (int tries = 0; tries < 100; tries++) {
        fill_random(x);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) {
            std::memcpy(tmp, name, pattern_.size() + 1);
            unnamed_ = false;
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    return errno;
}

void staged_file::spare(const struct stat *file)
{
    spare_ = file != nullptr;
    if (spare_) {
        spare_dev_ = file->st_dev;
        spare_ino_ = file->st_ino;
    }
}

write_result staged_file::identity(dev_t &dev, ino_t &ino)
{
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return {error_};
    }
    dev = st.st_dev;
    ino = st.st_ino;
    return {};
}

write_result staged_file::write(const void *data, size_t len)
{
    if (error_ != 0)
        return {error_};
    if (fd_ < 0) {
        error_ = EBADF;
        return {error_};
    }
    error_ = write_all(fd_, data, len);
    return {error_};
}

write_result staged_file::commit()
{
    if (error_ != 0)
        return {error_};
    if (slot_ < 0) {
        error_ = EBADF;
        return {error_};
    }
    stop_deferred deferred;
    if (unnamed_) {
        // Named dest at once where nothing holds that name yet; where
        // something came to hold it since create, named as a temporary file
        // and renamed over it.
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        if (::linkat(AT_FDCWD, self, AT_FDCWD, dest_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            unnamed_ = false;
            int rc = ::close(fd_);
            fd_ = -1;
            if (rc != 0) {
                // Not known to be whole: dest, which this file took, goes.
                error_ = errno;
                ::unlink(dest_.c_str());
                return {error_};
            }
            unname();
            slots[slot_].state.store(FREE);
            slot_ = -1;
            return {};
        }
        if (errno != EEXIST) {
            error_ = errno;
            return {error_};
        }
        // Made at_commit: what holds dest is looked at now. A name that is
        // free again by then is tried once more.
        if (unlooked_ && (error_ = meet_dest()) == ENOENT) {
            error_ = 0;
            return commit();
        }
        if (error_ != 0)
            return {error_};
        if ((error_ = link_named(self)) != 0)
            return {error_};
    }
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0) {
        error_ = errno;
        return {error_};
    }
    if (::rename(slots[slot_].name, dest_.c_str()) != 0) {
        error_ = errno;
        return {error_};
    }
    unname();
    slots[slot_].state.store(FREE);
    slot_ = -1;
    return {};
}

write_result staged_file::finish(std::string_view text)
{
    if (write_result w = write(text.data(), text.size()); !w.done())
        return w;
    return commit();
}
