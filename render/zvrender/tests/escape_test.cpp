// zvrender's escapes: the answers of every escape number, the pass-through
// record and its write boundaries, the private escape's serial number (through
// a scripted serial-number library), stored serial number and device ID, the
// custom escape's sessions and what it refuses, and the graphics interface
// handing ExtEscape and Escape on a printer DC to the module.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/audf.h"
#include "common/output_stream.h"
#include "platform/base/memory.h"
#include "platform/gdi/escape.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "render/zvrender/escape.h"
#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;
using zvrender::Escape;

// Each write that reaches the sink, as its own string.
BOOL CollectWrites(HANDLE user, LPVOID bytes, DWORD size, LPDWORD written) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(static_cast<const char*>(bytes), size);
  *written = size;
  return TRUE;
}

using ScriptFn = void (*)(int32_t, int32_t, int32_t, const char*);
using CallsFn = void (*)(std::string*);

constexpr const char* kDeviceId30 = "MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P";  // 30 characters

class Escapes : public Machine {
 protected:
  zvrender::RenderPDEV* p_ = nullptr;
  SURFOBJ so_{};
  std::vector<std::string> writes_;
  HMODULE gsn_ = nullptr;

  void SetUp() override {
    Machine::SetUp();
    std::filesystem::copy_file(ZV_TEST_GSN, folder_ / "zvgsntest.so",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(ZV_TEST_CUSTOM, folder_ / "zvcustomecho.so",
                               std::filesystem::copy_options::overwrite_existing);
    Ini(true, kDeviceId30);
    gsn_ = LoadLibraryW((zv::spool::DriverFolderWindows(kDriver) + u"\\zvgsntest.so").c_str());
    ASSERT_NE(nullptr, gsn_);
    Script(0, -4, 0, "SN0123456789");
    GsnCalls();

    p_ = static_cast<zvrender::RenderPDEV*>(GlobalAlloc(GPTR, sizeof(zvrender::RenderPDEV)));
    std::strcpy(p_->iniPath, iniWin_.c_str());
    std::strcpy(p_->printerName, "ZV Render Printer");
    std::memcpy(p_->devmode + kDeviceBlockOffset + 6, "ZV-P4500", 8);
    p_->page.physicalWidth = 4960;
    p_->page.physicalHeight = 7016;
    p_->page.leftMargin = 100;
    p_->page.topMargin = 120;
    p_->page.scaleX = p_->page.scaleY = 1000;
    p_->page.copies = 1;
    p_->page.maximumCopies = 999;
    OutputStreamOptions o{};
    o.callback = &CollectWrites;
    ASSERT_EQ(kOutputStreamOk, OutputStreamCreate(&o, &p_->stream));
    p_->stream->callbackUser = &writes_;
    so_.dhpdev = reinterpret_cast<DHPDEV>(p_);
  }
  void TearDown() override {
    if (p_) {
      OutputStreamClose(p_->stream);
      GlobalFree(p_);
    }
    if (gsn_) FreeLibrary(gsn_);
  }

  void Ini(bool withGsn, const char* deviceId) {
    std::ofstream ini(folder_ / "TEST.INI");
    ini << "[User Mode Printer Driver Information]\nModelName=ZV-P4500\n";
    if (deviceId) ini << "DeviceID=" << deviceId << "\n";
    if (withGsn) ini << "SmallQKAPIModule=zvgsntest.dll\n";
  }
  void Script(int32_t init, int32_t first, int32_t second, const char* serial) {
    reinterpret_cast<ScriptFn>(GetProcAddress(gsn_, "GsnTestScript"))(init, first, second, serial);
  }
  std::string GsnCalls() {
    std::string calls;
    reinterpret_cast<CallsFn>(GetProcAddress(gsn_, "GsnTestCalls"))(&calls);
    return calls;
  }

  ULONG Run(ULONG esc, std::vector<BYTE> in, std::vector<BYTE>* out) {
    return Escape(&so_, esc, ULONG(in.size()), in.empty() ? nullptr : in.data(), out ? ULONG(out->size()) : 0,
                  out && !out->empty() ? out->data() : nullptr);
  }
  ULONG Query(ULONG asked) {
    std::vector<BYTE> in(4);
    std::memcpy(in.data(), &asked, 4);
    return Run(zvrender::kEscQuerySupport, in, nullptr);
  }
  // The private escape with the 16-byte request.
  int32_t Private(uint32_t function, uint32_t sub, uint32_t options, std::vector<BYTE>* out) {
    std::vector<BYTE> in(16, 0);
    std::memcpy(in.data(), &function, 4);
    std::memcpy(in.data() + 4, &sub, 4);
    std::memcpy(in.data() + 8, &options, 4);
    return int32_t(Run(zvrender::kEscPrivate, in, out));
  }
  static uint32_t U32(const std::vector<BYTE>& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  }
};

TEST_F(Escapes, QuerySupportAnswersForEveryEscape) {
  const struct {
    ULONG asked;
    ULONG answer;
  } cases[] = {{8, 1},  {12, 1},      {13, 1},       {17, 1},          {19, 1},        {20, 1},
               {0, 0},  {1, 0},       {9, 0},        {21, 0},          {0x71220, 1},   {0x71221, 0},
               {0x701, 0}, {0x5A564346, 1}, {0x4643565A, 0}, {0xFFFFFFFF, 0}};
  for (auto c : cases) EXPECT_EQ(c.answer, Query(c.asked)) << std::hex << c.asked;
  // No input asks about escape 0; a short input is no input.
  EXPECT_EQ(0u, Run(zvrender::kEscQuerySupport, {}, nullptr));
  EXPECT_EQ(0u, Run(zvrender::kEscQuerySupport, {20, 0}, nullptr));
  // Unknown escapes answer 0.
  EXPECT_EQ(0u, Run(0x1234, {}, nullptr));

  // Without SmallQKAPIModule the private escape is not offered, and its serial
  // number is not available.
  Ini(false, kDeviceId30);
  EXPECT_EQ(0u, Query(0x71220));
  std::vector<BYTE> out(64, 0xEE);
  EXPECT_EQ(-50, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &out));
  EXPECT_EQ("", GsnCalls());
}

