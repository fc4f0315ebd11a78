// The table of changes (--changes=FILE): every recording analysed against
// its ear's baseline, one CSV row per band. Staged like the page: its
// temporary file is made before the first file (with the missing folders
// of its path; a table that can't be made ends the run at once), its path
// reserved from the figures, and the table is written after the last file
// from the run's study (its series, formed once), series after series in
// the order of their first file, visits in order, then the recordings not
// followed in the order of the arguments. Its texts are the CSV table's.
#include <string>

#include "cli.h"
#include "report/csv.h"
#include "report/labels.h"
#include "run/claims.h"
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

void put_int(std::string &line, long v)
{
    line += std::to_string(v);
}

// A column: its name (part of the interface) and what it holds in a row.
struct change_column {
    const char *name;
    void (*put)(std::string &line, const change_row &r);
};

// A column of the comparison: empty for a recording not followed.
#define FOLLOWED(name, expr)                                                                                          \
    {                                                                                                                 \
        name, [](std::string &line, const change_row &r) {                                                            \
            if (r.change != nullptr)                                                                                  \
                expr;                                                                                                 \
        }                                                                                                             \
    }

const band_figures &figures(const change_row &r)
{
    return r.bands[static_cast<size_t>(r.band)];
}

constexpr change_column columns[] = {
    // A series' subject as its baseline gives it ("Chen, Wei" and "CHEN, Wei"
    // are one subject).
    {"subject",
     [](std::string &line, const change_row &r) { csv_text(line, (r.baseline ? *r.baseline : r.m).subject); }},
    {"ear", [](std::string &line, const change_row &r) { line += ear_text(r.m.id.left); }},
    {"table", [](std::string &line, const change_row &r) { line += r.m.key.tab->name; }},
    {"nfft", [](std::string &line, const change_row &r) { put_int(line, r.m.key.nfft); }},
    {"rate_hz", [](std::string &line, const change_row &r) { put_int(line, r.m.key.rate); }},
    FOLLOWED("visit", put_int(line, static_cast<long>(r.visit))),
    FOLLOWED("days", put_int(line, r.days)),
    {"file", [](std::string &line, const change_row &r) { csv_text(line, r.m.id.file); }},
    {"date", [](std::string &line, const change_row &r) { csv_text(line, r.m.id.date); }},
    FOLLOWED("baseline_file", csv_text(line, r.baseline->id.file)),
    {"band", [](std::string &line, const change_row &r) { line += band_text(*r.m.key.tab, r.band); }},
    {"apb_db", [](std::string &line, const change_row &r) { csv_number(line, figures(r).apb); }},
    FOLLOWED("change_db", csv_number(line, r.change->change_db)),
    {"sn_db", [](std::string &line, const change_row &r) { csv_number(line, figures(r).sn); }},
    FOLLOWED("sn_change_db", csv_number(line, r.change->sn_change_db)),
    {"rep_pct", [](std::string &line, const change_row &r) { csv_number(line, figures(r).rep); }},
    // A recording not followed still says whether its bands meet them.
    {"met", [](std::string &line, const change_row &r) { line += met_text(meets(figures(r), r.crit)); }},
    FOLLOWED("baseline_met", line += met_text(r.change->baseline_met)),
    {"flag",
     [](std::string &line, const change_row &r) { line += flag_text(r.change != nullptr ? r.change->flag : r.why); }},
};
#undef FOLLOWED

// The table goes out in pieces of about this size: a study of any size
// costs the same memory.
constexpr size_t PIECE = 64 * 1024;

class changes_table final : public output {
public:
    changes_table(const run_config &cfg, figure_claims &claims, const study &run)
        : path_(cfg.changes), claims_(claims), study_(run)
    {
    }

    write_result begin() override
    {
        // The table is for sharing: permissions as the umask gives them.
        const write_result made = file_.create(path_, ".tarvex-", shared_mode(), true);
        if (!made.done()) {
            say_err("can't write %s: %s\n", path_.c_str(), made.reason());
            return made;
        }
        file_.name_on_stop();
        // No figure of the run replaces the table.
        claims_.reserve(path_, "it would replace the table of changes");
        return made;
    }

    bool reads_bands() const override { return true; }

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

    void put_row(const change_row &r)
    {
        for (const change_column &c : columns) {
            if (&c != columns)
                text_ += ',';
            c.put(text_, r);
        }
        text_ += '\n';
    }

    write_result write_table()
    {
        for (const change_column &c : columns) {
            if (&c != columns)
                text_ += ',';
            text_ += c.name;
        }
        text_ += '\n';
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
    figure_claims &claims_;
    const study &study_;
    staged_file file_;
    std::string text_;
};

} // namespace

std::unique_ptr<output> changes_output(const run_config &cfg, figure_claims &claims, const study &run)
{
    return std::make_unique<changes_table>(cfg, claims, run);
}
