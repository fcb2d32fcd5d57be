// The engine host's script: lines of text become IMMD calls.
#include "tools/enginehost/script.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "tools/enginehost/image_in.h"

namespace enginehost {

namespace {


// Each specialisation supplies one parameter of an engine call, usually by taking tokens from a.
// The general form has no body, so a parameter type without its own Get does not build.
template <class T>
T Get(Args& a);

// Uses up no token: the script never writes the engine argument.
template <>
ImmdEngine* Get<ImmdEngine*>(Args& a) { return a.engine; }
template <>
float Get<float>(Args& a) {
  const std::string t = a.Take();
  char* end = nullptr;
  const float v = std::strtof(t.c_str(), &end);
  // The whole token must be used up: 1.5x leaves end on the x and fails the line.
  if (!end || *end) a.Fail("not a number: " + t);
  return v;
}
// The cast narrows to the parameter's type, so a value of -1 for a uint16_t arrives as 65535.
#define INT_ARG(T) \
  template <>      \
  T Get<T>(Args & a) { return static_cast<T>(a.Int()); }
INT_ARG(int32_t)
INT_ARG(uint32_t)
INT_ARG(int16_t)
INT_ARG(uint16_t)
INT_ARG(uint8_t)
#undef INT_ARG
template <>
const int32_t* Get<const int32_t*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  // The array is stored in a so that the pointer lasts through the call. Storing more arrays may
  // move the inner vectors, but their elements stay where they are.
  a.arrays32.push_back(a.Array<int32_t>());
  return a.arrays32.back().data();
}
template <>
const int16_t* Get<const int16_t*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  a.arrays16.push_back(a.Array<int16_t>());
  return a.arrays16.back().data();
}
template <>
const uint32_t* Get<const uint32_t*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  a.arraysU32.push_back(a.Array<uint32_t>());
  return a.arraysU32.back().data();
}
template <>
const uint8_t* Get<const uint8_t*>(Args& a) {
  // Three forms are accepted: null, a bracketed list of bytes, or a file name.
  if (a.NullNext()) { ++a.next; return nullptr; }
  if (a.next < a.tokens.size() && a.tokens[a.next] != "[") {
    // A picture file: its one-bit rows, packed (the bits of a cached image).
    std::filesystem::path file = a.Take();
    if (file.is_relative()) file = a.scriptDir / file;
    enginehost::Picture picture;
    std::string error;
    ImmdImageRecord r{};
    if (!enginehost::ReadPicture(file.string(), &picture, &error) || !enginehost::MakeRecord(picture, 1, &r, &error)) {
      a.Fail(error.empty() ? "bad picture" : error);
      return nullptr;
    }
    // The record's rows are padded to 4 bytes, while the packed form has none: a width of 10 takes
    // 2 bytes here against a rowBytes of 4.
    const size_t rb = (static_cast<size_t>(r.width) + 7) / 8;
    std::vector<uint8_t> rows(rb * static_cast<size_t>(r.height));
    for (int32_t y = 0; y < r.height; ++y)
      std::memcpy(rows.data() + rb * static_cast<size_t>(y), static_cast<uint8_t*>(r.data) + static_cast<size_t>(y) * r.rowBytes, rb);
    // The bits have been copied, so the rows are freed at once and never enter recordRows.
    std::free(r.data);
    a.arrays8.push_back(std::move(rows));
    return a.arrays8.back().data();
  }
  a.arrays8.push_back(a.Array<uint8_t>());
  return a.arrays8.back().data();
}
template <>
int32_t* Get<int32_t*>(Args& a) {
  // Output parameters take no token; they alternate between two slots, and a non-zero outCount
  // makes Invoke print both.
  return &a.outInts[a.outCount++ % 2];
}
template <>
ImmdPageInfo* Get<ImmdPageInfo*>(Args& a) {
  // Tells Invoke to append the filled page info to the result.
  a.wantInfo = true;
  return &a.info;
}
template <>
const ImmdArcSpec* Get<const ImmdArcSpec*>(Args& a) {
  std::vector<int32_t> v = a.Array<int32_t>();
  if (v.size() != 8) a.Fail("an arc takes 8 numbers");
  // The check on a.ok keeps the copy from reading past v when fewer than eight numbers were given.
  if (a.ok) std::memcpy(&a.arc, v.data(), sizeof a.arc);
  return &a.arc;
}
template <>
const ImmdBlendRange* Get<const ImmdBlendRange*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  std::vector<int32_t> v = a.Array<int32_t>();
  if (v.size() != 3) a.Fail("a range takes 3 numbers");
  // Fail does not leave the function, so the loop is also bounded by the length of v.
  for (size_t i = 0; i < 3 && i < v.size(); ++i) a.range.range[i] = static_cast<uint16_t>(v[i]);
  return &a.range;
}
template <>
const ImmdLayerColors* Get<const ImmdLayerColors*>(Args& a) {
  std::vector<uint32_t> v = a.Array<uint32_t>();
  if (v.size() != 2) a.Fail("layer colours take 2 numbers");
  if (v.size() == 2) a.colors = {v[0], v[1]};
  return &a.colors;
}
// null, or a list of numbers as 32-bit words (at least eight, the rest 0):
// a colour-correction curve.
template <>
const void* Get<const void*>(Args& a) {
  if (a.NullNext()) {
    ++a.next;
    return nullptr;
  }
  // Any other token is left in place, for the next parameter or for Invoke's "too many arguments".
  if (a.next >= a.tokens.size() || a.tokens[a.next] != "[") return nullptr;
  std::vector<int32_t> v = a.Array<int32_t>();
  if (v.size() < 8) v.resize(8, 0);
  a.arrays32.push_back(std::move(v));
  return a.arrays32.back().data();
}
template <>
void* Get<void*>(Args& a) {
  if (a.NullNext()) ++a.next;
  return nullptr;
}
template <>
ImmdImageRecord* Get<ImmdImageRecord*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  std::filesystem::path file = a.Take();
  const long long format = a.Int();
  if (!a.ok) return nullptr;
  if (file.is_relative()) file = a.scriptDir / file;
  enginehost::Picture picture;
  std::string error;
  auto record = std::make_unique<ImmdImageRecord>();
  // The range is tested before the cast, which would otherwise turn 256 into format 0.
  if (format < 0 || format > 255 || !enginehost::ReadPicture(file.string(), &picture, &error) ||
      !enginehost::MakeRecord(picture, static_cast<uint8_t>(format), record.get(), &error)) {
    a.Fail(error.empty() ? "bad image format" : error);
    return nullptr;
  }
  // The row pointer is noted separately because ReleaseRecords frees rows through this list. The
  // record itself sits behind a unique_ptr, so its address holds when records grows.
  a.recordRows.push_back(record->data);
  a.records.push_back(std::move(record));
  return a.records.back().get();
}
template <>
const ImmdImageRecord* Get<const ImmdImageRecord*>(Args& a) {
  return Get<ImmdImageRecord*>(a);
}

