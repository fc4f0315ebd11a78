// write_floor SIZE NAME...: writes SIZE bytes to each file named, as tarvex
// writes a figure (a staged file with the umask's permissions: made in the
// folder, written with one write, put in place): what the figures' files
// cost at the least, without their text, for ratios.sh beside tarvex
// --csv --svg. The files named must not exist (the figures of a turn are
// removed before the next).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "staged.h"

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string text(static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)), 'x');
    for (int i = 2; i < argc; i++) {
        staged_file f;
        write_result r = f.create(argv[i], ".write_floor-", shared_mode());
        if (r.done())
            r = f.finish(text);
        if (!r.done()) {
            std::fprintf(stderr, "%s: %s\n", argv[i], r.reason());
            return 1;
        }
    }
    return 0;
}
