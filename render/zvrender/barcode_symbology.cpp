// Barcode symbologies: type table, input glyph tables, run classification
// and the encoders.
#include "render/zvrender/barcode_symbology.h"

#include <cstring>

namespace zvrender::barcode {

namespace {

// One row per font type; FindType searches by the number in the first column. Rows 320-325 carry
// the same values as 300, 302 and 313-316 in that order, and BarHeightRatio treats them alike too,
// so a change to one row of such a pair usually belongs in the other.
const std::vector<TypeInfo> kTypes = {
    {300, Kind::Ean8, true, true, 519, 0, 172, 172, 103},
    {301, Kind::Ean8, true, true, 359, 0, 248, 248, 149},
    {302, Kind::Ean13, true, true, 599, 0, 120, 120, 89},
    {303, Kind::Ean13, true, true, 359, 0, 200, 200, 149},
    {304, Kind::Code39, false, false, 259, 0, 552, 552, 412},
    {305, Kind::Code39, false, true, 359, 0, 404, 404, 300},
    {306, Kind::Code39, true, false, 259, 0, 592, 592, 412},
    {307, Kind::Code39, true, true, 359, 0, 432, 432, 300},
    {308, Kind::Code128, true, false, 259, 0, 234, 468, 312},
    {309, Kind::Itf, false, false, 259, 0, 296, 296, 228},
    {310, Kind::Itf, false, true, 359, 0, 212, 212, 164},
    {311, Kind::Itf, true, false, 259, 0, 336, 336, 228},
    {312, Kind::Itf, true, true, 359, 0, 240, 240, 164},
    {313, Kind::Nw7, false, false, 259, 0, 440, 440, 312},
    {314, Kind::Nw7, false, true, 359, 0, 320, 320, 228},
    {315, Kind::Nw7, true, false, 259, 0, 476, 476, 312},
    {316, Kind::Nw7, true, true, 359, 0, 348, 348, 228},
    {317, Kind::Postal, true, false, 79, 115, 1320, 2640, 1024},
    {318, Kind::UpcA, true, true, 599, 0, 132, 132, 89},
    {319, Kind::UpcE, true, true, 599, 0, 144, 144, 89},
    {320, Kind::Ean8, true, true, 519, 0, 172, 172, 103},
    {321, Kind::Ean13, true, true, 599, 0, 120, 120, 89},
    {322, Kind::Nw7, false, false, 259, 0, 440, 440, 312},
    {323, Kind::Nw7, false, true, 359, 0, 320, 320, 228},
    {324, Kind::Nw7, true, false, 259, 0, 476, 476, 312},
    {325, Kind::Nw7, true, true, 359, 0, 348, 348, 228},
    {326, Kind::Gs1, true, true, 359, 0, 169, 338, 225},
    {327, Kind::Gs1, true, true, 479, 0, 65, 65, 121},
};

// These three compare plain ASCII ranges, so the result does not depend on the locale and bytes
// above 127 fail all of them. Callers cast to uint8_t first, because char may be signed.
bool Digit(uint8_t c) { return c >= '0' && c <= '9'; }
bool Upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool Lower(uint8_t c) { return c >= 'a' && c <= 'z'; }

// Gives consecutive codes consecutive glyphs, both ends included: from '0' to '9' with glyph 3,
// "0" is 3 and "9" is 12. A later call overwrites an earlier one on the same code.
void Map(InputTable& t, int from, int to, int glyph) {
  for (int c = from; c <= to; ++c) t[size_t(c)] = uint16_t(glyph + c - from);
}

// The code 128 high part shared by the Code 128 and GS1-128 fonts.
void MapCode128High(InputTable& t) {
  // The ranges from here to 250 together reach each bar glyph from 100 to 206 once, in pieces
  // because some codes are left out.
  Map(t, 130, 134, 100);
  Map(t, 135, 139, 113);
  Map(t, 140, 140, 139);
  Map(t, 145, 146, 10);
  // Map has just given 146 the glyph 11; both codes are to show glyph 10. The same is done for 147
  // and 148 with glyph 5.
  t[146] = 10;
  Map(t, 147, 148, 5);
  t[148] = 5;
  Map(t, 149, 156, 105);
  Map(t, 161, 164, 118);
  Map(t, 165, 165, 63);
  Map(t, 166, 182, 122);
  Map(t, 184, 250, 140);
}

// Character values of the check characters.
int Code39Value(uint8_t c) {
  if (Digit(c)) return c - '0';
  if (Upper(c)) return c - 'A' + 10;
  switch (c) {
    case '-': return 36;
    case '.': return 37;
    case '_': return 38;
    case '$': return 39;
    case '/': return 40;
    case '+': return 41;
    case '%': return 42;
  }
  // "*" ends here as well. It is the start and stop character, so a run that contains it is
  // refused.
  return -1;
}
// The inverse of Code39Value: the character at index n has the value n. The check character is
// read from it.
const char kCode39ByValue[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-._$/+%";
// Rank in (space, $, %, *, +, -, ., /, 0-9, A-Z); the space is typed "_".
int Code39Rank(uint8_t c) {
  // This is the order of the font's glyphs, not of the check values: "A" has value 10 but rank 18,
  // which makes its bar glyph 66.
  static const char order[] = "_$%*+-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const char* p = std::strchr(order, c);
  return c && p ? int(p - order) : -1;
}

int Nw7Value(uint8_t c) {
  if (Digit(c)) return c - '0';
  switch (c) {
    case '-': return 10;
    case '$': return 11;
    case ':': return 12;
    case '/': return 13;
    case '.': return 14;
    case '+': return 15;
  }
  if (c >= 'A' && c <= 'D') return 16 + c - 'A';
  return -1;
}
// The inverse of Nw7Value. A check value is below 16, so it does not reach the letters at the end.
const char kNw7ByValue[] = "0123456789-$:/.+ABCD";
int Nw7Rank(uint8_t c) {
  static const char order[] = "$+-./0123456789:ABCD";
  const char* p = std::strchr(order, c);
  return c && p ? int(p - order) : -1;
}

// ---- EAN / UPC ----
constexpr uint16_t kBlank = 1, kGuard = 15, kEndGuard = 16, kCentre = 17;
// The glyph numbers follow BuildEan in barcode_glyphs.cpp: set A from 18, set C from 28 and set B
// from 38, so the sets are not in alphabetical order.
uint16_t SetA(int d) { return uint16_t(18 + d); }
uint16_t SetB(int d) { return uint16_t(38 + d); }
uint16_t SetC(int d) { return uint16_t(28 + d); }
uint16_t Hri(int d) { return uint16_t(70 + d); }
uint16_t HriSmall(int d) { return uint16_t(80 + d); }

const char* const kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                      "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// UPC-E with number system 0: parity of the six digits by the check digit
// (A odd, B even).
const char* const kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                     "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};

// Builds the bar list and the HRI list side by side, with a blank in one where the other has an
// entry of its own. Each kind takes one exact length without the check digit. The early returns
// leave before valid is set, and the bars are filled only after the length test.
Symbol EncodeEanUpc(const TypeInfo& t, const std::string& s) {
  Symbol r;
  for (char c : s)
    if (!Digit(uint8_t(c))) return r;
  auto d = [&](size_t i) { return s[i] - '0'; };
  // The EAN right half: the centre guard, set C digits from `from` to the
  // end, the check digit and the end guard.
  auto rightHalf = [&](size_t from, int cd) {
    r.bars.push_back(kCentre);
    r.hri.push_back(kBlank);
    for (size_t i = from; i < s.size(); ++i) r.bars.push_back(SetC(d(i))), r.hri.push_back(Hri(d(i)));
    r.bars.push_back(SetC(cd));
    r.hri.push_back(Hri(cd));
    r.bars.push_back(kGuard);
    r.hri.push_back(kBlank);
    r.data = s + char('0' + cd);
  };
  switch (t.kind) {
    case Kind::Ean8: {
      if (s.size() != 7) return r;
      const int cd = Mod10(s);
      r.bars.push_back(kGuard);
      r.hri.push_back(kBlank);
      for (size_t i = 0; i < 4; ++i) r.bars.push_back(SetA(d(i))), r.hri.push_back(Hri(d(i)));
      rightHalf(4, cd);
      break;
    }
    case Kind::Ean13: {
      if (s.size() != 12) return r;
      const int cd = Mod10(s);
      // The first digit has no bars. It picks which of the next six digits use set A or B:
      // 123456789012 starts with 1, so the parity is AABABB, 2, 3 and 5 come from set A and 4, 6
      // and 7 from set B. Its check digit is 8.
      const char* parity = kEan13Parity[d(0)];
      // The blank bar glyph keeps a place to the left of the guard, where the HRI line shows the
      // first digit.
      r.bars = {kBlank, kGuard};
      r.hri = {Hri(d(0)), kBlank};
      for (size_t i = 1; i < 7; ++i) {
        r.bars.push_back(parity[i - 1] == 'A' ? SetA(d(i)) : SetB(d(i)));
        r.hri.push_back(Hri(d(i)));
      }
      rightHalf(7, cd);
      break;
    }
    case Kind::UpcA: {
      if (s.size() != 11) return r;
      const int cd = Mod10(s);
      // The first digit comes from glyphs 48-57 and the check digit from 58-67. The HRI has blanks
      // at these two places and shows both digits in the small glyphs at the outer ends.
      r.bars = {kBlank, kGuard, uint16_t(48 + d(0))};
      r.hri = {HriSmall(d(0)), kBlank, kBlank};
      for (size_t i = 1; i < 6; ++i) r.bars.push_back(SetA(d(i))), r.hri.push_back(Hri(d(i)));
      r.bars.push_back(kCentre);
      r.hri.push_back(kBlank);
      for (size_t i = 6; i < 11; ++i) r.bars.push_back(SetC(d(i))), r.hri.push_back(Hri(d(i)));
      r.bars.push_back(uint16_t(58 + cd));
      r.bars.push_back(kGuard);
      r.hri.push_back(kBlank);
      r.hri.push_back(kBlank);
      // This makes the HRI list one entry longer than the bar list, 17 against 16, as the check
      // digit stands to the right of the end guard.
      r.hri.push_back(HriSmall(cd));
      r.data = s + char('0' + cd);
      break;
    }
    case Kind::UpcE: {
      if (s.size() != 6) return r;
      // The equivalent UPC-A number (number system 0).
      std::string a = "0";
      // The last digit tells where the zeros were taken out; each branch gives eleven digits.
      // 123451 ends in 1, so it becomes 0 12 1 0000 345, with check digit 4.
      const char last = s[5];
      if (last <= '2')
        a += s.substr(0, 2) + last + "0000" + s.substr(2, 3);
      else if (last == '3')
        a += s.substr(0, 3) + "00000" + s.substr(3, 2);
      else if (last == '4')
        a += s.substr(0, 4) + "00000" + s.substr(4, 1);
      else
        a += s.substr(0, 5) + "0000" + last;
      const int cd = Mod10(a);
      // The check digit is not drawn as bars; the parity carries it. For check digit 4 the pattern
      // is BABBAA. It has to be computed from the expanded number, not from the six digits.
      const char* parity = kUpcEParity[cd];
      r.bars = {kBlank, kGuard};
      r.hri = {HriSmall(0), kBlank};
      for (size_t i = 0; i < 6; ++i) {
        r.bars.push_back(parity[i] == 'A' ? SetA(d(i)) : SetB(d(i)));
        r.hri.push_back(Hri(d(i)));
      }
      r.bars.push_back(kEndGuard);
      r.hri.push_back(kBlank);
      r.hri.push_back(HriSmall(cd));
      r.data = "0" + s + char('0' + cd);
      break;
    }
    default:
      return r;
  }
  r.valid = true;
  return r;
}

// Sums the character values and takes the rest by 43 as the check character: "AB" gives 10 + 11 =
// 21, which is "L". It goes into the symbol only when the type asks for it.
Symbol EncodeCode39(const TypeInfo& t, const std::string& s) {
  Symbol r;
  int sum = 0;
  for (char c : s) {
    const int v = Code39Value(uint8_t(c));
    if (v < 0) return r;
    sum += v;
  }
  const char check = kCode39ByValue[sum % 43];
  const uint16_t startStop = 48 + 3;
  r.bars.push_back(startStop);
  // The rank lookup cannot give -1 here, because the loop above has refused each character without
  // a value.
  for (char c : s) r.bars.push_back(uint16_t(48 + Code39Rank(uint8_t(c))));
  std::string shown = s;
  if (t.check) {
    r.bars.push_back(uint16_t(48 + Code39Rank(uint8_t(check))));
    shown += check;
  }
  r.bars.push_back(startStop);
  if (t.hri)
    for (char c : shown) {
      const int rank = Code39Rank(uint8_t(c));
      // Rank 3, the "*", has no HRI glyph, so the ranks above it move down by one, as in
      // BuildCode39. The start and stop are not shown.
      r.hri.push_back(uint16_t(94 + (rank > 3 ? rank - 1 : rank)));
    }
  // Only now may "_" turn into a real space, since Code39Rank knows the space only as "_".
  for (char& c : shown)
    if (c == '_') c = ' ';
  r.data = shown;
  r.valid = true;
  return r;
}

// A symbol of a Code 128 symbol list: a data value or a code-set switch.
enum class Sym : uint8_t { Data, CodeB, CodeC, Pair };
// The kind is kept beside the value so that the last pass of EncodeCode128 can tell a switch from
// data: 99 is both CODE C and the pair "99".
struct Code128Sym {
  Sym kind;
  int value;
};

constexpr int kStartB = 104, kStartC = 105, kCodeB = 100, kCodeC = 99, kFnc1 = 102, kStop = 106;

// The check symbol is the start value plus each value times its position from 1, modulo 103. "A"
// in set B gives 104 + 33 x 1 = 137, so 34, and the glyphs are 204, 133, 134, 206.
void FinishCode128(Symbol* r, int start, const std::vector<int>& values) {
  long sum = start;
  for (size_t i = 0; i < values.size(); ++i) sum += long(values[i]) * long(i + 1);
  r->bars.push_back(uint16_t(100 + start));
  for (int v : values) r->bars.push_back(uint16_t(100 + v));
  r->bars.push_back(uint16_t(100 + sum % 103));
  r->bars.push_back(uint16_t(100 + kStop));
}

// Writes text in set B and digit pairs in set C, deciding as it goes. A digit is first written as
// set B data and remembered in pending; if the next character is a digit too, that entry is turned
// into a pair. "AB12" gives 33, 34, 99, 12 after start B.
Symbol EncodeCode128(const std::string& s) {
  Symbol r;
  std::vector<Code128Sym> v;
  int start = kStartB;
  bool setC = false;
  long pending = -1;  // index in v of a digit written in set B and kept pending
  for (size_t i = 0; i < s.size(); ++i) {
    const uint8_t c = uint8_t(s[i]);
    if (c < 32 || c > 126) return r;
    if (Digit(c)) {
      if (pending >= 0) {
        const int pair = (s[i - 1] - '0') * 10 + (c - '0');
        // The run opens with two digits, so the symbol can start in set C and needs no switch.
        // "123" becomes start C, 12, CODE B, 19.
        if (pending == 0 && start == kStartB && i == 1) {
          start = kStartC;
          v[0] = {Sym::Pair, pair};
        } else if (setC) {
          v[size_t(pending)] = {Sym::Pair, pair};
        } else {
          // The switch takes the place of the waiting digit and the pair follows it, so the
          // earlier entries do not move.
          v[size_t(pending)] = {Sym::CodeC, kCodeC};
          v.push_back({Sym::Pair, pair});
        }
        setC = true;
        pending = -1;
      } else {
        pending = long(v.size());
        v.push_back({Sym::Data, c - 32});
      }
    } else {
      if (setC) {
        // A digit left without a partner was written with its set B value, so the switch has to
        // stand before it, not after it.
        if (pending >= 0)
          v.insert(v.begin() + pending, {Sym::CodeB, kCodeB});
        else
          v.push_back({Sym::CodeB, kCodeB});
        setC = false;
      }
      pending = -1;
      v.push_back({Sym::Data, c - 32});
    }
  }
  // The same case at the end of the run: a last odd digit after pairs still needs CODE B in front
  // of it.
  if (pending >= 0 && setC) v.insert(v.begin() + pending, {Sym::CodeB, kCodeB});
  // A switch to set C for one pair only is not worth it: CODE C, pair, CODE B
  // becomes the pair's two digits in set B.
  std::vector<int> values;
  for (size_t i = 0; i < v.size(); ++i) {
    // "A12B" comes in as 33, 99, 12, 100, 34 and leaves as 33, 17, 18, 34, one symbol shorter. A
    // pair right after start C has no CodeC entry and is left alone.
    if (v[i].kind == Sym::CodeC && i + 2 < v.size() && v[i + 1].kind == Sym::Pair && v[i + 2].kind == Sym::CodeB) {
      values.push_back(16 + v[i + 1].value / 10);
      values.push_back(16 + v[i + 1].value % 10);
      i += 2;
      continue;
    }
    values.push_back(v[i].value);
  }
  r.data = s;
  FinishCode128(&r, start, values);
  r.valid = true;
  return r;
}

// Adds the check digit first and the leading zero after it, so that the digits pair up. "12" with
// a check digit becomes 123, then 0123, drawn as glyphs 16 and 38. The zero does not disturb the
// check digit, as Mod10 weighs from the right. It appears in the HRI line and in the data as well.
Symbol EncodeItf(const TypeInfo& t, const std::string& s) {
  Symbol r;
  for (char c : s)
    if (!Digit(uint8_t(c))) return r;
  std::string d = s;
  if (t.check) d += char('0' + Mod10(s));
  if (d.size() % 2) d.insert(d.begin(), '0');
  r.bars.push_back(115);
  for (size_t i = 0; i + 1 < d.size(); i += 2) r.bars.push_back(uint16_t(15 + 10 * (d[i] - '0') + (d[i + 1] - '0')));
  r.bars.push_back(116);
  if (t.hri)
    for (char c : d) r.hri.push_back(uint16_t(119 + c - '0'));
  r.data = d;
  r.valid = true;
  return r;
}

// Start and stop letters A-D are optional. With none, both become A; with one, the other takes the
// same letter. A letter inside the body refuses the run, although Nw7Value knows it.
Symbol EncodeNw7(const TypeInfo& t, const std::string& s) {
  Symbol r;
  auto letter = [](char c) { return c >= 'A' && c <= 'D'; };
  size_t b = 0, e = s.size();
  char start = 0, stop = 0;
  if (e > 0 && letter(s[0])) start = s[b++];
  // Comparing with b keeps a run of a single letter from using that letter for both ends here.
  if (e > b && letter(s[e - 1])) stop = s[--e];
  std::string body = s.substr(b, e - b);
  for (char c : body)
    if (letter(c) || Nw7Value(uint8_t(c)) < 0) return r;
  if (!start && !stop) start = stop = 'A';
  if (!start) start = stop;
  if (!stop) stop = start;
  int sum = Nw7Value(uint8_t(start)) + Nw7Value(uint8_t(stop));
  for (char c : body) sum += Nw7Value(uint8_t(c));
  // The check character brings the sum, start and stop included, up to a multiple of 16. "123"
  // gives 16 + 16 + 6 = 38, which needs 10, so "-" and the characters A123-A. The outer modulo
  // turns 16 into 0.
  const char check = kNw7ByValue[(16 - sum % 16) % 16];
  std::string chars = std::string(1, start) + body;
  if (t.check) chars += check;
  chars += stop;
  for (char c : chars) r.bars.push_back(uint16_t(25 + Nw7Rank(uint8_t(c))));
  if (t.hri)
    for (char c : chars) r.hri.push_back(uint16_t(47 + Nw7Rank(uint8_t(c))));
  r.data = chars;
  r.valid = true;
  return r;
}

// The postal customer barcode: the run checked as it is typed.
bool PostalValid(const std::string& s) {
  size_t i = 0, digits = 0;
  // The postal code: seven digits, a "-" allowed after the third.
  while (i < s.size() && digits < 7) {
    if (Digit(uint8_t(s[i]))) {
      ++digits;
    } else if (s[i] == '-' && digits == 3 && i > 0 && s[i - 1] != '-') {
    } else {
      return false;
    }
    ++i;
  }
  if (digits < 7) return false;
  char prev = 0;
  // One "-" may separate the postal code from the rest. Keeping it in prev makes a second one
  // right after it fail below.
  if (i < s.size() && s[i] == '-') prev = s[i++];
  size_t counted = digits;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '-') {
      if (prev == '-') return false;
    } else if (Digit(uint8_t(c)) || Upper(uint8_t(c))) {
      ++counted;
    } else {
      return false;
    }
    prev = c;
  }
  return counted >= 7;
}

// Control code n has the value 10 + n and the glyph 41 + n. The numbers must match BuildPostal.
uint16_t PostalGlyph(int v) {
  if (v < 10) return uint16_t(53 + v);
  if (v == 10) return 52;
  return uint16_t(42 + v - 11);
}

// Produces a symbol of fixed length: start, 20 values, check value and stop, 23 glyphs in all.
// There is no HRI list, and data keeps the run as typed, even where its end did not fit.
Symbol EncodePostal(const std::string& s) {
  Symbol r;
  if (!PostalValid(s)) return r;
  std::vector<int> v;
  size_t i = 0, digits = 0;
  // There is no end test because PostalValid has already found seven digits. A "-" within the code
  // is passed over, and so is one right after it.
  while (digits < 7) {
    if (Digit(uint8_t(s[i]))) v.push_back(s[i] - '0'), ++digits;
    ++i;
  }
  if (i < s.size() && s[i] == '-') ++i;
  for (; i < s.size() && v.size() < 20; ++i) {
    const char c = s[i];
    if (Digit(uint8_t(c))) {
      v.push_back(c - '0');
    } else if (c == '-') {
      v.push_back(10);
    } else {
      // A letter takes two values, a control code for its group of ten and its place in the group:
      // "B" is 11, 1 and "K" is 12, 0. If only the twentieth place is left, the control code fills
      // it and the digit is dropped.
      const int cc = c <= 'J' ? 11 : c <= 'T' ? 12 : 13;
      const int d = c <= 'J' ? c - 'A' : c <= 'T' ? c - 'K' : c - 'U';
      v.push_back(cc);
      if (v.size() < 20) v.push_back(d);
    }
  }
  while (v.size() < 20) v.push_back(14);
  int sum = 0;
  for (int x : v) sum += x;
  r.bars.push_back(50);
  for (int x : v) r.bars.push_back(PostalGlyph(x));
  // The check value brings the sum to a multiple of 19: for "1234567" it is 28 + 13 x 14 = 210, so
  // 18 is added, which is glyph 49.
  r.bars.push_back(PostalGlyph((19 - sum % 19) % 19));
  r.bars.push_back(51);
  r.data = s;
  r.valid = true;
  return r;
}

// ---- GS1 ----
struct Element {
  std::string ai;
  std::string data;      // without hyphens
  std::string typed;     // the element's characters between ")" and the next "(", as typed
  size_t count = 0;      // characters other than "(", ")" and "-", AI digits included
};

// Splits a run such as "(10)123(17)250101" into elements. The run must open with "(", each AI must
// be digits, and each element needs data other than hyphens. On failure the list may already hold
// the elements read so far.
bool ParseElements(const std::string& s, std::vector<Element>* out) {
  size_t i = 0;
  if (s.empty()) return false;
  while (i < s.size()) {
    if (s[i] != '(') return false;
    const size_t close = s.find(')', i + 1);
    if (close == std::string::npos) return false;
    Element e;
    e.ai = s.substr(i + 1, close - i - 1);
    if (e.ai.empty()) return false;
    for (char c : e.ai)
      if (!Digit(uint8_t(c))) return false;
    size_t j = close + 1;
    while (j < s.size() && s[j] != '(') {
      if (s[j] == ')') return false;
      e.typed += s[j];
      if (s[j] != '-') e.data += s[j];
      ++j;
    }
    if (e.data.empty()) return false;
    e.count = e.ai.size() + e.data.size();
    out->push_back(std::move(e));
    i = j;
  }
  return true;
}

// The elements that need an FNC1 behind them when another follows, since a reader cannot tell from
// the AI where their data ends.
bool Gs1VariableLength(const std::string& ai) {
  static const char* const kVar[] = {"10", "21", "22", "23", "30", "240", "241", "250", "400", "401", "420", "421"};
  for (const char* v : kVar)
    if (ai == v) return true;
  return false;
}

// The lengths count the AI digits but not the hyphens, and leave out a check digit that EncodeGs1
// adds: "01" needs 15, two AI digits and 13 of data. An AI that is not listed passes with any
// length.
bool ElementValid(const Element& e, bool last) {
  const std::string& a = e.ai;
  const size_t n = e.count;
  auto in = [&](std::initializer_list<const char*> l) {
    for (const char* x : l)
      if (a == x) return true;
    return false;
  };
  if (a == "00") return n == 19;
  if (in({"01", "02"})) return n == 15;
  if (in({"10", "21"})) return n <= 22;
  if (in({"11", "12", "13", "15", "17"})) return n == 8;
  if (a == "20") return n == 4;
  if (a == "22") return n <= 31;
  if (a == "23") return n <= 21;
  if (a == "30") return n <= 10;
  if (a == "91") {
    if (n != 43 || !last) return false;
    // The hyphens' positions, counted over the AI digits and the data as typed.
    const std::string all = e.ai + e.typed;
    // Positions count from 1. The size test comes first so that a short element is not read past
    // its end.
    for (size_t pos : {10u, 32u, 34u, 41u, 43u})
      if (pos > all.size() || all[pos - 1] != '-') return false;
    return true;
  }
  if (in({"240", "241", "250", "400", "401"})) return n <= 33;
  if (in({"410", "411", "412", "413", "414", "415"})) return n == 16;
  if (a == "420") return n <= 12;
  if (a == "421") return n <= 14;
  return true;
}

// Turns the elements into one Code 128 value list that begins with FNC1. "(10)123(17)250101" gives
// start C, 102, 10, 12, 100, 19, 102, 99, 17, 25, 1, 1. The bars and the data leave out the
// hyphens, while the HRI line keeps them as typed.
Symbol EncodeGs1(const std::string& s) {
  Symbol r;
  std::vector<Element> elements;
  if (!ParseElements(s, &elements)) return r;
  for (size_t k = 0; k < elements.size(); ++k)
    if (!ElementValid(elements[k], k + 1 == elements.size())) return r;
  // A run opens with "(", so these are the first two AI digits. A one-digit AI makes the symbol
  // start in set B.
  const bool startC = s.size() >= 3 && Digit(uint8_t(s[1])) && Digit(uint8_t(s[2]));
  bool setC = startC;
  std::vector<int> values = {kFnc1};
  std::string hri, data;
  for (size_t k = 0; k < elements.size(); ++k) {
    const Element& e = elements[k];
    std::string stream = e.ai + e.data;
    std::string shownTyped = e.typed;
    if (e.ai == "00" || e.ai == "01" || e.ai == "02") {
      // Only the data is weighed here; for AI 91 below, the AI digits count too, and the digit is
      // shown behind a hyphen.
      const char cd = char('0' + Mod10(e.data));
      stream += cd;
      shownTyped += cd;
    } else if (e.ai == "91") {
      const char cd = char('0' + Gs1Ai91Check(stream));
      stream += cd;
      shownTyped += '-';
      shownTyped += cd;
    }
    hri += "(" + e.ai + ")" + shownTyped;
    data += "(" + e.ai + ")" + stream.substr(e.ai.size());
    for (size_t i = 0; i < stream.size();) {
      const uint8_t c = uint8_t(stream[i]);
      // Pairs are formed within one element. An odd digit left at its end goes out in set B, even
      // when the next element starts with a digit.
      if (Digit(c) && i + 1 < stream.size() && Digit(uint8_t(stream[i + 1]))) {
        if (!setC) values.push_back(kCodeC), setC = true;
        values.push_back((c - '0') * 10 + (stream[i + 1] - '0'));
        i += 2;
      } else {
        if (setC) values.push_back(kCodeB), setC = false;
        values.push_back(c - 32);
        i += 1;
      }
    }
    // FNC1 has the same value in sets B and C, so setC stays as it is.
    if (Gs1VariableLength(e.ai) && k + 1 < elements.size()) values.push_back(kFnc1);
  }
  FinishCode128(&r, startC ? kStartC : kStartB, values);
  for (char c : hri) {
    const uint8_t u = uint8_t(c);
    if (Digit(u))
      r.hri.push_back(uint16_t(210 + u - '0'));
    else if (c == '(')
      r.hri.push_back(207);
    else if (c == '-')
      r.hri.push_back(208);
    else if (c == ')')
      r.hri.push_back(209);
    else if (Lower(u))
      r.hri.push_back(uint16_t(220 + u - 'a'));
    else
      r.hri.push_back(1);
  }
  r.data = data;
  r.valid = true;
  return r;
}

}  // namespace

