// Following each ear over time (tarvex/study/rules, changes): the rules'
// values, the dates, the subjects, and the series a study forms with each
// visit's bands against its baseline.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvex.h"

namespace {

// Day numbers from a calendar outside the program (Python's datetime).
// ISO is read first, then each format in turn; a format must read the
// date whole (to its end, or to white space).
TEST(ChangesModel, DatesReadAsDays)
{
    struct row {
        const char *date;
        std::vector<std::string> formats;
        std::optional<int32_t> day;
    };
    const row rows[] = {
        {"2026-03-09", {}, 20521},
        {"2026-03-09 10:14", {}, 20521}, // the date at the start of the text
        {"1969-12-31", {}, -1},
        {"2000-03-01", {}, 11017},
        {"2024-02-29", {}, 19782},
        {"2026-02-29", {}, std::nullopt}, // no such day
        {"2026-13-01", {}, std::nullopt},
        {"2026-3-9", {}, std::nullopt},
        {"20260309", {}, std::nullopt},
        {"2026-03-091", {}, std::nullopt},
        {"09.03.2026", {}, std::nullopt},
        {"", {}, std::nullopt},
        {"09.03.2026", {"%d.%m.%Y"}, 20521},
        {"08.04.2026 visit 2", {"%d.%m.%Y"}, 20551},
        {"31.02.2026", {"%d.%m.%Y"}, std::nullopt},
        {"2026-03-09", {"%d.%m.%Y"}, 20521}, // ISO first, whatever the formats
        {"Mar 9 2026", {"%b %d %Y"}, 20521},
        // Several formats: the first that reads the date whole.
        {"03/09/2026", {"%m/%d/%Y", "%d/%m/%Y"}, 20521},
        {"03/09/2026", {"%d/%m/%Y", "%m/%d/%Y"}, 20699},
        {"13/09/2026", {"%m/%d/%Y", "%d/%m/%Y"}, 20709},
        {"09.03.2026", {"%d/%m/%Y", "%d.%m.%Y"}, 20521},
        // "%y" reads "09.03.20" and leaves "26": not the whole date.
        {"09.03.2026", {"%d.%m.%y"}, std::nullopt},
        {"09.03.2026", {"%d.%m.%y", "%d.%m.%Y"}, 20521},
        {"09.03.26", {"%d.%m.%y"}, 20521},
        {"09.03.2026,", {"%d.%m.%Y"}, std::nullopt},
        {"09.03.2026\t10:14", {"%d.%m.%Y"}, 20521},
        // Seconds that name a year of more than four digits, or before
        // year 1: no date (and no day count that overflows).
        {"9999999999999999", {"%s"}, std::nullopt},
        {"-999999999999999", {"%s"}, std::nullopt},
        {"0000-01-01", {}, std::nullopt},
        // A year divisible by 100 is a leap year only when 400 divides it.
        {"2000-02-29", {}, 11016},
        {"1900-02-29", {}, std::nullopt},
        {"1900-03-01", {}, -25508},
        // Every separator and digit where ISO has it.
        {"2026/03/09", {}, std::nullopt},
        {"2026-3x-09", {}, std::nullopt},
        {"2026-03/09", {}, std::nullopt},
        {"2026-03-9x", {}, std::nullopt},
    };
    for (const row &r : rows) {
        std::string with;
        for (const std::string &f : r.formats)
            with += " '" + f + "'";
        EXPECT_EQ(read_day(r.date, r.formats), r.day) << r.date << " with" << with;
    }
    // Any year of the proleptic calendar: 2000-03-01 is day 11017, and
    // every 400 years hold 146,097 days; year 0 is a leap year, so 366 days
    // lie between 1 March of the year -1 and of the year 0.
    EXPECT_EQ(day_number(2000, 3, 1), 11017);
    EXPECT_EQ(day_number(0, 3, 1), 11017 - 5 * 146097);
    EXPECT_EQ(day_number(-1, 3, 1), 11017 - 5 * 146097 - 366);
    EXPECT_EQ(day_number(-400, 3, 1), 11017 - 6 * 146097);
}

TEST(ChangesModel, OptionValues)
{
    study_rules r;
    EXPECT_EQ(r.crit.sn, 6.0);
    EXPECT_EQ(r.crit.rep, 70.0);
    EXPECT_EQ(r.crit.bands, 3);
    EXPECT_EQ(r.changes.shift, 3.0);
    EXPECT_EQ(r.changes.alpha, 0.05);
    EXPECT_EQ(r.changes.retest_sd, 1.0);
    EXPECT_FALSE(r.changes.from_study);

    EXPECT_TRUE(set_criteria(r.crit, "3,50.5"));
    EXPECT_EQ(r.crit.sn, 3.0);
    EXPECT_EQ(r.crit.rep, 50.5);
    EXPECT_TRUE(set_shift(r.changes, "4.5"));
    EXPECT_EQ(r.changes.shift, 4.5);
    EXPECT_TRUE(set_shift(r.changes, "0"));
    EXPECT_TRUE(set_alpha(r.changes, "0.5"));
    EXPECT_TRUE(set_alpha(r.changes, "1e-3"));
    EXPECT_EQ(r.changes.alpha, 0.001);
    EXPECT_TRUE(set_retest_sd(r.changes, "study"));
    EXPECT_TRUE(r.changes.from_study);
    EXPECT_TRUE(set_retest_sd(r.changes, "1.5"));
    EXPECT_FALSE(r.changes.from_study);
    EXPECT_EQ(r.changes.retest_sd, 1.5);
    EXPECT_TRUE(set_date_format(r.identity, "%d.%m.%Y"));
    EXPECT_TRUE(set_date_format(r.identity, "%m/%d/%Y"));
    EXPECT_EQ(r.identity.date_formats, (std::vector<std::string>{"%d.%m.%Y", "%m/%d/%Y"}));
    EXPECT_TRUE(set_subject(r.identity, "^([^/]+)/"));

    // A bad value leaves the rules as they were.
    const study_rules before = r;
    for (const char *v : {"6", "", "6,", ",70", "6,70,3", "a,b", "6,b", " 6,70", "6, 70", "nan,70", "6,inf"})
        EXPECT_FALSE(set_criteria(r.crit, v)) << v;
    for (const char *v : {"abc", "-1", "", "6dB", "nan", "inf", " 6"})
        EXPECT_FALSE(set_shift(r.changes, v)) << v;
    for (const char *v : {"0", "-0.05", "0.51", "1", "nan", "", "5%"})
        EXPECT_FALSE(set_alpha(r.changes, v)) << v;
    for (const char *v : {"-1", "Study", "", "inf", "nan", "1dB"})
        EXPECT_FALSE(set_retest_sd(r.changes, v)) << v;
    // A format must read back a whole date it wrote.
    for (const char *v : {"", "%H:%M", "%Y", "%m/%Y", "visit"})
        EXPECT_FALSE(set_date_format(r.identity, v)) << v;
    for (const char *v : {"(", "a[", "[z-a]"})
        EXPECT_FALSE(set_subject(r.identity, v)) << v;
    EXPECT_EQ(r.crit.sn, before.crit.sn);
    EXPECT_EQ(r.crit.rep, before.crit.rep);
    EXPECT_EQ(r.changes.shift, before.changes.shift);
    EXPECT_EQ(r.changes.alpha, before.changes.alpha);
    EXPECT_EQ(r.changes.retest_sd, before.changes.retest_sd);
    EXPECT_EQ(r.identity.date_formats, before.identity.date_formats);
    EXPECT_EQ(r.identity.subject, before.identity.subject);
}

TEST(ChangesModel, SubjectFromThePath)
{
    struct row {
        const char *pattern, *path, *subject;
    };
    const row rows[] = {
        {"study/([^/]+)/", "study/P07/visit1/L.tok", "P07"}, // the first group
        {"P[0-9]+", "study/P07/visit1/P12.tok", "P07"},      // no group: the whole first match
        {"([A-Z]+)-([0-9]+)", "x/ABC-12.tok", "ABC"},        // the first of several groups
        {"(x)?P[0-9]", "P1/a.tok", ""},                      // the group takes no part
        {"^subjects/([^/]+)", "other/P07/a.tok", ""},        // no match
        {"([^/]+)/visit", "b\xc3\xa9rard/visit2/R.tok", "b\xc3\xa9rard"},
    };
    for (const row &r : rows) {
        subject_pattern p(r.pattern);
        ASSERT_TRUE(p.ok()) << r.pattern;
        EXPECT_EQ(p.subject(r.path), r.subject) << r.pattern << " over " << r.path;
    }
    // A pattern that does not compile gives no subject (and reads nothing
    // it did not make).
    const subject_pattern bad("(");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.subject("P1/a.tok"), "");
}

