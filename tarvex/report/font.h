// The room a text takes in the outputs' sans-serif (font.cpp): one table of
// the font's widths for the figure and the review page's table.
#pragma once

#include <string_view>

// The room a text (UTF-8, before it is escaped) takes at a font size, in
// pixels (or, at size 1, in em): the advance widths of DejaVu Sans
// (regular or bold), the widest of the common sans-serif faces, so a text
// that fits by this measure fits in Liberation Sans, Arial or Helvetica
// too. Every character beyond ASCII counts 1.1 em (1.35 em bold), the
// width of the widest Latin, Greek and Cyrillic letters (Œ, Щ) and more
// than a CJK fallback glyph's, and so does a control character (which the
// escaper shows as U+FFFD); a space counts whole, although SVG and HTML
// join runs of spaces.
double text_width(std::string_view utf8, double size, bool bold = false);
