// read_floor FILE...: reads every file named, whole, into one buffer that
// is kept from file to file (open, read until its end, close): what reading
// the recordings costs at the least, for the batch benchmarks beside `cat`,
// which maps and unmaps a buffer of its own for every file.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<char> buf(1 << 20);
    long long total = 0;
    for (int i = 1; i < argc; i++) {
        const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        ssize_t got;
        while ((got = ::read(fd, buf.data(), buf.size())) > 0)
            total += got;
        ::close(fd);
    }
    std::printf("%lld\n", total);
    return 0;
}
