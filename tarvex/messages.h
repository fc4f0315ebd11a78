// tarvex: why a file is refused (messages.cpp), each reason with its
// sentence in one table.
#pragma once

// Why a file is not analysed.
enum class refusal {
    none,
    not_token,       // topen refused it: unreadable or a wrong magic
    truncated,       // header, hitch, or a car with its samples cut short
    too_many_points, // npts above MAX_NPTS
    too_few_points,  // npts below 2: no transform to make
    few_cars,        // ntok below 3
    bad_rate,        // a rate that is not positive
};
// The reason as "can't analyse NAME: REASON" gives it.
const char *refusal_text(refusal r);
