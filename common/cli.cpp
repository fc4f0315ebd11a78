#include "cli.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "staged.h"

#ifndef TEOAE_VERSION
#define TEOAE_VERSION "unknown"
#endif

namespace {

// errno of the first failed write to standard output; 0 while none failed.
int stdout_errno = 0;

// The long options every program takes in its walk over the files.
constexpr long_option list_options[] = {{"files-from", true}, {"files0-from", true}};

// The long option an argument names, from the options of the table: its
// entry, and its value when written as "--NAME=VALUE"; nullptr when the
// table has no such option.
const long_option *find_long(std::span<const long_option> table, const char *arg, const char **inline_value)
{
    std::string_view body(arg + 2);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    for (const long_option &o : table) {
        if (name != o.name)
            continue;
        if (eq != std::string_view::npos && !o.takes_value)
            return nullptr; // "--csv=x" is no option of ours
        *inline_value = eq == std::string_view::npos ? nullptr : arg + 2 + eq + 1;
        return &o;
    }
    return nullptr;
}

// "PROG: unknown option --X", "PROG: option --X needs a value" or "PROG:
// bad value for --X: VALUE", the hint, and status 2: nothing is processed.
[[noreturn]] void bad_option(const program_cli &cli, const char *arg, const char *needs_value,
                             const char *bad_value = nullptr, const std::string &why = {})
{
    if (bad_value != nullptr)
        std::fprintf(stderr, "%s: bad value for --%s: %s%s%s%s\n", cli.prog, needs_value, bad_value,
                     why.empty() ? "" : " (", why.c_str(), why.empty() ? "" : ")");
    else if (needs_value != nullptr)
        std::fprintf(stderr, "%s: option --%s needs a value\n", cli.prog, needs_value);
    else
        std::fprintf(stderr, "%s: unknown option %s\n", cli.prog, arg);
    std::fprintf(stderr, "Try '%s --help'.\n", cli.prog);
    finish_stdout(cli.prog);
    std::exit(2);
}

[[noreturn]] void print_and_end(const program_cli &cli, const char *text)
{
    note_stdout(std::fputs(text, stdout));
    std::exit(finish_stdout(cli.prog) ? 0 : 1);
}

// A long option in argv[i]: its entry (in the program's table or among the
// lists) and its value, which may be the next argument (then i moves past
// it). Ends the program on an unknown option or a missing value.
const long_option *take_long(const program_cli &cli, int argc, char **argv, int &i, const char **value)
{
    const char *arg = argv[i];
    const long_option *o = find_long(cli.longs, arg, value);
    if (o == nullptr)
        o = find_long(list_options, arg, value);
    if (o == nullptr)
        bad_option(cli, arg, nullptr);
    if (o->takes_value && *value == nullptr) {
        if (i + 1 >= argc)
            bad_option(cli, arg, o->name);
        *value = argv[++i];
        // "--html --csv": the value was forgotten and the next option
        // taken for it. Only a list may be "-", standard input.
        const bool is_list = o == &list_options[0] || o == &list_options[1];
        if (**value == '-' && !(is_list && std::strcmp(*value, "-") == 0))
            bad_option(cli, arg, o->name, *value);
    }
    if (o->takes_value && **value == '\0')
        bad_option(cli, arg, o->name);
    return o;
}

// A file name the walk hands over: it counts among the files taken up.
void take(const program_cli &cli, run_tally &tally, const char *name)
{
    tally.taken++;
    cli.file(name);
}

// Every caller has taken "--" (ends_options) before it asks.
bool is_long(const char *arg)
{
    return arg[0] == '-' && arg[1] == '-';
}

// The bytes a list is read by at a time; a name longer than that is read
// on into a larger buffer.
constexpr size_t LIST_CHUNK = 65536;

// "PROG: can't read LIST: REASON" after what the files before it gave.
void list_failed(const program_cli &cli, run_tally &tally, const char *list, int err)
{
    if (cli.drain)
        cli.drain();
    say_err("%s: can't read %s: %s\n", cli.prog, list, std::strerror(err));
    tally.list_failed = true;
}

// Hands every name of a list to cli.file, in order; names end at delim
// (the last one may lack it) and empty ones are skipped. The list is read
// in chunks; before a read that would wait (a pipe whose writer has not
// written more yet) the program is told (cli.idle), so that the names it
// holds are analysed and their output written while the list comes.
void read_list(const program_cli &cli, run_tally &tally, const char *list, int delim)
{
    const bool from_stdin = std::strcmp(list, "-") == 0;
    const int fd = from_stdin ? STDIN_FILENO : ::open(list, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        list_failed(cli, tally, list, errno);
        return;
    }
    std::vector<char> buf(LIST_CHUNK);
    size_t held = 0; // the bytes of a name not ended yet, at the front
    int err = 0;
    // The name of buf[from, to), ended in place.
    const auto name = [&](size_t from, size_t to) {
        char *n = buf.data() + from;
        size_t len = to - from;
        // A list of lines written on Windows ends each with CR LF.
        if (delim == '\n' && len > 0 && n[len - 1] == '\r')
            len--;
        n[len] = '\0';
        // A name holds no NUL: one in a line list ends the name there.
        if (len > 0 && n[0] != '\0')
            take(cli, tally, n);
    };
    for (;;) {
        if (held + 1 >= buf.size())
            buf.resize(2 * buf.size());
        if (cli.idle) {
            pollfd p = {fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) {
                cli.idle();
                // The wait for more of the list.
                while (::poll(&p, 1, -1) < 0 && errno == EINTR) {
                }
            }
        }
        const ssize_t got = ::read(fd, buf.data() + held, buf.size() - held - 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            err = errno;
            break;
        }
        if (got == 0) {
            if (held > 0)
                name(0, held);
            break;
        }
        const size_t end = held + static_cast<size_t>(got);
        size_t from = 0;
        while (const void *at = std::memchr(buf.data() + from, delim, end - from)) {
            const size_t to = static_cast<size_t>(static_cast<const char *>(at) - buf.data());
            name(from, to);
            from = to + 1;
        }
        held = end - from;
        std::memmove(buf.data(), buf.data() + from, held);
    }
    if (!from_stdin)
        ::close(fd);
    if (err != 0)
        list_failed(cli, tally, list, err);
}

} // namespace

