// zvrender's trace: the TraceMode switch, the lifecycle and drawing entry
// lines of a printed document in the shared line format, the object dumps
// (field lines padded to 13 characters) and what the dumps never write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/escape.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/sync/sync.h"
#include "render/zvrender/tests/fixture.h"
#include "render/zvrender/trace.h"
#include "platform/base/tests/regex.h"

namespace {

using namespace zvtest;

std::filesystem::path TraceFile() {
  return zv::MapPath(std::u16string_view(u"C:\\ProgramData")) / "ZAVRO" / "PRINTER" / "trace.log";
}

std::string ReadLog() {
  std::ifstream f(TraceFile(), std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Stores TraceMode as the given type and bytes.
void SetTraceMode(const std::string& text, DWORD type = REG_SZ) {
  HKEY key = nullptr;
  ASSERT_EQ(0u, ZVAUDFCreateKeyEx(nullptr, "SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr));
  ASSERT_EQ(0u, ZVAUDFSetValueEx(key, "TraceMode", 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                                 DWORD(text.size() + (type == REG_SZ ? 1 : 0))));
  ASSERT_EQ(0u, ZVAUDFCloseKey(key));
}

// One trace line: the message padded to 40, " ,", hh::mm::ss.mmm, process
// and thread ids, CR LF.
const zv_test::Regex kLine(R"((.{40,}) ,([0-9]{2})::([0-9]{2})::([0-9]{2})\.([0-9]{3}),([0-9]{4,}),([0-9]{4,})\r\n)");

struct Parsed {
  std::vector<std::string> messages;  // trimmed
  std::string dumps;                  // everything that is not a line
};

Parsed Parse(const std::string& log) {
  Parsed p;
  size_t at = 0;
  zv_test::RegexMatch m;
  while (at < log.size()) {
    std::string rest = log.substr(at);
    if (kLine.Search(rest, &m, /*anchored=*/true)) {
      std::string msg = m[1];
      EXPECT_EQ(int(GetCurrentProcessId()), std::stoi(m[6]));
      EXPECT_EQ(int(GetCurrentThreadId()), std::stoi(m[7]));
      EXPECT_LT(std::stoi(m[2]), 24);
      EXPECT_LT(std::stoi(m[3]), 60);
      while (!msg.empty() && msg.back() == ' ') msg.pop_back();
      p.messages.push_back(msg);
      at += m.length;
    } else {
      size_t eol = log.find("\r\n", at);
      size_t end = eol == std::string::npos ? log.size() : eol + 2;
      p.dumps += log.substr(at, end - at);
      at = end;
    }
  }
  return p;
}

size_t Count(const std::vector<std::string>& v, const std::string& prefix) {
  size_t n = 0;
  for (auto& s : v) n += s.rfind(prefix, 0) == 0;
  return n;
}

TEST(TraceMode, TextsParseAsCNumbers) {
  const struct {
    const char* text;
    DWORD mode;
  } cases[] = {{"0x11", 0x11}, {"17", 17},  {"021", 17},        {"9", 9},         {" 0x31", 0x31},
               {"", 0},        {"x", 0},    {"0x", 0},          {"-1", 0xFFFFFFFF}, {"12abc", 12},
               {nullptr, 0},   {"0x1FFFFFFFF", 0xFFFFFFFF}, {"99999999999999999999999", 0xFFFFFFFF}};
  for (auto c : cases) EXPECT_EQ(c.mode, zvrender::ParseTraceMode(c.text)) << (c.text ? c.text : "(null)");
}

TEST(TraceDumps, FieldLinesArePaddedAndTextIsNeverWritten) {
  SURFOBJ so{};
  so.sizlBitmap = {100, 200};
  so.iBitmapFormat = 6;
  CLIPOBJ co{};
  co.rclBounds = {1, 2, 3, 4};
  BRUSHOBJ bo{0x123456, nullptr, 0};
  RECTL r{10, 20, 30, 40};
  POINTL pt{5, 6};
  std::u16string secret = u"Confidential salary 12345";
  STROBJ str{};
  str.cGlyphs = ULONG(secret.size());
  str.pwszOrg = secret.data();
  FONTOBJ fo{};
  std::string blt = zvrender::DumpBitBlt(&so, &so, nullptr, &co, nullptr, &r, &pt, nullptr, &bo, &pt, 0xCCCC);
  std::string text = zvrender::DumpTextOut(&so, &str, &fo, &co, &r, nullptr, &bo, nullptr, &pt, 0x0D0D);

  // Objects in the hook's order; a missing one is skipped.
  const zv_test::Regex header("^(SURFOBJ|CLIPOBJ|XLATEOBJ|BRUSHOBJ|FONTOBJ|STROBJ|RECT|POINT|ROP4|MIX)[:\\r]");
  std::vector<std::string> order;
  for (const std::string* dump : {&blt, &text}) {
    std::istringstream lines(*dump);
    std::string line;
    size_t fields = 0;
    while (std::getline(lines, line)) {
      ASSERT_FALSE(line.empty());
      ASSERT_EQ('\r', line.back()) << "every line ends in CR LF";
      line.pop_back();
      const size_t eq = line.find('=');
      if (eq != std::string::npos) {
        EXPECT_EQ(13u, eq) << line;
        EXPECT_TRUE(zv_test::RegexFullMatch(line, "[A-Za-z0-9]+ *=.*")) << line;
        ++fields;
      } else if (dump == &blt && line.rfind("    ", 0) != 0) {
        zv_test::RegexMatch m;
        if (header.Search(line, &m)) order.push_back(m[1] + (line.find(':') != std::string::npos
                                                                                 ? line.substr(line.find(':'))
                                                                                 : ""));
      }
    }
    EXPECT_GT(fields, 10u);
  }
  ASSERT_EQ(8u, order.size());
  EXPECT_EQ(0u, order[0].rfind("SURFOBJ:Target:", 0));
  EXPECT_EQ(0u, order[1].rfind("SURFOBJ:Source:", 0));
  EXPECT_EQ(0u, order[2].rfind("CLIPOBJ:", 0)) << "no mask, no translation";
  EXPECT_EQ("RECT:Target", order[3]);
  EXPECT_EQ("POINT:Source", order[4]);
  EXPECT_EQ(0u, order[5].rfind("BRUSHOBJ:Brush:", 0));
  EXPECT_EQ("POINT:Brush", order[6]);
  EXPECT_EQ("ROP4:cccc", order[7]);
  EXPECT_NE(std::string::npos, blt.find("sizlBitmap   =cx:64 cy:c8\r\n"));
  EXPECT_NE(std::string::npos, blt.find("iSolidColor  =123456\r\n"));
  EXPECT_NE(std::string::npos, blt.find("rclBounds    =left:1 right:3 top:2 bottom:4\r\n"));
  EXPECT_NE(std::string::npos, blt.find("RECT:Target\r\n    left:a right:1e top:14 bottom:28\r\n"));

  // The string's length stands for its characters.
  EXPECT_NE(std::string::npos, text.find("pwszOrg      =length:19\r\n"));
  EXPECT_EQ(std::string::npos, text.find("Confidential"));
  EXPECT_EQ(std::string::npos, text.find("salary"));

  // The line's end point is labelled y2.
  std::string line = zvrender::DumpLineTo(&so, nullptr, &bo, 1, 2, 3, 4, &r, 0x0D0D);
  EXPECT_NE(std::string::npos, line.find("POINT: x1:1 x2:3 y1:2 y2:4\r\n"));

  // Colour adjustments pad their names to 18.
  COLORADJUSTMENT ca{};
  std::string s;
  zvrender::DumpColorAdjustment(s, &ca);
  EXPECT_NE(std::string::npos, s.find("caIlluminantIndex =0\r\n"));

  // Advance widths: the buffer's address, never its bytes.
  std::vector<USHORT> widths(4, 0xABCD);
  HGLYPH glyphs[4] = {7, 8, 9, 10};
  std::string qaw = zvrender::DumpQueryAdvanceWidths(nullptr, &fo, 0, glyphs, widths.data(), 4);
  EXPECT_NE(std::string::npos, qaw.find("HGLYPH:7\r\n"));
  EXPECT_NE(std::string::npos, qaw.find("PVData:"));
  EXPECT_EQ(std::string::npos, qaw.find("cd ab")) << qaw;
}

class Trace : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    SetDeviceProperty(MakeProperty());
    std::error_code ec;
    std::filesystem::remove(TraceFile(), ec);
  }
  // A one-page document with a line, a blit of a picture and a text run.
  void PrintDocument(const std::u16string& text) {
    auto dm = MakeDevmode();
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), u"Traced", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    ASSERT_GT(StartPage(dc), 0);
    MoveToEx(dc, 100, 100, nullptr);
    EXPECT_TRUE(LineTo(dc, 900, 700));
    struct {
      BITMAPINFOHEADER h;
      BYTE rows[2][8];
    } dib{};
    dib.h = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    std::memset(dib.rows, 0x80, sizeof dib.rows);
    EXPECT_NE(0, StretchDIBits(dc, 200, 200, 2, 2, 0, 0, 2, 2, dib.rows, reinterpret_cast<BITMAPINFO*>(&dib.h),
                               0, SRCPAINT));
    HFONT font = CreateFontW(-90, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    ASSERT_NE(nullptr, font);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    EXPECT_TRUE(TextOutW(dc, 300, 400, text.data(), int(text.size())));
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
  }
};

TEST_F(Trace, LifecycleAndDrawingLinesOfADocument) {
  SetTraceMode("0x11");
  PrintDocument(u"Hello");
  const std::string log = ReadLog();
  Parsed p = Parse(log);
  EXPECT_TRUE(p.dumps.empty()) << "no dumps without 0x20: " << p.dumps.substr(0, 200);
  for (const char* hook : {"ENTRY DrvEnableDriver", "ENTRY DrvEnablePDEV:", "ENTRY DrvCompletePDEV",
                           "ENTRY DrvEnableSurface:", "ENTRY DrvStartDoc", "ENTRY DrvStartPage",
                           "ENTRY DrvSendPage", "ENTRY DrvEndDoc", "ENTRY DrvDisableSurface:",
                           "ENTRY DrvDisablePDEV:", "ENTRY DrvBitBlt:", "ENTRY DrvTextOut"})
    EXPECT_EQ(1u, Count(p.messages, hook)) << hook << "\n" << log;
  EXPECT_GE(Count(p.messages, "ENTRY DrvLineTo:") + Count(p.messages, "ENTRY DrvStrokePath:"), 1u) << log;
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvBitBlt:eeee"));
  // Lifecycle lines come in the order of the calls.
  auto index = [&](const std::string& prefix) {
    for (size_t i = 0; i < p.messages.size(); ++i)
      if (p.messages[i].rfind(prefix, 0) == 0) return i;
    return p.messages.size();
  };
  EXPECT_LT(index("ENTRY DrvEnablePDEV"), index("ENTRY DrvStartDoc"));
  EXPECT_LT(index("ENTRY DrvStartDoc"), index("ENTRY DrvTextOut"));
  EXPECT_LT(index("ENTRY DrvTextOut"), index("ENTRY DrvSendPage"));
  EXPECT_LT(index("ENTRY DrvEndDoc"), index("ENTRY DrvDisablePDEV"));

  // The log is not writable by other accounts.
  struct stat st {};
  ASSERT_EQ(0, ::stat(TraceFile().c_str(), &st));
  EXPECT_EQ(0, st.st_mode & 0002);
}

TEST_F(Trace, NineWritesNothingAndDrawingLinesFollowThePdevsCopy) {
  SetTraceMode("9");
  PrintDocument(u"Hello");
  EXPECT_EQ("", ReadLog());

  // 0x19: drawing lines only (0x8 silences the lifecycle hooks).
  SetTraceMode("0x19");
  PrintDocument(u"Hello");
  Parsed p = Parse(ReadLog());
  EXPECT_EQ(0u, Count(p.messages, "ENTRY DrvStartDoc"));
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvTextOut"));

  // Escapes trace their number as a lifecycle hook does.
  std::error_code ec;
  std::filesystem::remove(TraceFile(), ec);
  SetTraceMode("1");
  auto dm = MakeDevmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  char tech[10];
  EXPECT_EQ(1, ExtEscape(dc, 20, 0, nullptr, sizeof tech, tech));
  EXPECT_TRUE(DeleteDC(dc));
  p = Parse(ReadLog());
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvEscape:20"));
  EXPECT_EQ(0u, Count(p.messages, "ENTRY DrvTextOut"));
}

// The lifecycle lines of a job follow the switch as the job's start found
// it: a switch set between two jobs of one DC is seen by the second, off and
// on again, whatever the file's age.
TEST_F(Trace, ASwitchSetBetweenTwoJobsOfOneDcIsSeenByTheSecond) {
  SetTraceMode("1");
  auto dm = MakeDevmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  auto job = [&] {
    DOCINFOW di{sizeof(DOCINFOW), u"Jobs", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    for (int page = 0; page < 2; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      MoveToEx(dc, 100, 100, nullptr);
      EXPECT_TRUE(LineTo(dc, 900, 700));
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
  };
  struct Step {
    const char* mode;
    size_t jobLines;  // StartDoc and EndDoc lines of the log so far
    size_t pageLines;  // StartPage and SendPage lines so far
  };
  const Step steps[] = {{"1", 1, 2}, {"9", 1, 2}, {"0", 1, 2}, {"0x11", 2, 4}, {"8", 2, 4}, {"1", 3, 6}};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (i) SetTraceMode(steps[i].mode);
    job();
    Parsed p = Parse(ReadLog());
    for (const char* hook : {"ENTRY DrvStartDoc", "ENTRY DrvEndDoc"})
      EXPECT_EQ(steps[i].jobLines, Count(p.messages, hook)) << hook << " after the job with " << steps[i].mode;
    for (const char* hook : {"ENTRY DrvStartPage", "ENTRY DrvSendPage"})
      EXPECT_EQ(steps[i].pageLines, Count(p.messages, hook)) << hook << " after the job with " << steps[i].mode;
  }
  // The switch the last job started with holds for the DC's end.
  EXPECT_TRUE(DeleteDC(dc));
  Parsed p = Parse(ReadLog());
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvDisablePDEV:"));
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvEnablePDEV:"));
}

TEST_F(Trace, DumpsOfADocumentNeverHoldItsText) {
  SetTraceMode("0x31");
  PrintDocument(u"TopSecretWord");
  const std::string log = ReadLog();
  Parsed p = Parse(log);
  EXPECT_EQ(std::string::npos, log.find("TopSecretWord"));
  EXPECT_NE(std::string::npos, p.dumps.find("SURFOBJ:Target:"));
  EXPECT_NE(std::string::npos, p.dumps.find("ROP4:eeee\r\n"));
  EXPECT_NE(std::string::npos, p.dumps.find("pwszOrg      =length:d\r\n")) << p.dumps;
  // Every field line of the dumps is padded to 13 characters.
  std::istringstream lines(p.dumps);
  std::string line;
  size_t fields = 0;
  while (std::getline(lines, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    EXPECT_EQ(13u, eq) << line;
    ++fields;
  }
  EXPECT_GT(fields, 20u);
}

TEST_F(Trace, LongMessagesAreCutToTheLineBuffer) {
  SetTraceMode("1");
  zvrender::WriteTrace(std::string(300, 'm').c_str(), nullptr);
  zvrender::TraceOut("after");
  const std::string log = ReadLog();
  ASSERT_GE(log.size(), 255u);
  EXPECT_EQ(std::string(255, 'm'), log.substr(0, 255));
  Parsed p = Parse(log.substr(255));
  ASSERT_EQ(1u, p.messages.size());
  EXPECT_EQ("after", p.messages[0]);
}

TEST_F(Trace, SwitchIsReadFromTheStore) {
  EXPECT_EQ(0u, zvrender::GetTraceMode()) << "no value";
  SetTraceMode("0x11");
  EXPECT_EQ(0x11u, zvrender::GetTraceMode());
  SetTraceMode("021");
  EXPECT_EQ(17u, zvrender::GetTraceMode());
  SetTraceMode("not a number");
  EXPECT_EQ(0u, zvrender::GetTraceMode());
  SetTraceMode(std::string("\x11\0\0", 4), REG_DWORD);
  EXPECT_EQ(0u, zvrender::GetTraceMode()) << "TraceMode is a text value";
  SetTraceMode(std::string(300, '1'));
  EXPECT_EQ(0u, zvrender::GetTraceMode()) << "longer than the 260-byte buffer: unreadable";
}

// A store file left alone for a while is read once and its value kept while
// the file stays the same: a reader that holds the store's mutex does not
// hold up the next read. A write-back (another file renamed over it, of the
// same size or not) is seen at the next call.
TEST_F(Trace, ASettledStoreIsReadOnceAndAWriteIsSeenAtOnce) {
  SetTraceMode("0x11");
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(0x11u, zvrender::GetTraceMode());
  {
    // Another thread holds the store's mutex: a read of the store itself
    // would wait its second and count as off.
    std::promise<void> held, done;
    std::thread holder([&] {
      HANDLE m = CreateMutexA(nullptr, FALSE, zv::audf::kMutexName);
      WaitForSingleObject(m, INFINITE);
      held.set_value();
      done.get_future().wait();
      ReleaseMutex(m);
      CloseHandle(m);
    });
    held.get_future().wait();
    EXPECT_EQ(0x11u, zvrender::GetTraceMode()) << "the settled file's value, without the store";
    done.set_value();
    holder.join();
  }
  SetTraceMode("0x13");
  EXPECT_EQ(0x13u, zvrender::GetTraceMode()) << "a write of the same size";
  SetTraceMode("9");
  EXPECT_EQ(9u, zvrender::GetTraceMode()) << "a write of another size";
  std::filesystem::remove(zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO\\PRINTER\\ZVAUDL01.AUD")));
  EXPECT_EQ(0u, zvrender::GetTraceMode()) << "no store";
}

// A settled store without the trace switch's key (a printer whose settings
// hold none) is off, and that answer is kept only while the file stays the
// same: the key written later is seen at the next call.
TEST_F(Trace, ASettledStoreWithoutTheKeyIsOffUntilTheKeyIsWritten) {
  HKEY key = nullptr;
  ASSERT_EQ(0u, ZVAUDFCreateKeyEx(nullptr, "SOFTWARE\\ZAVRO\\OTHER", KEY_ALL_ACCESS, &key, nullptr));
  const char text[] = "x";
  ASSERT_EQ(0u, ZVAUDFSetValueEx(key, "Other", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text));
  ASSERT_EQ(0u, ZVAUDFCloseKey(key));
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  EXPECT_EQ(0u, zvrender::GetTraceMode());
  EXPECT_EQ(0u, zvrender::GetTraceMode());
  SetTraceMode("0x11");
  EXPECT_EQ(0x11u, zvrender::GetTraceMode()) << "the key written after the store settled";
}

// The barcode hand-off writes its line once per document, at the first text
// drawn as glyph bitmaps, however many text calls and pages follow.
TEST_F(Trace, TheBarcodeHandOffLineIsWrittenOncePerDocument) {
  SetTraceMode("0x11");
  for (int document = 0; document < 2; ++document) {
    auto dm = MakeDevmode();
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
    ASSERT_NE(nullptr, dc);
    DOCINFOW di{sizeof(DOCINFOW), u"Codes", nullptr, nullptr, 0};
    ASSERT_GT(StartDocW(dc, &di), 0);
    HFONT font = CreateFontW(-90, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, u"DejaVu Sans");
    ASSERT_NE(nullptr, font);
    HGDIOBJ old = SelectObject(dc, font);
    for (int page = 0; page < 2; ++page) {
      ASSERT_GT(StartPage(dc), 0);
      EXPECT_TRUE(TextOutW(dc, 300, 400, u"Abc", 3));
      EXPECT_TRUE(TextOutW(dc, 300, 600, u"Def", 3));
      EXPECT_GT(EndPage(dc), 0);
    }
    SelectObject(dc, old);
    DeleteObject(font);
    EXPECT_GT(EndDoc(dc), 0);
    EXPECT_TRUE(DeleteDC(dc));
  }
  const std::string log = ReadLog();
  Parsed p = Parse(log);
  EXPECT_EQ(2u, Count(p.messages, "JNL Call ZVGetBarcodeInfo")) << log;
  EXPECT_EQ(8u, Count(p.messages, "ENTRY DrvTextOut")) << log;
  // In each document after its start and its first text call.
  size_t documents = 0;
  for (size_t i = 0; i < p.messages.size(); ++i) {
    if (p.messages[i] != "JNL Call ZVGetBarcodeInfo") continue;
    ASSERT_GE(i, 2u);
    EXPECT_EQ("ENTRY DrvTextOut", p.messages[i - 1]);
    size_t start = i;
    while (start > 0 && p.messages[start].rfind("ENTRY DrvStartDoc", 0) != 0) --start;
    EXPECT_EQ("ENTRY DrvStartDoc", p.messages[start]);
    for (size_t j = start; j < i; ++j) EXPECT_NE("JNL Call ZVGetBarcodeInfo", p.messages[j]);
    ++documents;
  }
  EXPECT_EQ(2u, documents);

  // 0x8 silences it with the lifecycle lines.
  std::error_code ec;
  std::filesystem::remove(TraceFile(), ec);
  SetTraceMode("0x19");
  PrintDocument(u"Hello");
  p = Parse(ReadLog());
  EXPECT_EQ(0u, Count(p.messages, "JNL Call"));
  EXPECT_EQ(1u, Count(p.messages, "ENTRY DrvTextOut"));
}

}  // namespace
