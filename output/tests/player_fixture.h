// Fixtures of the player tests: a driver folder whose INI names the recording
// engine and the output-module stand-in, the model's CFGXBIN tables written
// byte by byte, a colour-table resource file, a job record filled by field
// name and an output stream that collects its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/cfgx.h"
#include "common/output_stream.h"
#include "output/player/job_record.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/module/module.h"
#include "platform/module/rescontainer.h"

namespace player_test {

namespace jsr = zv::spoolstream::jsr;
using Bytes = std::vector<uint8_t>;

inline std::filesystem::path Host(const std::string& win) { return zv::MapPath(std::string_view(win)); }

inline void WriteFile(const std::filesystem::path& p, const Bytes& b) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A file that does not exist reads as an empty string, which is how EngineLines gives an empty
// list after the log was removed.
inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Put16, Put32 and PutText write in place and never grow the buffer, so the caller sizes it for
// the whole image first.
inline void Put16(Bytes& b, size_t off, uint16_t v) { zv::le::put16(b.data(), off, v); }
inline void Put32(Bytes& b, size_t off, uint32_t v) { zv::le::put32(b.data(), off, v); }
// Copies no terminating zero; the text ends properly because the images start out zero-filled and
// the fields are longer than the text.
inline void PutText(Bytes& b, size_t off, const char* t) { std::memcpy(b.data() + off, t, std::strlen(t)); }

// A PPI4MM/PPI5MM record.
struct PaperRecord {
  uint16_t id;
  uint16_t width600, height600;  // words at +10, +12
  const char* rkp;               // +14
  const char* name;              // +24
  int32_t width7200, height7200; // +34, +38
};

// A 32-bit count, then records of 42 bytes: the five sample papers give 4 + 5 * 42 = 214 bytes.
// Each text field has 10 bytes before the next one begins, and bytes 2 to 9 of a record stay zero.
inline Bytes PaperSizeImage(const std::vector<PaperRecord>& records) {
  Bytes b(4 + 42 * records.size());
  Put32(b, 0, uint32_t(records.size()));
  for (size_t k = 0; k < records.size(); ++k) {
    size_t r = 4 + 42 * k;
    Put16(b, r, records[k].id);
    Put16(b, r + 10, records[k].width600);
    Put16(b, r + 12, records[k].height600);
    PutText(b, r + 14, records[k].rkp);
    PutText(b, r + 24, records[k].name);
    Put32(b, r + 34, uint32_t(records[k].width7200));
    Put32(b, r + 38, uint32_t(records[k].height7200));
  }
  return b;
}

struct OriRecord {
  uint16_t paper, rotate, flags;
};
// Unlike the paper sizes, the count is 16 bits and shares the first four bytes with the substitute
// paper. A record takes 8 bytes, of which the last two stay zero.
inline Bytes PaperOriImage(uint16_t substitute, const std::vector<OriRecord>& records) {
  Bytes b(4 + 8 * records.size());
  Put16(b, 0, uint16_t(records.size()));
  Put16(b, 2, substitute);
  for (size_t k = 0; k < records.size(); ++k) {
    Put16(b, 4 + 8 * k, records[k].paper);
    Put16(b, 6 + 8 * k, records[k].rotate);
    Put16(b, 8 + 8 * k, records[k].flags);
  }
  return b;
}

// The sample model's papers: A4 (9), letter (1), B4 (12, substituted), a
// paper without a listed size (70, "-1").
inline std::vector<PaperRecord> SamplePapers() {
  // The first size is in 600ths of an inch and the last in 7200ths, a factor of 12. Letter is
  // 61200 / 12 = 5100 wide, and its 4900 is 200 less. The A4 pair 4760 by 6814 is repeated as the
  // sheet size in SetUp, so change both together.
  return {{9, 4760, 6814, "A4", "A4", 59527, 84189},
          {1, 4900, 6400, "LT", "LT", 61200, 79200},
          {12, 5872, 8312, "B4", "B4", 72850, 103177},
          {70, 100, 100, "", "-1", 1000, 1000},
          {527, 4900, 6400, "WA", "LTW", 61200, 79200}};
}

// A colour table: lead "ZCTD" (or other magic), header offset, version, the
// header at `header` with the given fields.
struct TableSpec {
  // Exactly four characters are copied, so a replacement must have at least four.
  const char* magic = "ZCTD";
  uint16_t version = 1024;
  uint16_t headerOffset = 16;
  int16_t optionWord = 0;
  uint32_t flags52 = 0x2BFF;
  uint16_t reserveKb = 5;
  uint32_t res600 = 2716000, res1200 = 2432500, resOther = 6278300;
  uint32_t last = 8;
  uint16_t planeOrder = 0;
  uint16_t attributeLevel = 3;
  uint8_t quantization = 0;
  bool withScreens = true;  // a screen directory for 600 dpi (zvoutw)
};

inline Bytes ColourTableBytes(const TableSpec& s) {
  // The screen data at 300 and the descriptors at 320 are never written, so they read as zeros.
  Bytes b(512);
  std::memcpy(b.data(), s.magic, 4);
  Put16(b, 4, s.headerOffset);
  Put16(b, 6, s.version);
  size_t h = s.headerOffset;
  Put16(b, h + 0, 64);
  Put16(b, h + 2, s.reserveKb);
  Put32(b, h + 4, s.resOther);
  Put32(b, h + 8, s.res600);
  Put32(b, h + 12, s.res1200);
  Put16(b, h + 16, uint16_t(s.optionWord));
  Put16(b, h + 22, s.planeOrder);
  Put16(b, h + 26, s.attributeLevel);
  Put32(b, h + 32, s.last);
  b[h + 36] = s.quantization;
  Put32(b, h + 52, s.flags52);
  if (s.withScreens) {
    // p = header + 64: the alternative offset 0 at p, directory pointer at p+8.
    size_t p = h + 64;
    // With the default header at 16, p is 80 and the pointer lies at 88. The directory stays at
    // 200 whatever the header offset is, so a header moved far enough would overlap it.
    Put16(b, p, 0);
    Put32(b, p + 8, 200);
    // Directory at 200: {600, 2 records at 240}, end entry.
    Put16(b, 200, 600);
    Put16(b, 202, 2);
    // Offsets count from the start of the table, not from the header.
    Put32(b, 204, 240);
    Put16(b, 216, 0);
    // Records at 240: screen data at 300, descriptors at 320, size 16x16/2.
    for (int k = 0; k < 2; ++k) {
      size_t r = 240 + 16 * k;
      Put32(b, r, 300);
      Put32(b, r + 4, 320);
      // The only field in which the two records differ: 16 in the first, 17 in the second.
      Put16(b, r + 10, uint16_t(16 + k));
      Put16(b, r + 12, 16);
      Put16(b, r + 14, 2);
    }
  }
  return b;
}

// Collects what an OutputStream hands to its sink; `failAfter` makes the sink
// fail once that many bytes were taken.
struct Capture {
  std::string bytes;
  size_t failAfter = SIZE_MAX;
  OutputStream* stream = nullptr;
  static BOOL Sink(HANDLE user, LPVOID data, DWORD length, LPDWORD written) {
    auto* c = static_cast<Capture*>(user);
    // A block that would pass the limit is refused whole: with failAfter 10 and 8 bytes held, a
    // block of 4 fails and the 8 remain. Reaching the limit exactly still succeeds.
    if (c->bytes.size() + length > c->failAfter) return FALSE;
    c->bytes.append(static_cast<const char*>(data), length);
    *written = length;
    return TRUE;
  }
  Capture() {
    OutputStreamOptions o{};
    o.callback = &Sink;
    OutputStreamCreate(&o, &stream);
    // The stream keeps this object's address, so a Capture must stay where it was built; a copy
    // would also share the stream and close it twice.
    stream->callbackUser = this;
  }
  ~Capture() {
    if (stream) {
      // Sink writes through its user pointer, so it must not be reached from the close while this
      // object is going away; the open flag is taken off first for the same close.
      stream->callbackUser = nullptr;
      stream->flags &= ~kOutputStreamOpen;
      OutputStreamClose(stream);
    }
  }
};

inline std::filesystem::path Modules() {
  const char* b = std::getenv("ZV_BINARY_DIR");
  return std::filesystem::path(b ? b : ".") / "modules";
}

// Builds a complete driver environment on disk and a job record pointing into it, afresh for each
// test. The player finds its INI and model tables through the paths and names in the record, and
// its colour tables and output stream through handles in the record's tail. A test changes the
// record, INI or tables after SetUp and before it starts a player.
class PlayerFixture : public ::testing::Test {
 protected:
  static constexpr char kDriver[] = "C:\\PlDrv";
  static constexpr char kIni[] = "C:\\PlDrv\\model.ini";
  static constexpr char kModel[] = "ZVPLAY";

