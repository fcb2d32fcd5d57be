// Base64 of DEVMODE snapshots.
#include "ui/printticket/base64.h"

#include <cstdint>
#include <limits>

namespace PTProvider {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c - u'A';
    if (c >= u'a' && c <= u'z') return c - u'a' + 26;
    if (c >= u'0' && c <= u'9') return c - u'0' + 52;
    if (c == u'+') return 62;
    if (c == u'/') return 63;
    return -1;
}

}  // namespace

bool EncodeBase64(const BYTE* bytes, LONG count, std::u16string* out) {
    if (bytes == nullptr || count <= 0 || out == nullptr) return false;
    const int64_t capacity = int64_t(count) * 4 / 3 + (count % 3 != 0 ? 4 : 0) + 1;
    if (capacity > std::numeric_limits<LONG>::max()) return false;
    std::u16string text;
    text.reserve(static_cast<size_t>(capacity));
    LONG i = 0;
    for (; i + 3 <= count; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        for (int s = 18; s >= 0; s -= 6) text.push_back(char16_t(kAlphabet[(v >> s) & 63]));
    }
    const LONG rest = count - i;
    if (rest == 1) {
        uint32_t v = uint32_t(bytes[i]) << 16;
        text.push_back(char16_t(kAlphabet[(v >> 18) & 63]));
        text.push_back(char16_t(kAlphabet[(v >> 12) & 63]));
        text += u"==";
    } else if (rest == 2) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8;
        text.push_back(char16_t(kAlphabet[(v >> 18) & 63]));
        text.push_back(char16_t(kAlphabet[(v >> 12) & 63]));
        text.push_back(char16_t(kAlphabet[(v >> 6) & 63]));
        text += u"=";
    }
    *out = std::move(text);
    return true;
}

bool DecodeBase64(const char16_t* text, LONG chars, BYTE* out, LONG* count) {
    if (text == nullptr || chars <= 0 || out == nullptr || count == nullptr || *count <= 0) return false;
    const LONG room = *count;
    LONG made = 0;
    uint32_t group = 0;
    int inGroup = 0;
    for (LONG i = 0; i < chars; ++i) {
        const char16_t c = text[i];
        if (c == u'=') break;
        const int v = Sextet(c);  // every code unit outside the alphabet, non-ASCII ones included
        if (v < 0) return false;
        group = group << 6 | uint32_t(v);
        if (++inGroup == 4) {
            for (int s = 16; s >= 0 && made < room; s -= 8) out[made++] = BYTE(group >> s);
            group = 0;
            inGroup = 0;
        }
        if (made >= room) break;
    }
    if (inGroup == 1) return false;
    if (inGroup == 2) {
        if (made < room) out[made++] = BYTE(group >> 4);
    } else if (inGroup == 3) {
        if (made < room) out[made++] = BYTE(group >> 10);
        if (made < room) out[made++] = BYTE(group >> 2);
    }
    *count = made;
    return true;
}

}  // namespace PTProvider
