// The forms of the run's description that the page's script reads
// (tarvex/page/page_data.cpp), decoded by Python as the script decodes
// them, with JavaScript's strings of UTF-16 code units: a column of texts
// front-coded (a shared part that ends inside a sequence of several bytes,
// a code point that takes two units), texts as skeletons and fields, and
// floats as base64 of their little-endian bytes (every length of the last
// group of three bytes).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "page/page.h"
#include "report/markup.h"
#include "run.h"
#include "tokwrite.h"

namespace {

// The texts, one per line, and the encoded form, for a Python decoder.
run_result decode(const std::string &script, const std::string &texts, const std::string &encoded)
{
    temp_dir d;
    EXPECT_TRUE(write_file(d / "texts", std::vector<uint8_t>(texts.begin(), texts.end())));
    EXPECT_TRUE(write_file(d / "encoded", std::vector<uint8_t>(encoded.begin(), encoded.end())));
    return run("/usr/bin/python3", {"-c", script, d / "texts", d / "encoded"});
}

// JavaScript's slice and padStart count UTF-16 code units.
const char *const UTF16 = R"PY(
import json, sys
def units(s): return len(s.encode('utf-16-le')) // 2
def first_units(s, n): return s.encode('utf-16-le')[:2 * n].decode('utf-16-le')
texts = open(sys.argv[1], encoding='utf-8').read().split('\n')[:-1]
encoded = open(sys.argv[2], encoding='utf-8').read()
)PY";

TEST(PageData, FrontCodedTextsAreTheTextsInUtf16Units)
{
    const std::vector<std::string> texts = {
        "study/P1/a.tok",
        "study/P1/b.tok",
        "study/P\xc3\xa9/a.tok", // shares "study/P" and the first byte of its letter
        "study/P\xc3\xaa/a.tok", // the same
        "x/\xf0\x9f\x98\x80"
        "a", // U+1F600: two units
        "x/\xf0\x9f\x98\x81"
        "a", // shares three of its four bytes
        "x/\xf0\x9f\x98\x81"
        "b", // shares the whole code point
        "",
        "\xc3\xa9\xf0\x9f\x98\x81 \xe2\x80\x93",
    };
    front_coder coder;
    std::string out = "[";
    std::string lines;
    for (const std::string &t : texts) {
        coder.put(out, t);
        lines += t + "\n";
    }
    out.back() = ']';
    const std::string script = std::string(UTF16) + R"PY(
pairs = json.loads(encoded)
last, got = '', []
for k in range(0, len(pairs), 2):
    assert 0 <= pairs[k] <= units(last), (pairs[k], last)
    last = first_units(last, pairs[k]) + pairs[k + 1]
    got.append(last)
assert got == texts, (got, texts)
print(pairs[::2])
)PY";
    const run_result r = decode(script, lines, out);
    EXPECT_EQ(r.status, 0) << r.err;
    // What each shares with the one before, in units.
    EXPECT_EQ(r.out, "[0, 9, 7, 7, 0, 2, 4, 0, 0]\n") << r.err;
}

TEST(PageData, PackedTextsAreTheirSkeletonsAndFields)
{
    const std::vector<std::string> texts = {
        "     REP:   99.3   99.9  % ",
        "     REP:   12.0    7.5  % ",
        "     S/N:  \xe2\x80\x93     -3.5  dB",
        "\xf0\x9f\x98\x80 at 12.5 and -7, 2026-03-09 (x.5 .5 -)",
        "-",
        "4096 points (4096), 25 kHz",
    };
    text_packer packer;
    std::string rows = "[";
    std::string lines;
    for (const std::string &t : texts) {
        std::string fields;
        const uint32_t k = packer.pack(t, 0, fields);
        rows += std::to_string(k) + ",\"" + fields + "\",";
        lines += t + "\n";
    }
    rows.back() = ']';
    std::string skeletons;
    packer.put_skeletons(skeletons);
    const std::string script = std::string(UTF16) + R"PY(
k, r = json.loads(encoded.split('\n')[0]), json.loads(encoded.split('\n')[1])
got = []
for i in range(len(r) // 2):
    pieces, fields, out = k[r[2 * i]], r[2 * i + 1].split(' '), ''
    for p in pieces:
        if isinstance(p, int):
            f = fields.pop(0)
            out += ' ' * (p - units(f)) + f
        else:
            out += p
    got.append(out)
assert got == texts, (got, texts)
print(len(k), r[0::2])
)PY";
    const run_result res = decode(script, lines, skeletons + "\n" + rows);
    EXPECT_EQ(res.status, 0) << res.err;
    // The two REP lines share a skeleton.
    EXPECT_EQ(res.out, "5 [0, 0, 1, 2, 3, 4]\n") << res.err;
}

