// zvhost replay: a spooled page file (or a bare stream) replayed into a
// display-list player for the printer's driver; the printer data goes raw to
// the printer's port.
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/module_table.h"
#include "common/output_stream.h"
#include "output/replay/module_player.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/rgb_png.h"
#include "tools/zvhost/stream_png.h"

namespace zvhost {
namespace {

// An empty previewDir means no preview and is tested as such throughout. The player is a module
// name without folder or extension; PlayerPath adds both.
struct ReplayOptions {
  std::u16string printer;
  fs::path file;
  std::string player = "zvoutf";
  std::string previewDir;  // zvoutf in preview: page bitmaps into this folder
};

// Fits WritePrinter to the output stream's callback. The first parameter is the stream's
// callbackUser, which Replay sets to the printer handle.
BOOL ToPrinter(HANDLE printer, LPVOID bytes, DWORD length, LPDWORD written) {
  return WritePrinter(printer, bytes, length, written);
}

// The driver folder's module of a player name, as the driver INI's own
// entries are found (a name beside the INI).
std::string PlayerPath(const std::string& ini, const std::string& player) {
  // Both kinds of slash count. C:\drv\zv.ini with zvoutm gives C:\drv\zvoutm.dll; an INI path
  // without a folder gives just zvoutm.dll.
  const size_t slash = ini.find_last_of("\\/");
  return (slash == std::string::npos ? std::string() : ini.substr(0, slash + 1)) + player + ".dll";
}

// The top byte is widened to unsigned before its shift, because 0x80 << 24 does not fit a signed
// int. Bytes 36 04 00 00 give 0x436 = 1078. There is no bounds check: the caller must know that at
// + 3 is inside the data.
uint32_t Le32(const uint8_t* b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

// A PNG beside each page bitmap of the preview folder (the player writes
// 8-bit grey with a palette, or 32 bits a pixel, top-down or bottom-up).
bool PngOfBitmap(const fs::path& bmpPath) {
  // Read whole (a page bitmap is tens of megabytes: not a byte at a time).
  const std::optional<std::string> whole = zv::ReadWholeFile(bmpPath);
  if (!whole) return false;
  const auto* b = reinterpret_cast<const uint8_t*>(whole->data());
  const size_t size = whole->size();
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
  // below, the last being 29, are within the file.
  if (size < 54 || b[0] != 'B' || b[1] != 'M') return false;
  const uint32_t offset = Le32(b, 10);
  const auto w = static_cast<int32_t>(Le32(b, 18));
  const auto h = static_cast<int32_t>(Le32(b, 22));
  const uint16_t bpp = uint16_t(b[28] | b[29] << 8);
  if (w <= 0 || h == 0 || (bpp != 8 && bpp != 32)) return false;
  // Widened before the sign is changed, since the most negative 32-bit height has no positive
  // 32-bit counterpart.
  const int64_t rows = h < 0 ? -int64_t(h) : h;
  // Bitmap rows are padded to four bytes: 10 pixels at 8 bits give (80 + 31) / 32 * 4 = 12, at 32
  // bits (320 + 31) / 32 * 4 = 40.
  const uint64_t stride = (uint64_t(w) * bpp + 31) / 32 * 4;
  // offset > size comes first, or the unsigned subtraction would wrap. Dividing by the stride
  // instead of multiplying by the rows avoids an overflow with large header values.
  if (offset > size || (size - offset) / stride < uint64_t(rows)) return false;
  // The palette follows the info header: with a header of 40 bytes it starts at 54 and its 256
  // entries of 4 bytes end at 1078. A full table is required before the pixels, so any pixel byte
  // is a valid index.
  const uint64_t paletteAt = 14 + uint64_t(Le32(b, 14));
  if (bpp == 8 && paletteAt + 1024 > offset) return false;
  const uint8_t* palette = b + paletteAt;
  const fs::path pngPath = fs::path(bmpPath).replace_extension(".png");
  std::string error;
  return WriteRgbPngRows(
      pngPath.string(), w, int32_t(rows),
      [&](int32_t y, uint8_t* row) {
        // A positive height means that the bottom row is stored first: for h = 3, output row 0
        // comes from stored row 2; for h = -3 it comes from stored row 0.
        const int64_t from = h < 0 ? y : rows - 1 - y;
        const uint8_t* src = b + offset + stride * uint64_t(from);
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t* px = bpp == 8 ? palette + 4 * src[x] : src + 4 * x;  // blue, green, red
          row[3 * x] = px[2];
          row[3 * x + 1] = px[1];
          row[3 * x + 2] = px[0];
        }
      },
      &error);
}

// Everything that can fail without a job (input, page count, resources) is done first; after
// StartDocPrinterW a failure has to abort the job as well.
int Replay(const ReplayOptions& o) {
  // The limit is 256 MiB.
  const std::vector<uint8_t> bytes = ReadInputFile(o.file, uint64_t(256) << 20);
  zv::replay::Input input;
  std::string error;
  if (!zv::replay::OpenInput(bytes, &input, &error, o.file.parent_path().string()))
    Fail(2, o.file.string() + ": " + error);
  if (!o.previewDir.empty()) {
    const std::string tooMany = PreviewPageCountError(CountStreamPages(input.stream).started);
    if (!tooMany.empty()) Fail(2, o.file.string() + ": " + tooMany);
  }

  Printer pr(o.printer);
  const std::string ini = ToUtf8(DataFileOf(pr.get()));
  char resPath[MAX_PATH] = {};
  HMODULE resources = nullptr;
  // Loaded as data, so none of the module's code runs. A missing INI entry and a failed load both
  // leave resources null and share one message.
  if (GetModulePath(kResourceModule, resPath, ini.c_str()))
    resources = LoadLibraryExA(resPath, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!resources) Fail(3, "the driver INI " + ini + " names no loadable ResourceModule");

  // DOC_INFO_1W takes a writable name, so the string is a local that lives past the call. RAW asks
  // the spooler to pass the bytes on unchanged.
  std::u16string doc = ToU16(o.file.filename().string());
  DOC_INFO_1W di{doc.data(), nullptr, const_cast<LPWSTR>(u"RAW")};
  const DWORD job = StartDocPrinterW(pr.get(), 1, reinterpret_cast<LPBYTE>(&di));
  if (!job) {
    FreeLibrary(resources);
    Fail(3, "cannot start a job on '" + ToUtf8(o.printer) + "': " + Win32Text(GetLastError()));
  }
  OutputStreamOptions so{};
  so.callback = &ToPrinter;
  OutputStream* out = nullptr;
  // Success is exactly 1. On failure the job and the resource module, both already held, are given
  // up before the exit.
  if (OutputStreamCreate(&so, &out) != 1) {
    AbortPrinter(pr.get());
    FreeLibrary(resources);
    Fail(4, "no memory for the output stream");
  }
  // Has to be set before the replay sends its first bytes, as ToPrinter writes to this handle.
  out->callbackUser = pr.get();

  // A preview folder outranks the player name, and any name other than zvoutw or zvoutm means F.
  const zv::replay::PlayerKind kind = !o.previewDir.empty()   ? zv::replay::PlayerKind::Preview
                                      : o.player == "zvoutw" ? zv::replay::PlayerKind::W
                                      : o.player == "zvoutm" ? zv::replay::PlayerKind::M
                                                             : zv::replay::PlayerKind::F;
  zv::replay::ReplayReport report;
  {
    // The player is given out and resources through ro, so this block ends it before either is
    // closed. Its error text has to be fetched inside the block too.
    zv::replay::ModulePlayer player(PlayerPath(ini, o.player), kind);
    zv::replay::ReplayOptions ro;
    ro.out = out;
    ro.resources = resources;
    ro.zvoutm = kind == zv::replay::PlayerKind::M;
    ro.previewDir = o.previewDir;
    report = zv::replay::Replay(input, player, ro);
    if (!report.ok && !player.error().empty()) report.error += ": " + player.error();
  }
  // Flushed before the close, with the result kept, so that stream and module are released whether
  // or not the last write worked.
  const bool flushed = OutputStreamFlush(out) != 0;
  OutputStreamClose(out);
  FreeLibrary(resources);
  for (const std::string& line : report.notReplayed) std::fprintf(stderr, "not replayed: %s\n", line.c_str());
  // A failed flush aborts the job even when the replay itself was fine, and its message then takes
  // the place of the report's error.
  if (!report.ok || !flushed) {
    AbortPrinter(pr.get());
    Fail(3, "replay of " + o.file.string() + " failed: " + (flushed ? report.error : "the port write failed"));
  }
  if (!EndDocPrinter(pr.get()))
    Fail(3, "job " + std::to_string(job) + " could not be sent to the port: " + Win32Text(GetLastError()));
  if (!o.previewDir.empty()) {
    // Pages count from 1 and the number is padded to three digits: page 7 is page007.bmp, page
    // 1000 is page1000.bmp. The job has already ended here, so a failed conversion gives an error
    // code but does not take the job back.
    for (uint32_t page = 1; page <= report.pages; ++page) {
      char name[32];
      std::snprintf(name, sizeof name, "page%03u.bmp", page);
      if (!PngOfBitmap(fs::path(o.previewDir) / name))
        Fail(3, "the preview page " + (fs::path(o.previewDir) / name).string() + " cannot be read or converted");
    }
  }
  std::printf("Job %u: %u page(s) of %s replayed through %s to '%s'\n", job, report.pages,
              o.file.filename().string().c_str(), o.player.c_str(), ToUtf8(o.printer).c_str());
  return 0;
}

CommandRegistrar replayCmd{
    {"replay",
     "  replay PRINTER FILE [--player zvoutf|zvoutw|zvoutm] [--preview DIR]\n"
     "                      replay a spooled page file (or a stream) into a player of the\n"
     "                      printer's driver and send the printer data to its port; with\n"
     "                      --preview zvoutf previews and each page lands in DIR as\n"
     "                      pageNNN.bmp and pageNNN.png (at most 1000 pages)\n",
     31, true, [](const std::vector<std::string>& a) {
       ReplayOptions o;
       std::vector<std::string> rest;
       for (size_t i = 0; i < a.size(); ++i) {
         if (a[i] == "--player" && i + 1 < a.size()) {
           o.player = a[++i];
           if (o.player != "zvoutf" && o.player != "zvoutw" && o.player != "zvoutm")
             Fail(1, "replay: --player takes zvoutf, zvoutw or zvoutm");
         } else if (a[i] == "--preview" && i + 1 < a.size()) {
           // Made absolute, so the folder stays the same one whatever the current directory is
           // later.
           o.previewDir = fs::absolute(a[++i]).string();
           std::error_code ec;
           // The error code is not examined; the is_directory test decides, so a folder that
           // already exists is accepted.
           fs::create_directories(o.previewDir, ec);
           if (!fs::is_directory(o.previewDir, ec)) Fail(2, "replay: cannot make the folder " + o.previewDir);
         } else if (a[i].rfind("--", 0) == 0) {
           Fail(1, "replay: unknown option " + a[i]);
         } else {
           rest.push_back(a[i]);
         }
       }
       // Checked after the loop, so --player and --preview may come in either order.
       if (!o.previewDir.empty() && o.player != "zvoutf") Fail(1, "replay: --preview is zvoutf's");
       if (rest.size() != 2)
         Fail(1, "usage: zvhost replay PRINTER FILE [--player zvoutf|zvoutw|zvoutm] [--preview DIR]");
       o.printer = ToU16(rest[0]);
       o.file = rest[1];
       return Replay(o);
     }}};

}  // namespace
}  // namespace zvhost
