/*
 * Resumes each partial write from the first unsent byte.
 */
#include "write_all.h"

#include <unistd.h>

#include <cerrno>

int write_all(int fd, const void *data, size_t len)
{
    const auto *p = static_cast<const unsigned char *>(data);
    while (len > 0) {
        ssize_t n = ::write(fd, p, len);
        // EINTR means no byte was taken, so p and len still hold.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return ENOSPC;
        p += n;
        len -= static_cast<size_t>(n);
    }
    return 0;
}
