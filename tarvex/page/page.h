// The review page's parts, shared by the files that form it: html.cpp
// collects the run and writes the page, page_model.cpp turns a recording's
// rows into what the page shows of it, page_summary.cpp draws the summary
// from the run's study and page_table.cpp the table. Each of them prints
// what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/measure.h"
#include "study/study.h"

// What the page shows of one recording.
struct page_entry {
    std::string name;           // the path analysed, its bytes as given
    std::string href;           // its figure as a link from the page's folder; empty without one
    std::string no_figure;      // why it has no figure
    std::string date;           // as the file holds it
    std::string subject;        // whose recording it is, as the study has it (empty: no subject)
    std::optional<int32_t> day; // the date as the study reads it (days since 1970-01-01); none: no date
    std::string pane;  // the band table as the report prints it, a dash for each figure that is no measurement
    std::string facts; // the title's facts after the name (title_facts), as the figure gives them
    const band_table *tab = nullptr;
    bool left = false;
    bool no_response = false; // A+B and A-B without power in every band
    int32_t npts = 0, nfft = 0, rate = 0;
    // The figures of its cells, as the study keeps them (NaN where the CSV
    // table's field is empty): REP and S/N of ALL (row 0) and of each
    // band; and the stimulus level of ALL.
    band_figures bands[MAX_BANDS]{};
    float stim = 0;

    std::span<const band_figures> figures() const { return {bands, static_cast<size_t>(tab->n)}; }
};

// A criterion or a shift as the page states it ("%g": 6, 70, 4.5).
std::string number_text(double v);

// The entry of a recording from its report rows; href and no_figure are
// left to the caller.
page_entry make_entry(std::string_view name, const patient_info &info, const report_rows &rows);

// The figure unrounded, in the shortest form that reads back to the same
// float (as the CSV table writes it; JavaScript's Infinity for an
// infinity); nothing for NaN.
void put_exact(std::string &out, float v);

// "octave bands, 4096 points, 25 kHz".
std::string group_title(const study_group &g);

// The summary: a pair of panels (S/N and REP per band and ear) per group
// of the run's study (g, its grouping), each drawn from the band figures
// the study keeps of its members. A band of an ear with more figures than
// SUMMARY_DOT_LIMIT shows them as a histogram of SUMMARY_BINS bars instead
// of a dot each.
constexpr int SUMMARY_DOT_LIMIT = 300;
constexpr int SUMMARY_BINS = 50;
void put_summary(std::string &out, const study &run, const study::grouping &g);

// A row of the table as its own recording gives it, apart from the empty
// cells of the other band tables met and its group's place among the
// summary's, which the table puts in when the page is written (put_row):
// the markup before its group, the markup from there to its band cells,
// its own band cells, and the markup after them.
struct table_row {
    const band_table *tab = nullptr;
    std::string open, rest, bands, after;
};

// The table of the run (page_table.cpp): its columns for the band tables
// met, as wide as the rows formed ask.
class page_table {
public:
    explicit page_table(const criteria &crit = {});
    // The row of e, marked by the criteria the page opens with; the columns it fills
    // widen to hold it, and its band table is met.
    table_row row(const page_entry &e);
    // The band tables met, in the order of their sizes.
    std::vector<const band_table *> tables() const;

    // The columns' widths and alignment, as a style for this run.
    void put_style(std::string &out) const;
    // The table's start and its three rows of headings.
    void put_head(std::string &out) const;
    // Row r, with the empty cells of the other tables met, as the row of
    // the summary's group number `group`.
    void put_row(std::string &out, const table_row &r, size_t group) const;
    // Before row i of rows: the start of its group of rows, when it begins
    // one.
    static void put_group(std::string &out, size_t i, size_t rows);
    // After the last of rows: the table's end.
    static void put_end(std::string &out, size_t rows);

private:
    // The rows stand in groups of ROW_GROUP, a tbody each.
    static constexpr size_t ROW_GROUP = 100;
    // A band table met, with the room of each of its band columns, in ch.
    struct table_room {
        const band_table *tab;
        std::vector<double> room;
    };
    table_room &room_of(const band_table *tab);
    criteria crit_;                // the criteria the rows are marked by
    std::vector<table_room> tabs_; // in the order of their sizes
    std::vector<double> room_;     // the room of each column of every row, in ch
    double file_min_;              // the least room of the file column: the kept ends
};
