// The tint block fixture: the player fixture's driver folder with a tint
// module (the stand-in ZVTINT01) and the stamp test module as the UI module,
// pattern files written by the test, logs of the stamp requests and of the
// tint module's parameters.
#pragma once

#include <fstream>
#include <sstream>

#include "output/player/tint_block.h"
#include "output/tests/player_fixture.h"

namespace tint_test {

using namespace player_test;

// Byte i of pattern block b.
inline uint8_t PatternByte(uint32_t b, uint32_t i) { return uint8_t(b * 37 + i * 13 + (i >> 3)); }

class TintFixture : public PlayerFixture {
 protected:
  void SetUp() override {
    PlayerFixture::SetUp();
    stampLog_ = Host(kDriver) / "stamp.log";
    tintLog_ = Host(kDriver) / "tint.log";
    setenv("ZV_STAMPTEST_LOG", stampLog_.c_str(), 1);
    setenv("ZV_TINT_LOG", tintLog_.c_str(), 1);
    unsetenv("ZV_STAMPTEST_FAIL");
    unsetenv("ZV_RECENGINE_DETAIL");
    WriteTintIni("zvrecengine", "ZVTINT01.DLL", "");
    Ed().U16(jsr::kStampMode, 2);
  }
  void TearDown() override {
    unsetenv("ZV_STAMPTEST_LOG");
    unsetenv("ZV_TINT_LOG");
    unsetenv("ZV_RECENGINE_DETAIL");
    PlayerFixture::TearDown();
  }

  // The driver INI with the tint module under `tintName` (a link to the
  // stand-in) and `section` appended (the tint module's script).
  void WriteTintIni(const std::string& engine, const std::string& tintName, const std::string& section,
                    const std::string& output = "zvvkxout") {
    WriteIni(engine, output);
    std::error_code ec;
    std::filesystem::path tint = Host(kDriver) / tintName;
    std::filesystem::remove(tint, ec);
    std::filesystem::create_symlink(Modules() / "zvtint01.so", tint, ec);
    std::filesystem::path ui = Host(kDriver) / "zvstampt.so";
    std::filesystem::remove(ui, ec);
    std::filesystem::create_symlink(Modules() / "zvstampt.so", ui, ec);
    std::string ini = ReadText(Host(kIni));
    ini += "UserIFModule=zvstampt.DLL\r\nTintModule=" + tintName + "\r\n";
    if (!section.empty()) ini += "[ZVTINT01]\r\n" + section;
    WriteFile(Host(kIni), Bytes(ini.begin(), ini.end()));
  }

  // Pattern file of `n` beside the stand-in: 512 blocks of 512 bytes (or
  // `bytes` bytes in all).
  void WritePattern(int n, size_t bytes = 512 * 512) {
    Bytes b(bytes);
    for (size_t i = 0; i < bytes; ++i) b[i] = PatternByte(uint32_t(i / 512), uint32_t(i % 512));
    WriteFile(Host(std::string(kDriver) + "\\ZVTIN00" + char('0' + n) + ".PTN"), b);
  }

  uint8_t* Stamp() { return Record() + zvout::kTintStampRecord; }
  void StampU16(size_t off, uint16_t v) { zv::le::put16(Stamp(), off, v); }

  static std::vector<std::string> Lines(const std::filesystem::path& p) {
    std::vector<std::string> lines;
    std::istringstream in(ReadText(p));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void ClearLogs() {
    std::error_code ec;
    std::filesystem::remove(stampLog_, ec);
    std::filesystem::remove(tintLog_, ec);
  }

  std::filesystem::path stampLog_, tintLog_;
};

}  // namespace tint_test
