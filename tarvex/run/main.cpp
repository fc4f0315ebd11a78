// tarvex: band analysis of TEOAE recordings in TOKEN files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli.h"
#include "run/driver.h"
#include "run/output.h"
#include "run/runner.h"
#include "staged.h"
#include "tokname.h"

namespace {

const char usage_text[] = "usage:\n"
                          "    tarvex [-option] file ...\n"
                          "\n"
                          "where file is a TOKEN data file.  Default analysis uses\n"
                          "four one-octave bands centered at 0.5, 1, 2, and 4 kHz.\n"
                          "options:\n"
                          "    -c  use 12 third-octave bands\n"
                          "    -i  write patient info\n"
                          "    -k  use 6 1-kHz bands\n"
                          "    -r  report rms in bands (default is level per cycle)\n"
                          "    -s  write overall SPL (time-domain calculation)\n";

// --help: the options before the outputs' own, which each output gives
// (output.h), then the run's own and the rest.
const char help_head[] =
    "usage:\n"
    "    tarvex [-option] file ...\n"
    "\n"
    "Analyses each TOKEN data file (NAME, NAME.tok or NAME.TOK) and prints its band table.\n"
    "Default analysis uses four one-octave bands centered at 0.5, 1, 2, and 4 kHz.\n"
    "A one-letter option acts on the files after it; a long option holds for the whole run.\n"
    "\n"
    "options:\n"
    "    -a                  use one wide band, 0.5 to 2.5 kHz\n"
    "    -c                  use 12 third-octave bands\n"
    "    -i                  write patient info\n"
    "    -k                  use five 1-kHz bands (1 to 5 kHz)\n"
    "    -r                  levels as the mean level per frequency bin, dB SPL (default: per hertz, dB Lps)\n"
    "    -s                  write overall SPL (time-domain calculation)\n";

const char help_tail[] =
    "    --subject=REGEX     the subject: REGEX's first group (or its match) in each file's path, POSIX\n"
    "                        extended (default: the patient name, without letter case or extra spaces)\n"
    "    --date-format=FMT   also read test dates with strptime's FMT, e.g. %d.%m.%Y; may be given again,\n"
    "                        each tried in turn after YYYY-MM-DD, the first that reads a date whole wins\n"
    "    --criteria=SN,REP   a band meets the criteria with S/N >= SN dB and REP >= REP % (default: 6,70;\n"
    "                        the page opens with them)\n"
    "    --shift=DB          the smallest change of a band's A+B level acted on (default: 3 dB)\n"
    "    --alpha=P           the chance of calling a steady band changed (default: 0.05); a band changed\n"
    "                        when its level moved by its limit: the larger of DB and z times the change's\n"
    "                        standard error (both recordings' own, and twice the retest SD), z for P\n"
    "                        two-sided (1.96)\n"
    "    --retest-sd=DB      what refitting the probe adds between two visits (default: 1 dB); study:\n"
    "                        each band's own from the run's same-day retests (10 pairs or more)\n"
    "    --files-from=FILE   analyse the files named in FILE, one per line (- reads standard input)\n"
    "    --files0-from=FILE  the same, names ended by NUL bytes (as find -print0 writes them)\n"
    "    --jobs=N            analyse N files at once (1 to 256; default: the CPUs this run may use);\n"
    "                        every output is the one of a run of one file at a time\n"
    "    --                  every argument after it is a file\n"
    "    --help              print this text\n"
    "    --version           print the version\n"
    "Any other one-letter option is ignored, and named on standard error.\n"
    "A line of --files-from may end in CR LF. A folder is not a file: give its files.\n"
    "A value given as the next argument never takes a recording or another file: in\n"
    "--subject study/P002/*/*.tok the pattern was forgotten, and the run is refused (write\n"
    "--NAME=VALUE for a value meant as it is, e.g. --subject='.*\\.tok').\n"
    "\n"
    "One run makes one table and one page of a study, on every CPU (-iname finds .TOK too),\n"
    "the figures with the page (without --outdir each lands beside its recording):\n"
    "    find study -iname '*.tok' -print0 | tarvex --csv --html=review/index.html --outdir=review/figures "
    "--files0-from=- > study.csv\n"
    "Each file's output reaches standard output in one piece (up to 64 KiB), in the order of\n"
    "the files, so runs may also append to one file; but a run split by xargs is several\n"
    "runs: several CSV headers, and a page of the last batch only.\n"
    "Each ear against its baseline, a folder per subject and visit (study/SUBJECT/VISIT/EAR.tok):\n"
    "    find study -iname '*.tok' -print0 | tarvex --csv --changes=changes.csv --subject='^study/([^/]+)/' "
    "--files0-from=- > study.csv\n"
    "Exit status: 0 when every file was analysed and every output written, 2 when\n"
    "some file was missing or refused (or a list could not be read), 1 when an output\n"
    "could not be written. A command line is refused with 2 before any file: an unknown\n"
    "option, a bad value, or an output that is standard output's own file\n"
    "(tarvex --csv --changes=study.csv ... > study.csv: \"tarvex: standard output is study.csv,\n"
    "the table of changes; give one of them another name\").\n";

// The run's own long options (the outputs' come from their kinds), each with
// what its value names: a value that takes a file of the run ("tarvex
// --subject study/P002/*/*.tok" took the first recording for the pattern)
// is refused with the advice.
constexpr long_option run_long_options[] = {
    {"jobs", true},
    {"subject", true, value_kind::text, "give the pattern, e.g. --subject='^study/([^/]+)/'"},
    {"date-format", true, value_kind::text, "give the format, e.g. --date-format=%d.%m.%Y"},
    {"criteria", true, value_kind::text, "give S/N and REP, e.g. --criteria=6,70"},
    {"shift", true, value_kind::text, "give the decibels, e.g. --shift=3"},
    {"alpha", true, value_kind::text, "give the chance, e.g. --alpha=0.05"},
    {"retest-sd", true, value_kind::text, "give the decibels or study, e.g. --retest-sd=1"}};

// The outputs' long options, in the order of their kinds.
std::vector<const output_option *> output_options()
{
    std::vector<const output_option *> all;
    for (const output_kind *k : output_kinds())
        for (const output_option &o : k->options)
            all.push_back(&o);
    return all;
}

// An output's long option: kept as given (an option that names the
// output's file may not name another output's: the files the outputs name
// go into paths); what it implies is settled after the command line.
bool output_option_given(run_config &cfg, output_paths &paths, const output_option &o, const char *value,
                         std::string &why)
{
    if (o.names != nullptr) {
        if (const char *other = paths.name(value, o.names)) {
            why = other;
            return false;
        }
    }
    cfg.given[o.opt.name] = value != nullptr ? value : "";
    return true;
}

// The options the given ones imply, but those that a given option cancels
// (whatever their order on the command line); an option given itself
// stays.
void imply_options(run_config &cfg)
{
    const std::vector<const output_option *> all = output_options();
    auto cancelled = [&](const char *name) {
        return std::any_of(all.begin(), all.end(), [&](const output_option *o) {
            return o->cancels != nullptr && std::strcmp(o->cancels, name) == 0 && cfg.has(o->opt.name);
        });
    };
    std::vector<const char *> implied;
    for (const output_option *o : all)
        if (o->implies != nullptr && cfg.has(o->opt.name) && !cancelled(o->implies))
            implied.push_back(o->implies);
    for (const char *name : implied)
        cfg.given.try_emplace(name, "");
}

// The run's configuration from its long options.
bool run_option(run_config &cfg, output_paths &paths, const char *name, const char *value, std::string &why)
{
    for (const output_option *o : output_options())
        if (std::strcmp(name, o->opt.name) == 0)
            return output_option_given(cfg, paths, *o, value, why);
    if (std::strcmp(name, "subject") == 0)
        return set_subject(cfg.rules.identity, value);
    if (std::strcmp(name, "date-format") == 0)
        return set_date_format(cfg.rules.identity, value);
    if (std::strcmp(name, "criteria") == 0)
        return set_criteria(cfg.rules.crit, value);
    if (std::strcmp(name, "shift") == 0)
        return set_shift(cfg.rules.changes, value);
    if (std::strcmp(name, "alpha") == 0)
        return set_alpha(cfg.rules.changes, value);
    if (std::strcmp(name, "retest-sd") == 0)
        return set_retest_sd(cfg.rules.changes, value);
    // The last of the run's own: --jobs, a whole number from 1 to MAX_JOBS,
    // nothing else (one too large for strtoul reads as its largest value).
    char *end = nullptr;
    const unsigned long n = std::strtoul(value, &end, 10);
    if (*value < '0' || *value > '9' || *end != '\0' || n < 1 || n > MAX_JOBS)
        return false;
    cfg.jobs = static_cast<unsigned>(n);
    return true;
}

// The line for a run whose standard output is a file that one of its
// outputs would replace ("tarvex --csv --changes=study.csv > study.csv":
// the table would take the place of the CSV table), or empty: the files
// the outputs named (the page, the table of changes), then those an output
// writes for each of the command line's own files (the figures; one of a
// file from a list is known only as it comes, and is not written:
// figure_claims::reserved).
std::string stdout_clash(const run_config &cfg, const output_paths &paths, int argc, char **argv,
                         const program_cli &cli)
{
    const std::string is = "tarvex: standard output is ";
    const char *const instead = "; give one of them another name\n";
    for (const auto &[path, what] : paths.named())
        if (is_standard_output(path))
            return is + path + ", " + what + instead;
    std::string line;
    for (const output_kind *k : output_kinds())
        if (k->file_path != nullptr && k->wanted != nullptr && k->wanted(cfg))
            file_arguments(argc, argv, cli, [&](const char *name) {
                const std::string path = k->file_path(cfg, name);
                if (line.empty() && is_standard_output(path))
                    line = is + path + ", " + k->file_what + " " + name + instead;
            });
    return line;
}

} // namespace

