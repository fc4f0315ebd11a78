// The review page's section "Changes since baseline" (page_changes.cpp):
// with --changes, one line per series of more than one visit (a subject's
// ear in one group), its last visit against its baseline band by band,
// the ears that changed first. The lines are static HTML; each carries
// what the script needs to draw the series' trend.
#pragma once

#include <string>

#include "study/study.h"

// The section of the run's study, when the study follows the ears; nothing
// otherwise.
void put_changes(std::string &out, const study &run);
