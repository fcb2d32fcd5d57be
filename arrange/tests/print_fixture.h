// A machine for the arranger's print tests: the hook's test printer whose
// driver INI names the recording hook as its UMDModule, a device property,
// a paper-orientation table for the driver, a JobCombine folder with
// CMB_FOLDER, the arranger's context over all of it; and pages made of a
// settings file and a page file in CMB_FOLDER, each page's records holding
// a clip rectangle that shows where the page's content lands.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/context.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/work_files.h"
#include "arrange/tests/page_files.h"
#include "arrange/tests/record_hook.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "render/spoolstream/reader.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;

// The layout of a test page.
struct PageSpec {
  int32_t pagesPerSheet = 1;
  uint32_t paper = 9;
  int32_t orientation = 1;
  int32_t duplex = 0;
  int32_t colorMode = 2;
  int32_t layoutOrder = 4;
  uint32_t pageFlags = 0x80;  // A4 recorded
  uint32_t nodeFlags = 0;
  uint8_t endFlags = 0x08;
  testing::SettingsSpec settings{};
};

// A recording progress window.
struct CountingProgress : IProgress {
  void SetRange(int low, int high) override {
    ranges.push_back({low, high});
  }
  void Step() override { ++steps; }
  void SetText(const std::u16string&) override { ++texts; }
  void SetPosition(int p) override { positions.push_back(p); }
  std::vector<std::pair<int, int>> ranges;
  std::vector<int> positions;
  int steps = 0, texts = 0;
};

class PrintMachine {
 public:
  explicit PrintMachine(const char* hook = ZV_TEST_RECHOOK, bool deviceProperty = true) {
    folder = WorkFolder(scratch.path().string());
    EXPECT_TRUE(folder.Create());
    cmb = scratch.path() / "CMB_FOLDER";
    std::ofstream ini(m.driverFolder / "zv.ini", std::ios::app);
    if (hook) {
      fs::copy_file(hook, m.driverFolder / "rec.so");
      ini << "UMDModule=rec.so\r\n";
    }
    ini.close();
    store.jobCombine = scratch.path().string();
    app.driverDataFile = U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\zv.ini";
    app.printerName = m.printerName;
    app.key = u"ZV Test Driver";
    app.printer = m.printer;
    app.mainWindow = reinterpret_cast<HWND>(0x5150);
    app.store = &store;
    app.colorDevice = 1;
    if (deviceProperty) SetDeviceProperty(0x20000);
    // The paper-orientation table of the driver's model folder.
    const fs::path bin = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\ZV Test Driver\\CFGXBIN"));
    fs::create_directories(bin / "ZV Test");
    std::vector<uint8_t> t(4 + 8, 0);
    le::put16(t.data(), 0, 1);
    le::put16(t.data(), 2, 9);
    le::put16(t.data(), 4, 9);   // A4
    le::put16(t.data(), 6, 0x77);
    testing::WriteFile(bin / "PAPERORI.bin", t);
    testing::WriteFile(bin / "ZV Test" / "PAPERORI.bin", t);
    if (hook) {
      const std::string path = U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\rec.so";
      module = LoadLibraryA(path.c_str());
      auto get = module ? reinterpret_cast<RecordHookState* (*)()>(GetProcAddress(module, "RecordHookStateOf")) : nullptr;
      state = get ? get() : nullptr;
    }
  }
  ~PrintMachine() {
    if (module) FreeLibrary(module);
  }
  void SetDeviceProperty(uint32_t value) {
    std::vector<uint8_t> v(953, 0);
    le::put32(v.data(), 31, value);
    std::u16string name = m.printerName, key = u"ZVDeviceProperty";
    HANDLE admin = nullptr;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
    EXPECT_EQ(SetPrinterDataW(admin, key.data(), 3, v.data(), static_cast<DWORD>(v.size())), 0u);
    ClosePrinter(admin);
  }

