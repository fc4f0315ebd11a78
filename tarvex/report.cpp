// Everything tarvex prints on standard output: the patient lines, the
// "Data file:" line, the band table of each file (header line, seven rows
// and, with -s, the pressure lines) and the run's final empty line.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

#include "report.h"

#include "bands.h"
#include "state.h"

namespace {

int width(std::string_view s)
{
    return static_cast<int>(s.size());
}

[[gnu::format(printf, 2, 3)]] void appendf(std::string &out, const char *fmt, ...)
{
    char buf[256];
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof buf) {
        out.append(buf, static_cast<size_t>(n));
        return;
    }
    // A figure far from the usual range: printed again into room of its size.
    size_t at = out.size();
    out.resize(at + static_cast<size_t>(n) + 1);
    va_start(ap, fmt);
    std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, fmt, ap);
    va_end(ap);
    out.resize(at + static_cast<size_t>(n));
}

// Prints the lines that put appends to a string.
template <class F, class... A>
void print_formed(F put, const A &...args)
{
    std::string s;
    put(s, args...);
    std::fputs(s.c_str(), stdout);
}

} // namespace

patient_info read_info()
{
    auto text = [](std::string_view v) { return std::string(v); };
    patient_info info;
    info.last = text(hit_text(t, hit::patient_last, hit::patient_last_len));
    info.first = text(hit_text(t, hit::patient_first, hit::patient_first_len));
    info.comment = text(hit_text(t, hit::comment, hit::comment_len));
    info.date = text(hit_text(t, hit::test_date, hit::test_date_len));
    info.accepted = text(hit_text(t, hit::accepted, hit::accepted_len));
    info.sets_sweeps = text(hit_text(t, hit::sets_sweeps, hit::sets_sweeps_len));
    // The car that topen preloaded: no other car has been read yet.
    info.car_name = text(car_text(t, car::car_name, car::car_name_len));
    info.left = t->hitch[hit::ear] == 'L';
    info.test_time = hit_i16(t, hit::test_time);
    info.stim_mode = hit_i16(t, hit::stim_mode);

    float target = hit_f32(t, hit::target_level);
    info.target_db = static_cast<float>(20.0 * std::log10(static_cast<double>(target) / 0.00002));
    info.target_mpa = 1000.0 * static_cast<double>(target);
    info.noise_mpa = hit_f32(t, hit::noise_limit);
    info.noise_db = static_cast<float>(20.0 * std::log10(static_cast<double>(info.noise_mpa) / 0.02));
    info.stability = hit_f32(t, hit::stability);
    info.atten_db = car_i16(t, car::atten) / 100.0;
    return info;
}

void wrinfo(const patient_info &info)
{
    std::printf("patient name: %.*s, %.*s\n", width(info.last), info.last.data(), width(info.first),
                info.first.data());
    std::printf("ear: %s\n", info.left ? "Left" : "Right");
    std::printf("comment: %.*s\n", width(info.comment), info.comment.data());
    std::printf("date: %.*s\n", width(info.date), info.date.data());
    std::printf("Test Time: %d sec\n", info.test_time);
    std::printf("Accepted: %.*s\n", width(info.accepted), info.accepted.data());
    std::printf("Sets x Sweeps: %.*s\n", width(info.sets_sweeps), info.sets_sweeps.data());
    std::printf("Target Level=%.1f dB   %.1f mPa\n", info.target_db, info.target_mpa);
    std::printf("Noise:  Limit=%.1fmPa    %.1f dB pSPL\n", info.noise_mpa, info.noise_db);
    std::printf("Stimulus:  Stability=%4.1f%%  Mode=%d\n", info.stability, info.stim_mode);
    std::printf("Attenuation=%f dB  Name=%.*s\n", info.atten_db, width(info.car_name), info.car_name.data());
}

void wrfile(const char *name)
{
    std::printf("\nData file: %s\n", name);
}

void wrend()
{
    std::printf("\n");
}

void put_hdln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit)
{
    appendf(out, "            %s", label);
    for (int k = 1; k < nbands; k++)
        appendf(out, "  %5.2f", static_cast<double>(values[k]));
    appendf(out, "  %s\n", unit);
}

void wrhdln(const char *label, const float *values, int16_t nbands, const char *unit)
{
    print_formed(put_hdln, label, values, nbands, unit);
}

std::string centre_text(float c)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(c));
    return buf;
}

void put_dtln(std::string &out, const char *label, const float *values, int16_t nbands, const char *unit)
{
    appendf(out, "  %s", label);
    for (int k = 0; k < nbands; k++)
        appendf(out, " %6.1f", static_cast<double>(values[k]));
    appendf(out, "  %s\n", unit);
}

void wrdtln(const char *label, const float *values, int16_t nbands, const char *unit)
{
    print_formed(put_dtln, label, values, nbands, unit);
}

