// The coverage build's own (cmake/coverage.cmake): gcov writes a program's
// counts when it exits, so it would lose those of a run that a stop signal
// ends (common/staged.cpp raises the signal again with its default action,
// where no exit handler runs) and of one under a file-size limit that a
// test set for its outputs, smaller than the counts' files. Every call of
// raise in the programs comes here (-Wl,--wrap=raise): where the stop is
// taken outside the signal's handler (at the end of a stretch that
// deferred it), the counts are written first; within the handler (the
// signal blocked there) they are not, since writing them takes locks,
// malloc's among them, that the code the signal cut may hold. The soft
// file-size limit (the tests set no other) is lifted before the counts
// are written.
#include <signal.h>
#include <sys/resource.h>

extern "C" {
void __gcov_dump(void);
int __real_raise(int sig);
}

namespace {

void lift_file_size_limit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// After main and every exit handler of the program's own, before gcov's
// destructor (priority 100) writes the counts.
__attribute__((destructor(101))) void before_the_counts()
{
    lift_file_size_limit();
}

} // namespace

extern "C" int __wrap_raise(int sig)
{
    sigset_t blocked;
    if (::pthread_sigmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, sig) == 0) {
        lift_file_size_limit();
        __gcov_dump();
    }
    return __real_raise(sig);
}
