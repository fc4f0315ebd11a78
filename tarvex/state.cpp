// The program-wide state of tarvex (see state.h for who sets and reads
// each).
#include "state.h"

token_file *t = nullptr;
int32_t rate = 0;
int32_t npts = 0;
int16_t nto2 = 1;
int32_t itime1 = 0, itime2 = 0;
int16_t *st = nullptr, *r1 = nullptr, *r2 = nullptr;
float st_scale = 0, r1_scale = 0, r2_scale = 0;
int16_t aflg = 0, cflg = 0, iflg = 0, kflg = 0, rflg = 0, sflg = 0;
bool csv_out = false;
bool svg_out = false;
std::string out_dir;
float a[WORK_LEN];
float b[WORK_LEN];
