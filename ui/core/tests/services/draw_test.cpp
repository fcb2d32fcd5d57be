// The printing and drawing services: an empty document on a printer DC and a
// bitmap drawn through its mask on an owner-drawn item.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/spool/tests/spool_machine.h"
#include "ui/core/coreservices.h"
#include "platform/base/tests/regex.h"

namespace {

constexpr COLORREF R = RGB(255, 0, 0), G = RGB(0, 255, 0), B = RGB(0, 0, 255), W = RGB(255, 255, 255),
                   K = RGB(0, 0, 0), Y = RGB(255, 255, 0), C = RGB(0, 255, 255), M = RGB(255, 0, 255),
                   Q = RGB(128, 128, 128), Z = RGB(10, 20, 30);
constexpr COLORREF kBg = RGB(10, 200, 30);     // the parent's pixel at (0, 0)
constexpr COLORREF kParent = RGB(1, 1, 1);     // the rest of the parent
constexpr COLORREF kBefore = RGB(7, 7, 7);     // the item before drawing
constexpr COLORREF kFace = RGB(240, 240, 240);  // COLOR_BTNFACE

// What the 6x5 item shows, worked out from the fixture: the image
//   R G B W / K Y C M / Q Q Z Z / Z Z Q Q
// shows where the mask
//   0 1 0 1 / 1 0 0 1 / 0 0 1 1 / 1 1 1 0
// is 0 (black); elsewhere, and outside the 4x4 image, the background.
std::vector<std::vector<COLORREF>> Expected(COLORREF bg) {
  return {{R, bg, B, bg, bg, bg},
          {bg, Y, C, bg, bg, bg},
          {Q, Q, bg, bg, bg, bg},
          {bg, bg, bg, Q, bg, bg},
          {bg, bg, bg, bg, bg, bg}};
}

class DrawTransparent : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryExW(zv::ToU16(ZV_SERVICES_TEST_RES).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, module_) << GetLastError();
    parent_ = zv::CreateTestWindow(nullptr, 20, 20, kParent);
    ASSERT_NE(nullptr, parent_);
    HDC pdc = GetDC(parent_);
    SetPixel(pdc, 0, 0, kBg);
    ReleaseDC(parent_, pdc);
    item_ = zv::CreateTestWindow(parent_, 6, 5, kBefore);
    ASSERT_NE(nullptr, item_);
    dis_.hwndItem = item_;
    dis_.hDC = GetDC(item_);
    dis_.rcItem = RECT{0, 0, 6, 5};
  }
  void TearDown() override {
    if (item_) ReleaseDC(item_, dis_.hDC);
    if (parent_) DestroyWindow(parent_);
    if (module_) FreeLibrary(module_);
  }
  void ExpectItem(const std::vector<std::vector<COLORREF>>& want) {
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        EXPECT_EQ(want[y][x], GetPixel(dis_.hDC, x, y)) << "pixel " << x << "," << y;
  }

  HMODULE module_ = nullptr;
  HWND parent_ = nullptr;
  HWND item_ = nullptr;
  DRAWITEMSTRUCT dis_{};
};

TEST_F(DrawTransparent, ImageShowsThroughTheMaskOnTheParentsColour) {
  DrawTransparentBitmap(&dis_, module_, 301, 302);
  ExpectItem(Expected(kBg));

  // The same picture read back from a PNG by ImageMagick.
  std::filesystem::path dir = zv::Root() / "draw";
  std::filesystem::create_directories(dir);
  std::filesystem::path png = dir / "item.png";
  ASSERT_TRUE(zv::WriteDcPng(dis_.hDC, png));
  int status = -1;
  const std::string out = zv_test::ShellOutput("convert '" + png.string() + "' -depth 8 txt:- 2>&1", &status);
  ASSERT_EQ(0, status) << out;
  zv_test::Regex line(R"((\d+),(\d+): \((\d+),(\d+),(\d+)\))");
  auto want = Expected(kBg);
  int seen = 0;
  for (const zv_test::RegexMatch& m : line.FindAll(out)) {
    ++seen;
    int x = std::stoi(m[1]), y = std::stoi(m[2]);
    COLORREF c = RGB(static_cast<BYTE>(std::stoi(m[3])), static_cast<BYTE>(std::stoi(m[4])),
                     static_cast<BYTE>(std::stoi(m[5])));
    ASSERT_TRUE(x < 6 && y < 5) << out;
    EXPECT_EQ(want[y][x], c) << "PNG pixel " << x << "," << y;
  }
  EXPECT_EQ(30, seen) << out;
}

TEST_F(DrawTransparent, WithoutAParentTheBackgroundIsTheButtonFace) {
  HWND lone = zv::CreateTestWindow(nullptr, 6, 5, kBefore);
  ASSERT_NE(nullptr, lone);
  DRAWITEMSTRUCT d = dis_;
  d.hwndItem = lone;
  d.hDC = GetDC(lone);
  DrawTransparentBitmap(&d, module_, 301, 302);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(Expected(kFace)[y][x], GetPixel(d.hDC, x, y)) << x << "," << y;
  ReleaseDC(lone, d.hDC);
  DestroyWindow(lone);
  // A window handle that is no window counts as no parent.
  dis_.hwndItem = reinterpret_cast<HWND>(&d);
  DrawTransparentBitmap(&dis_, module_, 301, 302);
  ExpectItem(Expected(kFace));
}

