// The engine host: loads a raster engine module through the platform loader,
// binds every IMMD entry by ordinal (and checks it against the entry of the
// same name), runs a script of IMMD calls and writes what the host callback
// receives: one line per band in bands.txt, the raw bitmap and a picture.
//
//   zvenginehost --engine <module> --script <file> --out <folder>
//                [--fail-band n] [--calls <file>] [--fail-call n] [--page]
//
// --calls writes a transcript of every host call in order: "ZVCALLS1", then
// records {u16 kind, u16 sub-kind, u32 length, u32 flags} (little-endian),
// each followed by the bytes handed over when flags bit 0 is set; bit 1 means
// the host answered failure. Kind 0xFFFF records are the host's notes (int32
// values): 1 init {last x, last y, band height, options, resolution}, 2 new
// page {kind, status}, 3 select space {space, status}, written after the
// call; 4 next band {step}, 5 close page, 6 dispose page, 7 end, written
// before the call, and 8 result {status} after it. --fail-call n answers
// failure to the n-th host call (from 1), whatever its kind. --page
// assembles the band bitmaps of each page into page-NNN.png of the out folder
// (RGB, or grey in space 1), written when the page is closed or disposed.
//
// The script's form is described in tools/enginehost/script.h.
#include <algorithm>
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
#include "tools/enginehost/script.h"
#include "tools/enginehost/image_out.h"
#include "tools/enginehost/mono_init.h"

using namespace enginehost;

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
  // --page: the bands of each page assembled into one picture.
  bool page = false;
  int32_t pageWidth = 0, pageHeight = 0;
  int pageChannels = 3;
  int pageCount = 0;
  std::vector<uint8_t> pagePixels;
};

void StartPage(HostState& h, int channels) {
  h.pageChannels = channels;
  h.pagePixels.assign(static_cast<size_t>(std::max(h.pageWidth, 0)) * std::max(h.pageHeight, 0) * channels, 255);
}

// Copies a band bitmap into the page picture (rows past the page dropped).
void PasteBand(HostState& h, uint16_t band, const uint8_t* px, int rowBytes, bool bytePixels) {
  if (h.pagePixels.empty() || h.bandHeight <= 0) return;
  const int top = band * h.bandHeight;
  const int c = h.pageChannels;
  const int width = std::min(h.pageWidth, rowBytes / (bytePixels ? 1 : 4));
  for (int y = 0; y < h.bandHeight && top + y < h.pageHeight; ++y) {
    uint8_t* to = h.pagePixels.data() + (static_cast<size_t>(top + y) * h.pageWidth) * c;
    const uint8_t* from = px + static_cast<size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < c; ++k) to[x * c + k] = bytePixels ? from[x] : from[4 * x + (c == 3 ? k : 0)];
  }
}

void WritePage(HostState& h) {
  if (h.pagePixels.empty()) return;
  char base[32];
  std::snprintf(base, sizeof base, "page-%03d", ++h.pageCount);
  enginehost::WritePicture((h.out / base).string(), h.pagePixels.data(), h.pageWidth, h.pageHeight,
                           h.pageWidth * h.pageChannels, h.pageChannels);
  h.pagePixels.clear();
}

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
  if ((kind >= 0x100 && kind <= 0x102) || kind == 0) {
    // Band code of a command-stream engine, or the monochrome engine's
    // sections (kind 0): announcements carry no data, the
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
  if (h->page && rowBytes > 0 && kind != IMMD_BAND_MONO && kind != IMMD_BAND_BOXED)
    PasteBand(*h, band, static_cast<const uint8_t*>(bits), rowBytes, bytePixels);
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

int Usage() {
  std::fprintf(stderr,
               "usage: zvenginehost --engine <module> --script <file> --out <folder> [--fail-band n]"
               " [--calls file] [--fail-call n] [--page]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string engine, script, out, calls;
  HostState host;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--page") {
      host.page = true;
      continue;
    }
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
  // The monochrome engine's tint block, by ordinal and name, when exported.
  {
    void* byOrdinal = reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(IMMD_ORDINAL_SET_TINT_BLOCK)));
    void* byName = reinterpret_cast<void*>(GetProcAddress(module, "IMMDSetTintBlock"));
    if (byOrdinal && byOrdinal == byName) entries["IMMDSetTintBlock"] = byOrdinal;
  }

  const std::map<std::string, Caller> callers = Callers();
  ImmdEngine* e = nullptr;
  std::string line;
  int lineNo = 0, errors = 0;
  MonoInitWords monoWords;  // the engine's init record points into it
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
      MonoInitWords mono;
      std::string wordError;
      const bool wordsOk = TakeMonoWords(a.tokens, std::filesystem::path(script).parent_path(), &mono, &wordError);
      if (wordsOk) ParseInit(a, &g, &info);
      info.callback = HostCallback;
      info.userData = &host;
      if (!wordsOk) {
        result = "error: " + wordError;
      } else if (!a.ok) {
        result = "error: " + a.error;
      } else {
        if (e) reinterpret_cast<PFN_IMMDEnd>(entries["IMMDEnd"])(e);
        // The longer record begins with the core's: other engines read only
        // the fields they know.
        monoWords = std::move(mono);
        const ImmdMonoInitInfo record = MonoRecord(info, monoWords);
        e = reinterpret_cast<PFN_IMMDInit>(found->second)(reinterpret_cast<const ImmdInitInfo*>(&record), &g);
        host.bandHeight = g.bandHeight;
        host.pageWidth = g.lastX + 1;
        host.pageHeight = g.lastY + 1;
        host.options = info.optionFlags;
        host.space = 0;
        result = e ? "engine" : "null";
        if (e && monoWords.any)
          WriteNote(host, 1, {g.lastX, g.lastY, g.bandHeight, static_cast<int32_t>(info.optionFlags), info.resolution,
                              monoWords.plane, static_cast<int32_t>(monoWords.memory), monoWords.work, monoWords.align});
        else if (e)
          WriteNote(host, 1, {g.lastX, g.lastY, g.bandHeight, static_cast<int32_t>(info.optionFlags), info.resolution});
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
      if (name == "IMMDNewPage" && result == "0x0") {
        host.space = 0;
        if (host.page) StartPage(host, 3);
      }
      if (name == "IMMDSelectSpace" && result == "0x0" && (host.options & IMMD_OPT_SELECT_SPACE) && !t.empty()) {
        host.space = std::atoi(t[0].c_str()) == 1 ? 1 : (std::atoi(t[0].c_str()) == 0 ? 0 : host.space);
        if (host.page && (host.space == 1) != (host.pageChannels == 1)) StartPage(host, host.space == 1 ? 1 : 3);
      }
      if (host.page && (name == "IMMDClosePage" || name == "IMMDDisposePage")) WritePage(host);
    }
    if (result.rfind("error", 0) == 0) ++errors;
    std::printf("%d %s -> %s\n", lineNo, name.c_str(), result.c_str());
  }
  if (e) reinterpret_cast<PFN_IMMDEnd>(entries["IMMDEnd"])(e);
  FreeLibrary(module);
  return errors ? 1 : 0;
}
