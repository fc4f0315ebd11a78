#include "report/columns.h"

#include "report/shortest.h"
#include "text.h"

namespace {

// A text field, quoted where it must be.
void put_csv_text(std::string &line, std::string_view s)
{
    const bool quote = s.find_first_of(",\"\r\n") != std::string_view::npos;
    if (quote)
        line += '"';
    for (char c : as_utf8(s)) {
        if (c == '"')
            line += '"';
        line += c;
    }
    if (quote)
        line += '"';
}

} // namespace

void put_csv(std::string &line, const cell &c)
{
    switch (c.is) {
    case cell::kind::empty: break;
    case cell::kind::text: put_csv_text(line, c.text()); break;
    case cell::kind::integer: line += std::to_string(c.integer); break;
    case cell::kind::real:
        if (!std::isnan(c.real))
            put_shortest(line, c.real);
        break;
    case cell::kind::wide:
        if (!std::isnan(c.wide))
            put_shortest(line, c.wide);
        break;
    }
}
