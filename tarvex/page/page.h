// The review page's parts, shared by the files that form it: html.cpp
// collects the run and writes the page, page_model.cpp turns a recording's
// rows into what the page shows of it, page_summary.cpp draws the summary
// from the run's study, page_table.cpp the table's columns and
// page_data.cpp the forms of the run's description that the script draws
// the table from. Each of them prints what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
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
    std::string pane;     // the band table as the report prints it, a dash for each figure that is no measurement
    size_t pane_head = 0; // the bytes of its header line (the band table's own)
    std::string facts;    // the title's facts after the name (title_facts), as the figure gives them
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

// The figure unrounded as a JSON number, in the shortest form that reads
// back to the same float (as the CSV table writes it); an infinity as a
// number too large to be finite (1e999, which JSON.parse reads as
// Infinity: JSON has no infinities), NaN as null.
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

// --- the run's description, which the page's script draws the table from
// (page_data.cpp) ---------------------------------------------------------

// The UTF-16 code units of valid UTF-8 text (as put_markup and
// allowed_text give it), as the script counts a text's length: one per
// sequence, two for one of four bytes.
size_t utf16_units(std::string_view s);

// A list of numbers as JSON.
template <typename Numbers>
void put_numbers(std::string &out, const Numbers &v)
{
    out += '[';
    bool first = true;
    for (const auto &x : v) {
        if (!first)
            out += ',';
        first = false;
        out += std::to_string(x);
    }
    out += ']';
}

// Texts of one form, held as their skeletons (each once) and each text's
// fields: a text is its skeleton's literal pieces with its fields between
// them, each field a number (-12.5, 2026) or the dash, padded on its left
// with spaces to the width it had; so the pane's band tables of one band
// table, and the title's facts, share a few skeletons, and a text costs
// little more than its numbers. The script puts a text together again
// exactly as it was.
class text_packer {
public:
    // The skeleton of text (its first head bytes are literal, a field
    // never), as its number among the skeletons; fields gets its fields,
    // separated by spaces. text is UTF-8 as allowed_text gives it.
    uint32_t pack(std::string_view text, size_t head, std::string &fields)
    {
        return number(skeleton_of(text, head, fields));
    }
    // The same in two steps: the skeleton (its JSON) and the fields formed
    // from the text alone, on any thread; then its number, the skeletons
    // numbered in the order they are met.
    static std::string skeleton_of(std::string_view text, size_t head, std::string &fields);
    uint32_t number(std::string &&skeleton);
    // The skeletons as a JSON array: each an array of its literal pieces
    // (strings) and its fields' widths (numbers), in order.
    void put_skeletons(std::string &out) const;

private:
    std::map<std::string, uint32_t, std::less<>> index_; // a skeleton's JSON -> its number
    std::vector<const std::string *> order_;             // the skeletons by number
};

// A column of texts, each given by the length of the part it shares with
// the one before it (in UTF-16 code units, as the script counts) and the
// rest: put writes "P,REST," (REST a JSON string) of text after the last.
class front_coder {
public:
    void put(std::string &out, std::string_view text);

private:
    std::string last_;
};

// Floats as base64 of their little-endian bytes, written as they come.
class float_writer {
public:
    void put(std::string &out, float v);
    // The last bytes, padded.
    void end(std::string &out);

private:
    uint8_t held_[3] = {};
    int n_ = 0;
};

// --- the table (page_table.cpp) -------------------------------------------

// The length of the end of a name that its cell keeps whole when the
// column is too narrow (the file's own name, or the end of a long one), in
// UTF-16 code units of its allowed_text; the rest the style shortens.
size_t kept_end(std::string_view name);

// The table of the run: its columns for the band tables met, as wide as the
// recordings measured ask. The page holds no row: the script draws the
// rows in view from the run's description, by what each column's heading
// says of it.
class page_table {
public:
    page_table();
    // The columns widen to what a recording's cells need, and its band
    // table is met, in two steps: the room of e's cells, formed from e
    // alone on any thread, then taken into the table's widths in order.
    struct row_room {
        const band_table *tab = nullptr;
        // In ch: each column every row has (the file's: its whole name),
        // the least room of the file column (its kept end), then each
        // column of its own band table.
        std::vector<double> room;
    };
    static row_room room_of_row(const page_entry &e);
    void take(const row_room &r);
    // The band tables met, in the order of their sizes.
    std::vector<const band_table *> tables() const;
    // The figures the script sorts e by, in the order of their headings'
    // data-at: those of every recording's columns, then those of its own
    // band table's.
    static void put_values(std::vector<float> &out, const page_entry &e);

    // The columns' widths and alignment, as a style for this run.
    void put_style(std::string &out) const;
    // The table's start, its three rows of headings and its empty body.
    void put_table(std::string &out) const;

private:
    // A band table met, with the room of each of its band columns, in ch.
    struct table_room {
        const band_table *tab;
        std::vector<double> room;
    };
    table_room &room_of(const band_table *tab);
    std::vector<table_room> tabs_; // in the order of their sizes
    std::vector<double> room_;     // the room of each column of every row, in ch
    double file_min_ = 0;          // the least room of the file column: the kept ends
};