TEST_F(Escapes, PageSizeAndOffsetFollowTheScales) {
  // value x scale / 100 / 10, worked out by hand.
  const struct {
    DWORD sx, sy;
    uint32_t w, h, left, top;
  } cases[] = {
      {1000, 1000, 4960, 7016, 100, 120},
      {500, 750, 2480, 5262, 50, 90},
      {1410, 1410, 6993, 9892, 141, 169},
      {10, 10, 49, 70, 1, 1},
  };
  for (auto c : cases) {
    p_->page.scaleX = c.sx;
    p_->page.scaleY = c.sy;
    std::vector<BYTE> out(8, 0xEE);
    ASSERT_EQ(1u, Run(zvrender::kEscPhysPageSize, {}, &out));
    EXPECT_EQ(c.w, U32(out, 0)) << c.sx;
    EXPECT_EQ(c.h, U32(out, 4)) << c.sy;
    ASSERT_EQ(1u, Run(zvrender::kEscPrintingOffset, {}, &out));
    EXPECT_EQ(c.left, U32(out, 0)) << c.sx;
    EXPECT_EQ(c.top, U32(out, 4)) << c.sy;
  }
  // No output, or one too small for the answer: 0 and nothing written.
  EXPECT_EQ(0u, Run(zvrender::kEscPhysPageSize, {}, nullptr));
  std::vector<BYTE> small(7, 0xEE);
  EXPECT_EQ(0u, Run(zvrender::kEscPrintingOffset, {}, &small));
  EXPECT_EQ(std::vector<BYTE>(7, 0xEE), small);
}

TEST_F(Escapes, SetCopyCountAnswersZeroAndReportsTheCopies) {
  const struct {
    uint32_t asked;
    uint32_t inForce;
  } cases[] = {{0, 1}, {1000, 1}, {999, 999}, {5, 5}, {0xFFFFFFFF, 5}, {1, 1}};
  for (auto c : cases) {
    std::vector<BYTE> in(4), out(4, 0xEE);
    std::memcpy(in.data(), &c.asked, 4);
    EXPECT_EQ(0u, Run(zvrender::kEscSetCopyCount, in, &out)) << c.asked;
    EXPECT_EQ(c.inForce, U32(out, 0)) << c.asked;
    EXPECT_EQ(c.inForce, p_->page.copies);
  }
  // Without an output the copies are still set.
  std::vector<BYTE> in(4);
  uint32_t seven = 7;
  std::memcpy(in.data(), &seven, 4);
  EXPECT_EQ(0u, Run(zvrender::kEscSetCopyCount, in, nullptr));
  EXPECT_EQ(7u, p_->page.copies);
}

