// The outputs a run makes, in their order. The page and the table of
// changes come first: their files are made before the CSV header goes
// out, and they are written last, after the text report's closing line
// (the table, then the page).
#include "run/output.h"

std::vector<std::unique_ptr<output>> make_outputs(const run_config &cfg, figure_claims &claims, const study &run)
{
    std::vector<std::unique_ptr<output>> outs;
    if (!cfg.html_page.empty())
        outs.push_back(page_output(cfg, claims, run));
    if (!cfg.changes.empty())
        outs.push_back(changes_output(cfg, claims, run));
    outs.push_back(cfg.csv_out ? csv_output() : text_output());
    if (cfg.svg_out)
        outs.push_back(figure_output(cfg, claims));
    return outs;
}
