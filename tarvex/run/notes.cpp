// What the run says on standard error of the ears it follows, after its
// last file.
#include "run/notes.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "report/labels.h"
#include "text.h"

namespace {

std::string count_of(size_t n, const char *one, const char *many)
{
    return std::to_string(n) + (n == 1 ? one : many);
}

} // namespace

std::vector<std::string> follow_notes(const study &s, const study_changes *c, const char *prog)
{
    std::vector<std::string> lines;
    const std::vector<study_member> &members = s.members();
    if (!s.rules().identity.subject.empty() && !members.empty() &&
        std::all_of(members.begin(), members.end(), [](const study_member &m) { return m.subject.empty(); }))
        lines.push_back(std::string(prog) + ": --subject '" + s.rules().identity.subject +
                        "' matches no file of the run\n");
    if (c == nullptr || c->not_followed.empty())
        return lines;
    size_t no_subject = 0, no_date = 0, unread = 0;
    const study_member *first_unread = nullptr;
    for (const unfollowed &u : c->not_followed) {
        const study_member &m = members[u.member];
        if (u.why == change_flag::no_subject) {
            no_subject++;
        } else if (u.unread) {
            unread++;
            if (first_unread == nullptr)
                first_unread = &m;
        } else {
            no_date++;
        }
    }
    std::string why;
    auto part = [&](const std::string &p) { why += (why.empty() ? "" : ", ") + p; };
    if (no_subject > 0)
        part(std::to_string(no_subject) + " without a subject");
    if (no_date > 0)
        part(std::to_string(no_date) + " without a date");
    if (unread > 0) {
        // The date as the file holds it, its control characters shown as
        // '?' (it goes to a terminal).
        std::string date = as_utf8(first_unread->id.date);
        date.erase(date.find_last_not_of(" \t") + 1);
        for (char &ch : date)
            if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
                ch = '?';
        part(std::to_string(unread) + " with a date that reads by no format, e.g. " + date);
    }
    lines.push_back(std::string(prog) + ": " +
                    count_of(c->not_followed.size(), " recording not followed", " recordings not followed") + " (" +
                    why + "); the table of changes names them\n");
    return lines;
}

std::vector<std::string> retest_notes(const study &s, const study_changes *c, const char *prog)
{
    std::vector<std::string> lines;
    if (c == nullptr)
        return lines;
    // A line per band table: its bands of too few pairs, with their counts.
    std::vector<const band_table *> tables;
    for (const retest_estimate &e : c->retest)
        if (e.pairs < change_rules::min_pairs && std::find(tables.begin(), tables.end(), e.tab) == tables.end())
            tables.push_back(e.tab);
    for (const band_table *tab : tables) {
        std::string bands, pairs;
        for (const retest_estimate &e : c->retest)
            if (e.tab == tab && e.pairs < change_rules::min_pairs) {
                if (!bands.empty()) {
                    bands += ' ';
                    pairs += ", ";
                }
                bands += band_text(*tab, e.band);
                pairs += std::to_string(e.pairs);
            }
        char sd[32];
        std::snprintf(sd, sizeof sd, "%g", s.rules().changes.retest_sd);
        lines.push_back(std::string(prog) + ": --retest-sd=study: fewer than " +
                        std::to_string(change_rules::min_pairs) + " same-day pairs in the " + tab->name + " bands " +
                        bands + " (" + pairs + "); they are judged with the default " + sd + " dB\n");
    }
    return lines;
}
