// zvrender as the graphics module of a printer DC: driver entry, PDEV enable
// and teardown, device capabilities, the spooler hook binding and the reset.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include "platform/base/proc_cast.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/zvrender/lifecycle.h"
#include "platform/base/tests/shell_output.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
using CaptureFn = void (*)(std::string*, std::string*);

// Checks the printer driver module from two sides: through its exported entry points, and through
// printer DCs whose PDEV and surface are then read back. A stored device property, a DEVMODE and
// the INI's module names go in; a test spoils one of them at a time to see the DC refused. The
// capture library in the driver folder logs the spooler hook's calls, and reading that log also
// empties it, so each check sees just the calls since the last one. Live object counts taken
// before a DC and compared afterwards show that teardown and refusal release everything.
class Driver : public Machine {
 protected:
  HMODULE capture_ = nullptr;
  void SetUp() override {
    Machine::SetUp();
    std::u16string path = zv::spool::DriverFolderWindows(kDriver) + u"\\zvcapture.so";
    capture_ = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, capture_);
    // Empties the log, so that a test's first exact comparison is not upset by calls made before
    // it.
    Calls();
  }
  void TearDown() override {
    // TearDown also runs when the ASSERT in SetUp has failed, and then there is no module to free.
    if (capture_) FreeLibrary(capture_);
  }
  // Takes the log as one string, a line per call, such as "ZvEnable\n". The captured bytes are
  // fetched because the export wants both strings, then dropped.
  std::string Calls() {
    std::string calls, bytes;
    reinterpret_cast<CaptureFn>(GetProcAddress(capture_, "TestCapture"))(&calls, &bytes);
    return calls;
  }
  HDC Dc(std::vector<BYTE>& dm) { return CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data())); }
};

