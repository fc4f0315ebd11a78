// Output files that appear whole or not at all.
//
// A staged file is written in its destination's folder and put in place
// only once every byte went out: a new file is made without a name
// (O_TMPFILE) and linked to its destination, a file that replaces another
// is written under a temporary name (a hidden prefix and six random
// characters) and renamed over the destination once the close succeeded
// (as is a new file where the file system can't make one without a name).
// Until then the destination keeps whatever it held. A staged file that is
// given up, or whose program is stopped by SIGINT, SIGTERM or SIGHUP (once
// staged_signals() has been called), is removed.
//
// Several staged files may be in hand at once, on any threads (STAGED_MAX of
// them): their temporary names are kept in a fixed table, so that the
// signal handler can remove them with nothing but async-signal-safe calls.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "write_result.h"

// How many staged files may be in hand at once.
constexpr size_t STAGED_MAX = 520;

class staged_file {
public:
    staged_file() = default;
    ~staged_file(); // removes the temporary file unless commit() put it in place
    staged_file(const staged_file &) = delete;
    staged_file &operator=(const staged_file &) = delete;

    // When create learns what dest holds. at_create: it looks dest up
    // first, so that a dest that is a folder fails here (EISDIR), not only
    // when the file is put in place. at_commit, for an output that is
    // nearly always new (a figure): it looks at nothing in dest's folder
    // (a name that the folder does not hold yet is looked up under the
    // folder's lock, which every thread that makes a file there waits for)
    // and makes the file without a name; commit's link then finds what
    // holds dest (EEXIST), and only then is it looked at: a folder fails
    // (EISDIR), a file is replaced keeping its permission bits. Where the
    // file can't be made without a name, at_commit is at_create.
    enum class lookup { at_create, at_commit };
    // Creates the temporary file for dest with permission mode `mode`,
    // exactly, whatever the umask (pass mode & ~current_umask() for the
    // mode a new file would get); when dest already exists, its permission
    // bits are kept instead, as they would be if it were overwritten in
    // place. With make_folders, the folders of dest's path that are missing
    // are made (with the umask's mode): at_create first, at_commit only
    // once the file could not be made in its folder.
    write_result create(const std::string &dest, const char *prefix, mode_t mode, bool make_folders = false,
                        lookup look = lookup::at_create);
    // Before create: a file that this one must never replace (standard
    // output's; null: none), by its device and inode. Where dest turns out
    // to be that file, create or commit fails with EEXIST and leaves it as
    // it is.
    void spare(const struct stat *file);
    // All len bytes at the end of the file. After a failure of any step
    // (a failed create too) every later write and commit fails with the
    // same reason.
    write_result write(const void *data, size_t len);
    // Closes the file and renames it to dest; when either fails, the
    // temporary file is removed.
    write_result commit();
    // The file's whole text, written and put in place (write, then commit):
    // the reason of the step that failed, also of a failed create.
    write_result finish(std::string_view text);

    // An output of the whole run (a page): once it is created, a stop
    // signal that leaves it unwritten says so on standard error, "PROG:
    // stopped; DEST not written" (NAMED_MAX such files at once).
    void name_on_stop();

    int fd() const { return fd_; }
    // The device and inode of the file, which stay its own once it is
    // renamed.
    write_result identity(dev_t &dev, ino_t &ino);

private:
    void unname(); // no longer named on a stop
    // Opens a new file of the temporary name pattern_ (written into tmp,
    // the slot's name) with mode: 0, or the errno of the failure.
    int open_named(char *tmp, mode_t mode);
    // Gives the file made without a name (self: its link in /proc) a
    // temporary name of pattern_, kept in its slot: 0, or the errno.
    int link_named(const char *self);
    // The temporary name's pattern_ beside dest in folder: 0, or
    // ENAMETOOLONG.
    int set_pattern(const std::string &folder, const char *prefix);
    // Makes the file at_commit, without a name and without looking at dest:
    // false, with nothing held, where it can't.
    bool create_unlooked(const std::string &folder, const char *prefix, mode_t mode);
    // Made at_commit: what holds dest, looked at once the link found it
    // taken (a folder: EISDIR; a file: its permission bits on this one):
    // 0 (also for a dest that can't be looked at, replaced as it is), ENOENT
    // when nothing holds dest by then, or the errno.
    int meet_dest();
    // Whether what holds dest (old) stays: EISDIR for a folder, which can't
    // be replaced, EEXIST for the file to spare; 0 where it may be replaced.
    int kept(const struct stat &old) const;
    int fd_ = -1;
    int error_ = 0;         // the errno of the first step that failed
    int slot_ = -1;         // this file's entry in the table of temporary names
    int named_ = -1;        // its entry among the files named on a stop
    bool unnamed_ = false;  // made without a name (O_TMPFILE), not yet linked
    bool unlooked_ = false; // made at_commit: dest not looked at yet
    bool spare_ = false;    // a file to spare: spare_dev_, spare_ino_
    dev_t spare_dev_ = 0;
    ino_t spare_ino_ = 0;
    std::string dest_;
    std::string pattern_; // the temporary name, "XXXXXX" at its end
    // The folder, open, where pattern_ reaches it through /proc (a folder
    // whose path leaves no room for a temporary name); else -1.
    int folder_fd_ = -1;
};

// How many staged files at once name_on_stop() may name.
constexpr size_t NAMED_MAX = 4;

// Installs the handlers of SIGINT, SIGTERM and SIGHUP that remove every
// staged file in hand, name those of name_on_stop() on standard error as
// prog's ("PROG: stopped; DEST not written"), and then end the program as
// the signal would. A signal that the program's caller chose to ignore
// stays ignored.
void staged_signals(const char *prog);

// A stretch of work that a stop signal must not cut (a write of standard
// output that would end between pages of the file, the creation of a
// staged file and its rename): for its lifetime, on any thread, the stop
// signals' handler (staged_signals) defers its stop, which takes effect
// when the last such stretch ends. Costs no system call. One inside
// another of the same thread is part of the outer one. A thread that
// begins one while a stop is already pending waits there for the end.
class stop_deferred {
public:
    stop_deferred();
    ~stop_deferred();
    stop_deferred(const stop_deferred &) = delete;
    stop_deferred &operator=(const stop_deferred &) = delete;
};

// The mode of a new output for sharing (a figure, a page): what the umask
// leaves of 0666.
mode_t shared_mode();

// The process's file-creation mask, read once without changing it for good
// (call it before any thread starts that creates files).
mode_t current_umask();
