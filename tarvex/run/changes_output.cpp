// The table of changes (--changes=FILE): every recording analysed against
// its ear's baseline, one CSV row per band. Staged like the page: its
// temporary file is made before the first file (with the missing folders
// of its path; a table that can't be made ends the run at once), no figure
// replaces it (its path is the run's, paths.h), and the table is written after the last file
// from the run's study (its series, formed once), series after series in
// the order of their first file, visits in order, then the recordings not
// followed in the order of the arguments. Its texts are the CSV table's.
#include <string>

#include "cli.h"
#include "report/columns.h"
#include "report/labels.h"
#include "run/output.h"
#include "staged.h"
#include "study/changes.h"

namespace {

// What one row is formed from: the recording and its band; for a followed
// recording its visit, its baseline and the band's comparison, else why it
// is not followed.
struct change_row {
    const study_member &m;
    std::span<const band_figures> bands; // the recording's
    const criteria &crit;
    int band;
    size_t visit;                        // 1 for the baseline's date; 0: not followed
    int32_t days;                        // since the baseline's date
    const study_member *baseline;        // null: not followed
    const band_change *change;           // null: not followed
    change_flag why = change_flag::none; // for a recording not followed
};

const band_figures &figures(const change_row &r)
{
    return r.bands[static_cast<size_t>(r.band)];
}

// The comparison's columns hold values only for a followed recording.
bool followed(const change_row &r)
{
    return r.change != nullptr;
}

constexpr column<change_row> columns[] = {
    // A series' subject as its baseline gives it ("Chen, Wei" and "CHEN,
    // Wei" are one subject).
    {"subject", [](const change_row &r) { return text_cell((r.baseline ? *r.baseline : r.m).subject); }},
    {"ear", [](const change_row &r) { return text_cell(ear_text(r.m.id.left)); }},
    {"table", [](const change_row &r) { return text_cell(r.m.key.tab->name); }},
    {"nfft", [](const change_row &r) { return int_cell(r.m.key.nfft); }},
    {"rate_hz", [](const change_row &r) { return int_cell(r.m.key.rate); }},
    {"visit", [](const change_row &r) { return int_cell(static_cast<int64_t>(r.visit)); }, followed},
    {"days", [](const change_row &r) { return int_cell(r.days); }, followed},
    {"file", [](const change_row &r) { return text_cell(r.m.id.file); }},
    {"date", [](const change_row &r) { return text_cell(r.m.id.date); }},
    {"baseline_file", [](const change_row &r) { return text_cell(r.baseline->id.file); }, followed},
    {"band", [](const change_row &r) { return owned_text(band_text(*r.m.key.tab, r.band)); }},
    {"apb_db", [](const change_row &r) { return float_cell(figures(r).apb); }},
    {"apb_se_db", [](const change_row &r) { return float_cell(figures(r).se); }},
    {"change_db", [](const change_row &r) { return float_cell(r.change->change_db); }, followed},
    {"change_se_db", [](const change_row &r) { return float_cell(r.change->change_se_db); }, followed},
    {"retest_sd_db", [](const change_row &r) { return float_cell(r.change->retest_sd_db); }, followed},
    {"change_limit_db", [](const change_row &r) { return float_cell(r.change->change_limit_db); }, followed},
    {"sn_db", [](const change_row &r) { return float_cell(figures(r).sn); }},
    {"sn_change_db", [](const change_row &r) { return float_cell(r.change->sn_change_db); }, followed},
    {"rep_pct", [](const change_row &r) { return float_cell(figures(r).rep); }},
    // A recording not followed still says whether its bands meet them.
    {"met", [](const change_row &r) { return text_cell(met_text(meets(figures(r), r.crit))); }},
    {"baseline_met", [](const change_row &r) { return text_cell(met_text(r.change->baseline_met)); }, followed},
    {"flag", [](const change_row &r) { return text_cell(flag_text(r.change != nullptr ? r.change->flag : r.why)); }},
};

// The table goes out in pieces of about this size: a study of any size
// costs the same memory.
constexpr size_t PIECE = 64 * 1024;

class changes_table final : public output {
public:
    changes_table(const run_config &cfg, const study &run) : path_(cfg.value("changes")), study_(run) {}

    write_result begin() override
    {
        // The table is for sharing: permissions as the umask gives them.
        const write_result made = file_.create(path_, ".tarvex-", shared_mode(), true);
        if (!made.done()) {
            say_err("can't write %s: %s\n", path_.c_str(), made.reason());
            return made;
        }
        file_.name_on_stop();
        return made;
    }

    bool reads_bands() const override { return true; }
    bool follows_ears() const override { return true; }

    void file(const file_view &, file_room &, file_result &) override {}

    write_result finish() override
    {
        write_result w = write_table();
        if (w.done())
            w = file_.commit();
        if (!w.done())
            say_err("can't write %s: %s\n", path_.c_str(), w.reason());
        return w;
    }

private:
    write_result flush(bool whole)
    {
        if (!whole && text_.size() < PIECE)
            return {};
        const write_result w = file_.write(text_.data(), text_.size());
        text_.clear();
        return w;
    }

    void put_row(const change_row &r) { put_csv_row<change_row>(text_, columns, r); }

    write_result write_table()
    {
        put_csv_header<change_row>(text_, columns);
        const std::vector<study_member> &members = study_.members();
        const criteria &crit = study_.rules().crit;
        const study_changes &changes = *study_.changes();
        for (const change_series &s : changes.series) {
            const study_member &base = members[s.visits[0]];
            for (size_t i = 0; i < s.visits.size(); i++) {
                const study_member &m = members[s.visits[i]];
                for (int k = 0; k < s.n; k++)
                    put_row({m, study_.bands(s.visits[i]), crit, k, s.visit[i], s.days[i], &base, &s.band(i, k)});
                if (const write_result w = flush(false); !w.done())
                    return w;
            }
        }
        for (const unfollowed &u : changes.not_followed) {
            const study_member &m = members[u.member];
            for (int k = 0; k < m.key.tab->n; k++)
                put_row({m, study_.bands(u.member), crit, k, 0, 0, nullptr, nullptr, u.why});
            if (const write_result w = flush(false); !w.done())
                return w;
        }
        return flush(true);
    }

    const std::string path_;
    const study &study_;
    staged_file file_;
    std::string text_;
};

constexpr output_option own_options[] = {
    {{"changes", true, value_kind::output, "name the table, e.g. --changes=changes.csv"},
     "    --changes=FILE      also write FILE, a CSV table of every recording against its ear's baseline\n"
     "                        (the first visit of one subject's ear, band table, length and rate, by date)\n",
     "the table of changes"},
};

} // namespace

extern const output_kind changes_kind = {
    own_options,
    [](const run_config &cfg) { return cfg.has("changes"); },
    [](const run_config &cfg, run_shared &shared) -> std::unique_ptr<output> {
        return std::make_unique<changes_table>(cfg, shared.run);
    },
};
