// What both programs take alike from a TOKEN file's header and hitch, once
// for both: the sample rate and the patient's texts. The rate is formed by
// two rules, one per program, side by side here so that where they part is
// in plain view; every other field is read through token.h's accessors.
#pragma once

#include <cstdint>
#include <string_view>

#include "token.h"

// The sample rate in Hz, rate_mant x 10^rate_exp. The two rules agree for
// every ordinary recording (an exponent of 0 or more and a rate within the
// int32 range) and part elsewhere:
//
// tarvex's rule: rate_mant times 10, rate_exp times, in 32-bit integers
// that wrap (formed unsigned, so nothing is undefined); a negative exponent
// counts as 0. A rate beyond the int32 range comes out as the published
// analysis computed it, and tarvex refuses a rate that is not positive.
int32_t tok_rate_wrapping(const token_file *tf);
// pellux's rule: formed in double and truncated toward zero, so a negative
// exponent gives a fraction (25 x 10^-1 is 2); beyond the int32 range it
// saturates, and a non-number (0 x 10^huge) gives 0. pellux only reports and
// stores the rate.
int32_t tok_rate_truncated(const token_file *tf);

// The patient's texts of the hitch, each up to its first NUL within its
// space, and the ear; views into the record, valid until tclose.
struct tok_patient {
    std::string_view last, first, comment, date;
    bool left = false; // the ear: 'L' is the left; any other value the right
};
tok_patient tok_patient_of(const token_file *tf);