  // A page's two files in CMB_FOLDER: its settings record and a page whose
  // clip rectangle is (marker, marker, marker + 1000, marker + 1000).
  JobFileNames MakeFiles(const PageSpec& p, int marker) {
    const std::string s = "S" + std::to_string(++made) + ".tmp", q = "P" + std::to_string(made) + ".tmp";
    testing::SettingsSpec spec = p.settings;
    spec.paper = static_cast<uint16_t>(p.paper);
    testing::WriteFile(cmb / s, testing::SettingsFile(spec));
    const auto records = testing::Records([&](ss::SpoolStreamWriter& w) {
      w.PageStart();
      w.ClipRect({marker, marker, marker + 1000, marker + 1000});
      w.PageEnd(p.endFlags);
    });
    testing::WriteFile(cmb / q, testing::PageFile(records, s.c_str()));
    return {MbToU16(s), MbToU16(q), u""};
  }
  static JobSettings Settings(const PageSpec& p) {
    JobSettings s;
    s.pagesPerSheet = p.pagesPerSheet;
    s.paperSize = p.paper;
    s.orientation = p.orientation;
    s.duplex = p.duplex;
    s.colorMode = p.colorMode;
    s.layoutOrder = p.layoutOrder;
    s.pageFlags = p.pageFlags;
    s.nodeFlags = p.nodeFlags;
    s.resolution = 600;
    s.documentName = u"page";
    return s;
  }
  CPageData* MakePage(const PageSpec& p, int marker = 100) {
    const JobFileNames names = MakeFiles(p, marker);
    return new CPageData(Settings(p), names);
  }
  // A combined job of single pages.
  std::unique_ptr<CCombinedJob> Combined(const std::vector<PageSpec>& pages) {
    auto c = std::make_unique<CCombinedJob>();
    int marker = 100;
    for (const PageSpec& p : pages) {
      c->InsertNode(kPageNode, MakePage(p, marker), 0, true);
      marker += 10;
    }
    return c;
  }
  std::vector<uint8_t> Read(const std::u16string& name) const { return testing::ReadFile(cmb / U16ToMb(name)); }
  size_t CmbFiles() const {
    size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(cmb)) ++n;
    return n;
  }
  std::vector<HookCall>& Calls() { return state->calls; }
  // The names of the calls in order, joined by blanks.
  std::string Sequence() const {
    std::string out;
    for (const HookCall& c : state->calls) out += (out.empty() ? "" : " ") + c.name;
    return out;
  }
  // The pages the spooler counted in its one job of this print.
  DWORD SpoolerPages() {
    DWORD needed = 0, count = 0;
    EnumJobsW(m.printer, 0, 16, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed ? needed : 1);
    if (!EnumJobsW(m.printer, 0, 16, 1, buf.data(), needed, &needed, &count) || count == 0) return 0;
    return reinterpret_cast<JOB_INFO_1W*>(buf.data())[count - 1].TotalPages;
  }

  // The jobs in the printer's queue (the Machine's own document included).
  DWORD JobCount() {
    DWORD needed = 0, count = 0;
    EnumJobsW(m.printer, 0, 64, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed ? needed : 1);
    if (!EnumJobsW(m.printer, 0, 64, 1, buf.data(), needed, &needed, &count)) return 0;
    return count;
  }

  // Pauses the newest job of the queue (this print's): ended, it stays
  // queued; cancelled, it goes.
  void PauseNewestJob() {
    DWORD needed = 0, count = 0;
    EnumJobsW(m.printer, 0, 64, 1, nullptr, 0, &needed, &count);
    std::vector<uint8_t> buf(needed ? needed : 1);
    if (!EnumJobsW(m.printer, 0, 64, 1, buf.data(), needed, &needed, &count) || count == 0) return;
    DWORD newest = 0;
    for (DWORD i = 0; i < count; ++i) newest = std::max(newest, reinterpret_cast<JOB_INFO_1W*>(buf.data())[i].JobId);
    SetJobW(m.printer, newest, 0, nullptr, JOB_CONTROL_PAUSE);
  }

  spl::test::Machine m;
  testing::ScratchFolder scratch;
  WorkFolder folder;
  fs::path cmb;
  spl::JobStore store;
  ArrangerContext app;
  HMODULE module = nullptr;
  RecordHookState* state = nullptr;
  int made = 0;
};

// The clip rectangles of a page or sheet file, in order.
inline std::vector<ss::Rect> ClipRects(const std::vector<uint8_t>& file) {
  std::vector<ss::Rect> out;
  if (file.size() < ss::pagehead::kSize) return out;
  std::vector<uint8_t> body(file.begin() + ss::pagehead::kSize, file.end());
  for (const ss::SpoolRecord& r : testing::ParseRecords(body))
    if (const auto* c = std::get_if<ss::ClipRectBody>(&r.body); c && c->hasRect) out.push_back(c->rect);
  return out;
}

}  // namespace zv::arr::test
