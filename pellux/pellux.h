// pellux: TEOAE recordings in TOKEN files to Level 4 MAT-files.
#pragma once

// Converts one file argument: checks that it holds a TEOAE recording, prints
// its summary line and writes its MAT-file next to it (the same name with
// the extension "mat"), or prints why not, as "File <path>: <message>".
void pellux_file(const char *path);