TEST_F(Driver, EntryPoints) {
  HMODULE m = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvrender.so").c_str());
  ASSERT_NE(nullptr, m);
  auto enable = reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(m, "DrvEnableDriver"));
  auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(GetProcAddress(m, "DrvQueryDriverInfo"));
  ASSERT_TRUE(enable && query && GetProcAddress(m, "DrvDisableDriver"));
  DRVENABLEDATA ded{};
  // Each row spoils one argument only: a version one below 0x20000, a size one below the 16 bytes
  // of DRVENABLEDATA, or no structure.
  struct Refusal {
    ULONG version, size;
    DRVENABLEDATA* ded;
  } refusals[] = {{0x1FFFF, 16, &ded}, {0x20000, 15, &ded}, {0x20000, 16, nullptr}};
  for (auto r : refusals) {
    // Cleared on each pass, or the error left by the previous row would satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(enable(r.version, r.size, r.ded));
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  }
  ASSERT_TRUE(enable(0x20000, sizeof ded, &ded));
  EXPECT_EQ(0x20000u, ded.iDriverVersion);
  ASSERT_EQ(26u, ded.c);
  // The order is part of the check and is not ascending: 31 follows 13, and 53 comes last. A
  // function added to the driver's table needs its number here and a new count in the loop and the
  // ASSERT above.
  const ULONG order[] = {0, 1, 2, 3, 4, 7, 12, 13, 31, 14, 15, 16, 18, 19, 20, 23, 24, 32, 33, 34, 35, 37, 57, 58, 69, 53};
  for (ULONG i = 0; i < 26; ++i) {
    EXPECT_EQ(order[i], ded.pdrvfn[i].iFunc) << i;
    EXPECT_NE(nullptr, ded.pdrvfn[i].pfn) << i;
  }
  // DrvCopyBits without surfaces fails cleanly.
  SetLastError(0);
  // Slot 13 of the table holds function number 19, DrvCopyBits. The slot follows from the order
  // above and moves if entries are inserted before it.
  EXPECT_FALSE(zv::ProcCast<PFN_DrvCopyBits>(ded.pdrvfn[13].pfn)(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  DWORD buf = 0, need = 0;
  // One byte short of a DWORD: the call fails but still reports the 4 bytes it needs.
  EXPECT_FALSE(query(1, &buf, 3, &need));
  EXPECT_EQ(4u, need);
  EXPECT_TRUE(query(1, &buf, 4, &need));
  EXPECT_EQ(1u, buf);
  // Zeroed because the calls before left 4 in it; the unknown query 2 must not report a size.
  need = 0;
  EXPECT_FALSE(query(2, &buf, 4, &need));
  EXPECT_EQ(0u, need);
  FreeLibrary(m);
}

TEST_F(Driver, PrinterDcEnablesZvrenderAndAnswersItsCapabilities) {
  SetDeviceProperty(MakeProperty());
  auto dm = MakeDevmode();
  // Counted before the DC exists, so that the comparison after DeleteDC covers the PDEV, the
  // surface and whatever else the enable created.
  const int objects = zv::LiveDdiObjects();
  HDC dc = Dc(dm);
  ASSERT_NE(nullptr, dc) << GetLastError();
  // Creating the DC alone binds the spooler hook, once, and no job call is made yet.
  EXPECT_EQ("ZvEnable\n", Calls());
  // The values of the A4 portrait case worked out in geometry_test.cpp.
  const std::pair<int, int> caps[] = {
      {HORZRES, 4760},      {VERTRES, 6816},        {LOGPIXELSX, 600},     {LOGPIXELSY, 600},
      {PHYSICALWIDTH, 4960}, {PHYSICALHEIGHT, 7056}, {PHYSICALOFFSETX, 100}, {PHYSICALOFFSETY, 120},
      {HORZSIZE, 201},      {VERTSIZE, 288},        {BITSPIXEL, 24},       {PLANES, 1},
      {NUMCOLORS, -1},      {TECHNOLOGY, int(DT_RASPRINTER)}, {TEXTCAPS, 0x1BD5}, {ASPECTX, 60}};
  // The values hang together: 4960 less 100 on both sides is 4760, and 7056 less twice 120 is
  // 6816. The millimetres are cut, not rounded: 4760 / 600 x 25.4 is 201.5 and gives 201.
  for (auto [index, value] : caps) EXPECT_EQ(value, GetDeviceCaps(dc, index)) << index;
  DHPDEV dhpdev = nullptr;
  HSURF surface = nullptr;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &dhpdev, &surface));
  // The DHPDEV handle is the address of the driver's own structure, so the test can read its
  // fields directly.
  auto* p = reinterpret_cast<RenderPDEV*>(dhpdev);
  EXPECT_EQ(0x10003u, p->renderMode);
  EXPECT_STREQ("ZV Render Printer", p->printerName);
  EXPECT_EQ(iniWin_, p->iniPath);
  EXPECT_NE(nullptr, p->stream);
  EXPECT_NE(nullptr, p->spoolModule);
  EXPECT_EQ(64u << 20, p->page.printerMemory);
  // Locked only while the fields are read; the unlock has to come before DeleteDC destroys the
  // surface.
  SURFOBJ* so = EngLockSurface(surface);
  ASSERT_NE(nullptr, so);
  EXPECT_EQ(dhpdev, so->dhpdev);
  EXPECT_EQ(STYPE_DEVICE, so->iType);
  EXPECT_EQ(4760, so->sizlBitmap.cx);
  EXPECT_EQ(BMF_24BPP, so->iBitmapFormat);
  EngUnlockSurface(so);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(0, zv::EnabledGraphicsModules());
  EXPECT_EQ(objects, zv::LiveDdiObjects());
}

