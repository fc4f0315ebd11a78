// Fuzz target: hostile texts through tarvex's review page and figure.
//
// The input is two bytes of options, then texts separated by NUL bytes
// (which neither a text field of a TOKEN file nor a file name can hold):
// the file's name, then the hitch's test date, comment, patient's last and
// first name, "accepted" and "sets/sweeps" fields, and the stimulus car's
// name. A fixed valid recording gets those texts, each cut to its field's
// space, and is written under the name (below a folder r/; empty, "." and
// ".." components left out, each component cut to 250 bytes). tarvex then
// analyses it as a run with --svg and --html=PAGE does, through the run's
// own steps (a tarvex_run that the files are handed to, as main does:
// begin, the files, finish), and the figure and the page are
// read back and checked (markup_check.h): the code points, the markup, no
// script or link that the outputs must not hold, every link of the page
// reaching the run's figure, the name and the date shown whole. Then the
// same run is made again with each text's neutral twin, of the same length
// (neutral_text), and the figure's and the page's skeletons (their tags
// and attribute names) must be the hostile run's. A failed check aborts.
//
// First options byte: bits 0-1 the bands (octaves, -c, -k, -a), bit 2 -r,
// bit 3 -s, bit 4 --csv, bit 5 the right ear; bit 6: the run also analyses
// the file's twin, named with its extension in the other letter case (its
// figure would be the first one's: it gets none, and its row says why);
// bit 7: the run also names a file that does not exist (a file not
// analysed, on the page). Second byte: bit 0 the page in a folder of its
// own (review/), bit 1 the figures under --outdir, bit 2 a silent
// recording (A and B all zero).
//
// Each input is a run of its own, in a child process (in_child): a run
// works in a folder of its own (the working folder) and keeps standard
// error away from the fuzzer's.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_util.h"
#include "markup_check.h"
#include "newext.h"
#include "tarvex.h"
#include "tokwrite.h"