// Returns null for a number without a row. The pointer leads into the table itself, so the caller
// must not free it.
const TypeInfo* FindType(unsigned type) {
  for (const TypeInfo& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const std::vector<TypeInfo>& AllTypes() { return kTypes; }

// W in modules, as a fraction because Code 39 has 14.5. The values must agree with the cell counts
// in barcode_glyphs.cpp; the default covers Code 128, GS1-128 and NW-7, whose narrow character is
// 22 units at two a module.
Ratio ModulesPerWidth(Kind k) {
  switch (k) {
    case Kind::Ean8:
    case Kind::Ean13:
    case Kind::UpcA:
    case Kind::UpcE:
      return {7, 1};
    case Kind::Code39:
      return {145, 10};
    case Kind::Itf:
      return {8, 1};
    case Kind::Postal:
      return {6, 1};
    default:
      return {11, 1};
  }
}

// The HRI and non-HRI variants of a symbology may differ here, so the choice goes by type number
// and not by kind. A number without a case gets 24/26.
Ratio BarHeightRatio(unsigned type) {
  switch (type) {
    case 300:
    case 320:
      return {1823, 2131};
    case 301:
    case 303:
      return {1166, 1474};
    case 302:
    case 318:
    case 319:
    case 321:
      return {2286, 2591};
    case 305:
    case 307:
    case 310:
    case 312:
    case 314:
    case 316:
    case 323:
    case 325:
      return {4, 6};
    case 317:
      return {1, 1};
    case 326:
      return {684, 1024};
    case 327:
      return {634, 1024};
    default:
      return {24, 26};
  }
}

// Maps character codes to font glyphs. The typed characters have low glyph numbers, while codes
// from 130 up mostly reach the finished bar and HRI glyphs directly. The numbers must follow the
// Build functions in barcode_glyphs.cpp.
InputTable BuildInputTable(const TypeInfo& t) {
  InputTable m;
  // Glyph 1 marks a code without a character of its own; CharOfGlyph answers 0 for it.
  m.fill(1);
  switch (t.kind) {
    case Kind::Ean8:
    case Kind::Ean13:
    case Kind::UpcA:
    case Kind::UpcE:
      Map(m, '0', '9', 3);
      Map(m, 130, 139, 18);
      Map(m, 154, 156, 15);
      Map(m, 166, 182, 28);
      Map(m, 184, 186, 45);
      Map(m, 192, 201, 48);
      Map(m, 208, 217, 58);
      Map(m, 224, 233, 70);
      Map(m, 240, 249, 80);
      break;
    case Kind::Code39:
      m['_'] = 3;
      m['$'] = 4;
      m['%'] = 5;
      m['+'] = 6;
      Map(m, '-', '/', 7);
      Map(m, '0', '9', 10);
      Map(m, 'A', 'Z', 20);
      // The codes from 130 to 191 reach the bar glyphs 48-91, though not in order: 139 and 140
      // lead to 52 and 51. From 192 on follow the HRI glyphs 94-136.
      m[130] = 48;
      Map(m, 132, 133, 49);
      Map(m, 134, 138, 56);
      m[139] = 52;
      m[140] = 51;
      Map(m, 149, 153, 61);
      Map(m, 161, 164, 66);
      Map(m, 166, 182, 70);
      Map(m, 184, 188, 87);
      Map(m, 189, 191, 53);
      m[192] = 94;
      Map(m, 196, 197, 95);
      m[203] = 97;
      Map(m, 205, 217, 98);
      Map(m, 225, 250, 111);
      break;
    case Kind::Code128:
      Map(m, 32, 126, 3);
      MapCode128High(m);
      break;
    case Kind::Itf:
      Map(m, '0', '9', 3);
      Map(m, 130, 140, 15);
      Map(m, 149, 156, 26);
      m[159] = 34;
      Map(m, 161, 164, 35);
      Map(m, 166, 182, 39);
      Map(m, 184, 239, 56);
      Map(m, 240, 249, 119);
      // The last pairs, 97 to 99, and then the start 115 on code 253 and the stop 116 on code 254.
      Map(m, 250, 254, 112);
      break;
    case Kind::Nw7:
      m['$'] = 3;
      m['+'] = 4;
      // "-", ".", "/", the ten digits and ":" stand side by side in ASCII, so one range covers all
      // fourteen.
      Map(m, '-', ':', 5);
      Map(m, 'A', 'D', 19);
      m[164] = 25;
      m[171] = 26;
      Map(m, 173, 182, 27);
      Map(m, 184, 187, 37);
      Map(m, 193, 196, 41);
      m[212] = 47;
      m[219] = 48;
      Map(m, 221, 234, 49);
      Map(m, 241, 244, 63);
      break;
    case Kind::Postal:
      m['-'] = 3;
      Map(m, '0', '9', 4);
      Map(m, 'A', 'Z', 14);
      Map(m, 192, 201, 42);
      m[205] = 52;
      Map(m, 208, 217, 53);
      break;
    case Kind::Gs1:
      MapCode128High(m);
      m[' '] = 3;
      m['('] = 11;
      m[')'] = 12;
      m['-'] = 16;
      Map(m, '0', '9', 19);
      // Lower-case letters take glyphs 36-61. Capitals are not input here: they reach the HRI
      // letters from 220, and Allowed refuses them.
      Map(m, 'a', 'z', 36);
      Map(m, '!', '\'', 211);
      Map(m, '<', '>', 207);
      Map(m, 'A', 'Z', 220);
      m['|'] = 218;
      m['}'] = 219;
      // The ten HRI digits 210-219 lie on "~", then "!" to "'", then "|" and "}".
      m['~'] = 210;
      break;
  }
  return m;
}

// Goes back from a glyph to the typed character. Where several codes share a glyph the lowest
// wins: in Code 128, glyph 10 belongs to 39 and 145 and gives 39. Code 0 is skipped because 0
// means that nothing was found.
uint8_t CharOfGlyph(const InputTable& table, uint32_t glyph) {
  if (glyph <= 1 || glyph > 0xFFFF) return 0;
  for (size_t c = 1; c < table.size(); ++c)
    if (table[c] == glyph) return uint8_t(c);
  return 0;
}

// Tests a single character only. Lengths, the place of the NW-7 letters and the GS1 elements are
// tested when the whole run is encoded.
bool Allowed(const TypeInfo& t, uint8_t c) {
  switch (t.kind) {
    case Kind::Ean8:
    case Kind::Ean13:
    case Kind::UpcA:
    case Kind::UpcE:
    case Kind::Itf:
      return Digit(c);
    case Kind::Code39:
      return Code39Value(c) >= 0;
    case Kind::Code128:
      return c >= 32 && c <= 126;
    case Kind::Nw7:
      return Nw7Value(c) >= 0;
    case Kind::Postal:
      return Digit(c) || Upper(c) || c == '-';
    case Kind::Gs1:
      return Digit(c) || Lower(c) || c == ' ' || c == '(' || c == ')' || c == '-';
  }
  return false;
}

bool IsSpace(const TypeInfo& t, uint8_t c) { return (t.kind == Kind::Code128 || t.kind == Kind::Gs1) && c == ' '; }

// Makes the same tests EncodeGs1 starts with, through the same helpers, but builds no symbol.
bool Gs1ElementsValid(const std::string& text) {
  std::vector<Element> e;
  if (!ParseElements(text, &e)) return false;
  for (size_t k = 0; k < e.size(); ++k)
    if (!ElementValid(e[k], k + 1 == e.size())) return false;
  return true;
}

// Weighs the digits 3, 1, 3, 1 from the right and returns what is missing to the next ten: "123"
// gives 9 + 2 + 3 = 14, so 6. A character that is not a digit adds nothing but still uses up a
// weight. The outer modulo turns 10 into 0.
int Mod10(const std::string& digits) {
  int sum = 0, w = 3;
  for (size_t i = digits.size(); i-- > 0;) {
    if (Digit(uint8_t(digits[i]))) sum += w * (digits[i] - '0');
    w = 4 - w;
  }
  return (10 - sum % 10) % 10;
}

// Like Mod10, but the weights start with 3 at the left end: "912" gives 27 + 1 + 6 = 34, so 6.
int Gs1Ai91Check(const std::string& element) {
  int sum = 0, w = 3;
  for (char c : element) {
    if (Digit(uint8_t(c))) sum += w * (c - '0');
    w = 4 - w;
  }
  return (10 - sum % 10) % 10;
}

// The result counts only if valid is set. Code 128, postal and GS1 do not receive the type row, so
// its check and HRI settings have no effect on their lists: GS1 fills the HRI list, the other two
// leave it empty.
Symbol Encode(const TypeInfo& t, const std::string& run) {
  switch (t.kind) {
    case Kind::Ean8:
    case Kind::Ean13:
    case Kind::UpcA:
    case Kind::UpcE:
      return EncodeEanUpc(t, run);
    case Kind::Code39:
      return EncodeCode39(t, run);
    case Kind::Code128:
      return EncodeCode128(run);
    case Kind::Itf:
      return EncodeItf(t, run);
    case Kind::Nw7:
      return EncodeNw7(t, run);
    case Kind::Postal:
      return EncodePostal(run);
    case Kind::Gs1:
      return EncodeGs1(run);
  }
  return {};
}

}  // namespace zvrender::barcode
