// The forms of the run's description that the page holds for its script
// (a JSON object in a script element of its own, see html.cpp): texts of
// one form as skeletons and fields, a column of texts front-coded, and
// floats as base64 of their bytes. Each is exact: the script gets back
// every text and every float as the program had it, and the page's bytes
// per recording stay a few hundred.
#include <cstring>

#include "page/page.h"
#include "report/markup.h"

namespace {

// Whether text[at] starts a field: a digit, or a minus sign before one; or
// the dash (a figure that is no measurement). Its length, or 0.
size_t field_at(std::string_view text, size_t at)
{
    constexpr std::string_view dash = "\xe2\x80\x93";
    if (text.substr(at, dash.size()) == dash)
        return dash.size();
    auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
    size_t i = at;
    if (text[i] == '-')
        i++;
    if (!digit(i))
        return 0;
    while (digit(i))
        i++;
    if (i + 1 < text.size() && text[i] == '.' && digit(i + 1)) {
        i++;
        while (digit(i))
            i++;
    }
    return i - at;
}

} // namespace

size_t utf16_units(std::string_view s)
{
    size_t n = 0;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c & 0xc0u) != 0x80u)
            n += c >= 0xf0 ? 2 : 1;
    }
    return n;
}

std::string text_packer::skeleton_of(std::string_view text, size_t head, std::string &fields)
{
    // The skeleton as its JSON array: the literal pieces and the fields'
    // widths (a field's spaces before it and its own length).
    std::string skeleton = "[";
    std::string literal(text.substr(0, head));
    bool first_field = true;
    auto put_literal = [&] {
        if (literal.empty())
            return;
        if (skeleton.size() > 1)
            skeleton += ',';
        put_json_string(skeleton, literal);
        literal.clear();
    };
    for (size_t at = head; at < text.size();) {
        const size_t n = field_at(text, at);
        if (n == 0) {
            literal += text[at++];
            continue;
        }
        // The spaces before the field go into its width.
        size_t spaces = 0;
        while (spaces < literal.size() && literal[literal.size() - 1 - spaces] == ' ')
            spaces++;
        literal.resize(literal.size() - spaces);
        put_literal();
        if (skeleton.size() > 1)
            skeleton += ',';
        skeleton += std::to_string(spaces + utf16_units(text.substr(at, n)));
        if (!first_field)
            fields += ' ';
        first_field = false;
        fields.append(text, at, n);
        at += n;
    }
    put_literal();
    skeleton += ']';
    return skeleton;
}

uint32_t text_packer::number(std::string &&skeleton)
{
    const auto found = index_.find(skeleton);
    if (found != index_.end())
        return found->second;
    const auto number = static_cast<uint32_t>(order_.size());
    const auto made = index_.emplace(std::move(skeleton), number).first;
    order_.push_back(&made->first);
    return number;
}

void text_packer::put_skeletons(std::string &out) const
{
    out += '[';
    for (size_t i = 0; i < order_.size(); i++) {
        if (i > 0)
            out += ',';
        out += *order_[i];
    }
    out += ']';
}

void front_coder::put(std::string &out, std::string_view text)
{
    size_t shared = 0;
    while (shared < text.size() && shared < last_.size() && text[shared] == last_[shared])
        shared++;
    // Back to the start of a code point.
    while (shared > 0 && shared < text.size() && (static_cast<unsigned char>(text[shared]) & 0xc0u) == 0x80u)
        shared--;
    out += std::to_string(utf16_units(text.substr(0, shared)));
    out += ',';
    put_json_string(out, text.substr(shared));
    out += ',';
    last_.assign(text);
}

namespace {

constexpr char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void put_quad(std::string &out, const uint8_t b[3], int n)
{
    const uint32_t v = (uint32_t{b[0]} << 16) | (uint32_t{b[1]} << 8) | b[2];
    out += BASE64[(v >> 18) & 63];
    out += BASE64[(v >> 12) & 63];
    out += n > 1 ? BASE64[(v >> 6) & 63] : '=';
    out += n > 2 ? BASE64[v & 63] : '=';
}

} // namespace

void float_writer::put(std::string &out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int k = 0; k < 4; k++) {
        held_[n_++] = static_cast<uint8_t>(bits >> (8 * k));
        if (n_ == 3) {
            put_quad(out, held_, 3);
            n_ = 0;
        }
    }
}

void float_writer::end(std::string &out)
{
    if (n_ == 0)
        return;
    for (int k = n_; k < 3; k++)
        held_[k] = 0;
    put_quad(out, held_, n_);
    n_ = 0;
}