TEST_F(Escapes, PassThroughWritesItsHeadAloneThenTheRawBytes) {
  const std::string marker("ZAVRO\0\0\0", 8);
  auto head = [&](uint32_t n) {
    std::string h("\x17\0\0\0", 4);
    h.append(reinterpret_cast<const char*>(&n), 4);
    return h + marker;
  };
  // Something buffered before the escape is flushed first.
  ASSERT_EQ(1, OutputStreamWrite(p_->stream, "abcd", 4));
  // Count 0: the head alone, result 0.
  EXPECT_EQ(0u, Run(zvrender::kEscPassThrough, {0, 0}, nullptr));
  EXPECT_EQ((std::vector<std::string>{"abcd", head(0)}), writes_);
  writes_.clear();

  // Count 5: a 16-byte write, then the five bytes.
  EXPECT_EQ(5u, Run(zvrender::kEscPassThrough, {5, 0, 'H', 'e', 'l', 'l', 'o'}, nullptr));
  EXPECT_EQ((std::vector<std::string>{head(5), "Hello"}), writes_);
  writes_.clear();

  // A count beyond the input passes what the input holds, and the head says so.
  EXPECT_EQ(3u, Run(zvrender::kEscPassThrough, {200, 0, 'a', 'b', 'c'}, nullptr));
  EXPECT_EQ((std::vector<std::string>{head(3), "abc"}), writes_);
  writes_.clear();

  // No input, or no room for the count: nothing written.
  EXPECT_EQ(0u, Run(zvrender::kEscPassThrough, {}, nullptr));
  EXPECT_EQ(0u, Run(zvrender::kEscPassThrough, {1}, nullptr));
  EXPECT_TRUE(writes_.empty());
}

TEST_F(Escapes, PassThroughFailsWhenTheSinkFails) {
  p_->stream->callback = [](HANDLE, LPVOID, DWORD, LPDWORD) -> BOOL { return FALSE; };
  EXPECT_EQ(0u, Run(zvrender::kEscPassThrough, {2, 0, 'x', 'y'}, nullptr));
}

TEST_F(Escapes, TechnologyName) {
  std::vector<BYTE> out(12, 0xEE);
  EXPECT_EQ(1u, Run(zvrender::kEscTechnology, {}, &out));
  EXPECT_EQ(0, std::memcmp(out.data(), "VKX/Page\0\0", 10));
  EXPECT_EQ(0xEE, out[10]);
  EXPECT_EQ(1u, Run(zvrender::kEscTechnology, {}, nullptr));
  std::vector<BYTE> small(9, 0xEE);
  EXPECT_EQ(0u, Run(zvrender::kEscTechnology, {}, &small));
  EXPECT_EQ(std::vector<BYTE>(9, 0xEE), small);
}

TEST_F(Escapes, PrivateEscapeRefusesBadRequests) {
  std::vector<BYTE> out(32);
  std::vector<BYTE> none;
  EXPECT_EQ(-4, int32_t(Run(zvrender::kEscPrivate, std::vector<BYTE>(15), &out)));
  EXPECT_EQ(-4, int32_t(Run(zvrender::kEscPrivate, {}, &out)));
  EXPECT_EQ(-4, Private(zvrender::kFnDeviceId, zvrender::kSubData, 0, nullptr));
  EXPECT_EQ(-4, Private(zvrender::kFnDeviceId, zvrender::kSubData, 0, &none));
  // 0x706 with sub-code 115 passes the check without an output, and is unknown.
  EXPECT_EQ(-1, Private(zvrender::kFnNoOutput, zvrender::kSubNoOutput, 0, nullptr));
  EXPECT_EQ(-4, Private(zvrender::kFnNoOutput, zvrender::kSubData, 0, nullptr));
  EXPECT_EQ(-1, Private(0x705, zvrender::kSubData, 0, &out));
  // Without a PDEV.
  std::vector<BYTE> in(16);
  EXPECT_EQ(-4, int32_t(Escape(nullptr, zvrender::kEscPrivate, 16, in.data(), 32, out.data())));
}

