// The coverage build's own (cmake/coverage.cmake): gcov writes a program's
// counts when it exits, so it would lose those of a run that a stop signal
// ends (common/staged.cpp raises the signal again with its default action,
// where no exit handler runs). Every call of raise in the programs comes
// here (-Wl,--wrap=raise), and the counts are written first.
extern "C" {
void __gcov_dump(void);
int __real_raise(int sig);

int __wrap_raise(int sig)
{
    __gcov_dump();
    return __real_raise(sig);
}
}
