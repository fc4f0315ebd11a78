// Replacing a file name's extension.
#pragma once

#include <string>

// Rewrites path so that its file name ends in "." and ext: the file name (what
// follows the last "/") is cut at its first "." and ext is put in its place;
// a file name without "." gets "." and ext appended. Directory parts are left
// as they are, dots and all: "run.2/S01.dat" becomes "run.2/S01.tok".
void newext(std::string &path, const char *ext);
