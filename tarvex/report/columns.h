// tarvex: tables as lists of typed columns (columns.cpp). A column is a name
// and a getter that gives, for a row of its table, a value: empty, a text,
// a whole number, a float (a figure stored as float) or a double (a figure
// formed in double); optionally a condition under which the column holds a
// value at all (the patient columns only with -i). A column knows nothing
// of how a value is written: an encoder does, one per format, so that a
// new format is a new encoder, not a copy of the columns. The CSV encoder
// writes the CSV table and the table of changes.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A value of a column in one row. A text is as the file holds it (an
// encoder makes it fit its format); it either views text that outlives the
// row's encoding or owns it.
struct cell {
    enum class kind : uint8_t { empty, text, integer, real, wide };
    kind is = kind::empty;
    std::string_view view;
    std::string own;
    int64_t integer = 0;
    float real = 0;
    double wide = 0;

    std::string_view text() const { return own.empty() ? view : std::string_view(own); }
};

inline cell text_cell(std::string_view s)
{
    cell c;
    c.is = cell::kind::text;
    c.view = s;
    return c;
}
inline cell owned_text(std::string s)
{
    cell c;
    c.is = cell::kind::text;
    c.own = std::move(s);
    return c;
}
inline cell int_cell(int64_t v)
{
    cell c;
    c.is = cell::kind::integer;
    c.integer = v;
    return c;
}
inline cell float_cell(float v)
{
    cell c;
    c.is = cell::kind::real;
    c.real = v;
    return c;
}
inline cell double_cell(double v)
{
    cell c;
    c.is = cell::kind::wide;
    c.wide = v;
    return c;
}

// A column of a table whose rows are Row: its name (part of the table's
// interface), its getter, and when not null the condition without which
// its field is empty.
template <class Row>
struct column {
    const char *name;
    cell (*get)(const Row &);
    bool (*when)(const Row &) = nullptr;

    cell of(const Row &r) const { return when == nullptr || when(r) ? get(r) : cell{}; }
};

// --- CSV (RFC 4180) -------------------------------------------------------
// Fields separated by commas, lines ended by "\n", a field quoted only when
// it holds a comma, a quote, a carriage return or a line feed, a quote
// inside doubled; a text as UTF-8 (bytes that are not UTF-8 taken as
// Latin-1). A number in the shortest form that reads back to the same
// value (a float as float, a double as double); a NaN is an empty field,
// infinities inf and -inf.
void put_csv(std::string &line, const cell &c);

// The header row of a table: its columns' names.
template <class Row>
void put_csv_header(std::string &out, std::span<const column<Row>> columns)
{
    for (size_t i = 0; i < columns.size(); i++) {
        if (i > 0)
            out += ',';
        out += columns[i].name;
    }
    out += '\n';
}

// One row of a table.
template <class Row>
void put_csv_row(std::string &out, std::span<const column<Row>> columns, const Row &r)
{
    for (size_t i = 0; i < columns.size(); i++) {
        if (i > 0)
            out += ',';
        put_csv(out, columns[i].of(r));
    }
    out += '\n';
}