void run_options(int argc, char **argv, const program_cli &cli)
{
    if (argc <= 1)
        print_and_end(cli, cli.usage_text);
    for (int i = 1; i < argc && !ends_options(argv[i]); i++) {
        if (std::strcmp(argv[i], "--help") == 0)
            print_and_end(cli, cli.help_text);
        if (std::strcmp(argv[i], "--version") == 0) {
            note_stdout(std::printf("%s %s\n", cli.prog, TEOAE_VERSION));
            std::exit(finish_stdout(cli.prog) ? 0 : 1);
        }
        if (!is_long(argv[i]))
            continue;
        const char *value = nullptr;
        const int at = i;
        const long_option *o = take_long(cli, argc, argv, i, &value);
        // "--subject study/P002/*/*.tok": the pattern was forgotten and the
        // first recording taken for it.
        if (o->kind != value_kind::any)
            if (const char *what = cli.value_takes(value, o->kind, i != at))
                bad_option(cli, argv[at], o->name, value, std::string(what) + "; " + o->advice);
    }
    // Every long option is known: hand the program its own, and name the
    // one-letter options it does not know (they stay ignored: scripts may
    // pass them).
    std::set<std::string_view> named;
    for (int i = 1; i < argc && !ends_options(argv[i]); i++) {
        const char *arg = argv[i];
        if (arg[0] == '-' && !is_long(arg) && (arg[1] == '\0' || std::strchr(cli.short_letters, arg[1]) == nullptr) &&
            named.insert(arg).second)
            say_err("%s: option %s ignored (unknown; see %s --help)\n", cli.prog, arg, cli.prog);
        if (!is_long(arg))
            continue;
        const char *value = nullptr;
        const long_option *o = take_long(cli, argc, argv, i, &value);
        std::string why;
        for (const long_option &own : cli.longs)
            if (o == &own && !cli.run_option(o->name, value, why))
                bad_option(cli, arg, o->name, value, why);
    }
    // A known one-letter option acts on the files after it: after the last
    // file or list it acts on nothing ("tarvex a.tok -i").
    int last_file = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (ends_options(arg)) {
            if (i + 1 < argc)
                last_file = argc - 1;
            break;
        }
        if (arg[0] != '-') {
            last_file = i;
        } else if (is_long(arg)) {
            const char *value = nullptr;
            const int at = i;
            const long_option *o = take_long(cli, argc, argv, i, &value);
            if (o == &list_options[0] || o == &list_options[1])
                last_file = at;
        }
    }
    // After the last file every argument begins with "-" (but a long
    // option's value, which take_long steps over).
    named.clear();
    for (int i = last_file + 1; last_file > 0 && i < argc && !ends_options(argv[i]); i++) {
        const char *arg = argv[i];
        if (is_long(arg)) {
            const char *value = nullptr;
            take_long(cli, argc, argv, i, &value);
        } else if (arg[1] != '\0' && std::strchr(cli.short_letters, arg[1]) != nullptr && named.insert(arg).second) {
            say_err("%s: option %s after the last file changes nothing\n", cli.prog, arg);
        }
    }
}

