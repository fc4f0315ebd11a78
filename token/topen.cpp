// topen: open a TOKEN file and read its header, hitch and preloaded car.
#include <fcntl.h>
#include <unistd.h>

#include <new>

#include "token.h"

token_file *topen(const char *path)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;

    token_file *tf = new (std::nothrow) token_file{};
    if (tf == nullptr) {
        ::close(fd);
        return nullptr;
    }
    tf->fd = fd;

    tf->header_got = trdheader(tf);
    if (hdr_i16(tf, hdr::magic) != TOK_MAGIC) {
        ::close(fd);
        delete tf;
        return nullptr;
    }

    tf->hitch_got = trdhitch(tf);

    int16_t preload = hit_i16(tf, hit::preload_car);
    if (preload > 0)
        trdcar(preload, tf);

    return tf;
}