// The monochrome engine's tint pattern: a picture file and its bits a pixel
// (1 or 8), as an image record of that format.
template <>
const ImmdTintBitmap* Get<const ImmdTintBitmap*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  ImmdImageRecord* r = Get<ImmdImageRecord*>(a);
  if (!r) return nullptr;
  // The tint shares its rows with the record just loaded, so they are not added to recordRows a
  // second time.
  auto tint = std::make_unique<ImmdTintBitmap>(ImmdTintBitmap{r->data, static_cast<uint32_t>(r->width),
                                                              static_cast<uint32_t>(r->height),
                                                              static_cast<uint32_t>(r->rowBytes), r->format});
  a.tints.push_back(std::move(tint));
  return a.tints.back().get();
}

// main handles IMMDInit lines through ParseInit. This Get and the next serve signatures that name
// these types, and refuse the line if reached.
template <>
const ImmdInitInfo* Get<const ImmdInitInfo*>(Args& a) {
  a.Fail("IMMDInit is written with its geometry");
  return nullptr;
}
template <>
const ImmdPageGeometry* Get<const ImmdPageGeometry*>(Args& a) {
  a.Fail("IMMDInit is written with its geometry");
  return nullptr;
}

// Deduces the parameter types from fn, fetches one value for each, and calls only if all parsed
// and no token is left. A null fn gives "parsed", which checks a line without an engine.
template <class R, class... A>
std::string Invoke(R (*fn)(A...), Args& a) {
  // The braces matter: they guarantee left-to-right evaluation, so tokens are taken in parameter
  // order. Function call parentheses would not.
  std::tuple<A...> values{Get<A>(a)...};
  if (!a.ok) return "error: " + a.error;
  if (a.next != a.tokens.size()) return "error: too many arguments";
  if (!fn) return "parsed";
  const R r = std::apply(fn, values);
  std::string s;
  if constexpr (std::is_pointer_v<R>) {
    s = r ? "engine" : "null";
  } else {
    char buf[32];
    // main reads this text back with strtol, which stops at the blank before any info= or out=
    // part, and compares it with "0x0" for success.
    std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(static_cast<uint32_t>(r)));
    s = buf;
  }
  if (a.wantInfo)
    s += " info=" + std::to_string(a.info.rowBytes) + "," + std::to_string(a.info.bandCount) + "," +
         std::to_string(a.info.pageWidth) + "," + std::to_string(a.info.pageHeight) + "," +
         std::to_string(a.info.reverseRowPad) + "," + std::to_string(a.info.reverseColumnPad);
  if (a.outCount) s += " out=" + std::to_string(a.outInts[0]) + "," + std::to_string(a.outInts[1]);
  return s;
}

}  // namespace

