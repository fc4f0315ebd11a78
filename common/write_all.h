// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>

// write(2) until all of len went out: 0, or the errno of the failure. A
// write that makes no progress counts as a full disk (ENOSPC).
int write_all(int fd, const void *data, size_t len);