void put_press(std::string &out, const pressure &p)
{
    appendf(out, "1-2 pressure = %6.3f mPa (rms) = %4.1f dB SPL\n", static_cast<double>(p.win_mpa),
            static_cast<double>(p.win_db));
    appendf(out, "tot pressure = %6.3f mPa (rms) = %4.1f dB SPL\n", static_cast<double>(p.tot_mpa),
            static_cast<double>(p.tot_db));
}

void wrpress(const pressure &p)
{
    print_formed(put_press, p);
}

bool sn_measured(const report_rows &rows, int k)
{
    return rows.apb[k] != NO_LEVEL && rows.amb[k] != NO_LEVEL;
}

void measure(report_rows &rows, spectra *sp)
{
    const band_table &tab = band_table_in_force();
    const float *edges = tab.edges;
    const int16_t nb = tab.n;
    rows.tab = &tab;
    rows.per_band = rflg != 0;
    rows.has_pressure = sflg != 0;
    rows.npts = npts;
    rows.nfft = nto2;
    rows.rate = rate;

    cross(r1, r1, r1_scale, r1_scale, 0, nto2, rows.paa, edges, nb);
    cross(r2, r2, r2_scale, r2_scale, 0, nto2, rows.pbb, edges, nb);
    cross(r1, r2, r1_scale, r2_scale, 0, nto2, rows.pab, edges, nb);
    for (int i = 0; i < nb; i++) {
        // No guard: a band where A or B has no power gives 0/0.
        float root = static_cast<float>(std::sqrt(static_cast<double>(rows.paa[i]) * rows.pbb[i]));
        rows.rep[i] = static_cast<float>(100.0 * rows.pab[i] / root);
    }

    cross(r1, r2, r1_scale, r2_scale, 1, nto2, rows.axb, edges, nb);
    band_level(r1, r2, r1_scale, r2_scale, BAND_SUM, nto2, rows.apb, edges, nb,
               rows.has_pressure ? &rows.apb_p : nullptr);
    if (sp != nullptr)
        std::copy(a, a + nto2 + 2, sp->apb);
    band_level(r1, r2, r1_scale, r2_scale, BAND_DIFF, nto2, rows.amb, edges, nb,
               rows.has_pressure ? &rows.amb_p : nullptr);
    if (sp != nullptr)
        std::copy(a, a + nto2 + 2, sp->amb);
    for (int i = 0; i < nb; i++)
        rows.sn[i] = rows.apb[i] - rows.amb[i];

    // The delay of the averaged response, zero-padded to twice the length,
    // so that the phase steps between adjacent bins stay small.
    for (int i = 0; i < nto2; i++)
        a[i] = static_cast<float>(static_cast<double>(r1_scale) * r1[i] + static_cast<double>(r2_scale) * r2[i]);
    for (int i = nto2; i < 2 * nto2; i++)
        a[i] = 0;
    gdelay(a, static_cast<int16_t>(2 * nto2), rows.dly, edges, nb);

    // The stimulus row sees its first 128 samples less 128, as the published
    // analysis took them, in 16-bit arithmetic that wraps; on a copy of its
    // own, so that st stays as loaded and a second measure gives the same row.
    static int16_t stim[MAX_NPTS];
    std::copy(st, st + nto2, stim);
    for (int i = 0; i < std::min<int>(128, nto2); i++)
        stim[i] = static_cast<int16_t>(stim[i] - 128);
    band_level(stim, stim, st_scale, st_scale, BAND_STIM, nto2, rows.stim, edges, nb,
               rows.has_pressure ? &rows.stim_p : nullptr);
}

void put_header(std::string &out, const band_table &tab)
{
    put_hdln(out, "ALL", tab.centres, tab.n, "kHz");
}

void put_rows(std::string &out, const report_rows &rows)
{
    const int16_t nb = rows.tab->n;
    const char *level = rows.per_band ? "dB SPL" : "dB Lps";
    put_dtln(out, "  REP:", rows.rep, nb, "% ");
    put_dtln(out, "  AxB:", rows.axb, nb, level);
    if (rows.has_pressure)
        put_press(out, rows.apb_p);
    put_dtln(out, "  A+B:", rows.apb, nb, level);
    if (rows.has_pressure)
        put_press(out, rows.amb_p);
    put_dtln(out, "  A-B:", rows.amb, nb, level);
    put_dtln(out, "  S/N:", rows.sn, nb, level);
    put_dtln(out, "delay:", rows.dly, nb, "ms");
    if (rows.has_pressure)
        put_press(out, rows.stim_p);
    put_dtln(out, " stim:", rows.stim, nb, level);
}

void wrdata(report_rows &rows, spectra *sp)
{
    // The header line comes before the measures, as the report has always
    // printed it.
    std::string text;
    put_header(text, band_table_in_force());
    std::fputs(text.c_str(), stdout);

    measure(rows, sp);
    text.clear();
    put_rows(text, rows);
    std::fputs(text.c_str(), stdout);
}
