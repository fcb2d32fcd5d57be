#include "standins/jobcon/transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/reader.h"
#include "spool/jobcon_abi.h"
#include "standins/jobcon/page_digest.h"

namespace zv::jobcon {

namespace jsr = spoolstream::jsr;
namespace ph = spoolstream::pagehead;

unsigned PagesPerSide(const std::vector<uint8_t>& settings) {
  jsr::View v(settings);
  if (!(v.U16(jsr::kLayoutFlags) & jsr::kLayoutPageLayout)) return 1;
  switch (v.U16(jsr::kLayoutKind)) {
    case 1:
    case 2: return 2;
    case 3: return 4;
    default: return 1;
  }
}

unsigned SidesPerSheet(const std::vector<uint8_t>& settings) {
  return (jsr::View(settings).U16(jsr::kLayoutFlags) & jsr::kLayoutDuplex) ? 2 : 1;
}

std::string BeginLine(const Section& s, const char* what) {
  jsr::View v(s.settings);
  char buf[256];
  std::snprintf(buf, sizeof buf, "#JC %s h=%u paper=%d orient=%d copies=%d color=%d per-side=%u sides=%u\n", what, s.id,
                v.I16(jsr::kPaperCode), v.I16(jsr::kOrientation), v.I16(jsr::kCopies), v.I16(jsr::kColor),
                PagesPerSide(s.settings), SidesPerSheet(s.settings));
  return buf;
}

namespace {

// The page file's bytes, read at once into the section's block (sized once
// by the file's size, its memory kept from page to page: a page file is
// several megabytes); false when the file cannot be opened or read.
bool ReadPageFile(const char* pageFile, std::vector<uint8_t>* bytes) {
  HANDLE h = CreateFileA(pageFile, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  bool ok = GetFileSizeEx(h, &size) && size.QuadPart >= 0 && uint64_t(size.QuadPart) <= SIZE_MAX;
  bytes->resize(ok ? size_t(size.QuadPart) : 0);
  size_t done = 0;
  while (ok && done < bytes->size()) {
    DWORD got = 0;
    const size_t want = std::min(bytes->size() - done, size_t(1) << 30);
    ok = ReadFile(h, bytes->data() + done, DWORD(want), &got, nullptr);
    if (got == 0) break;
    done += got;
  }
  CloseHandle(h);
  bytes->resize(done);
  return ok;
}

}  // namespace

bool PageLine(Section& s, const char* pageFile, int deleteFlag, const uint8_t* info, std::string* line) {
  const uint32_t k = s.calls++;
  const unsigned perSide = PagesPerSide(s.settings), sides = SidesPerSheet(s.settings);
  const unsigned sideIndex = k / perSide;
  const unsigned sheet = sideIndex / sides + 1;
  const char side = sideIndex % sides == 0 ? 'F' : 'B';
  const uint32_t flags = info ? le::get32(info, zv::spl::jobcon::kFrameFlags) : 0;
  const int32_t counter = info ? le::geti32(info, zv::spl::jobcon::kSideCounter) : 0;
  char buf[512];
  if (!pageFile) {
    std::snprintf(buf, sizeof buf,
                  "#JC PAGE n=- blank=1 settings=- sheet=%u side=%c flags=0x%x counter=%d delete=%d records=0 "
                  "kinds=- bytes=0 digest=0000000000000000\n",
                  sheet, side, flags, counter, deleteFlag);
    *line = buf;
    return true;
  }
  auto error = [&](const char* what) {
    std::snprintf(buf, sizeof buf, "#JC PAGE ERROR %s\n", what);
    *line = buf;
    return false;
  };
  if (!ReadPageFile(pageFile, &s.page)) return error("page file missing");
  const std::vector<uint8_t>& bytes = s.page;
  if (bytes.size() < ph::kSize) return error("page file shorter than its head");
  if (std::memcmp(bytes.data(), ph::kSignature, ph::kSignatureSize) != 0) return error("no signature");
  const int32_t pageNo = le::geti32(bytes.data(), ph::kPageNumber);
  const char* name = reinterpret_cast<const char*>(bytes.data() + ph::kSettingsFile);
  std::string settingsName(name, strnlen(name, ph::kSettingsFileSize));
  for (char& c : settingsName)
    if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) c = '?';
  std::span<const uint8_t> stream(bytes.data() + ph::kSize, bytes.size() - ph::kSize);
  spoolstream::SpoolStreamReader reader(stream);
  std::map<uint8_t, unsigned> kinds;
  unsigned records = 0;
  for (;;) {
    spoolstream::SpoolRecord r;
    auto step = reader.Next(&r);
    if (step == spoolstream::SpoolStreamReader::Step::End) break;
    if (step != spoolstream::SpoolStreamReader::Step::Record) return error("damaged page stream");
    ++kinds[r.kind];
    ++records;
  }
  const uint64_t digest = PageDigest(stream);
  std::string kindText;
  for (auto [kind, n] : kinds) {
    char t[32];
    std::snprintf(t, sizeof t, "%s%02x:%u", kindText.empty() ? "" : ",", kind, n);
    kindText += t;
  }
  std::snprintf(buf, sizeof buf,
                "#JC PAGE n=%d blank=0 settings=%s sheet=%u side=%c flags=0x%x counter=%d delete=%d records=%u "
                "kinds=%s bytes=%zu digest=%016llx\n",
                pageNo, settingsName.empty() ? "-" : settingsName.c_str(), sheet, side, flags, counter, deleteFlag,
                records, kindText.empty() ? "-" : kindText.c_str(), stream.size(), static_cast<unsigned long long>(digest));
  *line = buf;
  return true;
}

}  // namespace zv::jobcon
