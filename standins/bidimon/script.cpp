// Reply scripts and transcripts of the port-monitor stand-in.
#include "standins/bidimon/script.h"

#include <fstream>
#include <sstream>

#include "platform/base/files.h"

namespace zv::bidimon {

namespace {
// Turns a port name into a plain file name: "USB001" stays, "LPT1:" becomes "LPT1_", and an empty
// name becomes "_". Slashes and dots are replaced too, so the file stays in its folder.
std::string FileStem(const std::string& port) {
  std::string s = port.empty() ? "_" : port;
  for (char& c : s)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) c = '_';
  return s;
}
int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::filesystem::path ScriptPath(const std::string& port) { return Root() / "bidimon" / (FileStem(port) + ".script"); }
std::filesystem::path TranscriptPath(const std::string& port) {
  return Root() / "bidimon" / (FileStem(port) + ".transcript");
}

std::string Unescape(const std::string& t) {
  std::string out;
  for (size_t i = 0; i < t.size(); ++i) {
    // A single backslash at the very end has nothing to escape and is kept as it is.
    if (t[i] != '\\' || i + 1 == t.size()) {
      out += t[i];
      continue;
    }
    char c = t[++i];
    switch (c) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case 'f': out += '\f'; break;
      case 't': out += '\t'; break;
      case 'x':
        // Both digits must lie inside the text. For "\x1b", i stands on the 'x' at 1 and the size
        // is 4, so 1 + 2 < 4 holds and the byte is 1 * 16 + 11 = 27.
        if (i + 2 < t.size() + 0 && Hex(t[i + 1]) >= 0 && Hex(t[i + 2]) >= 0) {
          out += static_cast<char>(Hex(t[i + 1]) * 16 + Hex(t[i + 2]));
          i += 2;
        } else {
          // Without two digits the "\x" stays as text, and the characters after it are read as
          // usual.
          out += "\\x";
        }
        break;
      // Covers the doubled backslash as well; an unknown escape just loses its backslash.
      default: out += c;
    }
  }
  return out;
}

std::string Escape(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Read as unsigned so that bytes from 0x80 up reach the hexadecimal branch with a valid digit
  // index. No raw line break is ever put out, which keeps a value on one script line.
  for (unsigned char c : bytes) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\f') out += "\\f";
    else if (c < 0x20 || c >= 0x7F) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else out += static_cast<char>(c);
  }
  return out;
}

Script ParseScript(const std::string& text) {
  Script s;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The first '=' divides the line, so a value may hold further ones.
    auto eq = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '#' || eq == std::string::npos) continue;
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // A repeated single-value key replaces the earlier one, while "unsupported" and "noanswer"
    // lines add up.
    if (key == "deviceid") s.deviceId = Unescape(value);
    else if (key == "reply") s.reply = Unescape(value);
    else if (key == "fail") s.fail = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    else if (key == "unsupported") s.unsupported.push_back(value);
    else if (key == "noanswer") s.noAnswer.push_back(value);
    else if (key == "delay") {
      unsigned long ms = std::strtoul(value.c_str(), nullptr, 10);
      // "delay=90000" gives 60000; text that is no number gives 0, meaning no delay.
      s.delayMs = static_cast<unsigned>(ms > 60000 ? 60000 : ms);
    }
  }
  return s;
}

Script ReadScript(const std::string& port) {
  auto text = ReadWholeFile(ScriptPath(port));
  return ParseScript(text ? *text : std::string());
}

bool WriteScript(const std::string& port, const Script& s) {
  std::error_code ec;
  std::filesystem::create_directories(ScriptPath(port).parent_path(), ec);
  std::ofstream out(ScriptPath(port), std::ios::binary | std::ios::trunc);
  out << "deviceid=" << Escape(s.deviceId) << "\n";
  out << "reply=" << Escape(s.reply) << "\n";
  // Zero is what the parser assumes for a missing line, so it need not be written.
  if (s.fail) out << "fail=" << s.fail << "\n";
  for (auto& u : s.unsupported) out << "unsupported=" << u << "\n";
  for (auto& u : s.noAnswer) out << "noanswer=" << u << "\n";
  if (s.delayMs) out << "delay=" << s.delayMs << "\n";
  return static_cast<bool>(out);
}

std::vector<TranscriptLine> ReadTranscript(const std::string& port) {
  std::vector<TranscriptLine> lines;
  auto text = ReadWholeFile(TranscriptPath(port));
  if (!text) return lines;
  std::istringstream in(*text);
  std::string line;
  while (std::getline(in, line)) {
    auto tab = line.find('\t');
    if (tab == std::string::npos) continue;
    TranscriptLine t{line.substr(0, tab), {}};
    // Takes two digits a byte: "501B" gives 0x50, 0x1B. An empty input leaves nothing after the
    // tab, and the loop does not run.
    for (size_t i = tab + 1; i + 1 < line.size(); i += 2)
      t.input += static_cast<char>(Hex(line[i]) * 16 + Hex(line[i + 1]));
    lines.push_back(std::move(t));
  }
  return lines;
}

}  // namespace zv::bidimon