TEST_F(Driver, BandingAndDeviceFontModes) {
  SetDeviceProperty(MakeProperty());
  // Mode word 0: GDI banding, its surface marked and hooked for banding.
  auto dm = MakeDevmode();
  SetPW(dm.data(), 6, 0);
  HDC dc = Dc(dm);
  ASSERT_NE(nullptr, dc);
  DHPDEV d;
  HSURF s;
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &d, &s));
  // The low 16 bits hold the mode: 1 here, against 3 in the records case of the test above.
  EXPECT_EQ(0x10001u, reinterpret_cast<RenderPDEV*>(d)->renderMode);
  FLONG hooks = 0;
  bool banding = false;
  ASSERT_TRUE(zv::SurfaceState(s, &hooks, &banding));
  EXPECT_EQ(0x4EBu, hooks);
  EXPECT_TRUE(banding);
  DeleteDC(dc);
  // Records: hooks 0x25EB, no banding.
  dm = MakeDevmode();
  dc = Dc(dm);
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &d, &s));
  ASSERT_TRUE(zv::SurfaceState(s, &hooks, &banding));
  // 0x2100 more than with banding, which is HOOK_LINETO (0x100) and HOOK_STRETCHBLTROP (0x2000).
  EXPECT_EQ(0x25EBu, hooks);
  EXPECT_FALSE(banding);
  DeleteDC(dc);
  // Mode word 2 with +2232 = 0: device fonts. The sample model's own font list
  // (function 909 of its XML) names the package's faces (5 and on), which the
  // fixture resources lack: the enable is refused.
  SetPW(dm.data(), 6, 2);
  SetPW(dm.data(), 2232, 0);
  // Taken while no DC is open; it serves both the refused DC and the successful one further down.
  const int objects = zv::LiveDdiObjects();
  EXPECT_EQ(nullptr, Dc(dm));
  EXPECT_EQ(objects, zv::LiveDdiObjects());
  // With a FONTSKL table of the three fixture faces, in a double-byte code
  // page: four entries (the double-byte face twice).
  auto bin = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\ZV-P4500\\CFGXBIN"));
  ASSERT_TRUE(zv::CreateDirectories(bin));
  // A two-byte count, then 69 bytes per face: 209 bytes in all. A face's number is in its first
  // byte and its character set in its last, so the third face starts at 140 and its 128
  // (Shift-JIS) is at 208, the final byte.
  std::string skl(2 + 3 * 69, '\0');
  skl[0] = 3;
  for (int i = 0; i < 3; ++i) {
    skl[2 + 69 * i] = char(i + 1);
    skl[2 + 69 * i + 68] = i == 2 ? char(128) : 0;
  }
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // driver reads it.
  std::ofstream(bin / "FONTSKL.bin", std::ios::binary) << skl;
  // Has to be set before the DC is created, since the font list is built during the enable. The
  // end of the test puts back 0 and removes the table, so that later tests do not see either.
  zv::SetAnsiCodePage(932);
  dc = Dc(dm);
  ASSERT_NE(nullptr, dc);
  ASSERT_TRUE(zv::PrinterDcDriver(dc, &d, nullptr));
  auto* p = reinterpret_cast<RenderPDEV*>(d);
  // Device fonts add 0x20000 to the 0x10003 of the plain records case; the low word stays 3.
  EXPECT_EQ(0x30003u, p->renderMode);
  EXPECT_EQ(128, p->charSet);
  // An ASSERT because the next line reads entry 3, which exists only if the double-byte face was
  // entered twice.
  ASSERT_EQ(4u, p->fonts.count);
  EXPECT_EQ(2003, p->fonts.entries[3].resourceId);
  DeleteDC(dc);
  EXPECT_EQ(objects, zv::LiveDdiObjects());
  zv::SetAnsiCodePage(0);
  std::filesystem::remove(bin / "FONTSKL.bin");
}

TEST_F(Driver, WithoutADevmodeThePrintersStoredOneIsUsed) {
  SetDeviceProperty(MakeProperty());
  auto dm = MakeDevmode();
  // 2 is DMORIENT_LANDSCAPE; the swapped HORZRES and VERTRES below show that the stored DEVMODE
  // was used.
  Public(dm.data())->dmOrientation = 2;
  HANDLE h = OpenPrinterAdmin();
  PRINTER_INFO_2W set{};
  set.pDevMode = Public(dm.data());
  ASSERT_TRUE(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&set), 0));
  ClosePrinter(h);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc) << GetLastError();
  EXPECT_EQ(6816, GetDeviceCaps(dc, HORZRES));  // landscape
  EXPECT_EQ(4760, GetDeviceCaps(dc, VERTRES));
  DeleteDC(dc);
  // The DC's own DEVMODE wins.
  auto portrait = MakeDevmode();
  // The printer still has the landscape DEVMODE stored, so a width of 4760 can only come from the
  // one passed here.
  dc = Dc(portrait);
  EXPECT_EQ(4760, GetDeviceCaps(dc, HORZRES));
  DeleteDC(dc);
}

