// tarvex: a number in the shortest form that reads back to the same value,
// for the outputs that keep every bit (the CSV table, the review page's
// unrounded figures): a float as float, a double as double. An infinity
// is "inf" or "-inf" and a NaN "nan", as std::to_chars gives them; the
// outputs decide what they write for those instead.
#pragma once

#include <charconv>
#include <string>
#include <type_traits>

template <class T>
void put_shortest(std::string &out, T v)
{
    static_assert(std::is_floating_point_v<T>);
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    if (ec == std::errc())
        out.append(buf, end);
}
