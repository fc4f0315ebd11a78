// tarvex: the facts a recording's title gives after its name
// (title_facts.cpp): the ear, the test date, the record (points, the
// transform length where it differs, the rate) and the ALL row's REP, S/N
// and stimulus level, each with its unit, or a dash without one where the
// figure is no measurement. The figure draws them (some of them marked) and
// the review page's pane shows them: one text for both.
#pragma once

#include <string>
#include <vector>

#include "analysis/measure.h"
#include "analysis/recording.h"

// A piece of the facts; a named one is marked in the figure (its class).
struct title_piece {
    std::string text; // as UTF-8
    const char *name = nullptr;
};
std::vector<title_piece> title_facts(const patient_info &info, const report_rows &rows);
// The pieces as one plain text.
std::string plain_text(const std::vector<title_piece> &pieces);

// The record: points, the transform length where it differs, and the rate
// ("3000 points (4096), 25 kHz").
std::string record_text(const report_rows &rows);
