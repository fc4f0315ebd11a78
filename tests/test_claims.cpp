// Which file of a run writes which figure (tarvex/run/claims), driven
// directly from several threads as the run drives it: a file settles only
// once every file before it is known, so that an earlier file handed over
// late, whose figure is the same, still decides first.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "run/claims.h"

namespace {

using namespace std::chrono_literals;

// Files 0 and 1 want one figure (x.svg and ./x.svg are one file); file 1's
// batch is handed over and known first and file 1 settles, analysed,
// before file 0 is even expected. It must wait: file 0, analysed, takes
// the figure, as a run of one file at a time decides. When file 0 is not
// analysed, file 1 takes it.
TEST(FigureClaims, AFileWaitsUntilEveryEarlierFileIsKnown)
{
    for (const bool first_analysed : {true, false}) {
        SCOPED_TRACE(first_analysed ? "file 0 analysed" : "file 0 refused");
        output_paths paths;
        figure_claims claims(paths);
        std::vector<figure_claims::wanting> later = {{1, "./x.svg", ""}};
        claims.expect(later);
        claims.known(1, 2);
        std::atomic<bool> settled{false};
        std::future<bool> second = std::async(std::launch::async, [&] {
            const bool takes = claims.settle(1, later[0].key, true);
            settled = true;
            return takes;
        });
        std::this_thread::sleep_for(100ms);
        EXPECT_FALSE(settled) << "file 1 settled before file 0 was known";

        std::vector<figure_claims::wanting> earlier = {{0, "x.svg", ""}};
        claims.expect(earlier);
        EXPECT_EQ(earlier[0].key, later[0].key);
        claims.known(0, 1);
        EXPECT_EQ(claims.settle(0, earlier[0].key, first_analysed), first_analysed);
        EXPECT_EQ(second.get(), !first_analysed);
    }
}

} // namespace
