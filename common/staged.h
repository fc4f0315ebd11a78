// Output files that appear whole or not at all.
//
// A staged file is written under a temporary name (a hidden prefix and six
// random characters) in its destination's folder and renamed over the
// destination only once every byte went out and the close succeeded; until
// then the destination keeps whatever it held. A staged file that is given
// up, or whose program is stopped by SIGINT, SIGTERM or SIGHUP (once
// staged_signals() has been called), is removed.
//
// One staged file is in hand at a time: its temporary name is kept in a
// fixed buffer, so that the signal handler can remove it with nothing but
// async-signal-safe calls.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

class staged_file {
public:
    staged_file() = default;
    ~staged_file(); // removes the temporary file unless commit() put it in place
    staged_file(const staged_file &) = delete;
    staged_file &operator=(const staged_file &) = delete;

    // Creates the temporary file for dest with permission mode `mode`,
    // exactly, whatever the umask (pass mode & ~current_umask() for the
    // mode a new file would get); when dest already exists, its permission
    // bits are kept instead, as they would be if it were overwritten in
    // place. With make_folders, the folders of dest's path that are missing
    // are made first (with the umask's mode). False, with error() set, when
    // it can't.
    bool create(const std::string &dest, const char *prefix, mode_t mode, bool make_folders = false);
    // All len bytes at the end of the file; false, with error() set, when
    // they can't all go out. After a failure every later write fails too.
    bool write(const void *data, size_t len);
    // Closes the file and renames it to dest. False, with error() set, when
    // either fails; the temporary file is then removed.
    bool commit();

    int fd() const { return fd_; }
    int error() const { return error_; }
    // The device and inode of the file, which stay its own once it is
    // renamed; false, with error() set, when they can't be had.
    bool identity(dev_t &dev, ino_t &ino);

private:
    int fd_ = -1;
    int error_ = 0;
    bool armed_ = false; // the temporary file is ours to remove
    std::string dest_;
};

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove the
// staged file in hand and then end the program as the signal would.
void staged_signals();

// Defers the stop signals' handler (staged_signals) for its lifetime, without
// a system call: a stop signal that arrives meanwhile takes effect when it
// ends. For a write that a pending stop signal would cut short between
// pages of the file.
class stop_deferred {
public:
    stop_deferred();
    ~stop_deferred();
    stop_deferred(const stop_deferred &) = delete;
    stop_deferred &operator=(const stop_deferred &) = delete;
};

// Holds SIGINT, SIGTERM and SIGHUP back for its lifetime, so that what it
// spans (say, a line of the log and the rename it reports) happens whole or
// not at all; a signal that arrives meanwhile takes effect at the end.
// Nested holds cost nothing: only the outermost one changes the mask.
class signals_held {
public:
    signals_held();
    ~signals_held();
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

private:
    sigset_t old_;
};

// The process's file-creation mask, read once without changing it for good.
mode_t current_umask();
