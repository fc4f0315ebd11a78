// The median of tarvex's outputs: the summary of the review page and the
// noise floor of the figure's spectrum use this one.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>

// The middle value of v, or for an even count the mean of the two middle
// ones (formed in double); NaN when v is empty. v holds no NaN; its order is
// changed.
inline double median_of(std::span<float> v)
{
    if (v.empty())
        return NAN;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2 == 1)
        return *mid;
    // The largest of the values before the middle one is the other middle.
    const float below = *std::max_element(v.begin(), mid);
    return (static_cast<double>(below) + static_cast<double>(*mid)) / 2.0;
}
