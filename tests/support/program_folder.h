// The fixture of the tests that run both built programs over files in a
// folder of the test's own: files put into it (their folders made as
// needed), the programs run in it, and the text report of one run alone.
// Each test program that includes it is built with TARVEX_BIN and PELLUX_BIN
// defined (tests/CMakeLists.txt).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run.h"
#include "tokwrite.h"

// The bytes of a TEOAE recording of npts points, its noise drawn from seed,
// of the ear given ('L' or 'R').
inline std::vector<uint8_t> recording(int npts, uint32_t seed = 1, char ear = 'L')
{
    teoae_params p;
    p.npts = npts;
    p.seed = seed;
    p.ear = ear;
    return tok_bytes(teoae_recording(p));
}

class program_folder : public ::testing::Test {
protected:
    temp_dir dir;

    void put(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::filesystem::path path = std::filesystem::path(dir.path) / name;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(write_file(path.string(), bytes)) << name;
    }
    void put_text(const std::string &name, const std::string &text)
    {
        put(name, std::vector<uint8_t>(text.begin(), text.end()));
    }
    run_result tarvex(const std::vector<std::string> &args) { return run(TARVEX_BIN, args, dir.path); }
    run_result pellux(const std::vector<std::string> &args) { return run(PELLUX_BIN, args, dir.path); }
    // Every file under the folder, by its path in it, with its bytes.
    std::map<std::string, std::string> files()
    {
        std::map<std::string, std::string> all;
        for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path))
            if (e.is_regular_file())
                all[std::filesystem::relative(e.path(), dir.path).string()] = read_file(e.path().string());
        return all;
    }
    // The text report of a run of args alone, without the run's closing
    // newline (so that reports of single files joined with one "\n" after
    // the last are the report of a run of them all).
    std::string report(const std::vector<std::string> &args)
    {
        run_result r = tarvex(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.substr(0, r.out.size() - 1);
    }
};
