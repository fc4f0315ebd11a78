// tarvex: the program-wide state, shared by the analysis in place of
// arguments. The names are the analyzer's vocabulary.
//
// Per file, every value below is set by the driver's steps (driver.cpp)
// before the measures read it; the option counters are set by option() and
// only grow; the long options are set once, before the first file.
//
//   variable              set by                            read by
//   t                     open_file (topen), file_in_hand   check_file, load_cars, read_info
//   rate                  check_file (file_rate)            band_level, cross, gdelay (each takes it
//                                                           once and hands it on); measure and the
//                                                           driver copy it into report_rows and
//                                                           figure_data
//   npts                  check_file                        load_cars; measure and the driver (copies)
//   nto2                  load_cars                         measure; the driver (figure_data)
//   itime1, itime2        load_cars (car 2's window)        band_level (the -s window); the driver
//                                                           (figure_data)
//   st, r1, r2            load_cars (file_in_hand's buffers) measure; the driver (figure_data)
//   st_scale .. r2_scale  load_cars                         measure; the driver (figure_data)
//   aflg, cflg, kflg      option()                          band_table_in_force (the band table)
//   iflg                  option()                          take_file (the patient lines)
//   rflg                  option()                          measure (the level unit); band_level
//                                                           and cross (per hertz or per bin)
//   sflg                  option()                          measure (the pressure lines)
//   csv_out               main (--csv, for the whole run)   main, take_file, report_file
//   svg_out               main (--svg, for the whole run)   main, take_file, report_file
//   out_dir               main (--outdir, for the whole run) report_file (where a figure goes)
//   a, b                  band_level, cross, measure, gdelay: scratch of one measure
//
// The figure, the CSV table and the report's lines read none of it: they
// take what they print as arguments (report_rows, patient_info,
// figure_data).
#pragma once

#include <cstdint>
#include <string>

#include "sizes.h"
#include "token.h"


extern token_file *t;
extern int32_t rate;                       // sample rate, Hz
extern int32_t npts;                       // samples per car, from the hitch
extern int16_t nto2;                       // transform length: npts rounded up to a power of two
extern int32_t itime1, itime2;             // car 2's time window: first sample, first sample after
extern int16_t *st, *r1, *r2;              // stimulus, response A, response B; nto2 samples each
extern float st_scale, r1_scale, r2_scale; // millipascals per sample unit
extern int16_t aflg, cflg, iflg, kflg, rflg, sflg;
extern bool csv_out;        // the run writes one CSV table instead of the text report
extern bool svg_out;        // the run writes a figure of each file analysed
extern std::string out_dir; // --outdir: the figures go under it (empty: next to their files)
extern float a[WORK_LEN];
extern float b[WORK_LEN];