TEST(PageData, FloatsAreBase64OfTheirLittleEndianBytes)
{
    uint32_t nan_bits = 0x7fc01234u;
    float payload_nan;
    std::memcpy(&payload_nan, &nan_bits, sizeof payload_nan);
    const std::vector<float> all = {1.5f, -0.0f, INFINITY, payload_nan, 1e-45f, 3.4e38f, -7.25f};
    // Every count from 0 to 7: the last group holds 0, 1 or 2 of 3 bytes.
    for (size_t count = 0; count <= all.size(); count++) {
        float_writer w;
        std::string out;
        std::string hex;
        for (size_t i = 0; i < count; i++) {
            w.put(out, all[i]);
            uint32_t bits;
            std::memcpy(&bits, &all[i], sizeof bits);
            char buf[16];
            std::snprintf(buf, sizeof buf, "%08x\n", bits);
            hex += buf;
        }
        w.end(out);
        const std::string script = std::string(UTF16) + R"PY(
import base64, struct
b = base64.b64decode(encoded, validate=True)
assert len(b) % 4 == 0 and len(encoded) % 4 == 0
words = struct.unpack('<%dI' % (len(b) // 4), b)
assert ['%08x' % w for w in words] == texts, (words, texts)
)PY";
        const run_result r = decode(script, hex, out);
        EXPECT_EQ(r.status, 0) << count << ": " << out << " " << r.err;
    }
}

// A JSON string of the page's data reads back, in Python's JSON reader, as
// the text the page shows (allowed_text): quotes, backslashes, line feeds,
// tabs and "<" escaped, so that nothing ends the script element it lies in.
TEST(PageData, JsonStringsReadBackAsTheTextShown)
{
    const std::vector<std::string> raws = {
        "plain",        "a \"quoted\" \\ back\\slash",   "line\nfeed\ttab", "</script><!--", "cr\r\x01\x7f",
        "Latin-1 \xe9", "\xf0\x9f\x98\x80 \xef\xbf\xbe",
    };
    std::string out = "[", shown;
    for (const std::string &raw : raws) {
        put_json_string(out, raw);
        out += ',';
        shown += allowed_text(raw) + '\x1f';
    }
    out.back() = ']';
    EXPECT_EQ(out.find("</"), std::string::npos);
    EXPECT_EQ(out.find('\n'), std::string::npos);
    const std::string script = R"PY(
import json, sys
shown = open(sys.argv[1], encoding='utf-8').read().split('\x1f')[:-1]
got = json.loads(open(sys.argv[2], encoding='utf-8').read())
assert got == shown, (got, shown)
assert got[1] == 'a "quoted" \\ back\\slash' and got[2] == 'line\nfeed\ttab' and got[3] == '</script><!--'
)PY";
    const run_result r = decode(script, shown, out);
    EXPECT_EQ(r.status, 0) << r.err;
}

// A float of the page's data as a JSON number (put_exact): Python's JSON
// reader, without its Infinity and NaN (JSON has neither, and JSON.parse
// refuses them), reads back the float's own bits; an infinity is a number
// too large to be finite, which reads as that infinity; NaN is null.
TEST(PageData, ExactFiguresAreJsonNumbersOfTheirFloats)
{
    const float inf = HUGE_VALF;
    const std::vector<float> values = {0.0f,          -0.0f,      0.1f, 1.0f / 3, -2.5f,        1e-45f,
                                       3.4028235e38f, -7.25e-39f, inf,  -inf,     std::nanf("")};
    std::string out = "[", bits;
    for (float v : values) {
        put_exact(out, v);
        out += ',';
        uint32_t b = 0;
        std::memcpy(&b, &v, 4);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08x\n", std::isnan(v) ? 0u : b);
        bits += hex;
    }
    out.back() = ']';
    const std::string script = R"PY(
import json, struct, sys
want = open(sys.argv[1]).read().split()
def refuse(name):
    raise ValueError('not JSON: ' + name)
# Every number a double, as JavaScript's ("-0" is negative zero).
got = json.loads(open(sys.argv[2]).read(), parse_constant=refuse, parse_int=float)
assert len(got) == len(want), (got, want)
for g, w in zip(got, want):
    if g is None:
        assert w == '00000000', w
    else:
        assert '%08x' % struct.unpack('<I', struct.pack('<f', g))[0] == w, (g, w)
print(got[-3], got[-2], got[-1])
)PY";
    const run_result r = decode(script, bits, out);
    EXPECT_EQ(r.status, 0) << r.err << out;
    EXPECT_EQ(r.out, "inf -inf None\n") << out;
}

} // namespace
