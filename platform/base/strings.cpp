// Text conversions, compares and number parsing.
#include "platform/base/strings.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// Takes the place of input that has no character when the caller did not ask for strict
// conversion, so lenient decoding goes on after a bad byte instead of failing.
constexpr char16_t kReplacement = 0xFFFD;

// ---- Code page tables ---------------------------------------------------------

// Windows-1252 bytes 0x80..0x9F. The five bytes Windows leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value, as
// Windows' own table does.
const char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Both directions of one code page, filled by BuildCodePage and handed out by GetCodePage as
// const. dbl stays empty unless dbcs is set, so dbcs has to be tested before dbl is indexed.
struct CodePage {
  UINT id = 0;
  bool dbcs = false;
  bool lead[256] = {};
  char16_t single[256] = {};  // 0xFFFF: no character (or a lead byte)
  std::vector<char16_t> dbl;  // (lead << 8 | trail) -> character, 0 = none
  // A two-byte code is held with its lead byte in the high half, so EncodeCp tells the two forms
  // apart by comparing with 0xFF. In 1252, for example, enc[0x20AC] is 0x80, one byte.
  std::vector<uint16_t> enc;  // character -> byte(s), 0xFFFF = none; > 0xFF = two bytes
};

// Fixed ranges, used both to build the tables and to answer IsDBCSLeadByteEx, so the two agree.
// Code pages 1252 and 437 and UTF-8 fall to the default: none of their bytes counts as a lead
// byte.
bool IsLeadIn(UINT cp, unsigned b) {
  switch (cp) {
    case 932:
      return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950:
      return b >= 0x81 && b <= 0xFE;
    default:
      return false;
  }
}

// Null marks a code page that cannot be built here, and BuildCodePage passes that on as a null
// table. 1252 is not listed because its table is made without iconv.
const char* IconvName(UINT cp) {
  switch (cp) {
    case 932: return "CP932";
    case 936: return "CP936";
    case 949: return "CP949";
    case 950: return "CP950";
    case 437: return "CP437";
    default: return nullptr;
  }
}

// One character of `bytes` through iconv; 0 when it does not convert to exactly
// one UTF-16 unit.
char16_t IconvOne(iconv_t cd, const unsigned char* bytes, size_t n) {
  // Puts the descriptor back in its initial state, so nothing left from an earlier failed or
  // incomplete character reaches this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2];
  std::memcpy(in, bytes, n);
  char16_t out[4];
  char* ip = in;
  size_t il = n;
  char* op = reinterpret_cast<char*>(out);
  size_t ol = sizeof out;
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return 0;
  // The tables hold one UTF-16 unit per code. Bytes that give a surrogate pair or two characters
  // write 4 bytes, not 2, and are treated as having no character.
  if (il != 0 || sizeof out - ol != 2) return 0;
  return out[0];
}

// Fills the decoding tables by asking iconv about every possible byte or pair, and the encoding
// table as the reverse of what it finds. Returns null when the code page is not supported or iconv
// cannot open it.
std::unique_ptr<CodePage> BuildCodePage(UINT id) {
  auto cp = std::make_unique<CodePage>();
  cp->id = id;
  cp->enc.assign(0x10000, 0xFFFF);
  auto addEnc = [&](char16_t c, uint16_t code) {
    // The first code stored for a character wins, so the order in which the tables are filled
    // decides how a character with several codes is encoded. Single bytes go in before pairs, so
    // they are preferred.
    if (cp->enc[c] == 0xFFFF) cp->enc[c] = code;
  };
  if (id == 1252) {
    for (unsigned b = 0; b < 256; ++b) {
      char16_t c = (b >= 0x80 && b < 0xA0) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
      cp->single[b] = c;
      addEnc(c, static_cast<uint16_t>(b));
    }
    return cp;
  }
  const char* name = IconvName(id);
  if (!name) return nullptr;
  // The byte order is named so that iconv writes no byte order mark, which would make every
  // character look like two units. IconvOne reads the output in place as char16_t, which relies on
  // a little-endian host.
  iconv_t cd = iconv_open("UTF-16LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  cp->dbcs = id != 437;
  for (unsigned b = 0; b < 256; ++b) {
    cp->lead[b] = IsLeadIn(id, b);
    if (cp->lead[b]) {
      cp->single[b] = 0xFFFF;
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(b);
    // IconvOne returns 0 for failure, so byte 0 cannot go through it and is set directly. For the
    // other bytes, 0 then means no character and becomes 0xFFFF.
    char16_t c = b == 0 ? 0 : IconvOne(cd, &byte, 1);
    if (b != 0 && c == 0) c = 0xFFFF;
    // A single byte of 437 below 0x20 and 0x7F are the control characters.
    if (id == 437 && (b < 0x20 || b == 0x7F)) c = static_cast<char16_t>(b);
    cp->single[b] = c;
    if (c != 0xFFFF) addEnc(c, static_cast<uint16_t>(b));
  }
  if (cp->dbcs) {
    cp->dbl.assign(0x10000, 0);
    // Windows' 932 table prefers the IBM extensions (lead 0xFA-0xFC) to the
    // NEC-selected copies of the same characters (lead 0xED, 0xEE) when
    // encoding: fill those two rows last.
    for (int pass = 0; pass < 2; ++pass) {
      for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        if (!cp->lead[lead]) continue;
        bool late = id == 932 && (lead == 0xED || lead == 0xEE);
        if (late != (pass == 1)) continue;
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
          unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
          char16_t c = IconvOne(cd, pair, 2);
          if (c == 0) continue;
          // The index is the pair read as one number: lead 0x81 with trail 0x40 lands at 0x8140.
          // Pairs that do not convert keep the 0 from assign, which DecodeCp reads as undefined.
          cp->dbl[(lead << 8) | trail] = c;
          addEnc(c, static_cast<uint16_t>((lead << 8) | trail));
        }
      }
    }
  }
  iconv_close(cd);
  return cp;
}

