// tarvex: how every output but the text report shows a figure (shown.cpp):
// as the report rounds it, or as the one dash where it is no measurement
// (which figures are: analysis/measured.h). The text report alone prints
// the rows as they are.
#pragma once

#include <string>

#include "analysis/measured.h"

// What is shown where a figure is no measurement: an en dash.
constexpr const char *NO_MEASUREMENT = "\xe2\x80\x93";

// A figure as the report rounds it ("%.1f"), or NO_MEASUREMENT for NaN.
std::string rounded_text(float v);
void put_rounded(std::string &out, float v);
