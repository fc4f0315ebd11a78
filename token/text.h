// Text from a TOKEN file as UTF-8 (text.cpp), for the CSV table and the
// figure.
#pragma once

#include <string>
#include <string_view>

// Bytes that form valid UTF-8 pass through, any other byte is taken as
// Latin-1.
std::string as_utf8(std::string_view s);
