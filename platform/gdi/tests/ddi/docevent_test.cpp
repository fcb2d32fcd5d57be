// Document events on printer DCs: the printer driver's configuration module
// hears of every DC's life and may put a DEVMODE of its own in place of the
// application's at creation and reset; what it hands out it frees at the
// matching POST event, which the DC sends exactly once, also when the DC
// cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/docevent.h"
#include "platform/gdi/escape.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "platform/gdi/tests/ddi/test_machine.h"

namespace {

using LogFn = void (*)(std::string*);
using ModeFn = void (*)(int);
using LiveFn = int (*)();

// Fixture that installs a test driver whose module also records document events, then holds that
// module loaded so the tests can steer it and read it back. A test sets the module's behaviour
// with mode_, makes GDI calls on a printer DC, and compares what Events() returns; live_ counts
// the DEVMODEs the module handed out and has not yet freed.
class DocumentEvents : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Event Driver";
  static constexpr const char16_t* kPrinter = u"ZV Event Printer";
  HMODULE held_ = nullptr;
  LogFn log_ = nullptr;
  ModeFn mode_ = nullptr;
  LiveFn live_ = nullptr;

  void SetUp() override {
    // The order matters: the printer names the driver, so the driver must be installed first, and
    // both need the fresh machine.
    ddi_test::FreshMachine();
    // The same module hears the document events.
    ASSERT_NO_FATAL_FAILURE(ddi_test::InstallTestDriver(kDriver, ZV_DDI_TEST_DRIVER, u"zvtestdrv.so", u"zvtestdrv.so"));
    ASSERT_NO_FATAL_FAILURE(ddi_test::AddNulPrinter(kPrinter, kDriver));
    std::u16string path = zv::spool::DriverFolderWindows(kDriver) + u"\\zvtestdrv.so";
    // Loaded from the installed driver's folder, so the exports reach the same module state that
    // the printer DCs exercise.
    held_ = LoadLibraryW(path.c_str());
    ASSERT_NE(nullptr, held_);
    log_ = reinterpret_cast<LogFn>(GetProcAddress(held_, "TestDriverLog"));
    mode_ = reinterpret_cast<ModeFn>(GetProcAddress(held_, "TestDriverEvents"));
    live_ = reinterpret_cast<LiveFn>(GetProcAddress(held_, "TestDriverLiveDevmodes"));
    ASSERT_TRUE(log_ && mode_ && live_);
    // Mode and log live in the module, not in the fixture, so both are reset here; reading the log
    // empties it.
    mode_(0);
    Log();
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, hence the null checks. The mode is
    // reset before FreeLibrary because mode_ points into the module.
    if (mode_) mode_(0);
    if (held_) FreeLibrary(held_);
  }
  std::string Log() {
    std::string s;
    log_(&s);
    return s;
  }
  // The event lines of the log and the DEVMODE copies the PDEVs were given.
  std::string Events() {
    std::string all = Log(), out;
    size_t at = 0;
    // Walks the log line by line; a last line without a newline is taken whole and ends the loop.
    // A line starting "EnablePDEV" and containing " devmode 42" comes out as "PDEV devmode 42", so
    // its place among the events is kept.
    while (at < all.size()) {
      size_t end = all.find('\n', at);
      std::string line = all.substr(at, end - at);
      if (line.rfind("Event", 0) == 0) out += line + "\n";
      const size_t dm = line.find(" devmode ");
      if (line.rfind("EnablePDEV", 0) == 0 && dm != std::string::npos) out += "PDEV" + line.substr(dm) + "\n";
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }
  static std::vector<BYTE> Devmode(short copies) {
    // The 8 bytes past the structure back dmDriverExtra. The copy count serves as the marker by
    // which the log tells one DEVMODE from another.
    std::vector<BYTE> b(sizeof(DEVMODEW) + 8, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(b.data());
    dm->dmSize = sizeof(DEVMODEW);
    dm->dmDriverExtra = 8;
    dm->dmCopies = copies;
    return b;
  }
};

}  // namespace

TEST_F(DocumentEvents, TheHandedDevmodeMakesTheDcAndEveryCallOfItsLifeIsHeard) {
  auto dm = Devmode(2);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc) << GetLastError();
  // The application asked for 2 copies and the PDEV got 42, so the device was made from the
  // module's DEVMODE, not the caller's.
  EXPECT_EQ("Event 14\nEvent CreateDCPre copies 2\nPDEV devmode 42\nEvent CreateDCPost frees\n", Events())
      << "the filter is asked first, when the module is loaded";
  // Already zero while the DC lives: the handed DEVMODE is gone after the POST event, so the DC
  // cannot go on using it.
  EXPECT_EQ(0, live_());

