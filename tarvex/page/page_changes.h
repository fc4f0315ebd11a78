// The review page's section "Changes since baseline" (page_changes.cpp):
// with --changes, one line per series of more than one visit (a subject's
// ear in one group), its last visit against its baseline band by band,
// the ears that changed first. The lines are static HTML inside a
// <noscript> (the section without the script); the section's data (JSON)
// says where each line stands in that text and holds what the script
// draws each series' trend and record from.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "study/study.h"

// The recordings not followed that the section names (the rest it counts).
constexpr size_t UNFOLLOWED_LISTED = 1000;

// The section of the run's study (g: its grouping, as the page has it),
// when the study follows the ears; nothing otherwise. flush takes the text
// formed so far (as the page's other slots hand it on), after each line:
// the section is never held whole.
void put_changes(std::string &out, const study &run, const study::grouping &g,
                 const std::function<void(std::string &)> &flush);