  void SetUp() override {
    std::error_code ec;
    // The folders have fixed names, so whatever an earlier test left is removed first. Tests that
    // map them to the same host folders cannot run at the same time.
    std::filesystem::remove_all(Host("C:\\ProgramData\\ZAVRO"), ec);
    std::filesystem::remove_all(Host(kDriver), ec);
    std::filesystem::create_directories(Host(kDriver));
    log_ = Host(kDriver) / "engine.log";
    setenv("ZV_RECENGINE_LOG", log_.c_str(), 1);
    // TearDown resets only the log variable, so a status or section setting from an earlier test
    // is dropped here.
    unsetenv("ZV_RECENGINE_STATUS");
    unsetenv("ZV_RECENGINE_SECTIONS");
    // Needs the driver folder made above, since the links are created before the INI is written.
    WriteIni("zvrecengine");
    WriteTable(kCfgxPaperOri, PaperOriImage(9, {{12, 0, 1}, {9, 0, 0}, {1, 1, 0}}));
    WriteTable(kCfgxPpi5mm, PaperSizeImage(SamplePapers()));
    WriteTable(kCfgxPpi4mm, PaperSizeImage(SamplePapers()));
    // A 2-byte count and 32-byte records, which puts the second record at 34. The source and
    // destination tables below have a 4-byte lead and 22-byte records instead, so their second
    // record starts at 26.
    Bytes kind(2 + 32 * 2);
    Put16(kind, 0, 2);
    Put16(kind, 2, 1), Put16(kind, 4, 5), PutText(kind, 6, "PLN"), PutText(kind, 12, "NRM");
    Put16(kind, 34, 7), Put16(kind, 36, 6), PutText(kind, 38, "THK"), PutText(kind, 44, "THICK");
    WriteTable(kCfgxPaperKind, kind);
    Bytes src(4 + 22 * 2);
    Put16(src, 0, 2);
    Put16(src, 4, 7), PutText(src, 8, "T1");
    Put16(src, 26, 266), PutText(src, 30, "MP");
    WriteTable(kCfgxPaperSource, src);
    Bytes dst(4 + 22 * 2);
    Put16(dst, 0, 2);
    Put16(dst, 4, 300), PutText(dst, 8, "FD");
    Put16(dst, 26, 306), PutText(dst, 30, "FIN");
    WriteTable(kCfgxPaperDest, dst);
    // The record is longer than the part jsr knows, and the tail values are written into the same
    // buffer. It must not be resized later, since Record() hands out its address.
    record_.assign(zvout::kJobRecordSize, 0);
    jsr::InitRecord(std::span<uint8_t>(record_.data(), jsr::kSize));
    jsr::Editor e = Ed();
    e.Text(jsr::kIniPath, jsr::kIniPathSize, kIni);
    e.Text(jsr::kPrinterName, jsr::kPrinterNameSize, "Player Test");
    e.Text(jsr::kModelName, jsr::kModelNameSize, kModel);
    e.U32(jsr::kSheetWidth, 4760);
    e.U32(jsr::kSheetHeight, 6814);
    e.U16(jsr::kOrientation, 1);
    e.U16(jsr::kPaperCode, 9);
    e.U16(jsr::kCopies, 1);
    e.U16(jsr::kColor, 1);
    e.U16(jsr::kResolutionX, 600);
    e.U16(jsr::kResolutionY, 600);
    e.U16(jsr::kColorTableId, 1);
    e.U16(jsr::kUnitWidth, 600);
    e.U16(jsr::kUnitDivisor, 600);
    e.U32(jsr::kPrinterMemory, 64u << 20);
    zvout::TailPut<OutputStream*>(record_.data(), zvout::kTailOutputRecord, capture_.stream);
    // Has to follow the zeroing of record_, because it stores the resource handle there. The table
    // gets id 1, the same as kColorTableId above.
    SetColourTable(TableSpec{});
  }

