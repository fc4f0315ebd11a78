// tarvex's lines on standard error about a file (messages.cpp): why a file
// is refused, each reason with its sentence in one table.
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
const char *refusal_text(refusal r);

// A line on standard error, after standard output is written out: in a
// combined stream it stands after the output of the files before it.
[[gnu::format(printf, 1, 2)]] void complain(const char *fmt, ...);
// Prints "can't analyse NAME: REASON" on standard error; the file counts
// among those not analysed.
void refuse(const char *name, refusal r);
