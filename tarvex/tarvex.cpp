// tarvex: band analysis of TEOAE recordings in TOKEN files.
//
// main walks the arguments once: an option counts for every file after it, a
// file argument is analysed completely before the next argument is looked at.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "newext.h"
#include "tarvex.h"

token_file *t = nullptr;
int32_t rate = 0;
int32_t npts = 0;
int16_t nto2 = 1;
int32_t itime1 = 0, itime2 = 0;
int16_t *st = nullptr, *r1 = nullptr, *r2 = nullptr;
float st_scale = 0, r1_scale = 0, r2_scale = 0;
int16_t aflg = 0, cflg = 0, iflg = 0, kflg = 0, rflg = 0, sflg = 0;
float a[WORK_LEN];
float b[WORK_LEN];

namespace {

// Counters only grow; they stop at the top of their range instead of
// wrapping back to zero, which would turn the option off again.
void count(int16_t &flg)
{
    if (flg < INT16_MAX)
        flg++;
}

void refuse(const std::string &name, const char *why)
{
    std::fflush(stdout);
    std::fprintf(stderr, "can't analyse %s: %s\n", name.c_str(), why);
}

// Closes what one file argument opened, on every path out of analyse_file.
struct file_in_hand {
    std::FILE *fp = nullptr;
    ~file_in_hand()
    {
        if (t != nullptr) {
            tclose(t);
            t = nullptr;
        }
        if (fp != nullptr)
            std::fclose(fp);
        st = r1 = r2 = nullptr;
    }
};

} // namespace

int32_t file_rate(const token_file *tf)
{
    // 32-bit arithmetic that wraps, as unsigned, without undefined overflow.
    uint32_t r = static_cast<uint32_t>(static_cast<int32_t>(hdr_i16(tf, hdr::rate_mant)));
    int16_t e = hdr_i16(tf, hdr::rate_exp);
    for (int16_t i = 0; i < e; i++)
        r *= 10u;
    return static_cast<int32_t>(r);
}

void option(const char *arg)
{
    switch (arg[0] == '-' ? arg[1] : '\0') {
    case 'a': count(aflg); break;
    case 'c': count(cflg); break;
    case 'i': count(iflg); break;
    case 'k': count(kflg); break;
    case 'r': count(rflg); break;
    case 's': count(sflg); break;
    default: break;
    }
}

void wrinfo()
{
    auto text = [](std::string_view s) { return static_cast<int>(s.size()); };
    std::string_view last = hit_text(t, hit::patient_last, hit::patient_last_len);
    std::string_view first = hit_text(t, hit::patient_first, hit::patient_first_len);
    std::string_view comment = hit_text(t, hit::comment, hit::comment_len);
    std::string_view date = hit_text(t, hit::test_date, hit::test_date_len);
    std::string_view accepted = hit_text(t, hit::accepted, hit::accepted_len);
    std::string_view sets = hit_text(t, hit::sets_sweeps, hit::sets_sweeps_len);
    std::string_view name = car_text(t, car::car_name, car::car_name_len);

    float target = hit_f32(t, hit::target_level);
    float noise = hit_f32(t, hit::noise_limit);
    float target_db = static_cast<float>(20.0 * std::log10(static_cast<double>(target) / 0.00002));
    float noise_db = static_cast<float>(20.0 * std::log10(static_cast<double>(noise) / 0.02));

    std::printf("patient name: %.*s, %.*s\n", text(last), last.data(), text(first), first.data());
    std::printf("ear: %s\n", t->hitch[hit::ear] == 'L' ? "Left" : "Right");
    std::printf("comment: %.*s\n", text(comment), comment.data());
    std::printf("date: %.*s\n", text(date), date.data());
    std::printf("Test Time: %d sec\n", hit_i16(t, hit::test_time));
    std::printf("Accepted: %.*s\n", text(accepted), accepted.data());
    std::printf("Sets x Sweeps: %.*s\n", text(sets), sets.data());
    std::printf("Target Level=%.1f dB   %.1f mPa\n", target_db, 1000.0 * static_cast<double>(target));
    std::printf("Noise:  Limit=%.1fmPa    %.1f dB pSPL\n", noise, noise_db);
    std::printf("Stimulus:  Stability=%4.1f%%  Mode=%d\n", hit_f32(t, hit::stability), hit_i16(t, hit::stim_mode));
    std::printf("Attenuation=%f dB  Name=%.*s\n", car_i16(t, car::atten) / 100.0, text(name), name.data());
}

void analyse_file(const char *arg)
{
    std::string name = arg;
    newext(name, "tok");

    file_in_hand hand;
    hand.fp = std::fopen(name.c_str(), "rb");
    if (hand.fp == nullptr) {
        std::fflush(stdout);
        std::fprintf(stderr, "can't open %s\n", name.c_str());
        return;
    }

    t = topen(name.c_str());
    if (t == nullptr)
        return refuse(name, "not a TOKEN file");
    if (t->header_got != static_cast<int>(TOK_HEADER_LEN) || t->hitch_got != static_cast<int>(TOK_HITCH_LEN))
        return refuse(name, "truncated");
    npts = hit_i16(t, hit::npts);
    if (npts > MAX_NPTS)
        return refuse(name, "too many points");
    if (hit_i16(t, hit::ntok) < 3)
        return refuse(name, "fewer than 3 cars");
    rate = file_rate(t);
    if (rate <= 0)
        return refuse(name, "bad sample rate");

    if (iflg)
        wrinfo();
    std::printf("\nData file: %s\n", name.c_str());

    nto2 = 1;
    while (nto2 < npts)
        nto2 = static_cast<int16_t>(nto2 * 2);

    // Room for the nto2 values analysed and for the whole blocks the reader
    // fills; zero-filled, so everything past npts is already padding.
    size_t len = std::max<size_t>(static_cast<size_t>(nto2), TOK_BLOCK_PTS);
    std::vector<int16_t> st_buf(len), r1_buf(len), r2_buf(len);
    st = st_buf.data();
    r1 = r1_buf.data();
    r2 = r2_buf.data();

    bool whole = tread_full(st, 1, t);
    st_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(r1, 2, t) && whole;
    itime1 = car_i16(t, car::win_start);
    itime2 = car_i16(t, car::win_end);
    r1_scale = 1000.0f * car_f32(t, car::pa_per_unit);
    whole = tread_full(r2, 3, t) && whole;
    r2_scale = 1000.0f * car_f32(t, car::pa_per_unit);

    for (int32_t i = std::max(npts, 0); i < nto2; i++)
        st[i] = r1[i] = r2[i] = 0;

    if (!whole)
        return refuse(name, "truncated");
    wrdata();
}