TEST_F(Escapes, DeviceIdIsCutToTwentyCharacters) {
  std::vector<BYTE> out(4);
  EXPECT_EQ(1, Private(zvrender::kFnDeviceId, zvrender::kSubSize, 0, &out));
  EXPECT_EQ(21u, U32(out, 0));
  EXPECT_EQ(1, Private(zvrender::kFnDeviceId, zvrender::kSubSize, zvrender::kOptWide, &out));
  EXPECT_EQ(42u, U32(out, 0));

  std::vector<BYTE> text(24, 0xEE);
  EXPECT_EQ(1, Private(zvrender::kFnDeviceId, zvrender::kSubData, 0, &text));
  EXPECT_EQ(std::string("MFG:ZAVRO;CMD:RKP,VK") + '\0' + std::string(3, '\0'),
            std::string(text.begin(), text.end()));
  std::vector<BYTE> wide(42, 0xEE);
  EXPECT_EQ(1, Private(zvrender::kFnDeviceId, zvrender::kSubData, zvrender::kOptWide, &wide));
  EXPECT_EQ(std::u16string(u"MFG:ZAVRO;CMD:RKP,VK") + u'\0',
            std::u16string(reinterpret_cast<const char16_t*>(wide.data()), 21));

  std::vector<BYTE> small(20, 0xEE);
  EXPECT_EQ(-3, Private(zvrender::kFnDeviceId, zvrender::kSubData, 0, &small));
  EXPECT_EQ(std::vector<BYTE>(20, 0), small) << "the whole output is zeroed first";
  std::vector<BYTE> three(3, 0xEE);
  EXPECT_EQ(-3, Private(zvrender::kFnDeviceId, zvrender::kSubSize, 0, &three));
  EXPECT_EQ(-2, Private(zvrender::kFnDeviceId, 116, 0, &text));

  // The value is a plain value: colons and a folder-like or dotted value are
  // read as text, and a missing key gives the empty string.
  const struct {
    const char* value;
    const char* id;
  } values[] = {{"MFG:ZAVRO;CMD:RKP;", "MFG:ZAVRO;CMD:RKP;"},
                {"..\\..\\MDL:X", "MDL:X"},
                {"MDL:ZV-P4500.1", "MDL:ZV-P4500"},
                {"", ""},
                {nullptr, ""}};
  for (auto v : values) {
    Ini(true, v.value);
    std::vector<BYTE> got(32, 0xEE);
    EXPECT_EQ(1, Private(zvrender::kFnDeviceId, zvrender::kSubData, 0, &got)) << (v.value ? v.value : "(none)");
    EXPECT_STREQ(v.id, reinterpret_cast<const char*>(got.data())) << (v.value ? v.value : "(none)");
  }
}

TEST_F(Escapes, SerialNumberResultsThroughTheLibrary) {
  // {GSNInitialize, first call, second call} -> the escape's result.
  const struct {
    int32_t init, first, second, result;
  } cases[] = {
      {0, -4, 0, 1},     {0, 0, 0, -20},     {-6, -4, 0, -3},  {0, -11, 0, -31}, {0, -1, 0, -5},
      {0, -2, 0, -7},    {0, -5, 0, -4},     {0, -10, 0, -7},  {0, -3, 0, -23},  {0, -4, -10, -7},
      {0, -4, -2, -7},   {0, -4, -5, -4},    {0, -4, -4, -3},  {0, -4, -1, -5},  {0, -4, -11, -31},
      {0, -4, -100, -120}, {1, -4, 0, 1},
  };
  for (auto c : cases) {
    Script(c.init, c.first, c.second, "SN0123456789");
    std::vector<BYTE> out(64, 0xEE);
    EXPECT_EQ(c.result, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &out))
        << c.init << " " << c.first << " " << c.second;
    // The library is initialised, asked for the size first, and released
    // (a library that cannot initialise is only unloaded).
    const std::string calls = GsnCalls();
    if (c.init == -6) {
      EXPECT_EQ("init\n", calls);
    } else {
      EXPECT_EQ(0u, calls.find("init\nget ZV Render Printer size 0\n")) << calls;
      EXPECT_EQ(calls.size() - 8, calls.rfind("release\n")) << calls;
    }
    if (c.result == 1) {
      EXPECT_EQ(1, out[0]);
      EXPECT_EQ(0, out[1] | out[2] | out[3]);
      EXPECT_EQ(13u, U32(out, 4));
      EXPECT_EQ(std::string("SN0123456789") + '\0', std::string(out.begin() + 8, out.begin() + 21));
    } else {
      EXPECT_EQ(std::vector<BYTE>(64, 0), out) << "a failure leaves the zeroed output";
    }
  }

  // Sizes: 114 answers the length needed + 8; too small outputs are -3.
  Script(0, -4, 0, "SN0123456789");
  std::vector<BYTE> four(4);
  EXPECT_EQ(1, Private(zvrender::kFnSerialNumber, zvrender::kSubSize, 0, &four));
  EXPECT_EQ(21u, U32(four, 0));
  std::vector<BYTE> seven(7), twenty(20);
  EXPECT_EQ(-3, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &seven));
  EXPECT_EQ(-3, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &twenty));
  std::vector<BYTE> three(3);
  EXPECT_EQ(-3, Private(zvrender::kFnSerialNumber, zvrender::kSubSize, 0, &three));
  EXPECT_EQ(-2, Private(zvrender::kFnSerialNumber, 116, 0, &twenty));
}

