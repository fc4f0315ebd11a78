// The checks the escaping fuzz target makes on tarvex's outputs, whatever
// text a recording and its name hold: the figure read as XML, the review
// page read as HTML in the form the program writes it (every element closed
// but the void ones, attributes quoted, script and style as raw text), each
// by a small parser of its own into a flat tree, and the rules both keep.
// Each check gives an empty string when the document keeps its rules, else
// what is wrong and at which byte.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One element or one run of text, in document order; a node's parent comes
// before it.
struct markup_node {
    bool element = false;
    bool raw = false; // text of an HTML script or style element, as written
    std::string name; // an element's name
    // An element's attributes, their values with the references resolved.
    std::vector<std::pair<std::string, std::string>> attrs;
    std::string text; // a text's characters, the references resolved
    int parent = -1;  // the element it lies in; -1 for the root element
};
using markup_tree = std::vector<markup_node>;

// The whole document is UTF-8 (no overlong forms, surrogates or code points
// past U+10FFFF) and holds no code point that the outputs keep out: control
// characters other than tab and line feed (carriage return, DEL and the C1
// controls included) and noncharacters.
std::string check_code_points(std::string_view doc);

// An XML 1.0 document: an optional declaration, one root element, elements
// nested and closed, attributes quoted and each named once, every "&" a
// reference to one of the five predefined entities or to a character the
// outputs allow, no "<" in an attribute value. Element names are those of
// SVG.
std::string parse_xml(std::string_view doc, markup_tree &tree);

// An HTML document as the program writes it: "<!DOCTYPE html>", one html
// element, every element that is not void closed by its own end tag (no
// end tag omitted, no "/>" on an HTML element that is not void; inside svg
// an element may close itself), attribute values quoted, the text of script
// and style raw up to their end tag, every "&" a reference, no "<" in an
// attribute value and no markup inside title or textarea. Element names
// are those of HTML, and of SVG inside svg.
std::string parse_page(std::string_view doc, markup_tree &tree);

// Text as the outputs may show it, for finding a text of the input in
// them: its bytes read as UTF-8 where they form it and as Latin-1 where
// they don't, then without the characters an output may replace or drop
// (controls, tab and line feed among them, noncharacters, U+FFFD).
std::string shown_form(std::string_view raw);

// The figure: its code points, parsed as XML, no script, no foreignObject,
// no attribute that handles an event, no reference but to a fragment of
// itself ("#..."), and each of texts (the name, the date) shown whole in
// the text of an element or in an attribute value.
std::string check_figure(std::string_view doc, const std::vector<std::string> &texts);

// The page: its code points, parsed as the program writes it, one script
// of its own (no src), no attribute that handles an event, no frame,
// object or embed, every link (href, src) a fragment, a "data:" URL or a
// relative path of unreserved characters and percent escapes, and each of
// texts shown whole in the text of an element or in an attribute value.
// links gets the relative paths, percent-decoded, for the caller to find.
std::string check_page(std::string_view doc, const std::vector<std::string> &texts, std::vector<std::string> &links);
