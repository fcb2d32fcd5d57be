// The stream reader: items of byte-stream input (commands, form feeds; job
// header lines and escape pairs absorbed, text bytes handed to the text
// drawing), of text lines and of the analyser's own log; the mnemonic rule,
// the parameter parser, the block reader and the macro replay frame.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ui/analyser/analyser.h"

namespace zv::analyser {

namespace {

constexpr char kEsc = 0x1B, kGs = 0x1D, kFormFeed = 0x0C;
// No data block of a command is larger (a 600 dpi A3 page in 32-bit pixels
// is about 280 MB; its data come in many blocks).
constexpr int64_t kMaxBlockBytes = int64_t{256} << 20;
constexpr size_t kParamChars = 31;

bool IsCommandByte(char c) {
  const auto s = static_cast<signed char>(c);
  return s >= 0x2D && s <= 0x7B;
}
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends the bytes of a hex line (two digits at character 1, 4, 7, ...) to
// `out` while `out` holds fewer than `limit` bytes.
void TakeHexLine(const std::string& line, std::string& out, size_t limit) {
  for (size_t i = 1; i + 1 < line.size() && out.size() < limit; i += 3) {
    const int hi = HexDigit(line[i]), lo = HexDigit(line[i + 1]);
    if (hi < 0 || lo < 0) break;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
}

}  // namespace

// A parameter text as a C integer literal of automatic base, held in 32 bits.
int32_t ParamValue(const std::string& text) {
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

void CPrintDataAnalyzer::SetMnemonic(std::string_view command) {
  size_t n = 0;
  for (size_t i = command.size(); i-- > 0;) {
    const char c = command[i];
    if (IsDigit(c) || c == '>') break;
    if (n == kMnemonicSize - 1) {
      // Longer than the buffer: no entry is this long, so the 19 letters
      // kept match none.
      break;
    }
    mnemonic[n++] = c;
  }
  mnemonic[n] = '\0';
  commandPending = 1;
}

void CPrintDataAnalyzer::HeaderLine(std::string_view line) {
  const size_t at = line.find("EN LA=");
  if (at == std::string_view::npos) return;
  if (line.substr(at + 6) == "VKX/PAGE") {
    monoLanguage = 1;
    colourRaster = 0;
    logicalFunctions = {0, 0xA8, 0xA8, 0xA8, 0xA8, 0};
  }
}

bool CPrintDataAnalyzer::ReadLine(Cursor& cur, std::string& line) {
  if (!cur.p || cur.p >= cur.end || *cur.p == '\0') return false;
  // A line ends at CR LF; a zero byte ends the input before it.
  const char* zero = static_cast<const char*>(std::memchr(cur.p, '\0', cur.Left()));
  const char* limit = zero ? zero : cur.end;
  const std::string_view rest(cur.p, static_cast<size_t>(limit - cur.p));
  const size_t crlf = rest.find("\r\n");
  if (crlf == std::string_view::npos) return false;
  line.assign(rest.substr(0, crlf));
  cur.p += crlf + 2;
  inputOffset += static_cast<uint32_t>(crlf + 2);
  return true;
}

void CPrintDataAnalyzer::StepReplay(Cursor& cur) {
  // A replay asked for while another ran starts when that one ends; a
  // macro without bytes ends at once (a few rounds at most).
  for (int round = 0; round < 4; ++round) {
    if (macroRunning && !replay_.active) {
      auto it = macros.find(macroId);
      if (it == macros.end() || !it->second) {
        macroRunning = 0;
      } else {
        // The reader leaves the buffer a recording reads.
        if (recordingMacro) CancelRecording();
        replay_.active = true;
        replay_.data = it->second;  // kept while it is read, whatever becomes of the entry
        replay_.saved = cur;
        replay_.inputKind = inputKind;
        replay_.startOffset = inputOffset;
        replay_.bitImageAdvance = bitImageAdvance;
        replay_.bitImageCompression = bitImageCompression;
        replay_.imageSettings = imageSettings;
        replay_.logicalFunctions = logicalFunctions;
        inputKind = 1;
        cur.p = replay_.data->c_str();
        cur.end = cur.p + replay_.data->size();
        macroLength = static_cast<uint32_t>(replay_.data->size());
      }
    }
    if (!(replay_.active && inputOffset - replay_.startOffset >= macroLength)) return;
    if (recordingMacro) CancelRecording();
    macroRunning = replayRequested_ ? 1 : 0;
    replayRequested_ = false;
    cur = replay_.saved;
    inputKind = replay_.inputKind;
    bitImageAdvance = replay_.bitImageAdvance;
    bitImageCompression = replay_.bitImageCompression;
    imageSettings = replay_.imageSettings;
    logicalFunctions = replay_.logicalFunctions;
    replay_.active = false;
    replay_.data.reset();
    // The engine's records start anew after a replay (path, matrix, clip
    // and line attributes of the page's set-up).
    if (lastStartedPage != 0 && lastStartedPage == pageNumber) InitRasterEngine();
    if (!macroRunning) return;
  }
}

void CPrintDataAnalyzer::RequestReplay(int32_t id) {
  macroId = id;
  macroRunning = 1;
  if (replay_.active) replayRequested_ = true;
}

int CPrintDataAnalyzer::ReadNextToken(Cursor& cur, std::string& item) {
  commandPending = 0;
  StepReplay(cur);
  item.clear();
  if (!cur.p || cur.p >= cur.end || *cur.p == '\0') return 0;
  if (inputKind != 1) {
    if (!ReadLine(cur, item)) return 0;
    if (item.size() > 4 && item.compare(0, 4, "<GS>") == 0)
      SetMnemonic(item);
    else if (item.compare(0, 4, "@RKP") == 0)
      HeaderLine(item);
    return 1;
  }
  const char* start = cur.p;
  int result = 0;
  while (cur.p < cur.end) {
    const char c = *cur.p;
    if (c == '\0') break;
    if (c == kEsc) {
      cur.p += std::min<size_t>(2, cur.Left());
    } else if (c == '@' && !currentFont) {
      const char* lf = static_cast<const char*>(std::memchr(cur.p, '\n', cur.Left()));
      const char* lineEnd = lf ? lf : cur.end;
      std::string_view line(cur.p, static_cast<size_t>(lineEnd - cur.p));
      line = line.substr(0, line.find('\0'));
      HeaderLine(line);
      cur.p = lf ? lf + 1 : cur.end;
    } else if (c == kGs) {
      ++cur.p;
      const char* cmd = cur.p;
      while (cur.p < cur.end && IsCommandByte(*cur.p)) {
        const char b = *cur.p++;
        if (IsUpper(b)) break;
        if (b == '{' && cur.p < cur.end && IsCommandByte(*cur.p) && *cur.p != '{' && !IsUpper(*cur.p)) {
          ++cur.p;
          break;
        }
      }
      const std::string_view command(cmd, static_cast<size_t>(cur.p - cmd));
      item.reserve(4 + command.size());
      item = "<GS>";
      item.append(command);
      SetMnemonic(command);
      result = 1;
      break;
    } else if (c == kFormFeed) {
      ++cur.p;
      item = "--- FF ---";
      result = 1;
      break;
    } else if (currentFont) {
      DrawTextCharacter(cur);
    } else {
      break;  // no item can be read from here on
    }
  }
  inputOffset += static_cast<uint32_t>(cur.p - start);
  return result;
}

namespace {

// The value of a parameter text as ParamValue gives it; plain decimal texts
// (an optional minus, no leading zero, at most 18 digits) are read here, any
// other through ParamValue.
int32_t ParamValueOf(std::string_view text) {
  size_t i = text.size() > 0 && text[0] == '-' ? 1 : 0;
  const size_t digits = text.size() - i;
  if (digits > 0 && digits <= 18 && (text[i] != '0' || digits == 1)) {
    int64_t v = 0;
    for (; i < text.size(); ++i) {
      const char c = text[i];
      if (!IsDigit(c)) return ParamValue(std::string(text));
      v = v * 10 + (c - '0');
    }
    if (text[0] == '-') v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  }
  return ParamValue(std::string(text));
}

}  // namespace

int CPrintDataAnalyzer::ParseParams(const std::string& item, char letter) {
  paramsParsed_ = true;
  if (item.empty()) return 1;
  size_t i = std::min<size_t>(4, item.size());
  if (i < item.size() && item[i] == letter) {
    paramCount = 0;
    return 1;
  }
  // The parameters run up to the letter, separated by ';'; of each text its
  // first kParamChars characters count.
  const std::string_view all(item);
  size_t end = all.find(letter, i);
  if (end == std::string_view::npos) end = all.size();
  size_t count = 0;
  while (i < end) {
    size_t stop = all.find(';', i);
    const bool last = stop == std::string_view::npos || stop >= end;
    if (last) stop = end;
    const std::string_view text = all.substr(i, std::min(stop - i, kParamChars));
    // An empty text after the last ';' stores nothing.
    if (count < kMaxParams && !(last && text.empty())) params[count++] = ParamValueOf(text);
    if (last) break;
    i = stop + 1;
  }
  paramCount = static_cast<int32_t>(count);
  return 1;
}

std::unique_ptr<uint8_t[]> CPrintDataAnalyzer::ReadBlock(Cursor& cur, int32_t count) {
  if (count < 0 || count > kMaxBlockBytes) return nullptr;
  const size_t n = static_cast<size_t>(count);
  // Bytes the input does not hold are 0 (only those are cleared: the
  // others are written at once).
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[n ? n : 1]);
  if (!block) return nullptr;
  if (inputKind == 1) {
    // Never past the input: what it lacks stays zero and the cursor ends
    // at its end.
    const size_t take = std::min(n, cur.Left());
    if (take) std::memcpy(block.get(), cur.p, take);
    std::memset(block.get() + take, 0, (n ? n : 1) - take);
    if (cur.p) cur.p += take;
    inputOffset += static_cast<uint32_t>(take);
    return block;
  }
  std::string bytes;
  std::string line;
  if (inputKind == 3 && mnemonic[1] == '{') {
    const size_t expected = std::strcmp(mnemonic, "I{bdc") == 0 ? (n >= 4 ? n - 4 : 0) : n;
    while (bytes.size() < expected && ReadLine(cur, line)) {
      size_t from;
      if (line.find("HEADER(") != std::string::npos)
        from = 12;
      else if (line.find("DATA(") != std::string::npos)
        from = 10;
      else
        continue;
      const long long announced = from < line.size() ? std::strtoll(line.c_str() + from, nullptr, 0) : 0;
      if (announced <= 0) continue;
      const size_t target = std::min<size_t>(expected, bytes.size() + static_cast<size_t>(
                                                           std::min<long long>(announced, kMaxBlockBytes)));
      while (bytes.size() < target && ReadLine(cur, line))
        if (line.size() > 1) TakeHexLine(line, bytes, target);
    }
  } else {
    while (bytes.size() < n && ReadLine(cur, line))
      if (line.size() > 1) TakeHexLine(line, bytes, n);
  }
  const size_t have = std::min(n, bytes.size());
  std::memcpy(block.get(), bytes.data(), have);
  std::memset(block.get() + have, 0, (n ? n : 1) - have);
  return block;
}

}  // namespace zv::analyser
