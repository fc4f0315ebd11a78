// The checks the escaping fuzz target makes on tarvex's outputs, whatever
// text a recording and its name hold. The target runs each hostile input
// again with neutral texts of the same length (neutral_text) and compares
// the markup's skeleton, its tags and their attributes' names in order, of
// the two runs: a text that escaped its place would add, remove or cut
// markup. So the checks know markup in general, as every element closed
// (but HTML's void ones), attributes quoted, script and style raw text, and
// nothing of what the figure or the page hold. Each check gives an empty
// string when the document keeps its rules, else what is wrong and at which
// byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a document is read into: its skeleton, every attribute with its
// value, and the text of every element (its own and that of the elements in
// it), the references resolved.
struct markup_attr {
    std::string element, name, value;
};
struct markup_doc {
    std::vector<std::string> skeleton; // "<g class id>", "</g>", "<rect x/>", "<!DOCTYPE html>"
    std::vector<markup_attr> attrs;
    std::vector<std::string> texts;
    std::vector<std::string> data_texts; // the strings of the page's data (its description of the run)
    std::string root;                    // the first element's name
};

// The whole document is UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF) and holds no code point that the outputs keep out: control
// characters other than tab and line feed (carriage return, DEL and the C1
// controls included) and noncharacters.
std::string check_code_points(std::string_view doc);

// Reads markup: declarations, comments, elements nested and closed (with
// html, HTML's void elements stand alone and the text of script and style
// is raw up to its end tag), attributes separated by space, quoted, each
// named once, holding no "<", every "&" a reference (with html any named
// one, else only XML's five) to a code point the outputs allow, every "<"
// of the text the start of a tag, one root element.
std::string read_markup(std::string_view doc, bool html, markup_doc &out);

// The first place where two skeletons differ, or an empty string.
std::string skeleton_difference(const markup_doc &a, const markup_doc &b);

// A text of the same bytes' length, its markup made harmless: each of < > &
// " ' becomes a letter, the narrowest, "j", or the widest, "W" (in DejaVu
// Sans, whose widths the outputs reckon with, "j" is narrower than each of
// them but the apostrophe, by 6/2048 em, and "W" wider than each), so that
// a text of the narrow twin takes no more room than the original and one of
// the wide twin no less; every other control but tab and line feed, and
// every byte that is not UTF-8 where it would be read as a C1 control, a
// byte that is read as Latin-1 "ÿ"; each C1 control and noncharacter a
// letter of the same length in UTF-8. Everything else, "/" and "."
// included, stays.
std::string neutral_text(std::string_view raw, bool widest);

// Text as the outputs may show it, for finding a text of the input in
// them: its bytes read as UTF-8 where they form it and as Latin-1 where
// they don't, then without the characters an output may replace or drop
// (controls, tab and line feed among them, noncharacters, U+FFFD).
std::string shown_form(std::string_view raw);

// The figure, read into doc: its code points, its markup (as XML), an svg
// root, no script, no foreignObject, no attribute that handles an event, no
// reference but to a fragment of itself ("#..."), and each of texts (the
// name, the date) shown whole in the text of an element or in an attribute
// value.
std::string check_figure(std::string_view doc, const std::vector<std::string> &texts, markup_doc &read);

// The page, read into doc: its code points, its markup (as HTML), an html
// root, one script of its own (no src) beside the description of the run
// (a script element of JSON, read whole by JSON's grammar: its shape joins
// the skeleton), no attribute that handles an event, no frame, object or
// embed, every link (href, src, and each figure's link of the description)
// a fragment, a "data:" URL or a relative path of unreserved characters and
// percent escapes, and each of texts shown whole in the text of an element,
// an attribute value or a string of the description. links gets the
// relative paths, percent-decoded, for the caller to find.
std::string check_page(std::string_view doc, const std::vector<std::string> &texts, std::vector<std::string> &links,
                       markup_doc &read);
