// tarvex: per-bin loops compiled for the processor. A loop whose every
// element goes through the same operations, each its own lane, gives the
// same bits on one lane or on many; ANALYSIS_COPIES(name, params, args)
// makes `name` from the always-inlined `name_body`, compiled three times
// (AVX-512, AVX2, baseline x86-64), and `name` runs the widest copy the
// processor has (copies.h). A loop written on
// vectors of its own width is instead compiled once per copy in a
// namespace of that copy, between ANALYSIS_TARGET_BEGIN(isa) and
// ANALYSIS_TARGET_END, and widest_copy() picks the one to run.
#pragma once

#include "analysis/copies.h"

// Each copy under its instruction set: GCC's pragma, or clang's (the fuzz
// builds), which sets the same attribute on every function it covers.
#if defined(__clang__)
#define ANALYSIS_TARGET_BEGIN(isa) _Pragma("clang attribute push") ANALYSIS_CLANG_TARGET(isa)
#define ANALYSIS_CLANG_TARGET(isa)                                                                                    \
    _Pragma(ANALYSIS_STR(clang attribute(__attribute__((target(isa))), apply_to = function)))
#define ANALYSIS_STR(x) #x
#define ANALYSIS_TARGET_END _Pragma("clang attribute pop")
#else
#define ANALYSIS_TARGET_BEGIN(isa) _Pragma("GCC push_options") _Pragma(ANALYSIS_STR(GCC target(isa)))
#define ANALYSIS_STR(x) #x
#define ANALYSIS_TARGET_END _Pragma("GCC pop_options")
#endif

#if ANALYSIS_X86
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
        if (lane_copy_runs(lane_copy::avx512))                                                                        \
            return name##_avx512 args;                                                                                \
        if (lane_copy_runs(lane_copy::avx2))                                                                          \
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