TEST_F(Escapes, SerialNumberIsStoredAndReadBack) {
  std::vector<BYTE> out(64);
  EXPECT_EQ(-50, Private(zvrender::kFnStoredSerial, zvrender::kSubSize, 0, &out)) << "nothing stored yet";

  Script(0, -4, 0, "SN-4711");
  ASSERT_EQ(1, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &out));

  std::vector<BYTE> size(4);
  EXPECT_EQ(1, Private(zvrender::kFnStoredSerial, zvrender::kSubSize, 0, &size));
  EXPECT_EQ(16u, U32(size, 0));
  std::vector<BYTE> back(16, 0xEE);
  EXPECT_EQ(1, Private(zvrender::kFnStoredSerial, zvrender::kSubData, 0, &back));
  EXPECT_EQ((std::vector<BYTE>{1, 0, 0, 0, 8, 0, 0, 0, 'S', 'N', '-', '4', '7', '1', '1', 0}), back);
  std::vector<BYTE> small(15);
  EXPECT_EQ(-3, Private(zvrender::kFnStoredSerial, zvrender::kSubData, 0, &small));
  EXPECT_EQ(-2, Private(zvrender::kFnStoredSerial, 116, 0, &back));

  // The common library's reader finds it where the key says.
  HKEY key = nullptr;
  ASSERT_EQ(0u, ZVAUDFOpenKeyEx(nullptr, "SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\SerialID\\ZV Render Printer", KEY_READ,
                                &key));
  BYTE data[32] = {};
  DWORD type = 0, n = sizeof data;
  EXPECT_EQ(0u, ZVAUDFQueryValueEx(key, "SerialData", nullptr, &type, data, &n));
  ZVAUDFCloseKey(key);
  EXPECT_EQ(DWORD(REG_BINARY), type);
  EXPECT_EQ(std::string("SN-4711") + '\0', std::string(reinterpret_cast<char*>(data), n));
}

TEST_F(Escapes, ConnectionNameIsOneKeyLevel) {
  char key[260];
  ASSERT_TRUE(zvrender::SerialDataKey("ZV-P4500", "\\\\server\\queue", key));
  EXPECT_STREQ("SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\SerialID\\,,server,queue", key);
  EXPECT_FALSE(zvrender::SerialDataKey("ZV-P4500", std::string(240, 'p').c_str(), key));

  std::strcpy(p_->printerName, "\\\\server\\queue");
  Script(0, -4, 0, "SN-1");
  std::vector<BYTE> out(64);
  ASSERT_EQ(1, Private(zvrender::kFnSerialNumber, zvrender::kSubData, 0, &out));
  EXPECT_EQ(std::string::npos, GsnCalls().find("get ,,server")) << "the library gets the name as it is";

  // One key below SerialID, named with commas; nothing else was made.
  HKEY serial = nullptr;
  ASSERT_EQ(0u, ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZAVRO\\PRINTER\\ZV-P4500\\SerialID", KEY_READ,
                                &serial, nullptr));
  WCHAR name[64];
  DWORD length = 64;
  ASSERT_EQ(0u, ZVAUDFEnumKey(serial, 0, name, &length));
  EXPECT_EQ(u",,server,queue", std::u16string(name, length));
  length = 64;
  EXPECT_EQ(259u, ZVAUDFEnumKey(serial, 1, name, &length));
  ZVAUDFCloseKey(serial);

  std::vector<BYTE> back(16);
  EXPECT_EQ(1, Private(zvrender::kFnStoredSerial, zvrender::kSubData, 0, &back));
  EXPECT_EQ(5u, U32(back, 4));
}