  void TearDown() override {
    if (resources_) FreeLibrary(resources_);
    unsetenv("ZV_RECENGINE_LOG");
  }


  // The INI names each module with .DLL while the link beside it ends in .so. One engine name
  // serves all three engine keys. A test may call this again to switch modules before the player
  // starts.
  void WriteIni(const std::string& engine, const std::string& output = "zvvkxout") {
    for (const std::string& m : {engine, output}) {
      std::error_code ec;
      std::filesystem::path link = Host(kDriver) / (m + ".so");
      // create_symlink fails on a name that exists, so an old link goes first.
      std::filesystem::remove(link, ec);
      std::filesystem::create_symlink(Modules() / (m + ".so"), link, ec);
    }
    std::string ini = "[User Mode Printer Driver Information]\r\nIMMDModule=" + engine +
                      ".DLL\r\nIMMDMonoModule=" + engine + ".DLL\r\nPreviewIMMDModule=" + engine +
                      ".DLL\r\nOutputModuleI=" + output + ".DLL\r\n";
    WriteFile(Host(kIni), Bytes(ini.begin(), ini.end()));
  }

  static void WriteTable(int index, const Bytes& image) {
    WriteFile(Host(std::string("C:\\ProgramData\\ZAVRO\\") + kModel + "\\CFGXBIN\\" + CfgxTableFileName(index)),
              image);
  }
  // A table that is already absent is no error.
  static void RemoveTable(int index) {
    std::error_code ec;
    std::filesystem::remove(
        Host(std::string("C:\\ProgramData\\ZAVRO\\") + kModel + "\\CFGXBIN\\" + CfgxTableFileName(index)), ec);
  }

