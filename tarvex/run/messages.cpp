// Why tarvex refuses a file.
#include "run/messages.h"

#include <cstddef>
#include <iterator>

namespace {

// The reasons, in the order check_file and load_cars decide them, each at
// its value's place.
struct refusal_entry {
    refusal r;
    const char *text;
};
constexpr refusal_entry refusals[] = {
    {refusal::none, ""},
    {refusal::not_token, "not a TOKEN file"},
    {refusal::truncated, "truncated"},
    {refusal::too_many_points, "too many points"},
    {refusal::too_few_points, "too few points"},
    {refusal::few_cars, "fewer than 3 cars"},
    {refusal::bad_rate, "bad sample rate"},
};

constexpr bool each_at_its_place()
{
    for (size_t i = 0; i < std::size(refusals); i++)
        if (static_cast<size_t>(refusals[i].r) != i)
            return false;
    return true;
}
static_assert(each_at_its_place() && std::size(refusals) == static_cast<size_t>(refusal::bad_rate) + 1);

} // namespace

const char *refusal_text(refusal r)
{
    return refusals[static_cast<size_t>(r)].text;
}
