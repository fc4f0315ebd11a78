// transforms N FILES: times the transforms tarvex makes for FILES recordings
// of N points (eleven of N points and one of 2N per file) and prints the
// median over several runs, in seconds, with the spread (min and max).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fft.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: transforms N FILES\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    const int files = std::atoi(argv[2]);
    std::vector<float> x(2 * static_cast<size_t>(n) + 2), src(x.size());
    for (size_t i = 0; i < src.size(); i++)
        src[i] = static_cast<float>((i * 7919) % 2001) - 1000.0f;

    std::vector<double> runs;
    for (int r = 0; r < 7; r++) {
        auto t0 = std::chrono::steady_clock::now();
        for (int f = 0; f < files; f++) {
            for (int k = 0; k < 11; k++) {
                std::copy(src.begin(), src.begin() + n, x.begin());
                fast(x.data(), n);
            }
            std::copy(src.begin(), src.end() - 2, x.begin());
            fast(x.data(), 2 * n);
        }
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(runs.begin(), runs.end());
    std::printf("%.6f %.6f %.6f\n", runs[runs.size() / 2], runs.front(), runs.back());
    return 0;
}
