// The kinds of output, and the outputs a run makes of them, in their order.
// The page and the table of changes come first: their files are made
// before the CSV header goes out, and they are written last, after the
// text report's closing line (the table, then the page).
#include "run/output.h"

#include <algorithm>

extern const output_kind page_kind, changes_kind, csv_kind, text_kind, figure_kind;

namespace {

// Every kind, in the order a run makes them.
constexpr const output_kind *kinds[] = {&page_kind, &changes_kind, &csv_kind, &text_kind, &figure_kind};

} // namespace

std::span<const output_kind *const> output_kinds()
{
    return kinds;
}

std::vector<std::unique_ptr<output>> make_outputs(const run_config &cfg, run_shared &shared)
{
    // The default report (a kind that prints one, wanted by nothing) is
    // made when no other report is.
    const bool other = std::any_of(std::begin(kinds), std::end(kinds), [&](const output_kind *k) {
        return k->prints_report && k->wanted != nullptr && k->wanted(cfg);
    });
    std::vector<std::unique_ptr<output>> outs;
    for (const output_kind *k : kinds)
        if (k->wanted != nullptr ? k->wanted(cfg) : !other)
            outs.push_back(k->make(cfg, shared));
    std::vector<output *> all;
    for (const std::unique_ptr<output> &o : outs)
        all.push_back(o.get());
    for (output *o : all)
        o->meet(all);
    return outs;
}
