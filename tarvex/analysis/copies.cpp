#include "analysis/copies.h"

bool lane_copy_runs(lane_copy copy)
{
    switch (copy) {
    case lane_copy::baseline: return true;
#if ANALYSIS_X86
    case lane_copy::avx2: return __builtin_cpu_supports("avx2");
    case lane_copy::avx512:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
#else
    default: return false;
#endif
    }
    return false;
}

lane_copy widest_copy()
{
    if (lane_copy_runs(lane_copy::avx512))
        return lane_copy::avx512;
    if (lane_copy_runs(lane_copy::avx2))
        return lane_copy::avx2;
    return lane_copy::baseline;
}
