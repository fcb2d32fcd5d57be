// Page files and settings files built for the arranger's record tests: the
// stream library's writer makes the records, the helpers add the heads.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <list>

#include "platform/base/endian.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/reader.h"
#include "render/spoolstream/records.h"
#include "render/spoolstream/writer.h"

namespace zv::arr::testing {

namespace ss = zv::spoolstream;

inline std::vector<uint8_t> Records(const std::function<void(ss::SpoolStreamWriter&)>& fill) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  fill(w);
  w.Flush();
  return sink.bytes;
}

// The records of a stream, each without a problem and together the whole
// stream. The records point into the bytes, which are kept for the
// program's life.
inline std::vector<ss::SpoolRecord> ParseRecords(std::vector<uint8_t> written) {
  static std::list<std::vector<uint8_t>> kept;
  const std::vector<uint8_t>& bytes = kept.emplace_back(std::move(written));
  std::vector<ss::SpoolRecord> out;
  ss::SpoolStreamReader r(bytes);
  ss::SpoolRecord rec;
  while (r.Next(&rec) == ss::SpoolStreamReader::Step::Record) {
    EXPECT_EQ(rec.problem, "") << "record at " << rec.offset;
    out.push_back(rec);
  }
  EXPECT_EQ(r.offset(), bytes.size());
  return out;
}

// A 968-byte page head (signature, settings-file name) and the records.
inline std::vector<uint8_t> PageFile(const std::vector<uint8_t>& records, const char* settings = "RSN0001.tmp") {
  std::vector<uint8_t> b(ss::pagehead::kSize, 0);
  std::memcpy(b.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
  std::memcpy(b.data() + ss::pagehead::kSettingsFile, settings, std::strlen(settings));
  b.insert(b.end(), records.begin(), records.end());
  return b;
}

// A 7,424-byte settings record (kind 0x11, no extra bytes) with its sheet.
struct SettingsSpec {
  uint32_t width = 4720, height = 6776;
  uint16_t orientation = 1;
  uint16_t resolution = 600;
  uint16_t paper = 9;
  uint16_t flags658 = 0;
  uint16_t nup682 = 0;
  const char* ini = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZV Test\\ZVTEST.INI";
};
inline std::vector<uint8_t> SettingsRecord(const SettingsSpec& s) {
  std::vector<uint8_t> r(ss::kSettingsRecordSize, 0);
  r[0] = ss::RecJobSettings;
  uint8_t* j = r.data() + 4;
  le::put32(j, 4, s.width);
  le::put32(j, 8, s.height);
  le::put32(j, 12, s.width);
  le::put32(j, 16, s.height);
  le::put16(j, 36, s.orientation);
  le::put16(j, 38, s.paper);
  std::memcpy(j + 56, s.ini, std::strlen(s.ini));
  le::put16(j, 640, 6780);
  le::put16(j, 652, s.resolution);
  le::put16(j, 654, s.resolution);
  le::put16(j, 658, s.flags658);
  le::put16(j, 682, s.nup682);
  return r;
}
inline std::vector<uint8_t> SettingsFile(const SettingsSpec& s = {}) {
  std::vector<uint8_t> b(ss::pagehead::kSignature, ss::pagehead::kSignature + ss::pagehead::kSignatureSize);
  auto r = SettingsRecord(s);
  b.insert(b.end(), r.begin(), r.end());
  return b;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& b) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<long>(b.size()));
}
inline std::vector<uint8_t> ReadFile(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// A folder of its own, removed with its content.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string t = (std::filesystem::temp_directory_path() / "zvarrXXXXXX").string();
    if (::mkdtemp(t.data())) path_ = t;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace zv::arr::testing
