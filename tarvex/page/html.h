// The review page of a run (--html=PAGE): one HTML file with a summary of
// the study, a table of every recording analysed, each row linking the
// figure that --svg writes, and the page's own script and style inside it.
// A review_page collects the run's recordings and refusals, in the order
// of the files, and writes the page at the end; the run owns it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "page/page.h"
#include "report/rows.h"
#include "staged.h"
#include "study/study.h"

class review_page {
public:
    // The page to be written at path (relative to the working folder), of
    // the run's study (whose members are the recordings added, in order).
    review_page(std::string path, const study &run);
    const std::string &path() const { return path_; }

    // Creates the page's temporary file (and the missing folders of its
    // path), before the first file is analysed.
    write_result begin();
    // A file that was not analysed, with the reason the run gave on
    // standard error ("can't open", "not a TOKEN file", ...).
    void skipped(const std::string &name, const char *reason);
    // A recording analysed as name, with its patient figures (ear, date)
    // and its rows; figure is the path its figure was written to, or, when
    // no figure could be written, empty with the reason in no_figure.
    void add(std::string_view name, const patient_info &info, const std::string &figure, const std::string &no_figure,
             const report_rows &rows);
    // Forms the page, writes it into its file and puts it in place.
    write_result write();

private:
    std::string path_;
    const study &study_;
    std::vector<page_entry> entries_;
    std::vector<page_skip> skips_;
    staged_file file_;
    // The working folder and the page's folder, absolute and normal, when
    // the page was begun; empty when the working folder can't be had
    // (links then stay relative to it).
    std::filesystem::path cwd_, folder_;
};

// The slots of skeleton that the page can't fill, as they stand in it: each
// {{name}} with a name the page has no slot of (a misspelled one), and an
// opening {{ without its closing }} (with the rest of the text); empty when
// every slot is one the page fills. A slot the page can't fill is left in
// the page as it stands.
std::vector<std::string> unknown_slots(std::string_view skeleton);

// The page's skeleton (its slots {{name}} filled when it is written),
// script and style, built into the program from page.html, page.js and
// page.css.
extern const char page_html[];
extern const char page_js[];
extern const char page_css[];