// Rows of an octave recording with A+B level apb and S/N sn in every band
// (A-B 10 dB below A+B where both are measured), REP rep and the A+B
// level's standard error se; -99 is no measurement.
report_rows octave_rows(float apb, float sn, float rep, int32_t nfft = 512, float se = 0.5f)
{
    options o;
    report_rows r;
    r.tab = &band_table_in_force(o);
    r.npts = r.nfft = nfft;
    r.rate = 25000;
    for (int k = 0; k < r.tab->n; k++) {
        r.apb[k] = apb;
        r.amb[k] = apb == NO_LEVEL ? NO_LEVEL : apb - 10;
        r.sn[k] = sn;
        r.rep[k] = rep;
        r.apb_se[k] = apb == NO_LEVEL ? NAN : se;
    }
    return r;
}

// A recording of the study.
void add(study &s, const char *file, const patient_info &info, const report_rows &rows)
{
    s.add(file, info, rows);
}

// The rules of a study that follows the ears.
study_rules following()
{
    study_rules r;
    r.follow = r.keep_bands = true;
    return r;
}

patient_info patient(const char *last, const char *date, bool left)
{
    patient_info p;
    p.last = last;
    if (last[0] != ' ') // a blank last name: a nameless file
        p.first = "A";
    p.date = date;
    p.left = left;
    return p;
}

