// zvhost dump-stream FILE [--page] [--png DIR] [--images DIR]: lists the records of a SpoolStream (or of
// a page work file after its 968-byte head).
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "render/spoolstream/dump.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/reader.h"
#include "tools/zvhost/dump_images.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/stream_png.h"

namespace zvhost {
namespace {

namespace ph = zv::spoolstream::pagehead;

// Loads a whole stream into memory and either lists its records or draws its pages as PNGs. With
// --page the head is checked and printed first, and base moves the start of the stream behind it;
// the later steps all work on that same view of the bytes. The listing can be followed by image
// extraction, and then the pages are counted to find a stream that stops inside one. The exit
// status joins these results: 0 when nothing was wrong, 2 for damaged input.
int DumpStreamCommand(const std::vector<std::string>& a) {
  bool page = false;
  std::string file, pngDir, images;
  const char* usage = "usage: zvhost dump-stream FILE [--page] [--png DIR] [--images DIR]";
  // A repeated --png replaces the earlier folder, while a second --images falls through to the
  // usage text; so does an option that lacks its value.
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& s = a[i];
    if (s == "--page")
      page = true;
    else if (s == "--png" && i + 1 < a.size())
      pngDir = a[++i];
    else if (s == "--images" && i + 1 < a.size() && images.empty())
      images = a[++i];
    else if (file.empty() && !s.starts_with("--"))
      file = s;
    else
      Fail(1, usage);
  }
  if (file.empty()) Fail(1, usage);
  // A document's recorded stream: far below this even for long documents.
  std::vector<uint8_t> bytes = ReadInputFile(file, uint64_t(256) << 20);
  size_t base = 0;
  if (page) {
    // The length test must precede the signature compare and the head fields read below, since a
    // shorter file does not hold them.
    if (bytes.size() < ph::kSize || std::memcmp(bytes.data(), ph::kSignature, ph::kSignatureSize) != 0)
      Fail(2, file + ": not a page file (no 968-byte head with the work-file signature)");
    base = ph::kSize;
    std::string settings(reinterpret_cast<const char*>(bytes.data() + ph::kSettingsFile),
                         strnlen(reinterpret_cast<const char*>(bytes.data() + ph::kSettingsFile), ph::kSettingsFileSize));
    // std::hex stays in force on std::cout, so std::dec is set again before the listing goes to
    // the same stream.
    std::cout << "page head: page " << zv::le::geti32(bytes.data(), ph::kPageNumber) << ", stamp flag "
              << zv::le::get32(bytes.data(), ph::kStampFlag) << ", settings file \"" << settings << "\", flags 0x"
              << std::hex << zv::le::get32(bytes.data(), ph::kFlags) << std::dec << "\n";
  }
  const auto stream = std::span<const uint8_t>(bytes).subspan(base);
  // PNG output returns from here, so the listing, --images and the check for an open page are not
  // reached.
  if (!pngDir.empty()) {
    std::string error;
    const int pages = WriteStreamPngs(stream, pngDir, &error);
    if (pages < 0) Fail(2, error);
    std::cout << pages << " page(s) written to " << pngDir << "\n";
    return 0;
  }
  // base is handed along because the view itself no longer tells where in the file it starts.
  auto sum = zv::spoolstream::DumpStream(stream, std::cout, base);
  int lost = 0;
  if (!images.empty()) lost = WriteStreamImages(stream, images, std::cerr);
  // A stream cut short between records can still end inside a page.
  if (const StreamPages pages = CountStreamPages(stream); pages.openAtEnd) {
    std::cerr << "zvhost: " << file << ": the stream ends inside page " << pages.started << " (cut short?)\n";
    return 2;
  }
  // Images that could not be written count like damage: a clean listing with one lost image still
  // returns 2.
  return sum.Clean() && lost == 0 ? 0 : 2;
}

CommandRegistrar dumpStreamCmd{{"dump-stream",
                                "  dump-stream FILE [--page] [--png DIR] [--images DIR]  list the records of a\n"
                                "                      SpoolStream (--page: of a page work file, after its 968-byte\n"
                                "                      head); non-zero exit when damaged. --png: one preview PNG a\n"
                                "                      page in DIR (the records drawn by the graphics interface:\n"
                                "                      paths, pens, brushes, clips, images, glyphs; not the text\n"
                                "                      runs of printer fonts; at most 1000 pages) instead of the\n"
                                "                      list; --images: each image\n"
                                "                      record's picture as DIR/image-OFFSET.bmp\n",
                                60, false, DumpStreamCommand}};

}  // namespace
}  // namespace zvhost
