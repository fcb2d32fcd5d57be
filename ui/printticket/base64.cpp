// Base64 of DEVMODE snapshots.
#include "ui/printticket/base64.h"

#include <cstdint>
#include <limits>

namespace PTProvider {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The sextet of each ASCII code unit, -1 outside the alphabet.
struct Sextets {
    // Indexed by the code unit itself, so a lookup needs no search; Sextet tests for values below
    // 128 first, which keeps the index inside the table.
    signed char value[128];
    constexpr Sextets() : value() {
        for (auto& v : value) v = -1;
        for (int i = 0; i < 64; ++i) value[int(kAlphabet[i])] = static_cast<signed char>(i);
    }
};
constexpr Sextets kSextets;

int Sextet(char16_t c) { return c < 128 ? kSextets.value[c] : -1; }

}  // namespace

bool EncodeBase64(const BYTE* bytes, LONG count, std::u16string* out) {
    if (bytes == nullptr || count <= 0 || out == nullptr) return false;
    // Worked out in 64 bits so that count * 4 can't overflow. It is an upper bound, not the exact
    // length: 4 bytes give 5 + 4 + 1 = 10, though the text has 8 characters.
    const int64_t capacity = int64_t(count) * 4 / 3 + (count % 3 != 0 ? 4 : 0) + 1;
    if (capacity > std::numeric_limits<LONG>::max()) return false;
    // Every group of three bytes is four characters, the last group padded
    // with "=": the text is made at its length and written in place.
    const LONG rest = count % 3;
    std::u16string text(size_t(count / 3) * 4 + (rest != 0 ? 4 : 0), u'=');
    char16_t* o = text.data();
    LONG i = 0;
    for (; i + 3 <= count; i += 3, o += 4) {
        const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        o[0] = char16_t(kAlphabet[v >> 18]);
        o[1] = char16_t(kAlphabet[(v >> 12) & 63]);
        o[2] = char16_t(kAlphabet[(v >> 6) & 63]);
        o[3] = char16_t(kAlphabet[v & 63]);
    }
    if (rest != 0) {
        // The missing bytes count as zero bits, and the "=" already in the text stays where no
        // character is written: the single byte 77 gives sextets 19 and 16, so "TQ==".
        const uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
        o[0] = char16_t(kAlphabet[v >> 18]);
        o[1] = char16_t(kAlphabet[(v >> 12) & 63]);
        if (rest == 2) o[2] = char16_t(kAlphabet[(v >> 6) & 63]);
    }
    *out = std::move(text);
    return true;
}

// On failure *count keeps its old value, though out may already hold some decoded bytes.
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
        // Bytes are made here only when a group completes, so this exit leaves inGroup at 0 and
        // the tail code below adds nothing. Characters after it are not looked at.
        if (made >= room) break;
    }
    if (inGroup == 1) return false;
    if (inGroup == 2) {
        // Two characters carry 12 bits, of which the low 4 are filler: "TQ" is 1232, and 1232 >> 4
        // is 77.
        if (made < room) out[made++] = BYTE(group >> 4);
    } else if (inGroup == 3) {
        // Three characters carry 18 bits, the low 2 being filler: "TWE" is 79236, which yields 77
        // and then 97.
        if (made < room) out[made++] = BYTE(group >> 10);
        if (made < room) out[made++] = BYTE(group >> 2);
    }
    *count = made;
    return true;
}

}  // namespace PTProvider
