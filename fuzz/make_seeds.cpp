// make_seeds DIR: writes the seed corpus of the fuzz targets into
// DIR/tarvex, DIR/pellux and DIR/escaping, each seed named by what it holds.
// A seed of the first two is one options byte followed by a TOKEN file made
// by the TOKEN writer; one of the escaping target is two options bytes
// followed by its texts (see fuzz_escaping.cpp).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tokwrite.h"

namespace {

// The name becomes the seed's file name, so two seeds of one name would land on the same path. The
// options byte is kept apart from the file, and main joins the two. Both targets get the same byte
// but read it differently: 0x3f gives tarvex six options, while pellux looks at bits 0 and 1
// alone.
struct seed {
    const char *name;
    uint8_t options; // tarvex: bits for -a -c -i -k -r -s, then --csv and --svg
    std::vector<uint8_t> file;
};

tok_layout recording(int npts, uint32_t seed_no = 1)
{
    teoae_params p;
    p.npts = npts;
    p.seed = seed_no;
    return teoae_recording(p);
}

std::vector<seed> seeds()
{
    std::vector<seed> v;
    v.push_back({"valid_64pts", 0x00, tok_bytes(recording(64))});
    v.push_back({"valid_300pts_all_options", 0x3f, tok_bytes(recording(300))});
    v.push_back({"valid_512pts_third_octave_rms", 0x12, tok_bytes(recording(512))});

    // Each changed seed starts from a fresh recording, so that no field set for one seed leaks
    // into the next. A new seed needs its own assignment to s too.
    tok_layout s = recording(100);
    s.hitch_base = 2;
    v.push_back({"hitch_base_2_100pts", 0x20, tok_bytes(s)});

    s = recording(256);
    s.cars[0].data_block = 12;
    s.cars[1].data_block = 8;
    s.cars[2].data_block = 5;
    s.preload_car = 2;
    v.push_back({"data_blocks_reversed_preload_2", 0x04, tok_bytes(s)});

    s = recording(129);
    s.pad_last = false;
    s.preload_car = 0;
    v.push_back({"unpadded_last_block_no_preload", 0x01, tok_bytes(s)});

    s = recording(64);
    s.rate_mant = 8;
    v.push_back({"rate_8khz", 0x08, tok_bytes(s)});

    s = recording(64);
    s.cars.resize(2);
    v.push_back({"two_cars", 0x00, tok_bytes(s)});

    s = recording(64);
    // The count is set by hand to agree with the two copies added below, which become cars[3] and
    // cars[4].
    s.ntok = 5;
    for (int i = 0; i < 2; i++)
        s.cars.push_back(s.cars[1]);
    s.cars[3].scale_den = 0;
    s.cars[4].counts_per_volt = 2000;
    v.push_back({"five_cars_calibrated", 0x00, tok_bytes(s)});

    s = recording(256);
    s.patient_last = "O\"Neil, \xe9";
    s.comment = "two\nlines, \xc3\xa9";
    v.push_back({"csv_quoted_latin1_info_pressure", 0x64, tok_bytes(s)});
    v.push_back({"svg_text_report_third_octave", 0x82, tok_bytes(recording(512))});

    s = recording(1024);
    s.rate_mant = 8;
    s.test_date = "<&>\"\x01\xff";
    v.push_back({"svg_csv_8khz_markup_in_date", 0xc0, tok_bytes(s)});

    std::vector<uint8_t> cut = tok_bytes(recording(64));
    // Holds the file to 700 bytes whatever its length was. If the writer's files ever became
    // shorter than that, this would pad with zeros instead of cutting.
    cut.resize(700);
    v.push_back({"cut_in_hitch", 0x00, cut});
    return v;
}

// A path of folders, each component width bytes long, of about total bytes.
std::string long_path(size_t total, size_t width)
{
    const std::string piece = "d\xc3\xa9 <&\"'> %20#?:";
    std::string path;
    while (path.size() < total) {
        std::string part;
        while (part.size() < width)
            part += piece;
        // The piece is 16 bytes long, so a width of 170 takes 11 pieces (176 bytes) and drops the
        // last 6. Another width may cut the two-byte letter in half: 162 would end in a lone 0xc3.
        part.resize(width);
        path += part + "/";
    }
    // The literal is in two parts because "c" is a hex digit and would otherwise be read as part
    // of the \xa9 escape. With total 3300 and width 170 the loop makes 20 folders of 171 bytes,
    // and this name brings the path to 3432 bytes.
    return path + "R\xc3\xa9"
                  "c <1>.dat";
}

// The order of the texts must match enum text_field in the escaping target, which tells them apart
// by position only. A list that stops early leaves the remaining fields empty.
struct text_seed {
    const char *name;
    uint8_t options, options2;
    // The file's name, the date, comment, last and first name, "accepted",
    // "sets/sweeps", the stimulus car's name.
    std::vector<std::string> texts;
};

std::vector<text_seed> text_seeds()
{
    std::vector<text_seed> v;
    v.push_back({"empty_texts", 0x00, 0x00, {}});
    v.push_back({"markup_in_every_text",
                 0x00,
                 0x00,
                 {"a<b>&amp;\"q'</b>", "<i>&\"'>x&#1;", "</title><script>alert(1)</script>", "O\"Neil&<", "<!--",
                  "]]>&#0;", "\"/><x y=\"", "<![CDATA[x]]>"}});
    // The name mixes a lone Latin-1 byte with bytes that are not valid UTF-8 for different
    // reasons: 0xff and 0xfe begin no sequence, c0 af is an overlong "/", ed a0 bf encodes a
    // surrogate, and f5 a0 a0 a0 lies past U+10FFFF.
    v.push_back({"latin1_and_invalid_utf8_third_octave_csv",
                 0x11,
                 0x00,
                 {"caf\xe9 \xff\xfe \xc3\xa9t\xc3\xa9 \xc0\xaf \xed\xa0\xbf \xf5\xa0\xa0\xa0.tok",
                  "\xe2\xa2 \xf0\x9f\x98\x80\xe9", "\xfe\xff", "M\xfcller", "J\xf6rg", "\xa0\xa0", "\xbf?", "\xd7"}});
    v.push_back({"c0_controls_tab_newline_1khz_bands_right_ear",
                 0x22,
                 0x00,
                 {"a\x01"
                  "b\tc\nd\x1b[31m.tok",
                  "\x02\x03\t\n\x1f\x08", "\x0b\x0c", "\x7e", "\x1a", "\t", "\n", "\x04"}});
    v.push_back({"url_specials_in_name_page_in_folder",
                 0x00,
                 0x01,
                 {"javascript:alert(1)/%2e%2e/?#x y&z=1;'\"", "2024-12-14", "", "", "", "", "", ""}});
    v.push_back({"long_path_of_folders_twin_missing_outdir",
                 0xc0,
                 0x03,
                 {long_path(3300, 170), "2024-12-14 <&>", "c", "l", "f", "a", "s", "stimulus <&>"}});
    v.push_back({"name_too_long_to_open", 0x80, 0x00, {long_path(4500, 200), "<&>"}});
    // The target drops the "." and ".." components without resolving them, so this name gives
    // r/a/b/.hidden.TOK and ".." does not cancel b.
    v.push_back({"dot_components_and_upper_case_extension_twin",
                 0x40,
                 0x00,
                 {"./../a/./b/../.hidden.TOK", "\"'", "", "", "", "", "", ""}});
    v.push_back({"silent_recording_wide_band_rms_s_window_quotes",
                 0x0f,
                 0x04,
                 {"\"quoted\" 'name'", "'\"'\"'\"'\"'\"'\"'\"'\"", "", "", "", "", "", ""}});
    v.push_back({"noncharacters_fffe_ffff_csv",
                 0x10,
                 0x00,
                 {"a\xef\xbf\xbe"
                  "b\xef\xbf\xbf.tok",
                  "\xef\xbf\xbf\xef\xbf\xbe<", "\xef\xbf\xbe", "", "", "", "", ""}});
    // The two-byte letters of the date begin at byte 5, so a field with an even length from 6 to
    // 16 cuts one of them in half.
    v.push_back(
        {"texts_longer_than_their_fields",
         0x10,
         0x00,
         {"n", "2024-\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", std::string(100, '<'), std::string(20, '&'),
          std::string(20, '"'), "\xe2\x80\x93\xe2\x80\x93\xe2\x80\x93\xe2\x80\x93\xe2\x80\x93\xe2\x80\x93",
          "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80", std::string(200, '>')}});
    return v;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    for (const char *target : {"tarvex", "pellux"}) {
        fs::path dir = fs::path(argv[1]) / target;
        fs::create_directories(dir);
        for (const seed &s : seeds()) {
            std::vector<uint8_t> bytes(s.file.size() + 1);
            bytes[0] = s.options;
            std::copy(s.file.begin(), s.file.end(), bytes.begin() + 1);
            if (!write_file((dir / s.name).string(), bytes))
                return 1;
        }
    }
    fs::path dir = fs::path(argv[1]) / "escaping";
    fs::create_directories(dir);
    for (const text_seed &s : text_seeds()) {
        std::vector<uint8_t> bytes = {s.options, s.options2};
        for (const std::string &text : s.texts) {
            bytes.insert(bytes.end(), text.begin(), text.end());
            // The NUL follows an empty text as well, which keeps the later texts in their own
            // fields.
            bytes.push_back(0);
        }
        if (!write_file((dir / s.name).string(), bytes))
            return 1;
    }
    return 0;
}