std::map<std::string, Caller> Callers() {
  std::map<std::string, Caller> m;
// The cast to PFN_name gives Invoke the signature, so the entry list alone decides which arguments
// a script line takes.
#define IMMD_CALLER(ord, name, ret, params) \
  m[#name] = [](void* fn, Args& a) { return Invoke(reinterpret_cast<PFN_##name>(fn), a); };
  IMMD_ENTRY_POINTS(IMMD_CALLER)
#undef IMMD_CALLER
  // The monochrome engine's own entry.
  m["IMMDSetTintBlock"] = [](void* fn, Args& a) { return Invoke(reinterpret_cast<PFN_IMMDSetTintBlock>(fn), a); };
  return m;
}

// Brackets are tokens of their own even without blanks around them, and commas count as blanks: "f
// [1,2]" gives f, [, 1, 2, ]. A # ends the line wherever it stands, so a file name can hold
// neither it nor a blank.
std::vector<std::string> Tokenize(const std::string& line) {
  std::vector<std::string> t;
  std::string cur;
  auto flush = [&]() {
    if (!cur.empty()) t.push_back(cur);
    cur.clear();
  };
  for (char c : line) {
    if (c == '#') break;
    if (c == '[' || c == ']') {
      flush();
      t.push_back(std::string(1, c));
    } else if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
      flush();
    } else {
      cur.push_back(c);
    }
  }
  flush();
  return t;
}

// Frees the rows of the call's image records that the engine did not take
// over: images unless refused as bad, masks given with ownership, layers
// that were set, both records of an image with a mask.
void ReleaseRecords(Args& a, const std::string& name, const std::string& result) {
  // Starting from false means that rows loaded for an entry not named below are freed after the
  // call.
  bool taken = false;
  if (name == "IMMDPutImage") taken = result.rfind("0xff02", 0) != 0 && result.rfind("error", 0) != 0;
  // Ownership is read again from the fifth argument token, as tokens no longer includes the entry
  // name.
  if (name == "IMMDPutImageMask")
    taken = result.rfind("0xff02", 0) != 0 && result.rfind("error", 0) != 0 && a.tokens.size() >= 5 &&
            std::strtol(a.tokens[4].c_str(), nullptr, 0) == 1;
  if (name == "IMMDSetBandLayer" || name == "IMMDSetBandLayerEx") taken = result == "0x0";
  if (name == "IMMDPutImageWithMask") taken = result.rfind("error", 0) != 0;
  if (!taken)
    for (void* rows : a.recordRows) std::free(rows);
  // Emptied in both cases, so a second call cannot free the same rows again.
  a.recordRows.clear();
}

// Three numbers are required; the others are optional but positional, so a resolution needs the
// flags and mode before it. Omitted fields keep the caller's values. lastX and lastY are
// inclusive: 1023 means a page 1024 wide in main.
bool ParseInit(Args& a, ImmdPageGeometry* g, ImmdInitInfo* info) {
  g->lastX = static_cast<int32_t>(a.Int());
  g->lastY = static_cast<int32_t>(a.Int());
  g->bandHeight = static_cast<int32_t>(a.Int());
  if (a.next < a.tokens.size()) info->optionFlags = static_cast<uint32_t>(a.Int());
  if (a.next < a.tokens.size()) info->outputMode = static_cast<int32_t>(a.Int());
  if (a.next < a.tokens.size()) info->resolution = static_cast<int16_t>(a.Int());
  return a.ok;
}

}  // namespace enginehost
