/*
 * Turns the key=value words of an init line into the longer init record. TakeMonoWords moves those
 * words from the token list into a MonoInitWords, with threshold cells from BayerMatrix or
 * ReadPgm, and MonoRecord then builds the record with pointers into that same object. The words
 * must therefore be in their final place before MonoRecord runs, and stay there unchanged while
 * the record is in use.
 */
#include "tools/enginehost/mono_init.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace enginehost {

// Doubles a 1 x 1 matrix until its side reaches n, which has to be a power of two. For n = 4 the
// steps give 0 2 / 3 1, then a first row of 0 8 2 10.
std::vector<uint8_t> BayerMatrix(int n) {
  // Index matrix by recursion: M(2k) = [4M, 4M+2; 4M+3, 4M+1].
  std::vector<int> m{0};
  for (int size = 1; size < n; size *= 2) {
    std::vector<int> next(static_cast<size_t>(4 * size * size));
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const int v = 4 * m[static_cast<size_t>(y * size + x)];
        const int w = 2 * size;
        next[static_cast<size_t>(y * w + x)] = v;
        next[static_cast<size_t>(y * w + x + size)] = v + 2;
        next[static_cast<size_t>((y + size) * w + x)] = v + 3;
        next[static_cast<size_t>((y + size) * w + x + size)] = v + 1;
      }
    m = std::move(next);
  }
  std::vector<uint8_t> out(m.size());
  const int cells = n * n;
  // Puts each rank in the middle of its share of the 256 levels, so the result fits a byte: for n
  // = 4 rank 0 gives 8 and rank 15 gives 248.
  for (size_t i = 0; i < m.size(); ++i) out[i] = static_cast<uint8_t>((2 * m[i] + 1) * 256 / (2 * cells));
  return out;
}

namespace {

// Skips blanks and # comments, then reads at most six digits, which keeps v far from overflow yet
// lets a size such as 100000 through to ReadPgm's range check. *pos is left on the byte after the
// last digit read.
bool PgmNumber(const std::string& s, size_t* pos, long* value) {
  while (*pos < s.size()) {
    const char c = s[*pos];
    if (c == '#') {
      while (*pos < s.size() && s[*pos] != '\n') ++*pos;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++*pos;
    } else {
      break;
    }
  }
  long v = 0;
  size_t start = *pos;
  while (*pos < s.size() && s[*pos] >= '0' && s[*pos] <= '9' && *pos - start < 6) v = v * 10 + (s[(*pos)++] - '0');
  if (*pos == start) return false;
  *value = v;
  return true;
}

// The whole text must be one number within lo..hi. Base 0 accepts 0x10 as 16 and reads 010 as
// octal 8. errno is cleared first because strtol sets it on overflow but does not reset it.
bool Number(const std::string& text, long lo, long hi, long* out) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 0);
  if (errno || end == text.c_str() || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

// The outputs are written only after every check has passed, so a refused file leaves them as they
// were. Cells are copied as stored, without scaling by maxval.
bool ReadPgm(const std::filesystem::path& file, uint16_t* width, uint16_t* height, std::vector<uint8_t>* cells,
             std::string* error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    *error = "cannot read " + file.string();
    return false;
  }
  const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (s.size() < 2 || s[0] != 'P' || s[1] != '5') {
    *error = file.string() + ": not a binary PGM (P5)";
    return false;
  }
  size_t pos = 2;
  long w = 0, h = 0, maxval = 0;
  if (!PgmNumber(s, &pos, &w) || !PgmNumber(s, &pos, &h) || !PgmNumber(s, &pos, &maxval) || pos >= s.size()) {
    *error = file.string() + ": bad PGM header";
    return false;
  }
  // Exactly one byte is skipped, since a cell may itself have the value of a blank or a #.
  ++pos;  // the one white-space byte before the cells
  if (w < 1 || h < 1 || w > 65535 || h > 65535 || maxval < 1 || maxval > 255) {
    *error = file.string() + ": PGM size or maxval out of range";
    return false;
  }
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // The header check required a byte at pos, so pos is at most s.size() here and the subtraction
  // cannot wrap. Bytes beyond n are ignored.
  if (s.size() - pos < n) {
    *error = file.string() + ": PGM shorter than its size";
    return false;
  }
  *width = static_cast<uint16_t>(w);
  *height = static_cast<uint16_t>(h);
  cells->assign(s.begin() + static_cast<std::ptrdiff_t>(pos), s.begin() + static_cast<std::ptrdiff_t>(pos + n));
  return true;
}