// Exit status: 0; 2 when a file was missing or refused, or the command
// line was (an unknown option, a bad value, an output that is standard
// output); 1 when standard output did not take the whole report or a
// figure or the page could not be written.
int main(int argc, char **argv)
{
    hold_standard_streams();
    ignore_file_size_signal();
    run_config cfg;
    cfg.jobs = std::min(cpus_available(), MAX_JOBS);
    // The outputs' options and help lines, then the run's own.
    std::vector<long_option> long_options;
    std::string help = help_head;
    for (const output_option *o : output_options()) {
        long_options.push_back(o->opt);
        help += o->help;
    }
    long_options.insert(long_options.end(), std::begin(run_long_options), std::end(run_long_options));
    help += help_tail;
    output_paths paths;
    program_cli cli = {"tarvex",
                       usage_text,
                       help.c_str(),
                       long_options,
                       [&](const char *name, const char *value, std::string &why) {
                           return run_option(cfg, paths, name, value, why);
                       },
                       nullptr,
                       "acikrs",
                       nullptr,
                       {},
                       value_takes};
    run_options(argc, argv, cli);
    imply_options(cfg);
    // No output replaces what the run prints: refused before any work.
    if (const std::string clash = stdout_clash(cfg, paths, argc, argv, cli); !clash.empty()) {
        std::fputs(clash.c_str(), stderr);
        return 2;
    }
    whole_file_output();
    // Read now, before any thread creates a file.
    current_umask();

    // A stop signal removes the figures and the page in hand and waits for
    // a file's output to be written whole.
    staged_signals("tarvex");
    tarvex_run run(cfg);
    // A page that can't be written stops the run before any file; the CSV
    // header row comes first, also when no file gets analysed.
    if (!run.begin())
        return finish_run("tarvex", "analysed", false, run.tally);
    cli.short_option = [&](const char *arg) { option(run.opts, arg); };
    cli.file = [&](const char *name) { run.file(name); };
    cli.drain = [&] { run.drain(); };
    cli.idle = [&] { run.idle(); };
    walk_files(argc, argv, cli, run.tally);
    const bool outputs_ok = run.finish();
    return finish_run("tarvex", "analysed", outputs_ok, run.tally);
}
