// Text from a recording or the command line made safe for the page and the
// figures (markup.cpp): the one escaper of tarvex's HTML and SVG outputs,
// and the form of a path in a link.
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

// A relative path as a URL path: every byte but the unreserved ones and "/"
// percent-encoded, so that the link reaches the file whatever its bytes and
// no ":" makes it look like a scheme.
void put_url_path(std::string &out, std::string_view path);