// ---- Custom escape -----------------------------------------------------------------

// A request: header, the session slot at 40, the module's file name (UTF-16)
// at 48 for a new session.
std::vector<BYTE> CustomRequest(const std::u16string* path, uint64_t session, bool end) {
  const uint64_t pathBytes = path ? (path->size() + 1) * 2 : 0;
  std::vector<BYTE> in(48 + pathBytes, 0);
  auto put = [&](size_t at, uint64_t v) { std::memcpy(in.data() + at, &v, 8); };
  put(0, 48);
  put(8, pathBytes);  // > 0 opens a session; 0 continues one
  put(16, 40);
  put(24, 8);
  put(32, end ? 8 : 0);
  put(40, session);
  if (path) std::memcpy(in.data() + 48, path->c_str(), pathBytes);
  return in;
}

uint64_t U64(const std::vector<BYTE>& b, size_t at) {
  uint64_t v;
  std::memcpy(&v, b.data() + at, 8);
  return v;
}

TEST_F(Escapes, CustomSessionOpensContinuesAndEnds) {
  const size_t before = zvrender::OpenCustomSessions();
  const std::u16string name = u"zvcustomecho.dll";
  std::vector<BYTE> out(128, 0);
  auto in = CustomRequest(&name, 0, false);
  EXPECT_EQ(1u, Run(zvrender::kEscCustom, in, &out)) << "first call of the module";
  const uint64_t id = U64(out, 16);
  EXPECT_NE(0u, id);
  EXPECT_EQ(16u, U64(out, 0));
  EXPECT_EQ(0, std::memcmp(out.data() + 24, in.data(), in.size())) << "the module saw the request";
  EXPECT_EQ(before + 1, zvrender::OpenCustomSessions());

  // Continue: the same module (second call), the session handed back again.
  std::fill(out.begin(), out.end(), 0);
  auto again = CustomRequest(nullptr, id, false);
  EXPECT_EQ(2u, Run(zvrender::kEscCustom, again, &out));
  EXPECT_EQ(id, U64(out, 16));
  EXPECT_EQ(before + 1, zvrender::OpenCustomSessions());

  // End: the last call, the session is gone and cannot be continued.
  std::fill(out.begin(), out.end(), 0);
  auto end = CustomRequest(nullptr, id, true);
  EXPECT_EQ(3u, Run(zvrender::kEscCustom, end, &out));
  EXPECT_EQ(0u, U64(out, 16));
  EXPECT_EQ(before, zvrender::OpenCustomSessions());
  EXPECT_EQ(0u, Run(zvrender::kEscCustom, CustomRequest(nullptr, id, false), &out));

  // The escape is offered through QUERYESCSUPPORT with a 4-byte input only.
  EXPECT_EQ(1u, Query(zvrender::kEscCustom));
  EXPECT_EQ(0u, Run(zvrender::kEscQuerySupport, {0x46, 0x43, 0x56, 0x5A, 0}, nullptr));
}

