// Why tarvex refuses a file.
#include "run/messages.h"

#include <cstddef>

#include "sentences.h"

namespace {

// The reasons, in the order check_file and load_cars decide them, each at
// its value's place.
constexpr sentence<refusal> refusals[] = {
    {refusal::none, ""},
    {refusal::not_token, "not a TOKEN file"},
    {refusal::truncated, "truncated"},
    {refusal::too_many_points, "too many points"},
    {refusal::too_few_points, "too few points"},
    {refusal::few_cars, "fewer than 3 cars"},
    {refusal::bad_rate, "bad sample rate"},
};

static_assert(each_at_its_place(refusals, refusal::bad_rate));

} // namespace

const char *refusal_text(refusal r)
{
    return refusals[static_cast<size_t>(r)].text;
}
