// A fresh settings store for each test: the store's folder under the test's
// private root is removed before every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/files.h"

// Gives each test an empty settings folder and direct access to the store file beneath it. SetUp
// clears the folder before the test body runs, so a test that needs a store plants one with
// WriteStore, and FileBytes then shows what is on disk after the code under test has run.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(ZavroFolder(), ec);
  }
  // The hook outlives the fixture object, so it is cleared here or a write fault set by one test
  // would reach the next.
  void TearDown() override { zv::SetWriteFaultHook(nullptr); }

  static std::filesystem::path ZavroFolder() { return zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO")); }
  static std::filesystem::path PrinterFolder() { return ZavroFolder() / "PRINTER"; }
  static std::filesystem::path StoreFile() { return PrinterFolder() / "ZVAUDL01.AUD"; }

  static std::vector<uint8_t> FileBytes(const std::filesystem::path& p = StoreFile()) {
    auto s = zv::ReadWholeFile(p);
    // A file that cannot be read and an empty file give the same result, an empty vector.
    if (!s) return {};
    return std::vector<uint8_t>(s->begin(), s->end());
  }
  static void WriteStore(const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(PrinterFolder());
    ASSERT_TRUE(zv::ReplaceFileAtomic(StoreFile(), std::span<const uint8_t>(bytes.data(), bytes.size())));
  }
  static std::filesystem::path SourceFile(const char* rel) {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    return std::filesystem::path(src ? src : ".") / rel;
  }
};
