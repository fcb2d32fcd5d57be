/*
 * Turns the text of a resource script into a binary container, one line at a time. Compile reads
 * the file and passes its text to CompileText, which runs a fresh Compiler: Run hands each line to
 * Statement, which splits it into tokens, checks the operands and adds a resource to the builder.
 * Strings are the exception, collected in a map and added after the last line. The line number and
 * the current language are shared state, so the order of lines matters. An error ends its
 * statement but not the run, so one run can report several; any error leaves the container empty.
 */
#include "tools/zvrc/compiler.h"

#include <array>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/base/endian.h"
#include "platform/base/strings.h"

namespace fs = std::filesystem;
using zv::res::Key;

namespace zvrc {
namespace {

// Resource type numbers as they are stored in the container; they are fixed values that readers
// look up, so they must not be renumbered.
constexpr uint16_t kRtBitmap = 2;
constexpr uint16_t kRtIcon = 3;
constexpr uint16_t kRtDialog = 5;
constexpr uint16_t kRtString = 6;
constexpr uint16_t kRtRcdata = 10;
constexpr uint16_t kRtGroupIcon = 14;
constexpr uint16_t kRtMenu = 4;
constexpr uint16_t kRtVersion = 16;
constexpr uint16_t kRtToolbar = 241;
// Checked before the buffer for an input file is allocated.
constexpr uint64_t kMaxInputFile = 256ull * 1024 * 1024;

// The quoted flag outlives the quotes because it changes meaning: 12 is a number but "12" is a
// name, and "END" in quotes does not close a pop-up.
struct Token {
  std::string text;
  bool quoted = false;
};

// Folds ASCII letters only and ignores the locale, which is enough for matching keywords.
std::string Upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Writes one to three bytes, enough for code points up to 0xFFFF, the largest that four
// hexadecimal digits can give. For example 0x20AC becomes E2 82 AC. The caller has already refused
// surrogates.
void PutUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Splits a line into tokens; false with a message on a bad quote or escape.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& err) {
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    // A carriage return counts as a blank, which is how lines ending in CR LF are accepted.
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    Token t;
    if (c == '"') {
      t.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        char d = line[i++];
        if (d == '"') {
          closed = true;
          break;
        }
        if (d != '\\') {
          t.text += d;
          continue;
        }
        // A backslash as the last character leaves the quote open, so it is reported as a missing
        // closing quote.
        if (i >= line.size()) break;
        char e = line[i++];
        switch (e) {
          case '\\': t.text += '\\'; break;
          case '"': t.text += '"'; break;
          case 'n': t.text += '\n'; break;
          case 'r': t.text += '\r'; break;
          case 't': t.text += '\t'; break;
          case '0': t.text += '\0'; break;
          case 'u': {
            // i already points at the first digit here, so all four must lie within the line
            // before any is read.
            if (i + 4 > line.size()) {
              err = "\\u needs four hexadecimal digits";
              return false;
            }
            uint32_t v = 0;
            for (int k = 0; k < 4; ++k) {
              char h = line[i + k];
              int d2 = (h >= '0' && h <= '9') ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
              if (d2 < 0) {
                err = "\\u needs four hexadecimal digits";
                return false;
              }
              v = v * 16 + static_cast<uint32_t>(d2);
            }
            if (v >= 0xD800 && v <= 0xDFFF) {
              err = "\\u cannot name a surrogate";
              return false;
            }
            i += 4;
            PutUtf8(t.text, v);
            break;
          }
          default:
            err = std::string("unknown escape \\") + e;
            return false;
        }
      }
      if (!closed) {
        err = "missing closing quote";
        return false;
      }
    } else {
      // Words have no escapes: a backslash is kept as it stands. A quote may only open a token, so
      // ab"c" is an error.
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
        if (line[i] == '"') {
          err = "quote inside a word";
          return false;
        }
        t.text += line[i++];
      }
    }
    // An empty pair of quotes still yields a token, with empty text and quoted set, so it counts
    // as an operand.
    out.push_back(std::move(t));
  }
  return true;
}