  // A resource file of colour tables (type 525), one resource per given id.
  void SetColourTableBytes(const std::vector<std::pair<uint16_t, Bytes>>& tables) {
    if (resources_) FreeLibrary(resources_);
    // Cleared at once, so that a failed assertion below cannot leave TearDown a handle that was
    // already freed.
    resources_ = nullptr;
    zv::res::Builder builder;
    std::string error;
    for (const auto& [id, bytes] : tables)
      EXPECT_TRUE(builder.Add(zv::res::Key::Num(525), zv::res::Key::Num(id), 0, bytes, error)) << error;
    Bytes out;
    ASSERT_TRUE(builder.Build(out, error)) << error;
    // The counter gives each call a new file: SetUp writes res1.bin and a test's own table goes to
    // res2.bin.
    std::filesystem::path file = Host(kDriver) / ("res" + std::to_string(++resCount_) + ".bin");
    WriteFile(file, out);
    resources_ = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources_, nullptr);
    // Replaces the handle freed above, which the record would otherwise still hold.
    zvout::TailPut<HMODULE>(record_.data(), zvout::kTailResourceModule, resources_);
  }
  void SetColourTable(const TableSpec& s) { SetColourTableBytes({{1, ColourTableBytes(s)}}); }

  jsr::Editor Ed() { return jsr::Editor(std::span<uint8_t>(record_.data(), jsr::kSize)); }
  uint8_t* Record() { return record_.data(); }

  std::vector<std::string> EngineLines() const {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(log_));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void ClearEngineLog() {
    std::error_code ec;
    std::filesystem::remove(log_, ec);
  }

  // Declared first and so destroyed last, after the record that holds a pointer to its stream.
  Capture capture_;
  Bytes record_;
  HMODULE resources_ = nullptr;
  int resCount_ = 0;
  std::filesystem::path log_;
};

}  // namespace player_test
