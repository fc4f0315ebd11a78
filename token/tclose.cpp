// tclose: close a TOKEN file and free its record.
#include <unistd.h>

#include "token.h"

void tclose(token_file *tf)
{
    if (tf == nullptr)
        return;
    ::close(tf->fd);
    delete tf;
}
