// Replacing a file name's extension.
#pragma once

#include <string>

// Rewrites path so that its file name ends in "." and ext. The file name is
// what follows the last "/"; everything up to that "/" stays as it is. The
// file name's extension starts at its last "." unless that "." is the name's
// first character (a leading dot belongs to the name); the extension is
// replaced by ext, and a name without one gets "." and ext appended:
// "sub01.L.dat" becomes "sub01.L.tok", "run.2/S01" becomes "run.2/S01.tok",
// ".hidden" becomes ".hidden.tok". Only the last extension is ever touched,
// so names such as "S01.L.tok" and "2024.03.01_S01.tok" keep every dot of
// their own.
void newext(std::string &path, const char *ext);
