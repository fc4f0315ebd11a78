// topen: open a TOKEN file, or a source of its bytes, and read its header,
// hitch and preloaded car.
#include <new>

#include "token.h"

token_file *topen(tok_source &src)
{
    token_file *tf = new (std::nothrow) token_file{};
    if (tf == nullptr)
        return nullptr;
    tf->src = &src;

    tf->header_got = trdheader(tf);
    if (hdr_i16(tf, hdr::magic) != TOK_MAGIC) {
        delete tf;
        return nullptr;
    }

    tf->hitch_got = trdhitch(tf);

    int16_t preload = hit_i16(tf, hit::preload_car);
    if (preload > 0)
        trdcar(preload, tf);

    return tf;
}

token_file *topen(const char *path)
{
    std::unique_ptr<tok_file_source> file(new (std::nothrow) tok_file_source(path));
    if (file == nullptr || !file->is_open())
        return nullptr;
    token_file *tf = topen(*file);
    if (tf != nullptr)
        tf->owned = std::move(file);
    return tf;
}