TEST_F(DrawTransparent, BitmapsThatDoNotLoadLeaveThePlainBackground) {
  const std::vector<std::vector<COLORREF>> plain(5, std::vector<COLORREF>(6, kBg));
  for (auto [image, mask] : {std::pair<UINT, UINT>{999, 302}, {301, 999}, {301, 303}, {303, 302}, {0, 302}}) {
    HDC dc = dis_.hDC;
    RECT all{0, 0, 6, 5};
    HBRUSH b = CreateSolidBrush(kBefore);
    FillRect(dc, &all, b);
    DeleteObject(b);
    DrawTransparentBitmap(&dis_, module_, image, mask);
    SCOPED_TRACE(testing::Message() << "image " << image << " mask " << mask);
    ExpectItem(plain);
  }
}

TEST_F(DrawTransparent, NullRecordOrModuleOrBadDcDrawNothing) {
  const std::vector<std::vector<COLORREF>> untouched(5, std::vector<COLORREF>(6, kBefore));
  DrawTransparentBitmap(nullptr, module_, 301, 302);
  DrawTransparentBitmap(&dis_, nullptr, 301, 302);
  ExpectItem(untouched);
  DRAWITEMSTRUCT bad = dis_;
  bad.hDC = nullptr;
  DrawTransparentBitmap(&bad, module_, 301, 302);
  bad.hDC = reinterpret_cast<HDC>(&bad);
  DrawTransparentBitmap(&bad, module_, 301, 302);
  bad = dis_;
  bad.rcItem = RECT{0, 0, INT32_MAX, INT32_MAX};  // no such memory bitmap: nothing drawn
  DrawTransparentBitmap(&bad, module_, 301, 302);
  bad.rcItem = RECT{5, 5, 0, 0};
  DrawTransparentBitmap(&bad, module_, 301, 302);
  ExpectItem(untouched);
}

// An empty document on a printer DC.
class EmptyDocument : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Services Driver";
  static constexpr const char16_t* kPrinter = u"ZV Services Printer";
  static constexpr const char16_t* kBroken = u"ZV Broken Port Printer";

  void SetUp() override {
    using namespace zv::spool;
    spool_test::FreshMachine();
    spool_test::InstallPlaceholderDriver(kDriver);
    if (HasFatalFailure()) return;
    ASSERT_EQ(ERROR_SUCCESS, AddPort({u"NulPort", PortKind::Nul, u"", 0}));
    // A file port whose folder does not exist: the spooler cannot send a job.
    ASSERT_EQ(ERROR_SUCCESS, AddPort({u"C:\\Missing\\out.prn", PortKind::File, u"", 0}));
    spool_test::AddKeepingPrinter(kPrinter, kDriver, u"NulPort");
    if (HasFatalFailure()) return;
    spool_test::AddKeepingPrinter(kBroken, kDriver, u"C:\\Missing\\out.prn");
  }

  struct JobSeen {
    DWORD id;
    std::u16string doc;
    DWORD pages;
    DWORD status;
  };
  static std::vector<JobSeen> Jobs(const char16_t* printer) {
    std::vector<JobSeen> jobs;
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(printer), &h, nullptr)) return jobs;
    for (DWORD id = 1; id <= 16; ++id) {
      DWORD need = 0;
      GetJobW(h, id, 1, nullptr, 0, &need);
      if (!need) continue;
      std::vector<BYTE> buf(need);
      if (!GetJobW(h, id, 1, buf.data(), need, &need)) continue;
      auto* j = reinterpret_cast<JOB_INFO_1W*>(buf.data());
      jobs.push_back({id, j->pDocument ? j->pDocument : u"", j->TotalPages, j->Status});
    }
    ClosePrinter(h);
    return jobs;
  }
};

TEST_F(EmptyDocument, OneJobOfOnePageNamedAsTheDocument) {
  HDC dc = CreateDCW(u"WINSPOOL", kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc) << GetLastError();
  EXPECT_EQ(1, PrintEmptyDocument(u"Calibration", dc));
  EXPECT_FALSE(DeleteDC(dc)) << "the service deletes the DC";
  auto jobs = Jobs(kPrinter);
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(u"Calibration", jobs[0].doc);
  EXPECT_EQ(1u, jobs[0].pages);
  EXPECT_NE(0u, jobs[0].status & JOB_STATUS_PRINTED);
}

TEST_F(EmptyDocument, FailuresDeleteTheDcAndGiveZero) {
  // StartDoc fails: the printer went away after the DC was made.
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::DeletePrinter(kPrinter));
  EXPECT_EQ(0, PrintEmptyDocument(u"Lost", dc));
  EXPECT_FALSE(DeleteDC(dc));
  // Not a printer DC at all.
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_EQ(0, PrintEmptyDocument(u"Memory", mem));
  EXPECT_FALSE(DeleteDC(mem));
  EXPECT_EQ(0, PrintEmptyDocument(u"Nothing", nullptr));
  // The document cannot be sent to the port: that is a failure too.
  dc = CreateDCW(nullptr, kBroken, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  EXPECT_EQ(0, PrintEmptyDocument(u"Unsent", dc));
  EXPECT_FALSE(DeleteDC(dc));
}

}  // namespace
