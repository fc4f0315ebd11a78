// Text from a recording or the command line made safe for the page and the
// figures (markup.cpp): the one escaper of tarvex's HTML and SVG outputs,
// the one of the page's data (JSON in a script element), and the form of a
// path in a link.
#pragma once

#include <string>
#include <string_view>

// Appends raw as HTML or XML text or as a quoted attribute value: UTF-8
// (bytes that are not UTF-8 taken as Latin-1, as the CSV table has them),
// the markup characters & < > " ' as references, and the code points that
// a document may not hold (controls other than tab and line feed, among
// them the carriage return and U+0080 .. U+009F, and the noncharacters) as
// U+FFFD. What comes out is also valid XML 1.0 character data.
void put_markup(std::string &out, std::string_view raw);
std::string markup(std::string_view raw);

// Appends raw as a JSON string, quotes included, for data that the page
// holds in a script element of its own: the same code points as
// put_markup gives (the forbidden ones as U+FFFD), '"' and '\\' escaped,
// tab and line feed as \t and \n, and '<' as \u003c, so that no text can
// end the element or change how the browser reads it.
void put_json_string(std::string &out, std::string_view raw);

// raw as put_markup and put_json_string show it, before escaping: UTF-8,
// each code point a document may not hold as U+FFFD.
std::string allowed_text(std::string_view raw);

// A relative path as a URL path: every byte but the unreserved ones and "/"
// percent-encoded, so that the link reaches the file whatever its bytes and
// no ":" makes it look like a scheme.
void put_url_path(std::string &out, std::string_view path);
