// tarvex: the labels every output names a recording's parts by
// (labels.cpp): its ear, a band of its table, a band centre, a sample rate,
// and how a band compares with its baseline. One text for one thing in the
// CSV table, the table of changes, the figure and the page.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/band_table.h"
#include "study/changes.h"
#include "study/study.h"

// "Left" or "Right".
const char *ear_text(bool left);
// Row k of a band table as the band column names it: "ALL" for row 0,
// else the band's centre ("0.50", "1.00", ...).
std::string band_text(const band_table &tab, int k);
// A band centre as the header line prints it, without the leading spaces.
std::string centre_text(float c);
// A sample rate in kHz, as few digits as it takes: 25000 Hz is "25",
// 22050 Hz "22.05" (for the figure's title and the page's groups).
std::string khz_text(int32_t hz);
// A band's flag: "", "baseline", "lost", "drop", "rise", "no subject", "no date".
const char *flag_text(change_flag f);
// Whether a band meets the criteria: "", "yes", "no".
const char *met_text(band_met m);