namespace {

// The arguments in order: each file name to name(NAME), each list to
// list(FILE, DELIM), each one-letter option to one_letter(ARG).
template <class Name, class List, class OneLetter>
void walk(int argc, char **argv, const program_cli &cli, Name name, List list, OneLetter one_letter)
{
    bool files_only = false;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        if (files_only || arg[0] != '-') {
            name(arg);
        } else if (ends_options(arg)) {
            files_only = true;
        } else if (is_long(arg)) {
            const char *value = nullptr;
            const long_option *o = take_long(cli, argc, argv, i, &value);
            if (o == &list_options[0])
                list(value, '\n');
            else if (o == &list_options[1])
                list(value, '\0');
        } else {
            one_letter(arg);
        }
    }
}

} // namespace

void walk_files(int argc, char **argv, const program_cli &cli, run_tally &tally)
{
    walk(
        argc, argv, cli, [&](const char *name) { take(cli, tally, name); },
        [&](const char *list, int delim) { read_list(cli, tally, list, delim); },
        [&](const char *arg) { cli.short_option(arg); });
}

void file_arguments(int argc, char **argv, const program_cli &cli, const std::function<void(const char *)> &name)
{
    // A list is not read; a one-letter option is not looked at.
    const auto no_list = [](const char *, int) {};
    const auto no_option = [](const char *) {};
    walk(argc, argv, cli, name, no_list, no_option);
}

std::string hint_for_folder(const char *prog, const char *name)
{
    // find takes a word that begins with "-" for an expression: "./-x" is
    // the folder. Quoted when it holds anything but letters, digits and
    // -_./+,:@%.
    std::string path = name[0] == '-' ? "./" : "";
    path += name;
    const bool plain =
        path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_./+,:@%") ==
        std::string::npos;
    std::string word(plain ? "" : "'");
    for (char c : path) {
        if (c == '\'')
            word += "'\\''";
        else
            word += c;
    }
    if (!plain)
        word += '\'';
    return "give its files, e.g. find " + word + " -iname '*.tok' -print0 | " + prog + " --files0-from=-";
}

void say_err(const char *fmt, ...)
{
    end_output();
    std::va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
}

int finish_run(const char *prog, const char *verb, bool outputs_ok, const run_tally &tally)
{
    if (tally.not_done > 0)
        say_err("%s: %lu of %lu files not %s\n", prog, tally.not_done, tally.taken, verb);
    bool out_ok = finish_stdout(prog);
    if (!out_ok || !outputs_ok)
        return 1;
    return tally.not_done > 0 || tally.list_failed ? 2 : 0;
}

void note_stdout(int printed)
{
    if (printed < 0 && stdout_errno == 0)
        stdout_errno = errno != 0 ? errno : EIO;
}

