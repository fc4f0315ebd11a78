// The sentences of an enum's values in one table (why a file is refused:
// tarvex's refusals, pellux's reasons), each entry at its value's place, so
// that a value's sentence is the table's entry at that index. Where the
// table is made: static_assert(each_at_its_place(table, LAST)).
#pragma once

#include <cstddef>

template <class Enum>
struct sentence {
    Enum r;
    const char *text;
};

// Whether every entry stands at its value's place and the table ends with
// last.
template <class Enum, size_t N>
constexpr bool each_at_its_place(const sentence<Enum> (&table)[N], Enum last)
{
    for (size_t i = 0; i < N; i++)
        if (static_cast<size_t>(table[i].r) != i)
            return false;
    return N == static_cast<size_t>(last) + 1;
}
