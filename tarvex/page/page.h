// The review page's parts, shared by the files that form it: html.cpp
// collects the run and writes the page, page_model.cpp turns a recording's
// rows into what the page shows of it, page_summary.cpp draws the summary
// and page_table.cpp the table. Each of them prints what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "report/rows.h"
#include "report/shown.h"
#include "study/study.h"

// What the page shows of one recording.
struct page_entry {
    std::string name;      // the path analysed, its bytes as given
    std::string href;      // its figure as a link from the page's folder; empty without one
    std::string no_figure; // why it has no figure
    std::string date;      // as the file holds it
    std::string pane;      // the band table as the report prints it, a dash for each figure that is no measurement
    std::string facts;     // the title's facts after the name (title_facts), as the figure gives them
    const band_table *tab = nullptr;
    bool left = false;
    bool no_response = false; // A+B and A-B without power in every band
    int32_t npts = 0, nfft = 0, rate = 0;
    size_t group = 0; // its place in the study's groups (study::groups)
    // The figures of its cells, NaN where the CSV table's field is empty:
    // REP and S/N of ALL (row 0) and of each band, and the stimulus level
    // of ALL.
    float rep[MAX_BANDS]{}, sn[MAX_BANDS]{};
    float stim = 0;
};

// A refused or missing file, with the reason the run gave.
struct page_skip {
    std::string name;
    const char *reason;
};

// When a recording's band "meets the criteria": its S/N and REP, as the
// CSV table holds them, reach the values; a recording meets them with
// `bands` such bands.
struct page_criteria {
    double sn, rep;
    int bands;
};
// The criteria the page opens with by default: a common research
// convention for calling a TEOAE band present.
constexpr page_criteria default_criteria = {6.0, 70.0, 3};
// The criteria the page of a run opens with: S/N and REP as the run's
// study has them (--criteria), the bands by default.
page_criteria starting_criteria(const study &run);

// The entry of a recording from its report rows; href and no_figure are
// left to the caller.
page_entry make_entry(std::string_view name, const patient_info &info, const report_rows &rows);

// Whether band k (1 .. n-1) of e meets c, and how many of its bands do.
bool band_meets(const page_entry &e, int k, const page_criteria &c);
int bands_meeting(const page_entry &e, const page_criteria &c);

// The figure unrounded, in the shortest form that reads back to the same
// float (as the CSV table writes it; JavaScript's Infinity for an
// infinity); nothing for NaN.
void put_exact(std::string &out, float v);

// The band tables met, in the order of their sizes.
std::vector<const band_table *> tables_met(const std::vector<page_entry> &entries);
// "octave bands, 4096 points, 25 kHz".
std::string group_title(const study_group &g);

// The summary: a pair of panels (S/N and REP per band and ear) per group. A
// band of an ear with more figures than SUMMARY_DOT_LIMIT shows them as a
// histogram of SUMMARY_BINS bars instead of a dot each.
constexpr int SUMMARY_DOT_LIMIT = 300;
constexpr int SUMMARY_BINS = 50;
void put_summary(std::string &out, const std::vector<page_entry> &entries, const std::vector<study_group> &groups);

// The table's column widths and alignment, as a style for this run.
void put_table_style(std::string &out, const std::vector<page_entry> &entries,
                     const std::vector<const band_table *> &tabs);
// The table: a row per recording, marked by the criteria.
void put_table(std::string &out, const std::vector<page_entry> &entries, const std::vector<const band_table *> &tabs,
               const page_criteria &crit = default_criteria);