bool TakeMonoWords(std::vector<std::string>& tokens, const std::filesystem::path& dir, MonoInitWords* out,
                   std::string* error) {
  std::vector<std::string> rest;
  bool matrixGiven = false;
  for (const std::string& t : tokens) {
    // The split is at the first =, so a file name may contain further ones.
    const size_t eq = t.find('=');
    if (eq == std::string::npos) {
      rest.push_back(t);
      continue;
    }
    const std::string key = t.substr(0, eq), value = t.substr(eq + 1);
    long v = 0;
    out->any = true;
    // A known key whose number is malformed or out of range fails its condition and falls through
    // to the "bad init word" branch.
    if (key == "plane" && Number(value, INT32_MIN, INT32_MAX, &v)) {
      out->plane = static_cast<int32_t>(v);
    } else if (key == "memory" && Number(value, 0, 65535, &v)) {
      out->memory = static_cast<uint32_t>(v);
    } else if (key == "work" && Number(value, INT32_MIN, INT32_MAX, &v)) {
      out->work = static_cast<int32_t>(v);
    } else if (key == "align" && Number(value, INT32_MIN, INT32_MAX, &v)) {
      out->align = static_cast<int32_t>(v);
    } else if (key == "matrix") {
      matrixGiven = true;
      if (value == "bayer4" || value == "bayer8") {
        const int n = value == "bayer4" ? 4 : 8;
        out->matrixWidth = out->matrixHeight = static_cast<uint16_t>(n);
        out->cells = BayerMatrix(n);
      } else if (!ReadPgm(dir / value, &out->matrixWidth, &out->matrixHeight, &out->cells, error)) {
        return false;
      }
    } else if (key == "greys") {
      std::ifstream in(dir / value, std::ios::binary);
      if (in) out->greys.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (!in || out->greys.size() != 256) {
        *error = "greys=" + value + ": a grey table is a file of 256 bytes";
        return false;
      }
    } else {
      *error = "bad init word " + t;
      return false;
    }
  }
  // The default width and height in MonoInitWords are already 4, matching these cells.
  if (!matrixGiven) out->cells = BayerMatrix(4);
  // tokens changes only on success; what remains is the plain numbers for ParseInit.
  tokens = std::move(rest);
  return true;
}

ImmdMonoInitInfo MonoRecord(const ImmdInitInfo& core, MonoInitWords& w) {
  // The screen is rebuilt here because it holds the address of the cells, which is known only once
  // w has its final contents.
  w.screen = ImmdMonoScreen{w.matrixWidth, w.matrixHeight, 0, w.cells.data()};
  ImmdMonoInitInfo r{};
  r.callback = core.callback;
  r.userData = core.userData;
  r.outputMode = core.outputMode;
  r.optionFlags = core.optionFlags;
  r.resolution = core.resolution;
  r.tableSelection = static_cast<uint32_t>(w.plane);
  r.screenData = w.greys.empty() ? nullptr : w.greys.data();
  r.screen = &w.screen;
  r.bandBudgetKb = static_cast<uint16_t>(w.memory);
  r.resolutionValue = static_cast<uint32_t>(w.work);
  r.lastWord = static_cast<uint32_t>(w.align);
  return r;
}

}  // namespace enginehost
