#include "standins/jobcon/transcript.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/record_length.h"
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

// A page file open for reading, read a piece at a time into the section's
// block.
class PageFileReader {
 public:
  explicit PageFileReader(const char* path)
      : h_(CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~PageFileReader() {
    if (open()) CloseHandle(h_);
  }
  PageFileReader(const PageFileReader&) = delete;
  PageFileReader& operator=(const PageFileReader&) = delete;
  bool open() const { return h_ != INVALID_HANDLE_VALUE; }
  bool Size(LARGE_INTEGER* size) const { return GetFileSizeEx(h_, size) && size->QuadPart >= 0; }
  bool ended() const { return ended_; }
  // Reads into `to` up to `n` bytes (fewer only at the file's end, which
  // ended() then tells); false when the read fails.
  bool Read(uint8_t* to, size_t n, size_t* got) {
    *got = 0;
    while (*got < n && !ended_) {
      DWORD done = 0;
      if (!ReadFile(h_, to + *got, DWORD(std::min(n - *got, size_t(1) << 30)), &done, nullptr)) return false;
      if (done == 0) ended_ = true;
      *got += done;
    }
    return true;
  }

 private:
  HANDLE h_;
  bool ended_ = false;
};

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
  // The file is read a piece at a time into the section's block, which the
  // records walk and the digest take in turn: the block stays the size of a
  // piece (or of the longest record, when one is longer) for the section's
  // pages, where a whole page file (several megabytes) was read into new
  // memory for every page.
  PageFileReader file(pageFile);
  if (!file.open()) return error("page file missing");
  std::vector<uint8_t>& block = s.page;
  const size_t piece = std::max<size_t>(s.pieceSize, 1);
  // A piece, or the whole file when it is smaller (a page of a few records).
  LARGE_INTEGER fileSize{};
  const size_t whole = file.Size(&fileSize) ? size_t(std::min<uint64_t>(uint64_t(fileSize.QuadPart), piece)) : piece;
  if (block.size() < std::max(whole, ph::kSize)) block.resize(std::max(whole, ph::kSize));
  size_t have = 0;
  if (!file.Read(block.data(), ph::kSize, &have)) return error("page file missing");
  if (have < ph::kSize) return error("page file shorter than its head");
  if (std::memcmp(block.data(), ph::kSignature, ph::kSignatureSize) != 0) return error("no signature");
  const int32_t pageNo = le::geti32(block.data(), ph::kPageNumber);
  const char* name = reinterpret_cast<const char*>(block.data() + ph::kSettingsFile);
  std::string settingsName(name, strnlen(name, ph::kSettingsFileSize));
  for (char& c : settingsName)
    if (static_cast<unsigned char>(c) < 33 || static_cast<unsigned char>(c) > 126) c = '?';
  // The stream after the head: block[0, have) holds its bytes from `base`
  // on, `at` is the next record's place in the block. The block's start
  // stays a multiple of 4 into the stream, as the settings records' padding
  // is counted from the stream's start.
  uint64_t digest = kDigestBasis;
  size_t base = 0, at = 0;
  have = 0;
  // Drops the walked bytes (taking them into the digest) and reads on; a
  // block full of one record grows. False when the read fails.
  auto more = [&] {
    const size_t drop = at & ~size_t(3);
    digest = PageDigest(std::span<const uint8_t>(block.data(), drop), digest);
    std::memmove(block.data(), block.data() + drop, have - drop);
    have -= drop, at -= drop, base += drop;
    if (have == block.size()) block.resize(block.size() * 2);
    size_t got = 0;
    const bool ok = file.Read(block.data() + have, std::min(block.size() - have, piece), &got);
    have += got;
    return ok;
  };
  std::map<uint8_t, unsigned> kinds;
  unsigned records = 0;
  for (;;) {
    size_t length = 0;
    const auto status = spoolstream::RecordLength(std::span<const uint8_t>(block.data(), have), at, &length);
    if (status == spoolstream::LengthStatus::Ok) {
      ++kinds[block[at]];
      ++records;
      at += length;
      continue;
    }
    if (status != spoolstream::LengthStatus::End && status != spoolstream::LengthStatus::Truncated)
      return error("damaged page stream");
    if (file.ended()) {
      if (status == spoolstream::LengthStatus::Truncated) return error("damaged page stream");
      break;
    }
    if (!more()) return error("page file missing");
  }
  digest = PageDigest(std::span<const uint8_t>(block.data(), have), digest);
  const size_t streamSize = base + have;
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
                records, kindText.empty() ? "-" : kindText.c_str(), streamSize, static_cast<unsigned long long>(digest));
  *line = buf;
  return true;
}

}  // namespace zv::jobcon
