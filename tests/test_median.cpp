// The one median of the page's summary and the figure's noise floor
// (report/median.h).
#include <cmath>
#include <span>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/median.h"

namespace {

// The one median: the middle value, or the mean of the two middle ones.
TEST(Median, MiddleValueOrMeanOfTheTwo)
{
    const std::pair<std::vector<float>, double> cases[] = {
        {{7}, 7},
        {{3, 1, 2}, 2},
        {{4, 1, 3, 2}, 2.5},
        {{-80.5f, -90.25f}, -85.375},
        {{5, 5, 1, 9, 5, 0}, 5},
        {{1e30f, -1e30f, 0, 1}, 0.5},
        {{0.1f, 0.2f}, (static_cast<double>(0.1f) + static_cast<double>(0.2f)) / 2},
    };
    for (auto [v, want] : cases)
        EXPECT_EQ(median_of(v), want);
    EXPECT_TRUE(std::isnan(median_of(std::span<float>())));
}

} // namespace
