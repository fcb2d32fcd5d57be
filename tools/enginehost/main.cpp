// The engine host: loads a raster engine module through the platform loader,
// binds every IMMD entry by ordinal (and checks it against the entry of the
// same name), runs a script of IMMD calls and writes what the host callback
// receives: one line per band in bands.txt, the raw bitmap and a picture.
//
//   zvenginehost --engine <module> --script <file> --out <folder>
//                [--fail-band n] [--calls <file>] [--fail-call n]
//
// --calls writes a transcript of every host call in order: "ZVCALLS1", then
// records {u16 kind, u16 sub-kind, u32 length, u32 flags} (little-endian),
// each followed by the bytes handed over when flags bit 0 is set; bit 1 means
// the host answered failure. Kind 0xFFFF records are the host's notes (int32
// values): 1 init {last x, last y, band height, options, resolution}, 2 new
// page {kind, status}, 3 select space {space, status}, written after the
// call; 4 next band {step}, 5 close page, 6 dispose page, 7 end, written
// before the call, and 8 result {status} after it. --fail-call n answers
// failure to the n-th host call (from 1), whatever its kind.
//
// Script: one call per line, "<IMMD name> <arguments>", '#' starts a comment.
// Integer and float arguments are written as numbers; arrays (points, matrix,
// dash elements, colours) in square brackets. An image record is written as
// a picture file (PNG or PNM, relative to the script's folder) and a format
// byte, e.g. "IMMDPutImage photo.png 24 0 0 100 80"; "null" where the call
// takes none. IMMDInit takes
// "lastX lastY bandHeight [options [outputMode [resolution]]]"; the engine
// argument is always implicit.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/core/immd_api.h"
#include "platform/module/module.h"
#include "tools/enginehost/image_in.h"
#include "tools/enginehost/image_out.h"

namespace {

struct HostState {
  std::filesystem::path out;
  std::ofstream bands;
  int sequence = 0;
  int space = 0;
  int32_t bandHeight = 0;
  uint32_t options = 0;
  int failAt = -1;  // band sequence number whose callback reports failure
  // --calls: a transcript of every host call and of the host's own notes.
  std::ofstream calls;
  int callCount = 0;
  int failCall = -1;  // --fail-call: the n-th host call (from 1) fails
};

// One transcript record: u16 kind, u16 sub-kind, u32 length, u32 flags (bit 0:
// the bytes follow; bit 1: the host answered failure), little-endian.
void WriteRecord(HostState& h, uint16_t kind, uint16_t sub, const void* data, uint32_t length, uint32_t flags) {
  if (!h.calls.is_open()) return;
  uint8_t head[12];
  const uint32_t fields[3] = {static_cast<uint32_t>(kind) | (static_cast<uint32_t>(sub) << 16), length, flags};
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 4; ++b) head[f * 4 + b] = static_cast<uint8_t>(fields[f] >> (8 * b));
  h.calls.write(reinterpret_cast<const char*>(head), sizeof head);
  if (flags & 1) h.calls.write(static_cast<const char*>(data), length);
  h.calls.flush();
}

// A note of the host (kind 0xFFFF): a code and int32 values.
void WriteNote(HostState& h, uint16_t code, std::initializer_list<int32_t> values) {
  std::vector<uint8_t> bytes;
  for (int32_t v : values)
    for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * b)));
  WriteRecord(h, 0xFFFF, code, bytes.data(), static_cast<uint32_t>(bytes.size()), 1);
}

