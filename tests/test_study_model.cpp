// The study a run keeps (tarvex/study/): its members and their groups.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvex.h"

namespace {

// The study a run keeps: its members in the order they were added, each
// with its identity (an empty patient for a nameless file); its groups by
// band table, transform length and rate, ordered so, whatever the order of
// the files; a group's points are "same" only while every member fills
// its transform.
TEST(StudyModel, MembersAndTheirGroups)
{
    options octave, third;
    option(third, "-c");
    auto rows = [](const options &o, int32_t npts, int32_t nfft, int32_t rate) {
        report_rows r;
        r.tab = &band_table_in_force(o);
        r.npts = npts;
        r.nfft = nfft;
        r.rate = rate;
        return r;
    };
    // The names as a recording holds them.
    auto patient = [](std::string last, std::string first, std::string date, bool left) {
        patient_info p;
        p.last = std::move(last);
        p.first = std::move(first);
        p.date = std::move(date);
        p.left = left;
        return p;
    };
    const patient_info doe = patient("Doe", "Jane", "2026-03-09", true);
    const patient_info nameless = patient(" ", "", "", false);
    study s;
    s.add("b.tok", doe, rows(third, 512, 512, 25000));
    s.add("a.tok", nameless, rows(octave, 4096, 4096, 25000));
    s.add("c.tok", doe, rows(octave, 3000, 4096, 25000));
    s.add("d.tok", doe, rows(octave, 512, 512, 25000));
    s.add("e.tok", doe, rows(octave, 512, 512, 20000));

    ASSERT_EQ(s.members().size(), 5u);
    EXPECT_EQ(s.members()[0].id.file, "b.tok");
    EXPECT_EQ(s.members()[0].id.patient, "Doe, Jane");
    EXPECT_TRUE(s.members()[0].id.left);
    EXPECT_EQ(s.members()[0].id.date, "2026-03-09");
    EXPECT_EQ(s.members()[1].id.patient, "");

    const study::grouping g = s.groups();
    // octave 512 @ 20 kHz, octave 512 @ 25 kHz, octave 4096 @ 25 kHz, third-octave 512 @ 25 kHz
    ASSERT_EQ(g.groups.size(), 4u);
    EXPECT_EQ(g.of, (std::vector<size_t>{3, 2, 2, 1, 0}));
    EXPECT_EQ(g.groups[0].key.rate, 20000);
    EXPECT_EQ(g.groups[2].key.nfft, 4096);
    EXPECT_EQ(g.groups[2].count, 2u);
    EXPECT_FALSE(g.groups[2].same_npts); // c.tok's 3000 points fill 4096
    EXPECT_TRUE(g.groups[1].same_npts);
    EXPECT_EQ(g.groups[3].key.tab, &band_table_in_force(third));
}

} // namespace
