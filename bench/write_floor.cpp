// write_floor SIZE NAME...: writes SIZE bytes to each file named (NAME "-":
// the names of standard input's lines), as tarvex writes a figure (a staged file with the umask's permissions: made in
// the folder, written with one write, put in place): what the figures' files cost at the least, without their text,
// for ratios.sh beside tarvex
// --csv --svg, and for scaling.sh. The files named must not exist (the
// figures of a turn are removed before the next).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "staged.h"

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    const std::string text(static_cast<size_t>(std::strtoul(argv[1], nullptr, 10)), 'x');
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.size() == 1 && names[0] == "-") {
        names.clear();
        for (std::string line; std::getline(std::cin, line);)
            names.push_back(line);
    }
    for (const std::string &name : names) {
        staged_file f;
        write_result r = f.create(name, ".write_floor-", shared_mode(), false, staged_file::lookup::at_commit);
        if (r.done())
            r = f.finish(text);
        if (!r.done()) {
            std::fprintf(stderr, "%s: %s\n", name.c_str(), r.reason());
            return 1;
        }
    }
    return 0;
}
