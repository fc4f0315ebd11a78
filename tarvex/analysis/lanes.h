// tarvex: per-bin loops compiled for the processor. A loop whose every
// element goes through the same operations, each its own lane, gives the
// same bits on one lane or on many; ANALYSIS_COPIES(name, params, args)
// makes `name` from the always-inlined `name_body`, compiled three times
// (AVX-512, AVX2, baseline x86-64), and `name` runs the widest copy the
// processor has (the arc tangent's choice, arctan.h).
#pragma once

#include "analysis/arctan.h"

#if defined(__x86_64__) || defined(__i386__)
#define ANALYSIS_COPIES(name, params, args)                                                                           \
    void name##_baseline params                                                                                       \
    {                                                                                                                 \
        name##_body args;                                                                                             \
    }                                                                                                                 \
    __attribute__((target("avx2"))) void name##_avx2 params                                                           \
    {                                                                                                                 \
        name##_body args;                                                                                             \
    }                                                                                                                 \
    __attribute__((target("avx2,avx512f,avx512vl,avx512dq"))) void name##_avx512 params                               \
    {                                                                                                                 \
        name##_body args;                                                                                             \
    }                                                                                                                 \
    void name params                                                                                                  \
    {                                                                                                                 \
        if (arctan_copy_runs(arctan_copy::avx512))                                                                    \
            return name##_avx512 args;                                                                                \
        if (arctan_copy_runs(arctan_copy::avx2))                                                                      \
            return name##_avx2 args;                                                                                  \
        name##_baseline args;                                                                                         \
    }
#else
#define ANALYSIS_COPIES(name, params, args)                                                                           \
    void name params                                                                                                  \
    {                                                                                                                 \
        name##_body args;                                                                                             \
    }
#endif