// Accepts decimal, or hexadecimal after 0x; a leading zero alone does not change the base, so 010
// is ten. Signs, blanks and a bare "0x" are refused. v is written only on success.
bool ParseNumber(const std::string& s, uint32_t max, uint32_t& v) {
  if (s.empty()) return false;
  int base = 10;
  size_t i = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    i = 2;
  }
  uint64_t acc = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
    if (d < 0) return false;
    acc = acc * base + static_cast<uint64_t>(d);
    // Testing after each digit keeps acc at or below a 32-bit max, so the next multiplication
    // cannot overflow 64 bits however long the text is.
    if (acc > max) return false;
  }
  v = static_cast<uint32_t>(acc);
  return true;
}

// Detects bad UTF-8 by its result: a replacement character in the output counts as a conversion
// failure unless the input itself contains the three bytes that spell U+FFFD.
bool ToU16Checked(const std::string& utf8, std::u16string& out) {
  out = zv::ToU16(utf8);
  if (out.find(u'\uFFFD') != std::u16string::npos && utf8.find("\xEF\xBF\xBD") == std::string::npos) return false;
  return true;
}

class Compiler {
 public:
  explicit Compiler(const fs::path& script) : script_(script), folder_(script.parent_path()) {}

  // Works once per Compiler, since the result is moved out at the end and the builder keeps what
  // was added.
  Result Run(const std::string& text) {
    result_.inputs.push_back(script_);
    // A UTF-8 byte order mark, as some editors write it, is not part of line 1.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      Statement(line);
    }
    // Strings wait until here because the 16 entries of a block may be scattered over the script,
    // with other statements and LANGUAGE lines between them.
    for (auto& [block, strings] : strings_) EmitStringBlock(block.first, block.second, strings);
    if (result_.errors.empty()) {
      std::string err;
      if (!builder_.Build(result_.container, err)) Error(err);
    }
    // Also covers an error from Build itself, so a caller does not get a partial container along
    // with errors.
    if (!result_.errors.empty()) result_.container.clear();
    return std::move(result_);
  }

 private:
  // Uses the current line number, so code that runs after the last line must set lineNo_ first if
  // it wants to point at an earlier one.
  void Error(const std::string& msg) {
    result_.errors.push_back(script_.string() + ":" + std::to_string(lineNo_) + ": " + msg);
  }

  bool KeyOf(const Token& t, const char* what, Key& k) {
    uint32_t v = 0;
    // An unquoted token that starts with a digit must be a number in full: 2ND is an error, while
    // "2ND" in quotes is a name.
    if (!t.quoted && !t.text.empty() && t.text[0] >= '0' && t.text[0] <= '9') {
      if (!ParseNumber(t.text, 0xFFFF, v)) {
        Error(std::string("bad ") + what + " \"" + t.text + "\": a number must be 0 to 65535");
        return false;
      }
      k = Key::Num(static_cast<uint16_t>(v));
      return true;
    }
    if (t.text.empty()) {
      Error(std::string("empty ") + what);
      return false;
    }
    if (!t.quoted)
      for (char c : t.text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
          Error(std::string("bad ") + what + " \"" + t.text + "\": a name is letters, digits and '_' (or quoted)");
          return false;
        }
    std::u16string name;
    if (!ToU16Checked(t.text, name)) {
      Error(std::string(what) + " is not valid UTF-8");
      return false;
    }
    if (name.size() > zv::res::kMaxNameLength || name.find(u'\0') != std::u16string::npos) {
      Error(std::string("bad ") + what + ": a name has 1 to " + std::to_string(zv::res::kMaxNameLength) +
            " characters and no zero");
      return false;
    }
    k = Key::Name(name);
    return true;
  }

  bool ReadFile(const Token& t, std::vector<uint8_t>& bytes) {
    fs::path p = fs::path(t.text);
    if (p.is_relative()) p = folder_ / p;
    // Recorded before the file is looked for, so the inputs list also names a file that turns out
    // to be missing.
    result_.inputs.push_back(p);
    std::error_code ec;
    if (!fs::is_regular_file(p, ec)) {
      Error("cannot find file " + p.string());
      return false;
    }
    const auto size = fs::file_size(p, ec);
    if (ec || size > kMaxInputFile) {
      Error("file too large or unreadable: " + p.string());
      return false;
    }
    std::ifstream in(p, std::ios::binary);
    bytes.resize(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
      Error("cannot read file " + p.string());
      return false;
    }
    return true;
  }

  // Files the resource under the language in force at this line. A refusal by the builder becomes
  // a script error that names the type, id and language.
  void Add(const Key& type, const Key& id, std::vector<uint8_t> data) {
    std::string err;
    if (!builder_.Add(type, id, language_, std::move(data), err)) Error(err + " (type " + Describe(type) + ", id " + Describe(id) + ", language " + std::to_string(language_) + ")");
  }

  static std::string Describe(const Key& k) { return k.isName ? zv::ToUtf8(k.name) : std::to_string(k.number); }

  void Statement(const std::string& raw) {
    std::vector<Token> tok;
    std::string err;
    size_t first = raw.find_first_not_of(" \t\r");
    if (first == std::string::npos) return;
    // Comments are recognised only at the start of a line; later in a line, # and // are ordinary
    // characters.
    if (raw[first] == '#' || raw.compare(first, 2, "//") == 0) return;
    if (!Tokenize(raw, tok, err)) {
      Error(err);
      return;
    }
    if (tok.empty()) return;
    if (tok[0].quoted) {
      Error("a statement starts with a keyword");
      return;
    }
    const std::string kw = Upper(tok[0].text);
    // Checks the exact number of tokens, keyword included, and reports the expected form. Callers
    // test it first, before they index into tok.
    auto want = [&](size_t n, const char* form) {
      if (tok.size() == n) return true;
      Error(std::string("expected: ") + form);
      return false;
    };
    Key type, id;
    std::vector<uint8_t> bytes;
    if (kw == "LANGUAGE") {
      uint32_t v = 0;
      if (!want(2, "LANGUAGE <langid>")) return;
      if (tok[1].quoted || !ParseNumber(tok[1].text, 0xFFFF, v)) {
        Error("bad language \"" + tok[1].text + "\": a number 0 to 65535");
        return;
      }
      language_ = static_cast<uint16_t>(v);
    } else if (kw == "STRING") {
      if (!want(3, "STRING <id> \"<text>\"")) return;
      uint32_t v = 0;
      if (tok[1].quoted || !ParseNumber(tok[1].text, 0xFFFF, v)) {
        Error("bad string id \"" + tok[1].text + "\": a number 0 to 65535");
        return;
      }
      if (!tok[2].quoted) {
        Error("the text of a string is quoted");
        return;
      }
      std::u16string text;
      if (!ToU16Checked(tok[2].text, text)) {
        Error("string text is not valid UTF-8");
        return;
      }
      if (text.size() > 0xFFFF) {
        Error("string longer than 65535 characters");
        return;
      }
      // A string table is stored in blocks of 16: the upper 12 bits of the id plus one give the
      // block, the lower 4 bits the slot. Id 17 goes to block 2, slot 1; id 65535 to block 4096,
      // slot 15. The language is part of the key, so the same id may be defined once per language.
      auto& block = strings_[{language_, static_cast<uint16_t>((v >> 4) + 1)}];
      if (block[v & 15].set) {
        Error("string " + std::to_string(v) + " already defined at line " + std::to_string(block[v & 15].line));
        return;
      }
      // Keeps the line for later messages: a duplicate names the first definition, and a failing
      // block is reported at its first string.
      block[v & 15] = {true, lineNo_, text};
    } else if (kw == "BITMAP") {
      if (!want(3, "BITMAP <id> <file.bmp>") || !KeyOf(tok[1], "id", id) || !ReadFile(tok[2], bytes)) return;
      // 14 bytes of file header plus 12, the size of the smallest bitmap header; this also makes
      // the four-byte read at offset 14 valid.
      if (bytes.size() < 14 + 12 || bytes[0] != 'B' || bytes[1] != 'M') {
        Error(tok[2].text + " is not a BMP file");
        return;
      }
      const uint32_t dib = zv::le::get32(bytes.data(), 14);
      // The header's own size field must fit in the file. The sum is made in 64 bits because a
      // size near 0xFFFFFFFF would wrap around in 32.
      if (dib < 12 || 14 + uint64_t(dib) > bytes.size()) {
        Error(tok[2].text + ": damaged BMP header");
        return;
      }
      // A bitmap resource starts at the bitmap header, so the file header is cut off.
      bytes.erase(bytes.begin(), bytes.begin() + 14);
      Add(Key::Num(kRtBitmap), id, std::move(bytes));
    } else if (kw == "ICON") {
      if (!want(3, "ICON <id> <file.ico>") || !KeyOf(tok[1], "id", id) || !ReadFile(tok[2], bytes)) return;
      Icon(id, bytes, tok[2].text);
    } else if (kw == "DIALOG") {
      if (!want(3, "DIALOG <id> <file>") || !KeyOf(tok[1], "id", id) || !ReadFile(tok[2], bytes)) return;
      Add(Key::Num(kRtDialog), id, std::move(bytes));
    } else if (kw == "RCDATA" && tok.size() == 3) {
      if (!KeyOf(tok[1], "id", id) || !ReadFile(tok[2], bytes)) return;
      Add(Key::Num(kRtRcdata), id, std::move(bytes));
    } else if (kw == "FILE" || kw == "RCDATA") {
      if (!want(4, kw == "FILE" ? "FILE <type> <id> <file>" : "RCDATA <id> <file>  or  RCDATA <type> <id> <file>")) return;
      if (!KeyOf(tok[1], "type", type) || !KeyOf(tok[2], "id", id) || !ReadFile(tok[3], bytes)) return;
      Add(type, id, std::move(bytes));
    } else if (kw == "TOOLBAR") {
      Toolbar(tok);
    } else if (kw == "MENU") {
      Menu(tok);
    } else if (kw == "VERSION") {
      Version(tok);
    } else {
      Error("unknown statement \"" + tok[0].text + "\"");
    }
  }

  bool Number(const Token& t, uint32_t max, const char* what, uint32_t& v) {
    if (t.quoted || !ParseNumber(t.text, max, v)) {
      Error(std::string("bad ") + what + " \"" + t.text + "\": a number 0 to " + std::to_string(max));
      return false;
    }
    return true;
  }

  // Puts the low byte first whatever the host's byte order; bits above 16 are dropped, so callers
  // check ranges themselves.
  static void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
  }
  static void PutText(std::vector<uint8_t>& out, const std::u16string& t) {
    for (char16_t c : t) Put16(out, c);
    Put16(out, 0);
  }

  // TOOLBAR <id> <width> <height> <command | SEPARATOR>...
  void Toolbar(const std::vector<Token>& tok) {
    Key id;
    uint32_t w = 0, h = 0;
    if (tok.size() < 4) {
      Error("expected: TOOLBAR <id> <width> <height> <command | SEPARATOR>...");
      return;
    }
    if (!KeyOf(tok[1], "id", id) || !Number(tok[2], 0xFFFF, "width", w) || !Number(tok[3], 0xFFFF, "height", h)) return;
    std::vector<uint8_t> out;
    Put16(out, 1);
    Put16(out, w);
    Put16(out, h);
    // The items start at token 4, so "TOOLBAR 1 16 15 100 SEPARATOR 101" stores a count of 3
    // followed by 100, 0, 101.
    Put16(out, static_cast<uint32_t>(tok.size() - 4));
    for (size_t i = 4; i < tok.size(); ++i) {
      uint32_t command = 0;
      if (!tok[i].quoted && Upper(tok[i].text) == "SEPARATOR")
        command = 0;
      else if (!Number(tok[i], 0xFFFF, "command", command))
        return;
      Put16(out, command);
    }
    // The count written above would have been cut to 16 bits, but this return keeps such a block
    // from being added.
    if (tok.size() - 4 > 0xFFFF) {
      Error("more than 65535 toolbar items");
      return;
    }
    Add(Key::Num(kRtToolbar), id, std::move(out));
  }

  // MENU <id> <item>...: POPUP "<text>" <item>... END | <command> "<text>" |
  // SEPARATOR; the standard menu template.
  void Menu(const std::vector<Token>& tok) {
    Key id;
    if (tok.size() < 3 || !KeyOf(tok[1], "id", id)) {
      if (tok.size() < 3) Error("expected: MENU <id> <item>... (POPUP \"<text>\" ... END, <command> \"<text>\", SEPARATOR)");
      return;
    }
    std::vector<uint8_t> out;
    // The template header: two zero words, version and header size, with the items directly after
    // them.
    Put16(out, 0);
    Put16(out, 0);
    size_t at = 2;
    if (!MenuLevel(tok, at, out, 0)) return;
    if (at != tok.size()) {
      Error("END without POPUP in the menu");
      return;
    }
    Add(Key::Num(kRtMenu), id, std::move(out));
  }
  // Items up to END (depth > 0) or the end of the line; the last gets MF_END.
  bool MenuLevel(const std::vector<Token>& tok, size_t& at, std::vector<uint8_t>& out, int depth) {
    constexpr uint16_t kPopup = 0x10, kEnd = 0x80;
    // An offset and not a pointer, because out grows and may move while later items and nested
    // levels are appended.
    size_t last = std::string::npos;  // the offset of the last item's flags
    for (;;) {
      if (at == tok.size() || (!tok[at].quoted && Upper(tok[at].text) == "END")) {
        // The top level must stop at the end of the line and a pop-up must stop at END; the two
        // other combinations are the errors reported here.
        if ((at == tok.size()) != (depth == 0)) {
          Error(depth ? "POPUP without END in the menu" : "END without POPUP in the menu");
          return false;
        }
        if (last == std::string::npos) {
          Error("an empty menu or pop-up");
          return false;
        }
        // Flags are stored low byte first, so the end mark 0x80 belongs in the byte at last
        // itself. Which item is last is known only now, hence the late change.
        out[last] |= kEnd;
        // Steps over the END that closed this pop-up, so the calling level continues with the next
        // item.
        if (at < tok.size()) ++at;
        return true;
      }
      const std::string word = tok[at].quoted ? "" : Upper(tok[at].text);
      std::u16string text;
      last = out.size();
      if (word == "POPUP") {
        // Levels run from 0 to 7, so an item on level 7 cannot open another one. The limit also
        // bounds the recursion.
        if (depth >= 7 || at + 1 >= tok.size() || !tok[at + 1].quoted || !ToU16Checked(tok[at + 1].text, text)) {
          Error(depth >= 7 ? "menu pop-ups nested deeper than 8" : "POPUP takes a quoted text");
          return false;
        }
        at += 2;
        // A pop-up has flags and text but no command word; its items follow directly, written by
        // the nested call.
        Put16(out, kPopup);
        PutText(out, text);
        if (!MenuLevel(tok, at, out, depth + 1)) return false;
      } else if (word == "SEPARATOR") {
        ++at;
        // Flags 0, command 0 and an empty text, which is only its terminator.
        Put16(out, 0);
        Put16(out, 0);
        Put16(out, 0);
      } else {
        uint32_t command = 0;
        if (!Number(tok[at], 0xFFFF, "menu command", command)) return false;
        if (at + 1 >= tok.size() || !tok[at + 1].quoted || !ToU16Checked(tok[at + 1].text, text)) {
          Error("a menu command takes a quoted text");
          return false;
        }
        at += 2;
        Put16(out, 0);
        Put16(out, command);
        PutText(out, text);
      }
    }
  }

  // VERSION <id> <file version a.b.c.d> <product version a.b.c.d> <table>
  // ["<key>" "<value>"]...: a version block with the fixed part, one string
  // table (8 hex digits: language and code page) and its translation.
  void Version(const std::vector<Token>& tok) {
    Key id;
    // Five fixed tokens, then keys and values in pairs, so the rest must be an even number.
    if (tok.size() < 5 || (tok.size() - 5) % 2) {
      Error("expected: VERSION <id> <a.b.c.d> <a.b.c.d> <table> [\"<key>\" \"<value>\"]...");
      return;
    }
    if (!KeyOf(tok[1], "id", id)) return;
    uint32_t file[4] = {}, product[4] = {};
    if (!Quad(tok[2], file) || !Quad(tok[3], product)) return;
    const std::string& table = tok[4].text;
    uint32_t translation = 0;
    // The 0x prefix makes ParseNumber read the digits as hexadecimal; the length test comes first,
    // so 409 without its leading zero is refused.
    if (table.size() != 8 || !ParseNumber("0x" + table, 0xFFFFFFFFu, translation)) {
      Error("bad string table \"" + table + "\": 8 hexadecimal digits (language and code page)");
      return;
    }
    std::vector<uint8_t> strings;
    for (size_t i = 5; i < tok.size(); i += 2) {
      std::u16string key, value;
      if (!tok[i].quoted || !tok[i + 1].quoted || !ToU16Checked(tok[i].text, key) || !ToU16Checked(tok[i + 1].text, value)) {
        Error("version keys and values are quoted UTF-8 texts");
        return;
      }
      std::vector<uint8_t> v;
      PutText(v, value);
      // For text the value length counts characters including the terminator, not bytes: "1.0"
      // gives 4.
      Child(strings, VersionNode(key, v, static_cast<uint32_t>(value.size() + 1), 1, {}));
    }
    std::vector<uint8_t> fixed;
    // The fixed part is 13 double words, 52 bytes, which must agree with the value length given
    // for the root node below.
    Put32(fixed, 0xFEEF04BD);
    Put32(fixed, 0x00010000);
    Put32(fixed, file[0] << 16 | file[1]);
    Put32(fixed, file[2] << 16 | file[3]);
    Put32(fixed, product[0] << 16 | product[1]);
    Put32(fixed, product[2] << 16 | product[3]);
    Put32(fixed, 0x3F);     // the flags' mask
    Put32(fixed, 0);        // no flags
    Put32(fixed, 0x40004);  // NT, 32-bit
    Put32(fixed, 1);        // an application
    for (int i = 0; i < 3; ++i) Put32(fixed, 0);  // subtype, date
    std::u16string tableKey(table.begin(), table.end());
    std::vector<uint8_t> stringInfo, varInfo, root;
    // Nodes are built from the inside out, because each one stores its total length and needs its
    // children complete.
    Child(stringInfo, VersionNode(tableKey, {}, 0, 1, strings));
    std::vector<uint8_t> pair;
    // The halves are swapped so that the language comes first in memory: table 040904b0 gives
    // 0x04B00409, stored as 09 04 B0 04.
    Put32(pair, (translation >> 16) | (translation << 16));
    std::vector<uint8_t> var;
    Child(var, VersionNode(u"Translation", pair, 4, 0, {}));
    Child(root, VersionNode(u"StringFileInfo", {}, 0, 1, stringInfo));
    Child(root, VersionNode(u"VarFileInfo", {}, 0, 1, var));
    std::vector<uint8_t> block = VersionNode(u"VS_VERSION_INFO", fixed, 52, 0, root);
    if (block.size() > 0xFFFF) {
      Error("the version block is longer than 65535 bytes");
      return;
    }
    Add(Key::Num(kRtVersion), id, std::move(block));
  }
  // Splits at the first three dots and leaves the rest to the fourth part, so 1.2.3.4.5 fails on
  // "4.5". Missing or empty parts fail too; no part is filled in as zero.
  bool Quad(const Token& t, uint32_t out[4]) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
      const size_t dot = t.text.find('.', start);
      const std::string part = t.text.substr(start, i < 3 ? dot - start : std::string::npos);
      if ((i < 3 && dot == std::string::npos) || part.empty() || !ParseNumber(part, 0xFFFF, out[i])) {
        Error("bad version \"" + t.text + "\": four numbers 0 to 65535 with dots");
        return false;
      }
      start = dot + 1;
    }
    return true;
  }
  // Pads before a child and not after it, so each child starts on a multiple of 4 and the last one
  // adds no trailing bytes to the parent's length.
  static void Child(std::vector<uint8_t>& parent, const std::vector<uint8_t>& node) {
    while (parent.size() % 4) parent.push_back(0);
    parent.insert(parent.end(), node.begin(), node.end());
  }
  // One node: length, value length (bytes, or characters for text), type,
  // key, padding, value, padding, children. Lengths above 65535 are caught
  // on the whole block.
  static std::vector<uint8_t> VersionNode(const std::u16string& key, const std::vector<uint8_t>& value,
                                          uint32_t valueLength, uint16_t type, const std::vector<uint8_t>& children) {
    std::vector<uint8_t> n;
    // Holds the place of the length, which is filled in once the node is complete.
    Put16(n, 0);
    Put16(n, valueLength);
    Put16(n, type);
    PutText(n, key);
    while (n.size() % 4) n.push_back(0);
    n.insert(n.end(), value.begin(), value.end());
    // The padding before children is added only if there are some, so a leaf ends right after its
    // value.
    if (!children.empty()) {
      while (n.size() % 4) n.push_back(0);
      n.insert(n.end(), children.begin(), children.end());
    }
    n[0] = static_cast<uint8_t>(n.size());
    n[1] = static_cast<uint8_t>(n.size() >> 8);
    return n;
  }

  // An .ico file becomes one RT_ICON per image and an RT_GROUP_ICON directory.
  void Icon(const Key& id, const std::vector<uint8_t>& f, const std::string& name) {
    zv::ByteReader r(f.data(), f.size());
    const uint16_t reserved = r.u16le(), kind = r.u16le(), count = r.u16le();
    if (r.overrun() || reserved != 0 || kind != 1 || count == 0) {
      Error(name + " is not an icon file");
      return;
    }
    // The group directory has a 6-byte header and 14 bytes per image, against 16 in the file: the
    // 4-byte file offset is replaced by a 2-byte icon id.
    std::vector<uint8_t> group(6 + size_t(count) * 14);
    zv::le::put16(group.data(), 0, 0);
    zv::le::put16(group.data(), 2, 1);
    zv::le::put16(group.data(), 4, count);
    std::vector<std::vector<uint8_t>> images;
    for (uint16_t i = 0; i < count; ++i) {
      // e reads the fields of this entry while r skips all 16 bytes; the skip is tested first, so
      // e does not read past a truncated directory.
      zv::ByteReader e = r;
      if (!r.skip(16)) {
        Error(name + ": icon directory cut short");
        return;
      }
      uint8_t head[8];
      e.bytes(head, 8);
      const uint32_t size = e.u32le(), offset = e.u32le();
      // Offset and size come from the file, so the range is checked before the bytes are copied.
      if (size == 0 || !zv::InBounds(f.size(), offset, size)) {
        Error(name + ": image " + std::to_string(i + 1) + " lies outside the file");
        return;
      }
      images.emplace_back(f.begin() + offset, f.begin() + offset + size);
      uint8_t* g = group.data() + 6 + size_t(i) * 14;
      std::memcpy(g, head, 8);
      zv::le::put32(g, 8, size);
      zv::le::put16(g, 12, static_cast<uint16_t>(nextIconId_ + i));
    }
    // Checked before any image is added. Ids end at 65535, so the highest one used here,
    // nextIconId_ + count - 1, must not pass it; the ids already written to group are dropped on
    // return.
    if (nextIconId_ + count > 0x10000) {
      Error("too many icon images");
      return;
    }
    for (uint16_t i = 0; i < count; ++i) Add(Key::Num(kRtIcon), Key::Num(static_cast<uint16_t>(nextIconId_ + i)), std::move(images[i]));
    // Numbering runs on across icons: after one with 3 images, the next starts at 4. LANGUAGE does
    // not restart it.
    nextIconId_ += count;
    Add(Key::Num(kRtGroupIcon), id, std::move(group));
  }

  struct Str {
    bool set = false;
    int line = 0;
    std::u16string text;
  };

  // Writes all 16 slots in order, each as a length word and its characters without a terminator.
  // Slots not set get length 0, because a reader finds a string by skipping those before it; an
  // empty string therefore looks the same as an undefined one.
  void EmitStringBlock(uint16_t lang, uint16_t block, const std::array<Str, 16>& strings) {
    std::vector<uint8_t> data;
    for (const auto& s : strings) {
      data.push_back(static_cast<uint8_t>(s.text.size()));
      data.push_back(static_cast<uint8_t>(s.text.size() >> 8));
      for (char16_t c : s.text) {
        data.push_back(static_cast<uint8_t>(c));
        data.push_back(static_cast<uint8_t>(c >> 8));
      }
    }
    std::string err;
    if (!builder_.Add(Key::Num(kRtString), Key::Num(block), lang, std::move(data), err)) {
      // All lines have been read by now, so lineNo_ is moved back to the first defined string of
      // the block to give the error a useful place.
      lineNo_ = strings[0].line;
      for (const auto& s : strings)
        if (s.set) {
          lineNo_ = s.line;
          break;
        }
      Error("string table block " + std::to_string(block) + ": " + err);
    }
  }

  fs::path script_;
  fs::path folder_;
  int lineNo_ = 0;
  uint16_t language_ = 1033;
  uint32_t nextIconId_ = 1;
  std::map<std::pair<uint16_t, uint16_t>, std::array<Str, 16>> strings_;
  zv::res::Builder builder_;
  Result result_;
};

}  // namespace

// Each call gets its own Compiler, so language, icon numbering and strings do not carry over
// between scripts.
Result CompileText(const std::string& text, const fs::path& scriptPath) { return Compiler(scriptPath).Run(text); }

Result Compile(const fs::path& script) {
  // Binary mode keeps the bytes as they are; the byte order mark and carriage returns are dealt
  // with during compilation.
  std::ifstream in(script, std::ios::binary);
  if (!in) {
    Result r;
    r.errors.push_back(script.string() + ": cannot open the script");
    return r;
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return CompileText(ss.str(), script);
}

}  // namespace zvrc