TEST_F(Driver, RefusedDevmodesLeaveNothing) {
  SetDeviceProperty(MakeProperty());
  const int objects = zv::LiveDdiObjects();
  struct Case {
    const char* what;
    void (*spoil)(BYTE*);
  } cases[] = {
      {"foreign driver version", [](BYTE* d) { Public(d)->dmDriverVersion = 0x400; }},
      {"private size 6,779", [](BYTE* d) { SetPW(d, 0, 6779); }},
      {"scale 0", [](BYTE* d) { Public(d)->dmScale = 0; }},
      {"resolution 0", [](BYTE* d) { SetPW(d, 12, 0); }},
      {"no printable size", [](BYTE* d) { SetPW(d, 82, 0); }},
  };
  for (auto& c : cases) {
    // A fresh DEVMODE for each case, so that just one field is wrong at a time.
    auto dm = MakeDevmode();
    c.spoil(dm.data());
    SetLastError(0);
    EXPECT_EQ(nullptr, Dc(dm)) << c.what;
    EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError()) << c.what;
    EXPECT_EQ(0, zv::EnabledGraphicsModules()) << c.what;
    EXPECT_EQ(objects, zv::LiveDdiObjects()) << c.what;
  }
  // No DEVMODE at all, and none stored with the printer.
  EXPECT_EQ(nullptr, CreateDCW(nullptr, kPrinter, nullptr, nullptr));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
}

TEST_F(Driver, DevicePropertyOfAnotherSizeFallsBackToTheUiDefault) {
  // 953 is the size the driver accepts; the other two miss it by one byte on either side.
  for (size_t size : {size_t(952), size_t(954), size_t(953)}) {
    std::vector<BYTE> prop(size, 0);
    // Written at the same offset for all three sizes. Finding 0x00C0FFEE instead of 0x1234
    // therefore proves that the stored value was passed over and the UI module's default taken.
    SetDword(prop.data(), 31, 0x1234);
    SetDeviceProperty(prop);
    auto dm = MakeDevmode();
    HDC dc = Dc(dm);
    ASSERT_NE(nullptr, dc) << size;
    DHPDEV d;
    ASSERT_TRUE(zv::PrinterDcDriver(dc, &d, nullptr));
    auto* p = reinterpret_cast<RenderPDEV*>(d);
    EXPECT_EQ(size == 953 ? 0x1234u : 0x00C0FFEEu, p->page.printerMemory) << size;
    // The default's ids 7 and 9 (the zero ids between are not kept).
    if (size != 953) {
      EXPECT_EQ(2u, p->idCount);
      EXPECT_EQ(7u, p->ids[0]);
      EXPECT_EQ(9u, p->ids[1]);
    }
    DeleteDC(dc);
  }
  // Neither the value nor a UI module with the default: refused.
  WriteIni("zvcapture.dll", "zvfonts.dll", "zvfonts.dll");
  // One byte short, so the stored value is no use, and the INI now names the font module as UI
  // module, which has no default to give.
  std::vector<BYTE> prop(952, 0);
  SetDeviceProperty(prop);
  auto dm = MakeDevmode();
  EXPECT_EQ(nullptr, Dc(dm));
}

TEST_F(Driver, SpoolerHookWithoutZvEnableFailsTheSurface) {
  SetDeviceProperty(MakeProperty());
  WriteIni("zvdefprop.dll", "zvdefprop.dll", "zvfonts.dll");
  auto dm = MakeDevmode();
  const int objects = zv::LiveDdiObjects();
  SetLastError(0);
  EXPECT_EQ(nullptr, Dc(dm));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(objects, zv::LiveDdiObjects());
  // Here the hook module cannot be loaded at all, while the one before loads but lacks ZvEnable.
  WriteIni("nosuch.dll", "zvdefprop.dll", "zvfonts.dll");
  EXPECT_EQ(nullptr, Dc(dm));
  // A missing resource module fails the PDEV.
  WriteIni("zvcapture.dll", "zvdefprop.dll", "nosuch.dll");
  EXPECT_EQ(nullptr, Dc(dm));
}