TEST_F(Escapes, CustomEscapeRefusesWhatItCannotCheck) {
  const size_t before = zvrender::OpenCustomSessions();
  std::vector<BYTE> out(128, 0);
  // Unknown sessions.
  for (uint64_t id : {uint64_t(0), uint64_t(1) << 40, ~uint64_t(0)})
    EXPECT_EQ(0u, Run(zvrender::kEscCustom, CustomRequest(nullptr, id, false), &out)) << id;
  // Modules from anywhere but the driver's folder, by file name.
  const std::u16string outside[] = {u"..\\zvcustomecho.dll",
                                    u"C:\\zvcustomecho.dll",
                                    u"/tmp/zvcustomecho.so",
                                    u"sub\\zvcustomecho.dll",
                                    u"..",
                                    u"",
                                    u"missing.dll"};
  for (const auto& path : outside)
    EXPECT_EQ(0u, Run(zvrender::kEscCustom, CustomRequest(&path, 0, false), &out)) << zv::ToUtf8(path);

  const std::u16string name = u"zvcustomecho.dll";
  auto broken = [&](auto change) {
    auto in = CustomRequest(&name, 0, false);
    change(in);
    return Run(zvrender::kEscCustom, in, &out);
  };
  auto put = [](std::vector<BYTE>& in, size_t at, uint64_t v) { std::memcpy(in.data() + at, &v, 8); };
  // A new session whose slot is not empty.
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 40, 7); }));
  // The input size does not match the path offset plus the size at 8.
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 8, 2); }));
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 0, ~uint64_t(0) - 10); }));
  // Slot beyond the input, or of another size.
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 16, in.size() - 4); }));
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 16, ~uint64_t(0) - 3); }));
  EXPECT_EQ(0u, broken([&](auto& in) { put(in, 24, 4); }));
  // A path without its terminator inside the block.
  EXPECT_EQ(0u, broken([&](auto& in) { in[in.size() - 1] = 'x'; in[in.size() - 2] = 'x'; }));
  // Blocks too small.
  auto in = CustomRequest(&name, 0, false);
  EXPECT_EQ(0u, Escape(&so_, zvrender::kEscCustom, 39, in.data(), 128, out.data()));
  EXPECT_EQ(0u, Escape(&so_, zvrender::kEscCustom, ULONG(in.size()), in.data(), 15, out.data()));
  EXPECT_EQ(0u, Escape(&so_, zvrender::kEscCustom, ULONG(in.size()), in.data(), 128, nullptr));
  EXPECT_EQ(before, zvrender::OpenCustomSessions());
}

// ---- Through the graphics interface ------------------------------------------------

TEST_F(Escapes, ExtEscapeOnAPrinterDcReachesTheModule) {
  WriteIni("zvcapture.dll", "zvdefprop.dll", "zvfonts.dll");
  SetDeviceProperty(MakeProperty());
  auto dm = MakeDevmode();
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, Public(dm.data()));
  ASSERT_NE(nullptr, dc);
  char tech[10] = {};
  EXPECT_EQ(1, ExtEscape(dc, 20, 0, nullptr, sizeof tech, tech));
  EXPECT_EQ(0, std::memcmp(tech, "VKX/Page\0\0", 10));
  const uint32_t asked = 19;
  EXPECT_EQ(1, ExtEscape(dc, 8, 4, reinterpret_cast<const char*>(&asked), 0, nullptr));
  // The old form: GETPHYSPAGESIZE's answer has a known size.
  uint32_t size[2] = {};
  EXPECT_EQ(1, Escape(dc, 12, 0, nullptr, size));
  EXPECT_EQ(uint32_t(GetDeviceCaps(dc, PHYSICALWIDTH)), size[0]);
  EXPECT_EQ(uint32_t(GetDeviceCaps(dc, PHYSICALHEIGHT)), size[1]);
  // The private escape's negative answers stay negative.
  uint32_t request[4] = {0x705, 113, 0, 0};
  char answer[16];
  EXPECT_EQ(-1, ExtEscape(dc, 0x71220, 16, reinterpret_cast<const char*>(request), 16, answer));
  EXPECT_EQ(0, ExtEscape(dc, 8, -1, nullptr, 0, nullptr)) << "a negative size";

  // A custom session through the DC; the continuing request lies in a
  // read-only page: the module writes only the interface's copy of it.
  const std::u16string name = u"zvcustomecho.dll";
  auto open = CustomRequest(&name, 0, false);
  std::vector<char> out(128, 0);
  EXPECT_EQ(1, ExtEscape(dc, int(zvrender::kEscCustom), int(open.size()), reinterpret_cast<const char*>(open.data()),
                         int(out.size()), out.data()));
  uint64_t id;
  std::memcpy(&id, out.data() + 16, 8);
  ASSERT_NE(0u, id);
  auto next = CustomRequest(nullptr, id, true);
  const long pageSize = sysconf(_SC_PAGESIZE);
  void* page = mmap(nullptr, size_t(pageSize), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(MAP_FAILED, page);
  std::memcpy(page, next.data(), next.size());
  ASSERT_EQ(0, mprotect(page, size_t(pageSize), PROT_READ));
  EXPECT_EQ(2, ExtEscape(dc, int(zvrender::kEscCustom), int(next.size()), static_cast<const char*>(page),
                         int(out.size()), out.data()));
  EXPECT_EQ(0, std::memcmp(page, next.data(), next.size())) << "the caller's block is unchanged";
  munmap(page, size_t(pageSize));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(-1, ExtEscape(dc, 20, 0, nullptr, sizeof tech, tech)) << "a deleted DC";
}

}  // namespace
