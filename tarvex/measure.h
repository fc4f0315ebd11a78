// tarvex: the analysis of a recording (measure.cpp): the band measures and
// the group delay into a file's rows, and the text report of them.
#pragma once

#include <string>

#include "recording.h"
#include "rows.h"
#include "token.h"

// Measures rec into its rows, with the band table and -r, -s of opt, in
// the room of ws; with sp, also keeps the spectra of A+B and A-B there.
// rec stays as it is: the stimulus row's adjustment is made in ws.
report_rows measure(const recording &rec, const options &opt, workspace &ws, spectra *sp = nullptr);
// The band table of rec as the text report prints it, appended to out: the
// header line, then the seven rows (with -s the pressure lines before A+B,
// A-B and stim); its figures in rows (and with sp the spectra in sp).
void wrdata(std::string &out, report_rows &rows, const recording &rec, const options &opt, workspace &ws,
            spectra *sp = nullptr);

// The patient figures of an open TOKEN file, from its hitch and the car
// topen preloaded (read before any other car).
patient_info read_info(const token_file *t);