// Tables are built on first use under one lock and then kept, so a returned pointer stays good for
// later use without the lock. BuildCodePage must not call back into this function, since the mutex
// is not recursive. Ids such as CP_ACP are not resolved here; that is the job of ResolveCodePage.
const CodePage* GetCodePage(UINT id) {
  static std::mutex m;
  static std::unique_ptr<CodePage> pages[6];
  static bool tried[6] = {};
  static const UINT ids[6] = {1252, 932, 936, 949, 950, 437};
  for (int i = 0; i < 6; ++i) {
    if (ids[i] != id) continue;
    std::lock_guard<std::mutex> g(m);
    // tried is kept apart from the pointer so that a build that failed is remembered as null and
    // not attempted again at each call.
    if (!tried[i]) {
      pages[i] = BuildCodePage(id);
      tried[i] = true;
    }
    return pages[i].get();
  }
  return nullptr;
}

// Zero means no code page has been settled yet; AnsiCodePage then works one out and stores it.
std::atomic<UINT> g_ansi{0};

// UTF-8 is accepted by number because it has no table; another number counts only if its table can
// be built. A variable that is unset, has no leading number or names an unsupported page gives
// 1252.
UINT AnsiFromEnv() {
  if (const char* e = std::getenv("ZV_ANSI_CODEPAGE")) {
    char* end = nullptr;
    unsigned long v = std::strtoul(e, &end, 10);
    if (end != e && (v == 65001 || GetCodePage(static_cast<UINT>(v)))) return static_cast<UINT>(v);
  }
  return 1252;
}

// Resolves CP_ACP and friends to a real code page number.
UINT ResolveCodePage(UINT cp) {
  switch (cp) {
    case CP_ACP:
    case CP_THREAD_ACP:
      return zv::AnsiCodePage();
    case CP_OEMCP: {
      UINT a = zv::AnsiCodePage();
      // 1252 is paired with 437 as its OEM page. For the other ANSI pages the same number serves
      // as both, so 932 gives 932.
      return a == 1252 ? 437 : a;
    }
    default:
      return cp;
  }
}

// ---- UTF-8 ----------------------------------------------------------------------

// Decodes UTF-8; each byte of an invalid sequence becomes U+FFFD. Returns
// false at the first invalid sequence when strict.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  size_t i = 0;
  while (i < n) {
    unsigned c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    unsigned need = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    // Bytes 0xC0, 0xC1 and 0xF5 to 0xFF fit none of the three ranges, and neither do lone
    // continuation bytes 0x80 to 0xBF. For them need stays 0 and the byte is bad.
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
      min = 0x10000;
    }
    // The lead and its continuation bytes must all lie inside the input. A three-byte lead has
    // need 2, so with 3 bytes left 3 > 2 holds, and with 2 left the sequence is cut short and bad.
    bool good = need > 0 && n - i > need;
    if (good) {
      for (unsigned k = 1; k <= need; ++k) {
        unsigned t = s[i + k];
        if ((t & 0xC0) != 0x80) {
          good = false;
          break;
        }
        cp = (cp << 6) | (t & 0x3F);
      }
    }
    // min refuses overlong forms: E0 80 80 has the right shape but decodes to 0, below 0x800.
    // Encoded surrogates such as ED A0 80 (0xD800) and values past 0x10FFFF are refused too.
    if (good && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) good = false;
    if (!good) {
      if (strict) return false;
      out.push_back(kReplacement);
      // Only the lead byte is skipped, so what follows is looked at afresh and no good character
      // is lost. E2 82 41 gives two replacement characters and then the letter A.
      ++i;
      continue;
    }
    // A character outside the BMP becomes a surrogate pair. For U+1F600 the remainder is 0xF600:
    // its upper bits 0x3D give 0xD83D and its lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += need + 1;
  }
  return true;
}

// Writes one code point without checking it; EncodeUtf8 has already joined or replaced surrogates.
// U+20AC takes the three-byte branch and comes out as E2 82 AC.
void PutUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Encodes UTF-16; a lone surrogate becomes U+FFFD (or fails when strict).
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out, bool strict) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    // The test of i + 1 keeps the look ahead inside the text. A high surrogate that is the last
    // unit therefore counts as lone, even if its partner would come in the caller's next piece.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = kReplacement;
    }
    PutUtf8(c, out);
  }
  return true;
}

// ---- Code page text -------------------------------------------------------------

bool DecodeCp(const CodePage& cp, const unsigned char* s, size_t n, std::u16string& out, bool strict) {
  for (size_t i = 0; i < n; ++i) {
    unsigned b = s[i];
    // A lead byte takes the next byte with it when the pair is defined. One that ends the text has
    // nothing to pair with and is bad by itself.
    if (cp.dbcs && cp.lead[b]) {
      if (i + 1 < n) {
        unsigned t = s[i + 1];
        char16_t c = cp.dbl[(b << 8) | t];
        if (c != 0) {
          out.push_back(c);
          ++i;
          continue;
        }
        if (strict) return false;
        out.push_back(kReplacement);
        // An undefined pair whose second byte could be a trail byte is one bad
        // character; otherwise only the lead byte is bad and the next byte is
        // read on its own.
        if (t >= 0x40 && t != 0x7F && t != 0xFF) ++i;
        continue;
      }
      if (strict) return false;
      out.push_back(kReplacement);
      continue;
    }
    char16_t c = cp.single[b];
    if (c == 0xFFFF) {
      if (strict) return false;
      c = kReplacement;
    }
    out.push_back(c);
  }
  return true;
}

// Appends def once for each character the code page lacks. usedDefault is only ever set to true
// here, so the caller has to clear it first.
void EncodeCp(const CodePage& cp, const char16_t* s, size_t n, std::string& out, const std::string& def,
              bool* usedDefault) {
  for (size_t i = 0; i < n; ++i) {
    char16_t c = s[i];
    uint16_t code = cp.enc[c];
    // Without this step a surrogate pair would be met as two unencodable units and yield def
    // twice.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      ++i;  // a character outside the BMP: one default character
      code = 0xFFFF;
    }
    if (code == 0xFFFF) {
      out += def;
      if (usedDefault) *usedDefault = true;
    } else if (code > 0xFF) {
      out.push_back(static_cast<char>(code >> 8));
      out.push_back(static_cast<char>(code & 0xFF));
    } else {
      out.push_back(static_cast<char>(code));
    }
  }
}

}  // namespace