// A study of two subjects' ears, visits given out of date order with a
// retest on the baseline's day, a longer transform of one ear (a series of
// its own), a nameless and an undated recording; every visit's bands
// against its baseline's by the criteria (6 dB, 70 %) and the default
// limit: every band's SE 0.5 dB and the retest SD 1 dB give a change's SE
// of sqrt(0.25 + 0.25 + 2) = 1.5811 dB, and 1.96 times it, 3.099 dB, is
// above the shift of 3 dB.
TEST(ChangesModel, SeriesVisitsAndFlags)
{
    const study_rules rules = following();
    study s(rules);
    const patient_info doe_l_jan = patient("Doe", "2026-01-10", true);
    add(s, "doe/v3/L.tok", patient("Doe", "2026-03-10", true), octave_rows(10, 12, 90));  // 0: drop
    add(s, "doe/v1/L.tok", doe_l_jan, octave_rows(18, 12, 90));                           // 1: baseline
    add(s, "roe/v1/R.tok", patient("Roe", "2026-01-12", false), octave_rows(15, 9, 80));  // 2: baseline of Roe R
    add(s, "doe/v1/L-retest.tok", doe_l_jan, octave_rows(17, 11, 88));                    // 3: same day, after 1
    add(s, "doe/v4/L.tok", patient("Doe", "2026-04-12", true), octave_rows(5, 4, 40));    // 4: lost
    add(s, "doe/v2/L.tok", patient("Doe", "2026-02-09", true), octave_rows(13, 10, 85));  // 5: -5 dB, no flag
    add(s, "doe/v1/R.tok", patient("Doe", "2026-01-10", false), octave_rows(16, 12, 90)); // 6: the other ear
    add(s, "doe/v2/L4096.tok", patient("Doe", "2026-02-09", true), octave_rows(12, 12, 90, 4096)); // 7: own group
    add(s, "anon.tok", patient(" ", "2026-02-09", true), octave_rows(12, 12, 90));                 // 8: no subject
    add(s, "undated.tok", patient("Doe", "March", true), octave_rows(12, 12, 90));                 // 9: no date
    add(s, "roe/v2/R.tok", patient("Roe", "2026-02-12", false), octave_rows(NO_LEVEL, 0, 10));     // 10: nothing left

    const study_changes c = follow_ears(s);
    ASSERT_EQ(c.series.size(), 4u);
    // In the order of their first file in the arguments.
    EXPECT_EQ(c.series[0].visits, (std::vector<size_t>{1, 3, 5, 0, 4}));
    EXPECT_EQ(c.series[1].visits, (std::vector<size_t>{2, 10}));
    EXPECT_EQ(c.series[2].visits, (std::vector<size_t>{6}));
    EXPECT_EQ(c.series[3].visits, (std::vector<size_t>{7}));
    ASSERT_EQ(c.not_followed.size(), 2u);
    EXPECT_EQ(c.not_followed[0].member, 8u);
    EXPECT_EQ(c.not_followed[0].why, change_flag::no_subject);
    EXPECT_EQ(c.not_followed[1].member, 9u);
    EXPECT_EQ(c.not_followed[1].why, change_flag::no_date);

    const std::vector<study_member> &m = s.members();
    EXPECT_EQ(m[1].subject, "Doe, A");
    EXPECT_EQ(m[8].subject, "");
    ASSERT_EQ(s.bands(1).size(), 5u);
    EXPECT_TRUE(std::isnan(s.bands(10)[2].apb)); // the sentinel is no measurement
    EXPECT_TRUE(std::isnan(s.bands(10)[2].sn));  // nor is an S/N formed from it

    // The visits are dates: the retest on the baseline's day is visit 1
    // too, flagged baseline and compared with it.
    const change_series &doe = c.series[0];
    EXPECT_EQ(doe.visit, (std::vector<uint32_t>{1, 1, 2, 3, 4}));
    EXPECT_EQ(doe.days, (std::vector<int32_t>{0, 0, 30, 59, 92}));
    EXPECT_EQ(doe.dates, 4u);
    EXPECT_EQ(c.series[1].dates, 2u);
    EXPECT_EQ(c.series[2].dates, 1u);
    struct expect {
        size_t member;
        float change, sn_change;
        band_met met;
        change_flag flag;
    };
    const expect doe_left[] = {
        {1, 0, 0, band_met::yes, change_flag::baseline}, {3, -1, -1, band_met::yes, change_flag::baseline},
        {5, -5, -2, band_met::yes, change_flag::drop},   {0, -8, 0, band_met::yes, change_flag::drop},
        {4, -13, -8, band_met::no, change_flag::lost},
    };
    const study_member &base = m[1];
    for (size_t i = 0; i < std::size(doe_left); i++) {
        const expect &e = doe_left[i];
        EXPECT_EQ(doe.visits[i], e.member);
        for (int k = 0; k < 5; k++) {
            const band_change &b = doe.band(i, k);
            EXPECT_EQ(b.change_db, e.change) << "recording " << i + 1 << " band " << k;
            EXPECT_EQ(b.sn_change_db, e.sn_change) << "recording " << i + 1;
            EXPECT_EQ(b.met, e.met) << "recording " << i + 1;
            EXPECT_EQ(b.baseline_met, band_met::yes);
            EXPECT_EQ(b.flag, e.flag) << "recording " << i + 1;
            EXPECT_FLOAT_EQ(b.change_se_db, 1.5811388f);
            EXPECT_EQ(b.retest_sd_db, 1.0f);
            EXPECT_FLOAT_EQ(b.change_limit_db, 3.0989752f);
        }
        EXPECT_EQ(days_since(m[e.member], base), doe.days[i]) << "recording " << i + 1;
    }
    // Its course: first flagged at visit 2 (a drop), lost at the last.
    EXPECT_EQ(doe.first_flagged, 2u);
    EXPECT_EQ(doe.first_flagged_day, 30);
    EXPECT_EQ(doe.first_state, visit_state::dropped);
    EXPECT_EQ(doe.last_state, visit_state::lost);
    EXPECT_EQ(doe.rank, 0);
    // The ear's other group is named as such, both ways; the other ear's
    // series is not.
    EXPECT_EQ(doe.others, (std::vector<size_t>{3}));
    EXPECT_EQ(c.series[3].others, (std::vector<size_t>{0}));
    EXPECT_TRUE(c.series[2].others.empty());

    // No measurement at all where the baseline met the criteria: lost,
    // with no change to print.
    const band_change gone = compare_band(s.bands(10), s.bands(2), false, 1, rules.crit, rules.changes, 1.96, 1);
    EXPECT_TRUE(std::isnan(gone.change_db));
    EXPECT_TRUE(std::isnan(gone.sn_change_db));
    EXPECT_EQ(gone.met, band_met::unknown);
    EXPECT_EQ(gone.flag, change_flag::lost);
}

