// tarvex: what the run says on standard error of the ears it follows, after
// its last file (notes.cpp), each line begun by prog and ended by a newline.
#pragma once

#include <string>
#include <vector>

#include "study/changes.h"
#include "study/study.h"

// That --subject found a subject in no path of the run's recordings; with
// the ears followed (c not null), how many recordings are not followed and
// why ("tarvex: 12 recordings not followed (2 without a subject, 10 without
// a date); the table of changes names them"), those whose date reads by
// no rule counted apart.
std::vector<std::string> follow_notes(const study &s, const study_changes *c, const char *prog);

// With --retest-sd=study, for each band table: its bands with fewer than
// change_rules::min_pairs same-day pairs, judged with the default.
std::vector<std::string> retest_notes(const study &s, const study_changes *c, const char *prog);
