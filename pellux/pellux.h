// pellux: TEOAE recordings in TOKEN files to Level 4 MAT-files.
#pragma once

// Converts one file argument: checks that it holds a TEOAE recording and
// writes its MAT-file next to it (the same name with its last extension
// replaced by "mat"), then prints its summary line; or prints why not, as
// "File <path>: <message>". False when the file was not converted (it
// counts among the files not converted).
bool pellux_file(const char *path);

// A double rounded to float as IEEE 754 rounds it to nearest, overflow to
// infinity included: a value beyond FLT_MAX that lies nearer to it than to
// 2^128 gives FLT_MAX, one from halfway on gives infinity. The MAT-file's
// scaled samples, scales and calibration are formed by it.
float to_f32(double v);

class tok_source;
// The same for a recording that src holds (bytes in memory, for one): it
// is converted as the file path would be, its MAT-file named from path.
bool pellux_source(const char *path, tok_source &src);

// The MAT-files go under dir, each input's path recreated there (see
// output_name), instead of next to their inputs.
void pellux_outdir(const char *dir);

// Takes one option argument (it begins with "-"); it acts on the files
// after it. "-i": the MAT-file also holds the ear, the date, the patient,
// the comment, and each car's scale and pascals per sample unit. Any other
// option is ignored.
void pellux_option(const char *arg);

// Whether some MAT-file of the run could not be written.
bool pellux_write_failed();

// Starts a new run: forgets the MAT-files written so far (which no later
// file may replace), any failed write and the options given. For callers
// that run one file as a run of its own, such as the fuzz target.
void pellux_new_run();
