// How the write of an output ended: every output of both programs (a
// staged file, a figure, the review page, a MAT-file) answers with one.
#pragma once

#include <cstring>

// Done (err 0), or the errno of the step that failed: the system's reason,
// which the line "can't write NAME: REASON" gives.
struct [[nodiscard]] write_result {
    int err = 0;

    bool done() const { return err == 0; }
    const char *reason() const { return std::strerror(err); }
};
