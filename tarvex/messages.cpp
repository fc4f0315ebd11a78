// Why tarvex refuses a file.
#include "messages.h"

namespace {

// The reasons, in the order check_file and load_cars decide them.
struct refusal_entry {
    refusal r;
    const char *text;
};
constexpr refusal_entry refusals[] = {
    {refusal::not_token, "not a TOKEN file"},      {refusal::truncated, "truncated"},
    {refusal::too_many_points, "too many points"}, {refusal::too_few_points, "too few points"},
    {refusal::few_cars, "fewer than 3 cars"},      {refusal::bad_rate, "bad sample rate"},
};

} // namespace

const char *refusal_text(refusal r)
{
    for (const refusal_entry &e : refusals)
        if (e.r == r)
            return e.text;
    return "";
}