int32_t HostCallback(uint16_t kind, uint16_t band, void* bits, uint32_t length, void* user, int32_t* box) {
  auto* h = static_cast<HostState*>(user);
  const bool failCall = ++h->callCount == h->failCall;
  WriteRecord(*h, kind, band, bits, length, (bits ? 1u : 0u) | (failCall ? 2u : 0u));
  if (failCall) return IMMD_HOST_FAILURE;
  const int seq = h->sequence++;
  if (kind >= 0x100 && kind <= 0x102) {
    // Band code of a command-stream engine: announcements carry no data, the
    // blocks' bytes go to code.bin in the order received.
    if (bits && length) {
      std::ofstream code(h->out / "code.bin", std::ios::binary | std::ios::app);
      code.write(static_cast<const char*>(bits), length);
    }
    char line[128];
    std::snprintf(line, sizeof line, "code %d kind=0x%x number=%u length=%u data=%s\n", seq, kind, band, length,
                  bits ? "yes" : "none");
    h->bands << line;
    h->bands.flush();
    return seq == h->failAt ? IMMD_HOST_FAILURE : 0;
  }
  char base[64];
  std::snprintf(base, sizeof base, "band-%03d", seq);
  const std::filesystem::path stem = h->out / base;
  {
    std::ofstream raw(stem.string() + ".raw", std::ios::binary);
    raw.write(static_cast<const char*>(bits), length);
  }
  const int rows = h->bandHeight;
  const int rowBytes = rows > 0 ? static_cast<int>(length / static_cast<uint32_t>(rows)) : 0;
  const bool bytePixels = kind == IMMD_BAND_MONO || (kind == IMMD_BAND_32 && h->space == 1);
  std::string picture;
  if (rowBytes > 0) {
    if (bytePixels) {
      // Grey pixels; a black-and-white band uses only the first part of each row.
      const int width = kind == IMMD_BAND_MONO ? (box ? box[2] + 1 : rowBytes / 4) * 4 : rowBytes;
      picture = enginehost::WritePicture(stem.string(), static_cast<const uint8_t*>(bits), width, rows, rowBytes, 1);
    } else {
      const int width = rowBytes / 4;
      std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3 * rows);
      const auto* px = static_cast<const uint8_t*>(bits);
      for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
          for (int c = 0; c < 3; ++c)
            rgb[(static_cast<size_t>(y) * width + x) * 3 + c] = px[static_cast<size_t>(y) * rowBytes + 4 * x + c];
      picture = enginehost::WritePicture(stem.string(), rgb.data(), width, rows, width * 3, 3);
    }
  }
  char line[256];
  std::snprintf(line, sizeof line, "band %d kind=0x%x number=%u length=%u box=%d,%d,%d,%d file=%s\n", seq, kind,
                band, length, box ? box[0] : -1, box ? box[1] : -1, box ? box[2] : -1, box ? box[3] : -1,
                std::filesystem::path(picture).filename().string().c_str());
  h->bands << line;
  h->bands.flush();
  return seq == h->failAt ? IMMD_HOST_FAILURE : 0;
}

// ------------------------------------------------------------- argument parsing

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

template <class T>
T Get(Args& a);