// Converts the whole text into a temporary string and only then looks at the buffer, so the size
// query (cch of 0) and the real call go through the same conversion and agree on the length.
// Results count WCHARs; 0 means failure, with the reason in the last error.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR src, int cb, LPWSTR dst, int cch) {
  if (!src || cb == 0 || cb < -1 || cch < 0 || (cch > 0 && !dst) ||
      (dst && static_cast<const void*>(dst) == static_cast<const void*>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = ResolveCodePage(CodePage);
  bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
  // With a length of -1 the terminating zero is converted as well, so the output is terminated and
  // the result counts it: "abc" returns 4. With an explicit length no terminator is added.
  size_t n = cb == -1 ? std::strlen(src) + 1 : static_cast<size_t>(cb);
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  bool ok;
  if (cp == CP_UTF8) {
    // Only UTF-8 refuses flags other than MB_ERR_INVALID_CHARS; for the table code pages the other
    // flags have no effect.
    if (dwFlags & ~MB_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    ok = DecodeUtf8(s, n, out, strict);
  } else {
    // The parameter CodePage hides the struct of the same name, hence the leading colons.
    const ::CodePage* table = GetCodePage(cp);
    if (!table) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    ok = DecodeCp(*table, s, n, out, strict);
  }
  if (!ok) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  if (out.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int needed = static_cast<int>(out.size());
  if (cch == 0) return needed;
  if (needed > cch) {
    // The part that fits is still written although the call fails, and it gets no terminator of
    // its own.
    std::memcpy(dst, out.data(), static_cast<size_t>(cch) * sizeof(WCHAR));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (needed) std::memcpy(dst, out.data(), out.size() * sizeof(WCHAR));
  return needed;
}

// The counterpart of MultiByteToWideChar, built the same way: whole text first, then the size
// query or the copy. Results count bytes, including the terminator when cch is -1.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR src, int cch, LPSTR dst, int cb, LPCSTR lpDefaultChar,
                        BOOL* lpUsedDefaultChar) {
  if (!src || cch == 0 || cch < -1 || cb < 0 || (cb > 0 && !dst) ||
      (dst && static_cast<const void*>(dst) == static_cast<const void*>(src))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  UINT cp = ResolveCodePage(CodePage);
  size_t n = cch == -1 ? zv::StrLen(src) + 1 : static_cast<size_t>(cch);
  std::string out;
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  if (cp == CP_UTF8) {
    // With UTF-8 the default-character arguments are refused, not ignored: either pointer being
    // non-null fails the call, after *lpUsedDefaultChar has been set to FALSE.
    if (lpDefaultChar || lpUsedDefaultChar) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (dwFlags & ~WC_ERR_INVALID_CHARS) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!EncodeUtf8(src, n, out, (dwFlags & WC_ERR_INVALID_CHARS) != 0)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    const ::CodePage* table = GetCodePage(cp);
    if (!table) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    std::string def = "?";
    if (lpDefaultChar && *lpDefaultChar) {
      // One character of the code page: a lead byte takes its trail with it.
      unsigned char b0 = static_cast<unsigned char>(lpDefaultChar[0]);
      def.assign(lpDefaultChar, table->dbcs && table->lead[b0] && lpDefaultChar[1] ? 2 : 1);
    }
    bool used = false;
    EncodeCp(*table, src, n, out, def, &used);
    // Set before the buffer is looked at, so the caller learns of lost characters from a size
    // query or a call with too small a buffer as well.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = used ? TRUE : FALSE;
  }
  if (out.size() > static_cast<size_t>(INT_MAX)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  int needed = static_cast<int>(out.size());
  if (cb == 0) return needed;
  if (needed > cb) {
    std::memcpy(dst, out.data(), static_cast<size_t>(cb));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (needed) std::memcpy(dst, out.data(), out.size());
  return needed;
}

UINT GetACP() { return zv::AnsiCodePage(); }
UINT GetOEMCP() { return ResolveCodePage(CP_OEMCP); }

// Looks up the number as given, so CP_ACP and the other symbolic values are not valid here. The
// first question about a code page builds its table.
BOOL IsValidCodePage(UINT CodePage) {
  if (CodePage == CP_UTF8) return TRUE;
  return GetCodePage(CodePage) ? TRUE : FALSE;
}

// An unsupported code page fails with a last error, while a plain "no" leaves the last error
// alone. Under 932, byte 0x81 gives TRUE; under UTF-8 the answer is FALSE for every byte.
BOOL IsDBCSLeadByteEx(UINT CodePage, BYTE TestChar) {
  UINT cp = ResolveCodePage(CodePage);
  if (cp != CP_UTF8 && !GetCodePage(cp)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return IsLeadIn(cp, TestChar) ? TRUE : FALSE;
}

BOOL IsDBCSLeadByte(BYTE TestChar) { return IsDBCSLeadByteEx(CP_ACP, TestChar); }

// ---- lstr* ------------------------------------------------------------------------

namespace {
// Null counts as empty text. The order is that of the unsigned code values, not of a language, and
// bytes fold only for ASCII letters. Folding goes to upper case, which matters for what lies
// between the two cases: '_' (0x5F) sorts after 'a', taken as 0x41.
template <class C>
int Cmp(const C* a, const C* b, bool nocase) {
  static const C kEmpty[1] = {0};
  if (!a) a = kEmpty;
  if (!b) b = kEmpty;
  for (;; ++a, ++b) {
    unsigned x, y;
    if constexpr (sizeof(C) == 1) {
      x = static_cast<unsigned char>(*a);
      y = static_cast<unsigned char>(*b);
      if (nocase) {
        if (x >= 'a' && x <= 'z') x -= 32;
        if (y >= 'a' && y <= 'z') y -= 32;
      }
    } else {
      x = *a;
      y = *b;
      if (nocase) {
        x = ToUpperW(static_cast<WCHAR>(x));
        y = ToUpperW(static_cast<WCHAR>(y));
      }
    }
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}
}  // namespace

int lstrlenA(LPCSTR s) { return s ? static_cast<int>(std::strlen(s)) : 0; }
int lstrlenW(LPCWSTR s) { return static_cast<int>(zv::StrLen(s)); }
int lstrcmpA(LPCSTR a, LPCSTR b) { return Cmp(a, b, false); }
int lstrcmpW(LPCWSTR a, LPCWSTR b) { return Cmp(a, b, false); }
int lstrcmpiA(LPCSTR a, LPCSTR b) { return Cmp(a, b, true); }
int lstrcmpiW(LPCWSTR a, LPCWSTR b) { return Cmp(a, b, true); }

// n counts the terminator, so n = 4 copies "abcdef" as "abc". The result is terminated whenever n
// is above 0; a null src gives empty text, and with n of 0 or less nothing is written.
LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int n) {
  if (!dst || n <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int n) {
  if (!dst || n <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < n - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  size_t n = src ? std::strlen(src) : 0;
  // memmove lets the two texts overlap, and n + 1 carries the terminator along. The buffer's size
  // is not known here, so the caller must provide room for it all.
  std::memmove(dst, src ? src : "", n + 1);
  return dst;
}

LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  size_t n = zv::StrLen(src);
  if (n) std::memmove(dst, src, n * sizeof(WCHAR));
  // The terminator is written separately because a null src has length 0 and nothing to copy from.
  dst[n] = 0;
  return dst;
}

LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst) return nullptr;
  // dst must already hold terminated text with room after it for src. A null src adds nothing, as
  // lstrcpyA treats it as empty.
  lstrcpyA(dst + std::strlen(dst), src);
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  lstrcpyW(dst + zv::StrLen(dst), src);
  return dst;
}

// Fixed ranges that do not depend on the locale, mapping one unit to one unit so that a text keeps
// its length. A character with no single upper-case unit in these ranges, such as U+00DF, comes
// back unchanged.
WCHAR ToUpperW(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<WCHAR>(c - 32) : c;
  // 0xF7 is the division sign, which sits among the letters. 0xFF is left to the next line because
  // its capital, U+0178, lies outside this block.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<WCHAR>(c - 0x20);
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // These four have no partner next to them in the block, so the odd and even rule below would
    // turn them into unrelated letters.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    // Upper and lower case alternate in this block, mostly with the capital at the even number,
    // but in these two stretches at the odd one. So 0x101 goes to 0x100, while 0x13A goes to
    // 0x139.
    bool oddUpperRange = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpperRange) return (c % 2 == 0) ? static_cast<WCHAR>(c - 1) : c;
    if (c == 0x178) return c;
    return (c % 2 == 1) ? static_cast<WCHAR>(c - 1) : c;
  }
  // The final sigma 0x3C2 is kept out because subtracting 0x20 would give 0x3A2, which is no
  // letter. The next line sends it to the ordinary capital sigma.
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return static_cast<WCHAR>(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return static_cast<WCHAR>(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return static_cast<WCHAR>(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return static_cast<WCHAR>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<WCHAR>(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c % 2 == 1) ? static_cast<WCHAR>(c - 1) : c;
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<WCHAR>(c - 0x20);
  return c;
}

// Mirrors ToUpperW range by range, but the two are not exact inverses: final sigma 0x3C2 goes up
// to 0x3A3 and comes down as 0x3C3.
WCHAR ToLowerW(WCHAR c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<WCHAR>(c + 0x20);
  // Has to come before the block test, whose even-number rule would turn 0x178 into 0x179.
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x17F) {
    if (c == 0x130 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    bool oddUpperRange = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (oddUpperRange) return (c % 2 == 1) ? static_cast<WCHAR>(c + 1) : c;
    return (c % 2 == 0) ? static_cast<WCHAR>(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<WCHAR>(c + 0x20);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return static_cast<WCHAR>(c + 0x25);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return static_cast<WCHAR>(c + 0x3F);
  if (c >= 0x410 && c <= 0x42F) return static_cast<WCHAR>(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return static_cast<WCHAR>(c + 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return (c % 2 == 0) ? static_cast<WCHAR>(c + 1) : c;
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<WCHAR>(c + 0x20);
  return c;
}

namespace zv {

// The number is stored unchecked. If it has no table, the Windows-style conversions fail with
// ERROR_INVALID_PARAMETER, while MbToU16 and U16ToMb fall back to 1252. Storing 0 makes the next
// AnsiCodePage call read the environment again.
void SetAnsiCodePage(UINT cp) { g_ansi.store(cp); }

UINT AnsiCodePage() {
  UINT v = g_ansi.load();
  if (v == 0) {
    v = AnsiFromEnv();
    UINT expected = 0;
    // The value is stored only if there is still none. If another thread or SetAnsiCodePage came
    // first, that value stands and the load below returns it, so callers agree.
    g_ansi.compare_exchange_strong(expected, v);
    v = g_ansi.load();
  }
  return v;
}

// Both directions copy the text's leading ASCII (most names, paths and
// values are ASCII whole) as it stands and code only what follows.
std::u16string ToU16(std::string_view utf8) {
  size_t ascii = 0;
  while (ascii < utf8.size() && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  std::u16string out(utf8.begin(), utf8.begin() + ascii);
  if (ascii == utf8.size()) return out;
  // Enough for the whole result: no UTF-8 sequence gives more units than it has bytes, and a bad
  // byte gives one unit.
  out.reserve(utf8.size());
  DecodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()) + ascii, utf8.size() - ascii, out, false);
  return out;
}

std::string ToUtf8(std::u16string_view u16) {
  size_t ascii = 0;
  while (ascii < u16.size() && u16[ascii] < 0x80) ++ascii;
  std::string out(u16.begin(), u16.begin() + ascii);
  if (ascii == u16.size()) return out;
  // A first estimate only, since a unit can take up to three bytes; the string grows when needed.
  out.reserve(u16.size());
  EncodeUtf8(u16.data() + ascii, u16.size() - ascii, out, false);
  return out;
}

std::string ToUtf8(const WCHAR* s) { return s ? ToUtf8(std::u16string_view(s)) : std::string(); }

// Never fails: bad bytes become replacement characters, and an unknown code page is read as 1252.
std::u16string MbToU16(std::string_view text, UINT cp) {
  std::u16string out;
  UINT r = ResolveCodePage(cp);
  if (r == CP_UTF8) {
    DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
  } else if (const ::CodePage* t = GetCodePage(r)) {
    DecodeCp(*t, reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
  } else {
    // This lookup gives a table even where iconv lacks a converter, because the 1252 table comes
    // from the array in this source.
    const ::CodePage* w = GetCodePage(1252);
    DecodeCp(*w, reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
  }
  return out;
}

// Unlike WideCharToMultiByte it accepts usedDefault with UTF-8, but leaves it false there, even
// when a lone surrogate was replaced.
std::string U16ToMb(std::u16string_view text, UINT cp, bool* usedDefault) {
  std::string out;
  if (usedDefault) *usedDefault = false;
  UINT r = ResolveCodePage(cp);
  if (r == CP_UTF8) {
    EncodeUtf8(text.data(), text.size(), out, false);
    return out;
  }
  const ::CodePage* t = GetCodePage(r);
  if (!t) t = GetCodePage(1252);
  EncodeCp(*t, text.data(), text.size(), out, "?", usedDefault);
  return out;
}

size_t StrLen(const WCHAR* s) {
  if (!s) return 0;
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

namespace {
// Cuts the text to fit, terminates it, and returns true only when all of src went in. With size 4,
// "abc" fits and "abcd" is stored as "abc" with false. A null or zero-sized buffer is left alone.
template <class C>
bool CopyBounded(C* dst, size_t size, std::basic_string_view<C> src) {
  if (!dst || size == 0) return false;
  size_t n = src.size() < size ? src.size() : size - 1;
  if (n) std::memmove(dst, src.data(), n * sizeof(C));
  dst[n] = 0;
  return n == src.size();
}
// All or nothing, unlike CopyBounded: text that does not fit leaves dst as it was. With size 6 and
// 3 units already there, "ab" is added, but "abc" is refused because the terminator would have no
// place.
template <class C>
bool CatBounded(C* dst, size_t size, std::basic_string_view<C> src) {
  if (!dst || size == 0) return false;
  size_t have = 0;
  while (have < size && dst[have]) ++have;
  if (have == size) return false;  // not terminated inside the buffer
  if (src.size() >= size - have) return false;
  if (!src.empty()) std::memmove(dst + have, src.data(), src.size() * sizeof(C));
  dst[have + src.size()] = 0;
  return true;
}
}  // namespace

bool StrCopy(WCHAR* dst, size_t size, std::u16string_view src) { return CopyBounded<char16_t>(dst, size, src); }
bool StrCopy(char* dst, size_t size, std::string_view src) { return CopyBounded<char>(dst, size, src); }
bool StrCat(WCHAR* dst, size_t size, std::u16string_view src) { return CatBounded<char16_t>(dst, size, src); }
bool StrCat(char* dst, size_t size, std::string_view src) { return CatBounded<char>(dst, size, src); }

// Compares unit by unit in upper case; when one text is the beginning of the other, the shorter
// sorts first. Zeros inside a view are compared like other units and do not end it.
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = ToUpperW(a[i]), y = ToUpperW(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Mapping case never changes a length here, so texts of different sizes can be told apart without
// comparing them.
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

// Folds ASCII letters only. Non-ASCII letters in UTF-8 that differ in case therefore compare as
// different, unlike in the UTF-16 overload.
int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::u16string ToUpper(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToUpperW(c);
  return r;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r) c = ToLowerW(c);
  return r;
}

// ---- Integer parsing --------------------------------------------------------------

namespace {

template <class C>
bool IsSpace(C c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// 99 is above any base ParseMagnitude accepts, so a character that is no digit ends the number
// through the same test as a digit too large for the base.
template <class C>
int DigitValue(C c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 10;
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A') + 10;
  return 99;
}

// Parses the magnitude into *mag (saturating at limit + 1 to mark overflow).
template <class C>
const C* ParseMagnitude(const C* s, int base, bool* negative, uint64_t* mag, bool* overflow, bool* any) {
  *negative = false;
  *overflow = false;
  *any = false;
  *mag = 0;
  // Null is returned only for a bad base. Text without digits is reported through any instead, and
  // callers treat the two cases differently.
  if (base < 0 || base == 1 || base > 36) return nullptr;
  const C* p = s;
  while (IsSpace(*p)) ++p;
  if (*p == '+' || *p == '-') {
    *negative = *p == '-';
    ++p;
  }
  // The prefix counts only if a hexadecimal digit follows. "0xg" is thus read as the number 0,
  // ending at the x. p[2] is looked at only after p[1] proved to be an x, so never past the
  // terminator.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading zero is not skipped, so it counts as a digit: "0" is a complete number, and
    // "010" gives 8.
    base = p[0] == '0' ? 8 : 10;
  }
  uint64_t v = 0;
  for (;; ++p) {
    int d = DigitValue(*p);
    if (d >= base) break;
    *any = true;
    // Tests before multiplying, as the product itself could wrap unnoticed. The loop goes on after
    // an overflow so that the end pointer lands behind the whole number; from then on the flag
    // decides and the magnitude means nothing.
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      *overflow = true;
    } else {
      v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  *mag = v;
  return p;
}

template <class C>
int64_t ParseSigned(const C* s, const C** end, int base, int64_t lo, int64_t hi) {
  if (!s) {
    if (end) *end = s;
    return 0;
  }
  bool neg, ovf, any;
  uint64_t mag;
  const C* p = ParseMagnitude(s, base, &neg, &mag, &ovf, &any);
  // Without digits the end pointer goes back to the very start, before any spaces or sign, which
  // is how a caller tells this from a parsed 0. Only a bad base sets errno.
  if (!p || !any) {
    if (end) *end = s;
    if (!p) errno = EINVAL;
    return 0;
  }
  if (end) *end = p;
  // Negating lo directly would overflow, so it is moved one towards zero and the one added back as
  // unsigned. For INT32_MIN this gives 2147483647 + 1 = 2147483648.
  uint64_t limit = neg ? static_cast<uint64_t>(-(lo + 1)) + 1 : static_cast<uint64_t>(hi);
  if (ovf || mag > limit) {
    errno = ERANGE;
    return neg ? lo : hi;
  }
  // The negation is done in unsigned arithmetic so that the lowest 64-bit value works too: its
  // magnitude 2^63 cannot be held as a positive int64_t.
  return neg ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

template <class C>
uint32_t ParseUnsigned32(const C* s, const C** end, int base) {
  if (!s) {
    if (end) *end = s;
    return 0;
  }
  bool neg, ovf, any;
  uint64_t mag;
  const C* p = ParseMagnitude(s, base, &neg, &mag, &ovf, &any);
  if (!p || !any) {
    if (end) *end = s;
    return 0;
  }
  if (end) *end = p;
  // The range is checked on the magnitude, before the sign. "-1" is therefore no error and wraps
  // to 4294967295 below, while "4294967296" gives UINT32_MAX and ERANGE.
  if (ovf || mag > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  uint32_t v = static_cast<uint32_t>(mag);
  return neg ? static_cast<uint32_t>(0u - v) : v;
}

}  // namespace

// The 32-bit limits are passed explicitly, so the result is clamped to the range of a Windows LONG
// whatever the host's long is.
LONG StrToLong(const char* s, const char** end, int base) {
  return static_cast<LONG>(ParseSigned<char>(s, end, base, INT32_MIN, INT32_MAX));
}
ULONG StrToULong(const char* s, const char** end, int base) { return ParseUnsigned32<char>(s, end, base); }
LONGLONG StrToInt64(const char* s, const char** end, int base) {
  return ParseSigned<char>(s, end, base, INT64_MIN, INT64_MAX);
}
LONG WcsToLong(const WCHAR* s, const WCHAR** end, int base) {
  return static_cast<LONG>(ParseSigned<char16_t>(s, end, base, INT32_MIN, INT32_MAX));
}
ULONG WcsToULong(const WCHAR* s, const WCHAR** end, int base) { return ParseUnsigned32<char16_t>(s, end, base); }
LONGLONG WcsToInt64(const WCHAR* s, const WCHAR** end, int base) {
  return ParseSigned<char16_t>(s, end, base, INT64_MIN, INT64_MAX);
}
int WToI(const WCHAR* s) { return static_cast<int>(ParseSigned<char16_t>(s, nullptr, 10, INT32_MIN, INT32_MAX)); }
int AToI(const char* s) { return static_cast<int>(ParseSigned<char>(s, nullptr, 10, INT32_MIN, INT32_MAX)); }

// ---- Formatting ---------------------------------------------------------------------

namespace {

// Width is a minimum: longer text is never cut. Padding on the right is always spaces; fill
// applies only on the left.
void Pad(std::u16string& out, std::u16string_view body, int width, bool left, char16_t fill = u' ') {
  size_t w = width > 0 ? static_cast<size_t>(width) : 0;
  if (body.size() >= w) {
    out += body;
  } else if (left) {
    out += body;
    out.append(w - body.size(), u' ');
  } else {
    out.append(w - body.size(), fill);
    out += body;
  }
}

}  // namespace

// Walks the wide format and reads each specification by Windows rules. Numbers go to snprintf
// through a rebuilt narrow specification, while characters, strings and pointers are formed here.
// The arguments must match the specifications in type and order, since va_arg cannot check them. A
// null format gives empty text.
std::u16string VFormatW(const WCHAR* fmt, va_list ap) {
  std::u16string out;
  if (!fmt) return out;
  const WCHAR* p = fmt;
  while (*p) {
    if (*p != u'%') {
      out.push_back(*p++);
      continue;
    }
    const WCHAR* specStart = p++;
    if (*p == u'%') {
      out.push_back(u'%');
      ++p;
      continue;
    }
    std::string flags;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
      // Repeated flags are kept once, so the rebuilt specification cannot grow with the format.
      if (flags.find(static_cast<char>(*p)) == std::string::npos) flags.push_back(static_cast<char>(*p));
      ++p;
    }
    bool left = flags.find('-') != std::string::npos;
    int width = -1;
    if (*p == u'*') {
      width = va_arg(ap, int);
      if (width < 0) {
        left = true;
        if (flags.find('-') == std::string::npos) flags.push_back('-');
        // -INT_MIN does not fit in an int, so the largest int stands in for it.
        width = width == INT_MIN ? INT_MAX : -width;
      }
      ++p;
    } else {
      while (*p >= u'0' && *p <= u'9') {
        width = (width < 0 ? 0 : width);
        // Digits past this point are read but no longer counted, which holds the width to 999999
        // at most and keeps the multiplication from overflowing. The precision below is held the
        // same way.
        if (width < 100000) width = width * 10 + (*p - u'0');
        ++p;
      }
    }
    int prec = -1;
    if (*p == u'.') {
      ++p;
      prec = 0;
      if (*p == u'*') {
        prec = va_arg(ap, int);
        // A negative precision from an argument means none was given. A lone dot, by contrast,
        // leaves 0, which makes "%.s" print nothing.
        if (prec < 0) prec = -1;
        ++p;
      } else {
        while (*p >= u'0' && *p <= u'9') {
          if (prec < 100000) prec = prec * 10 + (*p - u'0');
          ++p;
        }
      }
    }
    // Length: 0 int, 1 short (h), 2 char (hh), 3 64-bit (ll, I64), 4 size (z, I, t),
    // 5 intmax (j), 6 long double (L), 7 wide (l, w), 8 32-bit (I32).
    int len = 0;
    bool narrowStr = false, wideStr = false;
    if (*p == u'h') {
      ++p;
      if (*p == u'h') {
        ++p;
        len = 2;
      } else {
        len = 1;
      }
      narrowStr = true;
    } else if (*p == u'l') {
      ++p;
      if (*p == u'l') {
        ++p;
        len = 3;
      } else {
        len = 8;  // Windows long is 32 bits
        // Matters only to the character and string conversions. The integer conversions have no
        // case for length 8 and read a plain int by default.
        wideStr = true;
      }
    } else if (*p == u'w') {
      ++p;
      wideStr = true;
    } else if (*p == u'I') {
      if (p[1] == u'6' && p[2] == u'4') {
        p += 3;
        len = 3;
      } else if (p[1] == u'3' && p[2] == u'2') {
        p += 3;
        len = 8;
      } else {
        ++p;
        len = 4;
      }
    } else if (*p == u'z' || *p == u't') {
      ++p;
      len = 4;
    } else if (*p == u'j') {
      ++p;
      len = 5;
    } else if (*p == u'L') {
      ++p;
      len = 6;
    }
    WCHAR conv = *p;
    if (!conv) {
      // The format ended inside a specification, so its beginning is kept as text: "50%" comes out
      // as "50%".
      out.append(specStart, p);
      break;
    }
    ++p;
    // The length prefix is left out because the value has been widened by the time it is printed:
    // "%-5hd" becomes "%-5lld".
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (prec >= 0) spec += "." + std::to_string(prec);
    char buf[512];
    auto emitNumber = [&](const std::string& s) {
      for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    };
    auto snp = [&](const std::string& f, auto v) {
      int n = std::snprintf(buf, sizeof buf, f.c_str(), v);
      if (n < 0) return std::string();
      if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
      // The first call returned the full length needed, so the second fits exactly. The extra
      // character is for the terminator and is taken off again by resize.
      std::string big(static_cast<size_t>(n) + 1, '\0');
      std::snprintf(big.data(), big.size(), f.c_str(), v);
      big.resize(static_cast<size_t>(n));
      return big;
    };
    switch (conv) {
      case u'd':
      case u'i': {
        long long v;
        switch (len) {
          // Small types arrive as int, so the cast brings back the width the format asked for:
          // "%hd" with 65535 prints -1.
          case 1: v = static_cast<short>(va_arg(ap, int)); break;
          case 2: v = static_cast<signed char>(va_arg(ap, int)); break;
          case 3: v = va_arg(ap, long long); break;
          case 4: v = static_cast<long long>(va_arg(ap, ptrdiff_t)); break;
          case 5: v = static_cast<long long>(va_arg(ap, intmax_t)); break;
          default: v = va_arg(ap, int); break;
        }
        emitNumber(snp(spec + "lld", v));
        break;
      }
      case u'u':
      case u'x':
      case u'X':
      case u'o': {
        unsigned long long v;
        switch (len) {
          case 1: v = static_cast<unsigned short>(va_arg(ap, unsigned)); break;
          case 2: v = static_cast<unsigned char>(va_arg(ap, unsigned)); break;
          case 3: v = va_arg(ap, unsigned long long); break;
          case 4: v = va_arg(ap, size_t); break;
          case 5: v = static_cast<unsigned long long>(va_arg(ap, uintmax_t)); break;
          default: v = va_arg(ap, unsigned); break;
        }
        emitNumber(snp(spec + "ll" + static_cast<char>(conv), v));
        break;
      }
      case u'e':
      case u'E':
      case u'f':
      case u'F':
      case u'g':
      case u'G':
      case u'a':
      case u'A': {
        if (len == 6) {
          long double v = va_arg(ap, long double);
          emitNumber(snp(spec + "L" + static_cast<char>(conv), v));
        } else {
          double v = va_arg(ap, double);
          emitNumber(snp(spec + static_cast<char>(conv), v));
        }
        break;
      }
      case u'p': {
        void* v = va_arg(ap, void*);
        // Always the full number of digits in capitals, without 0x: 16 digits with 64-bit
        // pointers. Width and left alignment are then applied by Pad; precision and the other
        // flags have no effect.
        std::snprintf(buf, sizeof buf, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(v)));
        std::u16string body;
        for (const char* c = buf; *c; ++c) body.push_back(static_cast<char16_t>(*c));
        Pad(out, body, width, left);
        break;
      }
      case u'c':
      case u'C': {
        // In a wide format %c takes a wide character and %C a narrow one, unless h makes %c narrow
        // or l or w makes %C wide. Strings below follow the same rule for %s and %S.
        bool narrow = conv == u'c' ? narrowStr : !wideStr;
        int v = va_arg(ap, int);
        char16_t ch;
        if (narrow) {
          char b = static_cast<char>(v);
          std::u16string u = MbToU16(std::string_view(&b, 1));
          ch = u.empty() ? u'?' : u[0];
        } else {
          ch = static_cast<char16_t>(v);
        }
        Pad(out, std::u16string_view(&ch, 1), width, left);
        break;
      }
      case u's':
      case u'S': {
        bool narrow = conv == u's' ? narrowStr : !wideStr;
        std::u16string body;
        if (narrow) {
          const char* s = va_arg(ap, const char*);
          if (!s) {
            body = u"(null)";
          } else {
            size_t n = 0;
            // Precision limits the bytes read (the text need not be terminated).
            while ((prec < 0 || n < static_cast<size_t>(prec)) && s[n]) ++n;
            body = MbToU16(std::string_view(s, n));
          }
        } else {
          const WCHAR* s = va_arg(ap, const WCHAR*);
          if (!s) {
            body = u"(null)";
          } else {
            size_t n = 0;
            while ((prec < 0 || n < static_cast<size_t>(prec)) && s[n]) ++n;
            body.assign(s, n);
          }
        }
        if (prec >= 0 && body.size() > static_cast<size_t>(prec)) body.resize(static_cast<size_t>(prec));
        Pad(out, body, width, left);
        break;
      }
      case u'n':
        // Writing through a format argument is refused; the argument is used up.
        (void)va_arg(ap, void*);
        break;
      default:
        // Not a conversion: kept as written.
        out.append(specStart, p);
        break;
    }
  }
  return out;
}

std::u16string FormatW(const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = VFormatW(fmt, ap);
  va_end(ap);
  return s;
}

// Returns the length without the terminator, or -1 when the text did not fit. In that case the
// buffer still holds the beginning, terminated. A text of exactly count units does not fit.
int SPrintfW(WCHAR* buf, size_t count, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::u16string s = VFormatW(fmt, ap);
  va_end(ap);
  if (!buf || count == 0) return -1;
  bool fits = s.size() < count;
  StrCopy(buf, count, s);
  return fits ? static_cast<int>(s.size()) : -1;
}

// ---- Hexadecimal and percent forms of bytes ------------------------------------

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The byte the two hexadecimal digits at p stand for; -1 when they are not two.
int HexPair(const char* p) {
  // Both callers check first that two characters are there. "41" gives 4 * 16 + 1 = 65.
  int a = HexValue(p[0]), b = HexValue(p[1]);
  return a < 0 || b < 0 ? -1 : a * 16 + b;
}
}  // namespace

std::string HexBytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
  }
  return out;
}

// An odd length or any character that is no hexadecimal digit refuses the whole text. Empty input
// is valid and gives an empty string, not nullopt.
std::optional<std::string> BytesFromHex(std::string_view hex) {
  if (hex.size() % 2) return std::nullopt;
  std::string out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int v = HexPair(hex.data() + i);
    if (v < 0) return std::nullopt;
    out += static_cast<char>(v);
  }
  return out;
}

// The callback decides which bytes are escaped. It must include '%' itself if PercentDecode is to
// give the same bytes back.
std::string PercentEncode(std::string_view bytes, bool (*escape)(unsigned char)) {
  std::string out;
  for (unsigned char c : bytes) {
    if (escape(c)) {
      out += '%';
      out += kHexDigits[c >> 4];
      out += kHexDigits[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // i + 2 is the position of the second digit. For "%4" at the end of the text it equals the
    // size, so the cut-off escape is refused. A '+' has no special meaning and is kept as it is.
    if (i + 2 >= text.size()) return std::nullopt;
    int v = HexPair(text.data() + i + 1);
    if (v < 0) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

}  // namespace zv

// ---- CharUpper / CharLower / CompareString -------------------------------------------

namespace {

template <WCHAR (*Map)(WCHAR)>
LPWSTR MapWide(LPWSTR s) {
  if (!s) return s;
  // A value with nothing above its low 16 bits is not an address but one character, and the result
  // comes back in the same form: 0x61 through ToUpperW returns 0x41. Real text is changed in
  // place.
  if ((reinterpret_cast<uintptr_t>(s) >> 16) == 0) {
    WCHAR c = Map(static_cast<WCHAR>(reinterpret_cast<uintptr_t>(s)));
    return reinterpret_cast<LPWSTR>(static_cast<uintptr_t>(c));
  }
  for (WCHAR* p = s; *p; ++p) *p = Map(*p);
  return s;
}

// One byte of the ANSI code page through the wide mapping, when it stays one byte.
template <WCHAR (*Map)(WCHAR)>
char MapByte(char b) {
  if (static_cast<unsigned char>(b) < 0x80) {
    WCHAR c = Map(static_cast<WCHAR>(static_cast<unsigned char>(b)));
    return static_cast<char>(c);
  }
  std::u16string w = zv::MbToU16(std::string_view(&b, 1));
  // A byte without a character of its own, such as a lone lead byte, is left as it is.
  if (w.size() != 1 || w[0] == 0xFFFD) return b;
  bool used = false;
  std::string back = zv::U16ToMb(std::u16string(1, Map(w[0])), CP_ACP, &used);
  // The mapped character may be missing from the code page or need two bytes, and then the
  // original byte stays so the text keeps its length. In 1252, byte 0xFF becomes U+0178 and fits
  // as 0x9F.
  return (!used && back.size() == 1) ? back[0] : b;
}

template <WCHAR (*Map)(WCHAR)>
LPSTR MapNarrow(LPSTR s) {
  if (!s) return s;
  if ((reinterpret_cast<uintptr_t>(s) >> 16) == 0) {
    char c = MapByte<Map>(static_cast<char>(reinterpret_cast<uintptr_t>(s) & 0xFF));
    return reinterpret_cast<LPSTR>(static_cast<uintptr_t>(static_cast<unsigned char>(c)));
  }
  UINT cp = zv::AnsiCodePage();
  for (char* p = s; *p; ++p) {
    if (IsDBCSLeadByteEx(cp, static_cast<BYTE>(*p))) {
      // A lead byte right before the terminator has no trail; stepping over it as a pair would
      // carry the loop past the end of the text.
      if (!p[1]) break;
      ++p;  // double-byte characters have no case
      continue;
    }
    *p = MapByte<Map>(*p);
  }
  return s;
}

// Of the flags only NORM_IGNORECASE has an effect. The CSTR results are all non-zero, which leaves
// 0 free to mean failure in the callers.
int CompareU16(DWORD flags, std::u16string_view a, std::u16string_view b) {
  int c = (flags & NORM_IGNORECASE) ? zv::CompareNoCase(a, b) : a.compare(b);
  return c < 0 ? CSTR_LESS_THAN : (c == 0 ? CSTR_EQUAL : CSTR_GREATER_THAN);
}

}  // namespace

LPSTR CharUpperA(LPSTR s) { return MapNarrow<ToUpperW>(s); }
LPWSTR CharUpperW(LPWSTR s) { return MapWide<ToUpperW>(s); }
LPSTR CharLowerA(LPSTR s) { return MapNarrow<ToLowerW>(s); }
LPWSTR CharLowerW(LPWSTR s) { return MapWide<ToLowerW>(s); }

// The locale is ignored, so the order is the same everywhere. A length of -1 means up to the
// terminator; an explicit length may be 0 and may take in zeros, which are then compared too.
int CompareStringW(LCID, DWORD flags, LPCWSTR a, int na, LPCWSTR b, int nb) {
  if (!a || !b || na < -1 || nb < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::u16string_view x(a, na == -1 ? zv::StrLen(a) : static_cast<size_t>(na));
  std::u16string_view y(b, nb == -1 ? zv::StrLen(b) : static_cast<size_t>(nb));
  return CompareU16(flags, x, y);
}

int CompareStringA(LCID, DWORD flags, LPCSTR a, int na, LPCSTR b, int nb) {
  if (!a || !b || na < -1 || nb < -1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string_view x(a, na == -1 ? std::strlen(a) : static_cast<size_t>(na));
  std::string_view y(b, nb == -1 ? std::strlen(b) : static_cast<size_t>(nb));
  // Both texts are compared as UTF-16, so the order and the case folding match CompareStringW and
  // do not follow the byte values of the code page.
  return CompareU16(flags, zv::MbToU16(x), zv::MbToU16(y));
}
