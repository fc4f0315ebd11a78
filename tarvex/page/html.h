// The review page of a run (--html=PAGE): one HTML file with a summary of
// the study, a table of every recording analysed, each row linking the
// figure that --svg writes, and the page's own script and style inside it.
// The table's rows are drawn by the script, where the reader looks, from a
// compact description of the run that the page holds (page_data.cpp).
// A review_page takes the run's recordings and refusals, in the order of
// the files, and writes the page at the end; the run owns it. What the
// description holds of a recording beyond the study's own (its figure's
// link, its pane's band table and its title's facts) and each refusal go
// to files set aside as they come (spills); the page keeps of a recording
// only a few numbers, the counts its title needs and the widths of the
// table's columns: its summary and the description's names, ears, dates
// and figures come from the run's study, whose members are the recordings
// by index.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/measure.h"
#include "page/page.h"
#include "page/spill.h"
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
    // A recording in two steps: what the page takes of it, formed from it
    // alone on any thread once the page has begun, several at once (m:
    // the study's member it will be, with its name, ear, date and subject;
    // its patient figures and its rows; figure: the path its figure was
    // written to, or, when no figure could be written, empty with the
    // reason in no_figure); then added as the study's member `member`, the
    // members in their order, which costs little more than copying its
    // bytes.
    struct row {
        std::string href;           // its figure's link; empty without one
        std::string no_figure;      // why it has none
        bool figure_failed = false; // no_figure is the figures' reason
        std::string pane, facts;    // the fields of each, as a JSON string
        std::string pane_skeleton, fact_skeleton;
        std::vector<float> values; // the figures it sorts by (page_table::put_values)
        page_table::row_room room;
        std::string shown; // its name as the page shows it (allowed_text)
        bool no_response = false, meets = false;
        // The end of its name kept whole, in UTF-16 code units, where that
        // is not the name's own (a long own name).
        std::optional<size_t> cut;
    };
    row row_of(const study_member &m, const patient_info &info, const std::string &figure,
               const std::string &no_figure, const report_rows &rows) const;
    void add(size_t member, row &&r);
    // The run writes the CSV table of every recording into file (empty:
    // into standard output that is no file): the page names it.
    void csv_table(std::string file) { csv_ = std::move(file), has_csv_ = true; }
    // Forms the page, writes it into its file and puts it in place.
    write_result write();

private:
    std::string path_;
    const study &study_;
    staged_file file_;
    // The working folder and the page's folder, absolute and normal, when
    // the page was begun; empty when the working folder can't be had (it
    // was removed), the page's folder known all the same when the page's
    // path is absolute.
    std::filesystem::path cwd_, folder_;

    // Writes the run's description (a JSON object) into out, handing
    // flush what it holds as it grows.
    void put_data(std::string &out, const study::grouping &g, const std::function<void(std::string &)> &flush);

    // The description's columns that grow with the rows, each as it will
    // stand in the page, a row's item added after the one before as the
    // rows come (add): the names and the figures' links (each against the
    // one before), the panes and the facts (each its skeleton's number and
    // its fields), the figures each row sorts by (base64 of their float32);
    // and the refusals' lines as they came.
    spill names_, links_, panes_, facts_, values_, skips_;
    front_coder name_coder_, link_coder_;
    float_writer value_writer_;
    // The skeletons of the panes and the facts; whether each member has no
    // response; the members whose kept end of the name is not the own
    // name's, with its length.
    text_packer pane_forms_, fact_forms_;
    std::vector<uint8_t> silent_flag_;
    std::vector<std::pair<size_t, size_t>> cuts_;
    criteria crit_; // the criteria the page opens with
    page_table table_;
    // What the title and the criteria's count say.
    size_t recordings_ = 0, silent_ = 0, meeting_ = 0, no_figure_ = 0;
    std::string first_no_figure_; // the reason of the first figure not written
    bool has_csv_ = false;        // the run writes the CSV table
    std::string csv_;             // its file, absolute; empty: none named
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
