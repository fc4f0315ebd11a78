// make_seeds DIR: writes the seed corpus of both fuzz targets into DIR/tarvex
// and DIR/pellux, each seed named by what it holds. A seed is one options
// byte followed by a TOKEN file made by the TOKEN writer.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tokwrite.h"

namespace {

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
    cut.resize(700);
    v.push_back({"cut_in_hitch", 0x00, cut});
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
    return 0;
}