// One band against its baseline's by the limit: the larger of the shift and
// z times the change's standard error; a drop that no longer meets the
// criteria is lost, a band that only crosses a criterion is not; a rise of
// a band that meets them. Limits worked by hand (float of each step).
TEST(ChangesModel, EachChangeAgainstItsLimit)
{
    struct row {
        float base_apb, base_sn, apb, sn, se_v, se_b;
        double shift, alpha, retest;
        float limit;
        change_flag flag;
    };
    const row rows[] = {
        // SE 0.5 each, retest 1: change SE 1.5811, 1.96 x 1.5811 = 3.0990.
        {18, 12, 13, 10, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::drop},
        {18, 12, 15.2f, 10, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::none},
        {18, 12, 13, 4, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::lost},
        // Below the criterion now, but within the limit: no longer lost.
        {18, 12, 17, 4, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::none},
        {18, 12, 24, 14, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::rise},
        // A rise of a band that does not meet the criteria is no rise.
        {18, 12, 24, 4, 0.5f, 0.5f, 3, 0.05, 1, 3.0989752f, change_flag::none},
        // No retest SD and no shift: 1.96 x 0.7071 = 1.3859; at alpha 0.001
        // 3.2905 x 0.7071 = 2.3268.
        {18, 12, 16.5f, 12, 0.5f, 0.5f, 0, 0.05, 0, 1.3859038f, change_flag::drop},
        {18, 12, 16.5f, 12, 0.5f, 0.5f, 0, 0.001, 0, 2.3267536f, change_flag::none},
        // The shift above z x SE: the limit is the shift; a fall of exactly
        // it is a drop.
        {18, 12, 13, 12, 0.5f, 0.5f, 5, 0.05, 0, 5.0f, change_flag::drop},
        {18, 12, 14, 12, 0.5f, 0.5f, 9, 0.05, 1, 9.0f, change_flag::none},
    };
    for (const row &r : rows) {
        const band_figures base[2] = {{r.base_apb, r.base_sn, 90, r.se_b}, {r.base_apb, r.base_sn, 90, r.se_b}};
        const band_figures visit[2] = {{r.apb, r.sn, 90, r.se_v}, {r.apb, r.sn, 90, r.se_v}};
        change_rules rules;
        rules.shift = r.shift;
        rules.alpha = r.alpha;
        const band_change c = compare_band(visit, base, false, 1, criteria{}, rules, rules.z(), r.retest);
        EXPECT_FLOAT_EQ(c.change_limit_db, r.limit) << r.apb << " " << r.shift << " " << r.alpha;
        EXPECT_EQ(c.flag, r.flag) << r.apb << " " << r.sn << " " << r.shift << " " << r.alpha;
    }
    // The quantile of the normal distribution, as tables give it.
    EXPECT_NEAR(normal_quantile(0.025), 1.959963984540054, 1e-12);
    EXPECT_NEAR(normal_quantile(0.0005), 3.290526731491926, 1e-12);
    EXPECT_NEAR(normal_quantile(0.25), 0.674489750196082, 1e-12);
    EXPECT_NEAR(normal_quantile(1e-10), 6.361340902404056, 1e-9);
    EXPECT_NEAR(normal_quantile(0.5), 0.0, 1e-15);
    EXPECT_NEAR(normal_quantile(0.975), -1.959963984540054, 1e-12);
    // The baseline's own row: its change 0, flagged baseline.
    const band_figures one[1] = {{18, 12, 90, 0.5f}};
    EXPECT_EQ(compare_band(one, one, true, 0, criteria{}, change_rules{}, 1.96, 1).flag, change_flag::baseline);
}

