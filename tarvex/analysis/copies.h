// tarvex: the copies of a per-bin loop, one for each instruction set the
// processor may have (lanes.h compiles them). The widest that runs is
// used; every copy gives the same bits, and the tests run each one that
// runs here.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
#define ANALYSIS_X86 1
#else
#define ANALYSIS_X86 0
#endif

enum class lane_copy { baseline, avx2, avx512 };
// Whether this processor runs the copy.
bool lane_copy_runs(lane_copy copy);
// The widest copy the processor runs.
lane_copy widest_copy();