namespace {

// Whether path names file (the same device and inode).
bool names(const std::string &path, const struct stat &file)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino;
}

// The path the system gives standard output's file (/proc/self/fd/1);
// empty where it gives none that fits.
std::string standard_output_link()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/fd/1", buf, sizeof buf);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buf)
        return {};
    return std::string(buf, static_cast<size_t>(n));
}

bool is_ascii(std::string_view s)
{
    bool ascii = true;
    for (const char c : s)
        ascii &= static_cast<unsigned char>(c) < 0x80;
    return ascii;
}

} // namespace

bool is_standard_output(const std::string &path)
{
    struct stat out;
    return ::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode) && names(path, out);
}

namespace {

std::string lower_ascii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view own_name(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

standard_output_file::standard_output_file()
{
    // A file without a link left (removed since it was opened) is no
    // path's.
    if (::fstat(STDOUT_FILENO, &st_) != 0 || !S_ISREG(st_.st_mode) || st_.st_nlink == 0)
        return;
    regular_ = true;
    const std::string link = standard_output_link();
    if (st_.st_nlink != 1 || link.empty() || link[0] != '/')
        return;
    // Its own name, where it is ASCII.
    const std::string_view own = own_name(link);
    if (!own.empty() && is_ascii(own))
        own_ = lower_ascii(own);
}

bool standard_output_file::is(const std::string &path) const
{
    if (!regular_)
        return false;
    // Letter case aside, another ASCII name than its own tells it apart;
    // a name beyond ASCII is looked up whatever it is (a file system that
    // folds cases folds those too).
    const std::string_view own = own_name(path);
    if (!own_.empty() && is_ascii(own) && lower_ascii(own) != own_)
        return false;
    return names(path, st_);
}

const struct stat *standard_output_file::regular() const
{
    return regular_ ? &st_ : nullptr;
}

std::string standard_output_path()
{
    std::string path = standard_output_link();
    return !path.empty() && is_standard_output(path) ? path : std::string();
}

bool finish_stdout(const char *prog)
{
    // A fully buffered stream keeps what it could not write and tries again
    // here, so the flush fails afresh with the reason; a line-buffered one
    // has dropped it, and its reason was kept by note_stdout.
    errno = 0;
    if (std::fflush(stdout) != 0)
        note_stdout(-1);
    if (std::ferror(stdout))
        note_stdout(-1);
    errno = 0;
    if (std::fclose(stdout) != 0)
        note_stdout(-1);
    if (stdout_errno == 0)
        return true;
    std::fprintf(stderr, "%s: can't write standard output: %s\n", prog, std::strerror(stdout_errno));
    return false;
}

void whole_file_output()
{
    // glibc takes the size only together with a buffer of the caller's.
    static char buf[OUTPUT_UNIT];
    std::setvbuf(stdout, buf, _IOFBF, sizeof buf);
}

void end_output()
{
    // A stop signal that arrives while the output is being written would
    // cut the write short where it crosses a page of the file (the kernel
    // gives up a write between pages for a process it is about to end): it
    // waits until the write is done (the program installs the stop
    // signals' handlers, staged_signals).
    stop_deferred deferred;
    errno = 0;
    if (std::fflush(stdout) != 0)
        note_stdout(-1);
}

void put_output(std::string_view text)
{
    if (text.empty())
        return;
    // What the buffer holds goes out first when this file can't join it.
    if (__fpending(stdout) + text.size() > OUTPUT_UNIT)
        end_output();
    if (text.size() <= OUTPUT_UNIT) {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
            note_stdout(-1);
        return;
    }
    // Longer than the buffer: written at once, alone, in as few writes as
    // the stream makes of it.
    stop_deferred deferred;
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        note_stdout(-1);
}

void hold_standard_streams()
{
    // In order, so that the lowest number free, which open takes, is fd.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; fd++)
        if (::fcntl(fd, F_GETFD) == -1)
            (void)::open("/dev/null", (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
}

void ignore_file_size_signal()
{
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
