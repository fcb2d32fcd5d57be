// The engine host's script: one call per line, "<IMMD name> <arguments>",
// '#' starts a comment. Integer and float arguments are written as numbers;
// arrays (points, matrix, dash elements, colours) in square brackets. An image
// record is written as a picture file (PNG or PNM, relative to the script's
// folder) and a format byte, e.g. "IMMDPutImage photo.png 24 0 0 100 80";
// "null" where the call takes none. A byte array (the bits of a cached
// image) may also be a picture file, read as packed one-bit rows. IMMDInit takes
// "lastX lastY bandHeight [options [outputMode [resolution]]]"; the engine
// argument is always implicit.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/immd_api.h"

namespace enginehost {

// A line's words: brackets are words of their own; blanks, tabs, commas and
// carriage returns separate words; '#' ends the line.
std::vector<std::string> Tokenize(const std::string& line);

// One call's arguments (the words after the name) and the storage its
// arrays, records and results live in while the call runs.
struct Args {
  std::vector<std::string> tokens;
  size_t next = 0;
  ImmdEngine* engine = nullptr;
  bool ok = true;
  std::string error;
  // Storage for arrays and results, stable while the call runs.
  std::vector<std::vector<int32_t>> arrays32;
  std::vector<std::vector<int16_t>> arrays16;
  std::vector<std::vector<uint32_t>> arraysU32;
  std::vector<std::vector<uint8_t>> arrays8;
  ImmdPageInfo info{};
  bool wantInfo = false;
  int32_t outInts[2] = {};
  int outCount = 0;
  ImmdArcSpec arc{};
  ImmdBlendRange range{};
  ImmdLayerColors colors{};
  // Image records read from pictures, and their rows as made.
  std::filesystem::path scriptDir;
  std::vector<std::unique_ptr<ImmdImageRecord>> records;
  std::vector<void*> recordRows;
  std::vector<std::unique_ptr<ImmdTintBitmap>> tints;

  void Fail(const std::string& why) {
    if (ok) error = why;
    ok = false;
  }
  std::string Take() {
    if (next >= tokens.size()) {
      Fail("missing argument");
      return "0";
    }
    return tokens[next++];
  }
  long long Int() {
    const std::string t = Take();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(t.c_str(), &end, 0);
    if (errno || !end || *end) Fail("not a number: " + t);
    return v;
  }
  template <class T>
  std::vector<T> Array() {
    std::vector<T> v;
    if (next >= tokens.size() || tokens[next] != "[") {
      if (next < tokens.size() && tokens[next] == "null") {
        ++next;
        return v;
      }
      Fail("expected [");
      return v;
    }
    ++next;
    while (next < tokens.size() && tokens[next] != "]") v.push_back(static_cast<T>(Int()));
    if (next >= tokens.size()) Fail("missing ]");
    ++next;
    return v;
  }
  bool NullNext() const { return next < tokens.size() && tokens[next] == "null"; }
};

// Calls an entry (given as the function the module exports) with the
// arguments read from the words: "error: ..." when they do not parse, else
// the result ("0x..", or "engine"/"null") with any page info or out values.
// A null function only reads the arguments: "parsed" when they do.
using Caller = std::function<std::string(void*, Args&)>;
std::map<std::string, Caller> Callers();

// Frees the rows of the call's image records that the engine did not take
// over (all of them when the result is an error).
void ReleaseRecords(Args& a, const std::string& name, const std::string& result);

// IMMDInit's words into its geometry and init info; false (and a.error) when
// they do not parse.
bool ParseInit(Args& a, ImmdPageGeometry* geometry, ImmdInitInfo* info);

}  // namespace enginehost
