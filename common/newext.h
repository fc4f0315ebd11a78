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

// The TOKEN file a file argument names: an argument whose last extension is
// "tok" in any letter case names itself ("S01.TOK"); any other gets its
// extension replaced by "tok" (newext), and when no such file exists but
// the same name ending in "TOK" does, that one is taken ("S01" finds
// "S01.TOK" on a case-sensitive file system).
std::string tok_path(const std::string &arg);

// Where the output of input goes, with its extension replaced by ext:
// next to the input when outdir is empty; else under outdir, the input's
// path recreated there without a leading "/" and without any "." or ".."
// component, so that no output lands outside outdir ("../../x/S01.tok"
// under "out" gives "out/x/S01.<ext>").
std::string output_name(const std::string &outdir, const std::string &input, const char *ext);