namespace {

namespace fs = std::filesystem;

enum text_field { NAME, DATE, COMMENT, LAST, FIRST, ACCEPTED, SWEEPS, CAR, FIELDS };

// Past PATH_MAX: a name that long can't be opened, and shows among the files
// not analysed.
constexpr size_t NAME_MAX_BYTES = 6000;
constexpr size_t COMPONENT_MAX = 250;

const char *const PAGE_HERE = "page.html";
const char *const PAGE_IN_FOLDER = "review/page.html";
const char *const OUTDIR = "out";

struct run_input {
    uint8_t opt = 0, opt2 = 0;
    std::string text[FIELDS];
};

run_input read_input(const uint8_t *data, size_t size)
{
    run_input in;
    in.opt = size > 0 ? data[0] : 0;
    in.opt2 = size > 1 ? data[1] : 0;
    size_t field = 0;
    for (size_t i = 2; i < size && field < FIELDS; i++) {
        if (data[i] == 0)
            field++;
        else
            in.text[field] += static_cast<char>(data[i]);
    }
    return in;
}

// The file argument: the name's components under r/.
std::string file_argument(std::string_view raw)
{
    std::string arg = "r";
    size_t at = 0;
    while (at <= raw.size() && arg.size() < NAME_MAX_BYTES) {
        size_t end = raw.find('/', at);
        if (end == std::string_view::npos)
            end = raw.size();
        std::string_view part = raw.substr(at, std::min(end - at, COMPONENT_MAX));
        if (!part.empty() && part != "." && part != "..") {
            arg += '/';
            arg += part;
        }
        at = end + 1;
    }
    if (arg == "r")
        arg += "/x";
    return arg;
}

// The same name with the letter case of its last three bytes ("tok" in any
// case) turned: lower case unless they are lower case already.
std::string twin_of(std::string path)
{
    const bool was_lower = path.ends_with("tok");
    for (size_t k = path.size() - 3; k < path.size(); k++)
        path[k] = static_cast<char>(was_lower ? path[k] - 'a' + 'A' : (path[k] | 0x20));
    return path;
}

const tok_layout &base_recording()
{
    static const tok_layout base = teoae_recording(512);
    return base;
}

std::vector<uint8_t> token_file_of(const run_input &in)
{
    tok_layout s = base_recording();
    s.test_date = in.text[DATE];
    s.comment = in.text[COMMENT];
    s.patient_last = in.text[LAST];
    s.patient_first = in.text[FIRST];
    s.accepted = in.text[ACCEPTED];
    s.sets_sweeps = in.text[SWEEPS];
    s.cars[0].name = in.text[CAR];
    s.ear = (in.opt & 0x20) ? 'R' : 'L';
    if (in.opt2 & 0x04)
        for (size_t c = 1; c < 3; c++)
            std::fill(s.cars[c].samples.begin(), s.cars[c].samples.end(), int16_t{0});
    return tok_bytes(s);
}

bool write_token(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    return !ec && fuzz_write(path, bytes.data(), bytes.size());
}

bool read_file(const std::string &path, std::string &text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// A broken rule: said on the standard error the run began with, then the
// run aborts (and the fuzzer keeps the input).
[[noreturn]] void broken(int err_fd, const std::string &what)
{
    dprintf(err_fd, "escaping: %s\n", what.c_str());
    std::abort();
}

// What a run gave, read back.
struct run_outputs {
    run_config cfg;
    std::string tok, twin_tok, missing_tok, figure;
    bool written = false, twin = false, have_figure = false;
    std::string svg, page;
};

// One run of tarvex over the recording of in, in folder (made here).
run_outputs run_once(const run_input &in, const std::string &folder, int err_fd)
{
    if (!fs::create_directory(folder) || chdir(folder.c_str()) != 0)
        broken(err_fd, "can't make the run's folder " + folder);

    run_outputs r;
    run_config &cfg = r.cfg;
    if ((in.opt >> 4) & 1)
        cfg.given["csv"] = "";
    cfg.given["svg"] = "";
    if (in.opt2 & 0x02)
        cfg.given["outdir"] = OUTDIR;
    cfg.given["html"] = (in.opt2 & 0x01) ? PAGE_IN_FOLDER : PAGE_HERE;
    cfg.jobs = 1;
    options opt;
    const int bands = in.opt & 3;
    opt.aflg = bands == 3;
    opt.cflg = bands == 1;
    opt.kflg = bands == 2;
    opt.rflg = (in.opt >> 2) & 1;
    opt.sflg = (in.opt >> 3) & 1;

    const std::string arg = file_argument(in.text[NAME]);
    r.tok = tok_path(arg);
    const std::vector<uint8_t> bytes = token_file_of(in);
    r.written = write_token(r.tok, bytes);
    r.twin = r.written && (in.opt & 0x40);
    r.twin_tok = twin_of(r.tok);
    if (r.twin && !write_token(r.twin_tok, bytes))
        broken(err_fd, "can't write the twin " + r.twin_tok);
    const std::string missing = "gone/" + arg;
    r.missing_tok = tok_path(missing);

    {
        tarvex_run files(cfg);
        if (!files.begin())
            broken(err_fd, "the page could not be begun");
        files.opts = opt;
        files.file(arg.c_str());
        if (r.twin)
            files.file(r.twin_tok.c_str());
        if (in.opt & 0x80)
            files.file(missing.c_str());
        // A figure may fail (a twin's, a name too long); the page is read
        // back below.
        files.finish();
    }

    r.figure = output_name(cfg.value("outdir"), r.tok, "svg");
    r.have_figure = r.written && read_file(r.figure, r.svg);
    if (r.written && !r.have_figure && r.tok.size() < 3000)
        broken(err_fd, "no figure " + r.figure);
    if (!read_file(cfg.value("html"), r.page))
        broken(err_fd, "no page");
    return r;
}

// Whether the run of in's neutral texts (the narrowest or the widest)
// gives the skeletons of the hostile run's figure and page: empty, or the
// first difference.
std::string twin_difference(const run_input &in, bool widest, const std::string &folder, const run_outputs &hostile,
                            const markup_doc &figure, const markup_doc &page, int err_fd)
{
    run_input neutral = in;
    for (std::string &t : neutral.text)
        t = neutral_text(t, widest);
    const run_outputs r = run_once(neutral, folder, err_fd);
    if (r.have_figure != hostile.have_figure)
        return "a figure in only one of the runs of a text and its neutral twin";
    markup_doc read;
    if (hostile.have_figure) {
        if (std::string why = read_markup(r.svg, false, read); !why.empty())
            return "the neutral twin's figure: " + why;
        if (std::string why = skeleton_difference(figure, read); !why.empty())
            return "figure: " + why;
    }
    std::vector<std::string> links;
    if (std::string why = check_page(r.page, {}, links, read); !why.empty())
        return "the neutral twin's page: " + why;
    if (std::string why = skeleton_difference(page, read); !why.empty())
        return "page: " + why;
    return {};
}

// The checks of one input, in the child, in folder (made here, removed by
// the parent): the hostile run's figure and page keep their rules, and
// their skeletons are those of a run of neutral texts of the same length.
// Where a text's width decides the markup (a title of one line or of two),
// the twin of the narrowest letters keeps a layout that fits, that of the
// widest one that does not: the skeletons must be one of theirs.
void run_hostile(const run_input &in, const std::string &folder)
{
    // The program's lines on standard error (a file that can't be opened,
    // a figure refused) go nowhere; the checks' own go where they went.
    const int err_fd = dup(2);
    const int null_fd = open("/dev/null", O_WRONLY);
    if (err_fd < 0 || null_fd < 0 || dup2(null_fd, 2) < 0)
        std::abort();
    if (!fs::create_directory(folder))
        broken(err_fd, "can't make the folder " + folder);

    const run_outputs r = run_once(in, folder + "/hostile", err_fd);
    // The date as the file holds it: the field's bytes up to its space.
    const std::string date = in.text[DATE].substr(0, hit::test_date_len);
    markup_doc figure, page;
    if (r.have_figure)
        if (std::string why = check_figure(r.svg, {r.tok, date}, figure); !why.empty())
            broken(err_fd, why);

    std::vector<std::string> shown = {r.tok};
    if (r.written)
        shown.push_back(date);
    if (r.twin)
        shown.push_back(r.twin_tok);
    if (in.opt & 0x80)
        shown.push_back(r.missing_tok);
    std::vector<std::string> links;
    if (std::string why = check_page(r.page, shown, links, page); !why.empty())
        broken(err_fd, why);
    // Every link reaches the run's one figure, and the figure has one.
    const fs::path page_folder = fs::path(r.cfg.value("html")).parent_path();
    const fs::path figure_path = fs::path(r.figure).lexically_normal();
    bool linked = false;
    for (const std::string &link : links) {
        if ((page_folder / link).lexically_normal() != figure_path)
            broken(err_fd, "page: a link to " + link + ", not to the figure " + r.figure);
        linked = true;
    }
    if (r.have_figure && !linked)
        broken(err_fd, "page: no link to the figure " + r.figure);

    const std::string narrow = twin_difference(in, false, folder + "/narrow", r, figure, page, err_fd);
    if (!narrow.empty() && !twin_difference(in, true, folder + "/wide", r, figure, page, err_fd).empty())
        broken(err_fd, narrow);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = std::freopen("/dev/null", "w", stdout) != nullptr;
    (void)quiet;
    // Made here, not in the child: the scratch folder is removed when this
    // process ends, and the child ends without its exit handlers.
    static const std::string folder = fuzz_dir() + "/run";
    const run_input in = read_input(data, size);
    base_recording();
    in_child([&] { run_hostile(in, folder); });
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