  DOCINFOW di{sizeof(DOCINFOW), u"Report", nullptr, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_EQ(1, StartPage(dc));
  ASSERT_EQ(1, EndPage(dc));
  ASSERT_EQ(1, EndDoc(dc));
  // StartDoc gives 5 and 13, StartPage 6, EndPage 7, EndDoc 8 and 12. Each Events() call returns
  // just what happened since the previous one.
  EXPECT_EQ("Event 5\nEvent 13\nEvent 6\nEvent 7\nEvent 8\nEvent 12\n", Events());

  auto reset = Devmode(3);
  ASSERT_EQ(dc, ResetDCW(dc, reinterpret_cast<DEVMODEW*>(reset.data())));
  // A reset makes a new PDEV under the same handle, here with 43 for the requested 3, and does not
  // ask for the filter again.
  EXPECT_EQ("Event ResetDCPre copies 3\nPDEV devmode 43\nEvent ResetDCPost frees\n", Events());
  EXPECT_EQ(0, live_());

  ASSERT_GT(StartDocW(dc, &di), 0);
  ASSERT_EQ(1, AbortDoc(dc));
  EXPECT_TRUE(DeleteDC(dc));
  // An aborted document reports 9 in place of the 8 and 12 of EndDoc; the 10 comes from DeleteDC.
  EXPECT_EQ("Event 5\nEvent 13\nEvent 9\nEvent 10\n", Events());
}

TEST_F(DocumentEvents, ARefusedEventFailsTheDcAndWhatWasHandedIsFreedOnce) {
  // Creation: the module fails the event after handing a DEVMODE out.
  mode_(1);
  auto dm = Devmode(2);
  EXPECT_EQ(nullptr, CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data())));
  // The POST event arrives even though creation failed, since it is the module's chance to free
  // what it handed out.
  EXPECT_EQ("Event 14\nEvent CreateDCPre copies 2\nEvent CreateDCPost frees\n", Events()) << "no PDEV is made";
  EXPECT_EQ(0, live_());

  // Reset: the DC stays as it was.
  mode_(0);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc);
  // Drops the creation events so that the next comparison holds the reset alone.
  Events();
  mode_(1);
  auto reset = Devmode(3);
  EXPECT_EQ(nullptr, ResetDCW(dc, reinterpret_cast<DEVMODEW*>(reset.data())));
  EXPECT_EQ("Event ResetDCPre copies 3\nEvent ResetDCPost frees\n", Events());
  EXPECT_EQ(0, live_());
  DOCINFOW di{sizeof(DOCINFOW), u"Still", nullptr, nullptr, 0};
  // A document can still be started and ended, which shows that the refused reset left the old
  // device in working order.
  EXPECT_GT(StartDocW(dc, &di), 0);
  EXPECT_EQ(1, EndDoc(dc));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(DocumentEvents, AModuleThatLeavesTheDevmodeKeepsTheApplicationsAndABadOneIsRefused) {
  mode_(2);
  auto dm = Devmode(2);
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
  ASSERT_NE(nullptr, dc);
  // In this mode the module hands nothing out: the PDEV sees the application's own 2 copies and
  // the POST event has nothing to free.
  EXPECT_EQ("Event 14\nEvent CreateDCPre copies 2\nPDEV devmode 2\nEvent CreateDCPost nothing\n", Events());
  EXPECT_TRUE(DeleteDC(dc));
  Events();

  // A DEVMODE too short to hold its own fields never reaches the module.
  mode_(0);
  auto bad = Devmode(2);
  // 20 bytes end inside the device name, before dmSize itself. The buffer keeps its full length;
  // only the claimed size is wrong.
  reinterpret_cast<DEVMODEW*>(bad.data())->dmSize = 20;
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(bad.data())));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // Not even the filter query, event 14, is sent, so the check comes before any contact with the
  // module.
  EXPECT_EQ("", Events());
}

TEST_F(DocumentEvents, AFilterTheModuleFillsIsHonouredAndEscapesAreHeard) {
  std::vector<std::pair<INT, INT>> observed;
  // Notes each event with the module's answer, a second view beside the module's own log.
  zv::SetDocumentEventObserver([&](INT event, INT answer) { observed.emplace_back(event, answer); });
  struct {
    int mode;
    const char* events;  // of a one-page document
  } const cases[] = {
      {3, "Event 5\nEvent 13\nEvent 7\nEvent 8\nEvent 12\n"},             // no STARTPAGE
      {4, "Event 5\nEvent 13\nEvent 6\nEvent 7\nEvent 8\nEvent 12\n"},   // an overlong filter counts not
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    mode_(c.mode);
    auto dm = Devmode(2);
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()));
    ASSERT_NE(nullptr, dc);
    Events();
    DOCINFOW di{sizeof(DOCINFOW), u"Filtered", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_EQ(1, StartPage(dc));
    ASSERT_EQ(1, EndPage(dc));
    ASSERT_EQ(1, EndDoc(dc));
    EXPECT_EQ(c.events, Events());
    // An escape on the printer DC reaches the module first.
    char in[4] = {1, 2, 3, 4};
    // The result is ignored; what counts is that the module hears the escape number and the input
    // size, even under the mode 3 filter.
    ExtEscape(dc, 4096, sizeof in, in, 0, nullptr);
    EXPECT_EQ("Event 11 escape 4096 input 4\n", Events());
    EXPECT_TRUE(DeleteDC(dc));
    Events();
    ASSERT_FALSE(observed.empty());
    // Holds in both rounds, as observed is cleared after each: the second DC asks for the filter
    // anew, though held_ keeps the library loaded.
    EXPECT_EQ(observed.front(), std::make_pair(DOCUMENTEVENT_QUERYFILTER, DOCUMENTEVENT_SUCCESS));
    bool startPage = false;
    for (const auto& [event, answer] : observed) startPage = startPage || event == DOCUMENTEVENT_STARTPAGE;
    EXPECT_EQ(startPage, c.mode == 4) << "a filtered event is not told either";
    observed.clear();
  }
  zv::SetDocumentEventObserver(nullptr);
}
