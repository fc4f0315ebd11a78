// The fields both programs take alike: the two rate rules and the patient's
// texts.
#include "fields.h"

#include <cmath>
#include <limits>

int32_t tok_rate_wrapping(const token_file *tf)
{
    uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(hdr_i16(tf, hdr::rate_mant)));
    const int16_t e = hdr_i16(tf, hdr::rate_exp);
    for (int16_t i = 0; i < e; i++)
        r *= 10u;
    return static_cast<int32_t>(r);
}

int32_t tok_rate_truncated(const token_file *tf)
{
    const double r = std::pow(10.0, hdr_i16(tf, hdr::rate_exp)) * hdr_i16(tf, hdr::rate_mant);
    if (std::isnan(r))
        return 0;
    // A conversion of a double beyond the int32 range would be undefined.
    if (r >= 2147483648.0)
        return std::numeric_limits<int32_t>::max();
    if (r <= -2147483649.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

tok_patient tok_patient_of(const token_file *tf)
{
    tok_patient p;
    p.last = hit_text(tf, hit::patient_last, hit::patient_last_len);
    p.first = hit_text(tf, hit::patient_first, hit::patient_first_len);
    p.comment = hit_text(tf, hit::comment, hit::comment_len);
    p.date = hit_text(tf, hit::test_date, hit::test_date_len);
    p.left = tf->hitch[hit::ear] == 'L';
    return p;
}