// The subject from each path by --subject, the dates by --date-format.
TEST(ChangesModel, RulesOfTheStudy)
{
    study_rules rules;
    ASSERT_TRUE(set_subject(rules.identity, "^([^/]+)/"));
    ASSERT_TRUE(set_date_format(rules.identity, "%d.%m.%Y"));
    study s(rules);
    add(s, "P1/a.tok", patient(" ", "09.03.2026", true), octave_rows(10, 10, 90));
    add(s, "b.tok", patient("Doe", "09.03.2026", true), octave_rows(10, 10, 90));
    add(s, "P1/c.tok", patient("Doe", "2026-03-09", true), octave_rows(10, 10, 90));
    const std::vector<study_member> &m = s.members();
    EXPECT_EQ(m[0].subject, "P1");
    EXPECT_EQ(m[1].subject, ""); // the name does not count where a pattern is given
    EXPECT_EQ(m[0].day, 20521);
    EXPECT_EQ(m[2].day, 20521); // ISO whatever the formats
    // No output reads them: no band figures kept.
    EXPECT_TRUE(s.bands(0).empty());
}

// Subjects compare without letter case and runs of white space, also
// across encodings: a name in Latin-1 and the same in UTF-8 are one.
TEST(ChangesModel, SubjectsCompareWithoutCaseOrSpaces)
{
    struct row {
        const char *a, *b;
        bool same;
    };
    const row rows[] = {
        {"Chen, Wei", "CHEN,  Wei", true},
        {"Chen, Wei", " chen,\tWEI ", true},
        {"Chen, Wei", "Chen   , Wei", true},            // a last name padded with blanks
        {"M\xc3\xbcller, J", "M\xc3\x9cLLER, J", true}, // UTF-8
        {"M\xc3\xbcller, J", "M\xdcLLER, J", true},     // the capital in Latin-1
        {"\xc5\x81ukasz", "\xc5\x82UKASZ", true},       // Latin Extended-A
        {"\xd0\x9f\xd0\xb5\xd1\x82\xd1\x80", "\xd0\xbf\xd0\x95\xd0\xa2\xd0\xa0", true}, // Cyrillic
        {"\xc4\xb2ssel", "\xc4\xb3SSEL", true},                                         // U+0132 and U+0133
        {"\xc4\xb9ubo\xc5\xbd", "\xc4\xbaUBO\xc5\xbe", true},                           // U+0139/U+013A, U+017D/U+017E
        {"\xc5\xb8ves", "\xc3\xbfVES", true}, // U+0178 is the capital of U+00FF
        {"\xce\xa3\xcf\x89\xcf\x84\xce\xb7\xcf\x81", "\xcf\x83\xce\xa9\xce\xa4\xce\x97\xce\xa1", true}, // Greek
        {"\xd0\x81\xd0\xb6", "\xd1\x91\xd0\x96", true},         // Cyrillic U+0401 and U+0451
        {"\xc4\xb0", "i", false},                               // U+0130 has no pair here
        {"Kim \xf0\x9f\x98\x80", "KIM \xf0\x9f\x98\x80", true}, // a code point beyond the BMP, kept
        {"Kim \xf0\x9f\x98\x80", "Kim \xf0\x9f\x98\x81", false},
        {"Chen, Wei", "Chen,Wei", false},
        {"Chen, Wei", "Cheng, Wei", false},
        {"Muller, J", "M\xc3\xbcller, J", false},
        // Not letters with a pair, though their neighbours are: U+00D7 (the
        // multiplication sign, U+00F7 the division sign), U+03A2 (no capital
        // of the final sigma U+03C2).
        {"\xc3\x97", "\xc3\xb7", false},
        {"\xce\xa2", "\xcf\x82", false},
        // Three bytes of UTF-8: kept as they are.
        {"\xe7\x8e\x8b Wei", "\xe7\x8e\x8b WEI", true},
        {"\xe7\x8e\x8b Wei", "\xe7\x8e\x8c Wei", false},
        // A control character is not white space.
        {"Chen\x01Wei", "Chen Wei", false},
    };
    for (const row &r : rows)
        EXPECT_EQ(subject_key(r.a) == subject_key(r.b), r.same) << r.a << " / " << r.b;
    EXPECT_EQ(subject_key("  CHEN,  Wei "), "chen, wei");
    // Latin Extended-A where the pairs change from even to odd capitals:
    // U+0138 and U+0149 have none; U+0136, U+014A and U+0178 do.
    EXPECT_EQ(subject_key("\xc4\xb6\xc4\xb8\xc5\x89\xc5\x8a\xc5\xb8"), "\xc4\xb7\xc4\xb8\xc5\x89\xc5\x8b\xc3\xbf");

    const study_rules rules = following();
    study s(rules);
    add(s, "a.tok", patient("Chen", "2026-01-10", true), octave_rows(18, 12, 90));
    add(s, "b.tok", patient("CHEN ", "2026-02-10", true), octave_rows(4, 12, 90));
    s.follow_up();
    const study_changes &c = *s.changes();
    ASSERT_EQ(c.series.size(), 1u);
    EXPECT_EQ(c.series[0].visits, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(c.series[0].band(1, 0).flag, change_flag::drop);
}

// An ear is judged by every visit: one flagged at visit 4 and steady again
// at visit 5 has changed (recovered), and stands after the ears whose last
// visit is still flagged, before the steady ones; an ear of one visit has
// no line.
TEST(ChangesModel, AnEarFlaggedAtAnyVisitHasChanged)
{
    const study_rules rules = following();
    study s(rules);
    const char *dates[] = {"2026-01-05", "2026-01-19", "2026-02-02", "2026-03-09", "2026-04-06"};
    const float recovers[] = {18, 17.5f, 18, 9.4f, 17}, steady[] = {18, 18, 18, 18, 18}, falls[] = {18, 18, 18, 18, 8};
    for (int v = 0; v < 5; v++) {
        add(s, "r.tok", patient("Roe", dates[v], true), octave_rows(recovers[v], 12, 90));
        add(s, "s.tok", patient("Sue", dates[v], true), octave_rows(steady[v], 12, 90));
        add(s, "f.tok", patient("Fay", dates[v], false), octave_rows(falls[v], 12, 90));
    }
    add(s, "once.tok", patient("Una", dates[0], true), octave_rows(18, 12, 90));
    s.follow_up();
    const study_changes &c = *s.changes();
    ASSERT_EQ(c.series.size(), 4u);
    const change_series &r = c.series[0];
    EXPECT_TRUE(r.changed());
    EXPECT_EQ(r.first_flagged, 4u);
    EXPECT_EQ(r.first_state, visit_state::dropped);
    EXPECT_EQ(r.last_state, visit_state::steady);
    EXPECT_EQ(r.rank, 2);
    EXPECT_FALSE(c.series[1].changed());
    EXPECT_EQ(c.series[1].rank, 4);
    EXPECT_EQ(c.series[2].first_flagged, 5u);
    EXPECT_EQ(c.series[2].rank, 1);
    // Still flagged, then recovered, then steady; Una's one visit has no
    // line.
    EXPECT_EQ(ears_in_order(c), (std::vector<size_t>{2, 0, 1}));
}

// What the run says after its last file of the recordings it could not
// follow, and of a --subject that matches no path.
TEST(ChangesModel, TheRecordingsNotFollowedAreCounted)
{
    const study_rules rules = following();
    study s(rules);
    add(s, "a.tok", patient("Doe", "2026-01-10", true), octave_rows(18, 12, 90));
    add(s, "b.tok", patient(" ", "2026-01-10", true), octave_rows(18, 12, 90));
    add(s, "c.tok", patient("Doe", "", true), octave_rows(18, 12, 90));
    add(s, "d.tok", patient("Doe", "03/09/2026\x1b[2J", true), octave_rows(18, 12, 90));
    add(s, "e.tok", patient("Doe", "04/09/2026", true), octave_rows(18, 12, 90));
    s.follow_up();
    EXPECT_EQ(follow_notes(s, s.changes(), "tarvex"),
              std::vector<std::string>{"tarvex: 4 recordings not followed (1 without a subject, 1 without a date, 2 "
                                       "with a date that reads by no format, e.g. 03/09/2026?[2J); the table of "
                                       "changes names them\n"});

    study_rules one = rules;
    ASSERT_TRUE(set_subject(one.identity, "^study/([^/]+)/"));
    study t(one);
    add(t, "other/a.tok", patient("Doe", "2026-01-10", true), octave_rows(18, 12, 90));
    t.follow_up();
    EXPECT_EQ(follow_notes(t, t.changes(), "tarvex"),
              (std::vector<std::string>{
                  "tarvex: --subject '^study/([^/]+)/' matches no file of the run\n",
                  "tarvex: 1 recording not followed (1 without a subject); the table of changes names them\n"}));
    // Every recording followed: nothing to say.
    study u(rules);
    add(u, "a.tok", patient("Doe", "2026-01-10", true), octave_rows(18, 12, 90));
    u.follow_up();
    EXPECT_TRUE(follow_notes(u, u.changes(), "tarvex").empty());
}

} // namespace