template <>
ImmdEngine* Get<ImmdEngine*>(Args& a) { return a.engine; }
template <>
float Get<float>(Args& a) {
  const std::string t = a.Take();
  char* end = nullptr;
  const float v = std::strtof(t.c_str(), &end);
  if (!end || *end) a.Fail("not a number: " + t);
  return v;
}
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
  if (a.NullNext()) { ++a.next; return nullptr; }
  a.arrays8.push_back(a.Array<uint8_t>());
  return a.arrays8.back().data();
}
template <>
int32_t* Get<int32_t*>(Args& a) {
  return &a.outInts[a.outCount++ % 2];
}
template <>
ImmdPageInfo* Get<ImmdPageInfo*>(Args& a) {
  a.wantInfo = true;
  return &a.info;
}
template <>
const ImmdArcSpec* Get<const ImmdArcSpec*>(Args& a) {
  std::vector<int32_t> v = a.Array<int32_t>();
  if (v.size() != 8) a.Fail("an arc takes 8 numbers");
  if (a.ok) std::memcpy(&a.arc, v.data(), sizeof a.arc);
  return &a.arc;
}
template <>
const ImmdBlendRange* Get<const ImmdBlendRange*>(Args& a) {
  if (a.NullNext()) { ++a.next; return nullptr; }
  std::vector<int32_t> v = a.Array<int32_t>();
  if (v.size() != 3) a.Fail("a range takes 3 numbers");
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
template <>
const void* Get<const void*>(Args& a) {
  if (a.NullNext()) ++a.next;
  return nullptr;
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
  if (format < 0 || format > 255 || !enginehost::ReadPicture(file.string(), &picture, &error) ||
      !enginehost::MakeRecord(picture, static_cast<uint8_t>(format), record.get(), &error)) {
    a.Fail(error.empty() ? "bad image format" : error);
    return nullptr;
  }
  a.recordRows.push_back(record->data);
  a.records.push_back(std::move(record));
  return a.records.back().get();
}
template <>
const ImmdImageRecord* Get<const ImmdImageRecord*>(Args& a) {
  return Get<ImmdImageRecord*>(a);
}

// Frees the rows of the call's image records that the engine did not take
// over: images unless refused as bad, masks given with ownership, layers
// that were set, both records of an image with a mask.
void ReleaseRecords(Args& a, const std::string& name, const std::string& result) {
  bool taken = false;
  if (name == "IMMDPutImage") taken = result.rfind("0xff02", 0) != 0 && result.rfind("error", 0) != 0;
  if (name == "IMMDPutImageMask")
    taken = result.rfind("0xff02", 0) != 0 && result.rfind("error", 0) != 0 && a.tokens.size() >= 5 &&
            std::strtol(a.tokens[4].c_str(), nullptr, 0) == 1;
  if (name == "IMMDSetBandLayer" || name == "IMMDSetBandLayerEx") taken = result == "0x0";
  if (name == "IMMDPutImageWithMask") taken = result.rfind("error", 0) != 0;
  if (!taken)
    for (void* rows : a.recordRows) std::free(rows);
  a.recordRows.clear();
}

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

template <class R, class... A>
std::string Invoke(R (*fn)(A...), Args& a) {
  std::tuple<A...> values{Get<A>(a)...};
  if (!a.ok) return "error: " + a.error;
  if (a.next != a.tokens.size()) return "error: too many arguments";
  const R r = std::apply(fn, values);
  std::string s;
  if constexpr (std::is_pointer_v<R>) {
    s = r ? "engine" : "null";
  } else {
    char buf[32];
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

using Caller = std::function<std::string(void*, Args&)>;

std::map<std::string, Caller> Callers() {
  std::map<std::string, Caller> m;
#define IMMD_CALLER(ord, name, ret, params) \
  m[#name] = [](void* fn, Args& a) { return Invoke(reinterpret_cast<PFN_##name>(fn), a); };
  IMMD_ENTRY_POINTS(IMMD_CALLER)
#undef IMMD_CALLER
  return m;
}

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

int Usage() {
  std::fprintf(stderr,
               "usage: zvenginehost --engine <module> --script <file> --out <folder> [--fail-band n]"
               " [--calls file] [--fail-call n]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine, script, out, calls;
  HostState host;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return Usage();
    if (a == "--engine") engine = argv[++i];
    else if (a == "--script") script = argv[++i];
    else if (a == "--out") out = argv[++i];
    else if (a == "--fail-band") host.failAt = std::atoi(argv[++i]);
    else if (a == "--fail-call") host.failCall = std::atoi(argv[++i]);
    else if (a == "--calls") calls = argv[++i];
    else return Usage();
  }
  if (engine.empty() || script.empty() || out.empty()) return Usage();
  std::error_code ec;
  std::filesystem::create_directories(out, ec);
  host.out = out;
  host.bands.open(host.out / "bands.txt");
  if (!calls.empty()) {
    host.calls.open(calls, std::ios::binary | std::ios::trunc);
    host.calls.write("ZVCALLS1", 8);
  }
  std::ifstream in(script);
  if (!in || !host.bands || (!calls.empty() && !host.calls)) {
    std::fprintf(stderr, "zvenginehost: cannot open %s or %s\n", script.c_str(), out.c_str());
    return 2;
  }

  HMODULE module = LoadLibraryA(engine.c_str());
  if (!module) {
    std::fprintf(stderr, "zvenginehost: cannot load %s (error %u)\n", engine.c_str(), GetLastError());
    return 3;
  }
  // Bind every entry by ordinal, as the players do, and check that the
  // ordinal and the name give the same function.
  std::map<std::string, void*> entries;
  int bound = 0;
  for (const ImmdEntryName& n : kImmdEntryNames) {
    void* byOrdinal = reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(n.ordinal)));
    void* byName = reinterpret_cast<void*>(GetProcAddress(module, n.name));
    if (!byOrdinal || byOrdinal != byName) {
      std::printf("unbound %u %s\n", n.ordinal, n.name);
      continue;
    }
    entries[n.name] = byOrdinal;
    ++bound;
  }
  std::printf("bound %d of %u entries\n", bound, kImmdEntryCount);

  const std::map<std::string, Caller> callers = Callers();
  ImmdEngine* e = nullptr;
  std::string line;
  int lineNo = 0, errors = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    std::vector<std::string> t = Tokenize(line);
    if (t.empty()) continue;
    const std::string name = t[0];
    t.erase(t.begin());
    std::string result;
    auto found = entries.find(name);
    if (found == entries.end()) {
      result = "error: unknown or unbound entry";
    } else if (name == "IMMDInit") {
      Args a;
      a.tokens = t;
      ImmdPageGeometry g{};
      ImmdInitInfo info{};
      g.lastX = static_cast<int32_t>(a.Int());
      g.lastY = static_cast<int32_t>(a.Int());
      g.bandHeight = static_cast<int32_t>(a.Int());
      if (a.next < t.size()) info.optionFlags = static_cast<uint32_t>(a.Int());
      if (a.next < t.size()) info.outputMode = static_cast<int32_t>(a.Int());
      if (a.next < t.size()) info.resolution = static_cast<int16_t>(a.Int());
      info.callback = HostCallback;
      info.userData = &host;
      if (!a.ok) {
        result = "error: " + a.error;
      } else {
        if (e) reinterpret_cast<PFN_IMMDEnd>(entries["IMMDEnd"])(e);
        e = reinterpret_cast<PFN_IMMDInit>(found->second)(&info, &g);
        host.bandHeight = g.bandHeight;
        host.options = info.optionFlags;
        host.space = 0;
        result = e ? "engine" : "null";
        if (e) WriteNote(host, 1, {g.lastX, g.lastY, g.bandHeight, static_cast<int32_t>(info.optionFlags), info.resolution});
      }
    } else {
      Args a;
      a.tokens = t;
      a.engine = e;
      a.scriptDir = std::filesystem::path(script).parent_path();
      const int32_t arg0 = t.empty() ? 0 : static_cast<int32_t>(std::strtol(t[0].c_str(), nullptr, 0));
      const std::map<std::string, uint16_t> before = {
          {"IMMDNextBand", 4}, {"IMMDClosePage", 5}, {"IMMDDisposePage", 6}, {"IMMDEnd", 7}};
      const auto note = before.find(name);
      if (note != before.end()) {
        if (note->second == 4) WriteNote(host, 4, {arg0});
        else WriteNote(host, note->second, {});
      }
      result = callers.at(name)(found->second, a);
      const int32_t status = static_cast<int32_t>(std::strtol(result.c_str(), nullptr, 0));
      if (note != before.end()) WriteNote(host, 8, {status});
      if (name == "IMMDNewPage") WriteNote(host, 2, {arg0, status});
      if (name == "IMMDSelectSpace") WriteNote(host, 3, {arg0, status});
      ReleaseRecords(a, name, result);
      if (name == "IMMDEnd" && result.rfind("error", 0) != 0) e = nullptr;
      if (name == "IMMDNewPage" && result == "0x0") host.space = 0;
      if (name == "IMMDSelectSpace" && result == "0x0" && (host.options & IMMD_OPT_SELECT_SPACE) && !t.empty())
        host.space = std::atoi(t[0].c_str()) == 1 ? 1 : (std::atoi(t[0].c_str()) == 0 ? 0 : host.space);
    }
    if (result.rfind("error", 0) == 0) ++errors;
    std::printf("%d %s -> %s\n", lineNo, name.c_str(), result.c_str());
  }
  if (e) reinterpret_cast<PFN_IMMDEnd>(entries["IMMDEnd"])(e);
  FreeLibrary(module);
  return errors ? 1 : 0;
}