TEST_F(Driver, ResetMovesTheJobAndTheSpoolerHook) {
  SetDeviceProperty(MakeProperty());
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &printer, nullptr));
  // Enables a PDEV directly, without a DC. No surface is made, which is why the hook has to be
  // bound by hand below.
  auto enable = [&](std::vector<BYTE>& dm) {
    GDIINFO gi{};
    DEVINFO di{};
    HSURF pats[HS_DDI_MAX];
    return reinterpret_cast<RenderPDEV*>(zvrender::EnablePDEV(Public(dm.data()), nullptr, HS_DDI_MAX, pats,
                                                              sizeof gi, reinterpret_cast<ULONG*>(&gi), sizeof di,
                                                              &di, nullptr, nullptr, printer));
  };
  auto dm = MakeDevmode();
  SetPD(dm.data(), 2128, 0x400);  // the first PDEV's job goes to the arranger
  RenderPDEV* old = enable(dm);
  ASSERT_NE(nullptr, old);
  auto dm2 = MakeDevmode();
  RenderPDEV* fresh = enable(dm2);
  ASSERT_NE(nullptr, fresh);
  ASSERT_EQ(1, zvrender::BindSpoolModule(old));
  EXPECT_EQ("ZvEnable\n", Calls());
  // Only the address counts: the reset must carry this very pointer over to the new PDEV.
  int job;
  old->spoolJob = &job;
  old->renderFlags |= kFlagDocumentStarted;
  old->renderMode |= kModeSelfContainedPages;
  // Kept aside because the reset clears the field in the old PDEV.
  HMODULE spool = old->spoolModule;
  EXPECT_TRUE(zvrender::ResetPDEV(reinterpret_cast<DHPDEV>(old), reinterpret_cast<DHPDEV>(fresh)));
  EXPECT_EQ(&job, fresh->spoolJob);
  EXPECT_EQ(nullptr, old->spoolJob);
  EXPECT_EQ(spool, fresh->spoolModule);
  EXPECT_EQ(nullptr, old->spoolModule);
  EXPECT_EQ(old->spoolEntries[6], fresh->spoolEntries[6]);
  EXPECT_TRUE(fresh->renderFlags & kFlagDocumentStarted);
  EXPECT_TRUE(fresh->renderFlags & kFlagReset);
  EXPECT_TRUE(fresh->renderMode & kModeSelfContainedPages);
  // The test set this bit in the first DEVMODE only; the reset copies it, so the job keeps going
  // where it started.
  EXPECT_EQ(0x400u, PD(fresh->devmode, 2128) & 0x400);
  // The new PDEV closes the job when its surface goes.
  fresh->renderMode = (fresh->renderMode & ~0xFFFFu) | RenderModeRecords;
  // The mode word is forced to records first, with the high bits kept. The close then goes through
  // the hook taken over from the old PDEV.
  zvrender::DisableSurface(reinterpret_cast<DHPDEV>(fresh));
  // The log was emptied after the bind, so this also shows that the reset did not call ZvEnable a
  // second time.
  EXPECT_EQ("Close\n", Calls());
  EXPECT_EQ(nullptr, fresh->spoolModule);
  // The old PDEV has neither job nor module left, so disabling it cannot close or unload them
  // again.
  zvrender::DisablePDEV(reinterpret_cast<DHPDEV>(old));
  zvrender::DisablePDEV(reinterpret_cast<DHPDEV>(fresh));
  ClosePrinter(printer);
}

}  // namespace

namespace {

using namespace zvtest;

// Standard output and error of a shell command; its exit code in *status.
std::string Shell(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

// Runs the host tool as a separate process on a DEVMODE file and tells the outcomes apart by exit
// code: 0 for an answer, 3 for a DEVMODE the driver refuses, 2 for a file that is not a DEVMODE.
TEST_F(Machine, HostToolCaps) {
  SetDeviceProperty(MakeProperty());
  auto dm = MakeDevmode();
  auto file = folder_ / "a4.devmode";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(dm.data()), std::streamsize(dm.size()));
  const std::string tool = std::string(ZV_ZVHOST) + " caps 'ZV Render Printer' --devmode ";
  // Starts at -1, so that a status never filled in is not taken for success.
  int status = -1;
  std::string out = Shell(tool + "'" + file.string() + "'", &status);
  EXPECT_EQ(0, status) << out;
  for (const char* line : {"HORZRES          4760", "VERTRES          6816", "PHYSICALHEIGHT   7056",
                           "LOGPIXELSX       600", "flGraphicsCaps 0x40053F", "Render mode 0x10003: records, colour",
                           "Device fonts: 0"})
    EXPECT_NE(std::string::npos, out.find(line)) << line << "\n" << out;
  // A DEVMODE the driver refuses: a clear message and a non-zero exit.
  SetPW(dm.data(), 12, 0);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(dm.data()), std::streamsize(dm.size()));
  out = Shell(tool + "'" + file.string() + "'", &status);
  EXPECT_EQ(3, status) << out;
  EXPECT_NE(std::string::npos, out.find("does not accept the DEVMODE")) << out;
  // A file that is no DEVMODE.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
  out = Shell(tool + "'" + file.string() + "'", &status);
  EXPECT_EQ(2, status) << out;
}

}  // namespace
