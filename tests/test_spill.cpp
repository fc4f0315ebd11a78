// The review page's spill file (page/spill.h): the rows set aside as the
// run goes and read back in order at its end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/spill.h"
#include "run.h"

namespace {

namespace fs = std::filesystem;

// The page's rows wait in a spill file: records of texts of any length
// (none, one byte, across the pieces the file is written and read in, a
// megabyte) come back whole, in their order, with their numbers; the file
// has no name in its folder.
TEST(PageSpill, RecordsComeBackWholeInTheirOrder)
{
    temp_dir dir;
    spill s;
    ASSERT_EQ(s.create(dir.path), 0);
    std::vector<std::vector<std::string>> want;
    uint32_t seed = 7;
    for (uint32_t i = 0; i < 3000; i++) {
        std::vector<std::string> texts;
        for (size_t k = 0; k < i % 5; k++) {
            seed = seed * 1103515245u + 12345u;
            const size_t len = i == 1234 && k == 0 ? (1u << 20) : (seed >> 8) % (i % 97 == 0 ? 70000 : 300);
            texts.emplace_back(len, static_cast<char>('a' + (i + k) % 26));
        }
        want.push_back(texts);
        switch (texts.size()) {
        case 0: s.add(i, {}); break;
        case 1: s.add(i, {texts[0]}); break;
        case 2: s.add(i, {texts[0], texts[1]}); break;
        case 3: s.add(i, {texts[0], texts[1], texts[2]}); break;
        default: s.add(i, {texts[0], texts[1], texts[2], texts[3]}); break;
        }
    }
    EXPECT_EQ(s.size(), want.size());
    EXPECT_TRUE(fs::is_empty(dir.path));
    uint32_t key = 0;
    std::vector<std::string> got;
    for (uint32_t i = 0; i < want.size(); i++) {
        ASSERT_TRUE(s.next(key, got)) << i << " " << s.error();
        EXPECT_EQ(key, i);
        EXPECT_EQ(got, want[i]) << i;
    }
    EXPECT_FALSE(s.next(key, got));
    EXPECT_EQ(s.error(), 0);
}

// A column of the page's description is set aside as bytes: pieces of
// any length (none, one byte, across the pieces the file is written and
// read in, a megabyte) come back as one text, the pieces in their order,
// appended to what the reader already holds; the file has no name in its
// folder, and a read after the last piece finds nothing more.
TEST(PageSpill, AColumnComesBackAsItsBytesInTheirOrder)
{
    temp_dir dir;
    spill s;
    ASSERT_EQ(s.create(dir.path), 0);
    std::string want;
    uint32_t seed = 11;
    for (uint32_t i = 0; i < 3000; i++) {
        seed = seed * 1103515245u + 12345u;
        const size_t len = i == 1500 ? (1u << 20) : (seed >> 8) % (i % 97 == 0 ? 70000 : 300);
        std::string piece(len, static_cast<char>('a' + i % 26));
        if (!piece.empty())
            piece.back() = static_cast<char>(i % 251); // also bytes of no letter, and zero
        s.put(piece);
        want += piece;
    }
    EXPECT_TRUE(fs::is_empty(dir.path));
    std::string got = "held,";
    size_t reads = 0;
    while (s.next_piece(got))
        reads++;
    EXPECT_EQ(s.error(), 0);
    EXPECT_GT(reads, 1u);
    ASSERT_EQ(got.size(), want.size() + 5);
    EXPECT_TRUE(got == "held," + want);
    EXPECT_FALSE(s.next_piece(got));
    EXPECT_EQ(got.size(), want.size() + 5);
}

} // namespace
