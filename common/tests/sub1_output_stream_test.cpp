// The output stream: its formatted write, the buffering rules, failing and
// misbehaving sinks, and real sinks (a file and the spooler).
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"

namespace {

// A callback sink that records what it was given.
struct Recorder {
  std::string bytes;
  // Lengths offered to the sink, not lengths taken; a call that fails is recorded as well.
  std::vector<DWORD> calls;
  DWORD maxPerCall = 0xFFFFFFFFu;  // takes at most this many bytes per call
  // Counts down with each successful call. At 0 every call fails, and the default of -1 never
  // does.
  int failAfter = -1;              // calls that succeed before the sink fails
  bool reportZero = false;         // success with nothing taken
};

// Logs the offer first, then applies the failure, the zero report and the per-call limit in that
// order. With a limit of 1000, an offer of 5001 bytes appends 1000 and reports 1000, leaving the
// stream to offer the rest again.
BOOL Record(HANDLE user, LPVOID bytes, DWORD length, LPDWORD written) {
  auto* r = static_cast<Recorder*>(user);
  r->calls.push_back(length);
  // Leaves *written untouched, so the stream has to go by the return value here.
  if (r->failAfter == 0) return FALSE;
  if (r->failAfter > 0) --r->failAfter;
  if (r->reportZero) {
    *written = 0;
    return TRUE;
  }
  DWORD n = length < r->maxPerCall ? length : r->maxPerCall;
  r->bytes.append(static_cast<const char*>(bytes), n);
  *written = n;
  return TRUE;
}

OutputStream* NewStream(Recorder* r) {
  OutputStreamOptions o{0, nullptr, Record, nullptr};
  OutputStream* s = nullptr;
  EXPECT_EQ(OutputStreamCreate(&o, &s), kOutputStreamOk);
  // The options carry the callback but not its context, so this must be set before anything
  // reaches the sink: Record dereferences it.
  s->callbackUser = r;
  return s;
}

// Returns what a single formatted write sends to the sink. Short output sits in the buffer until
// the close, so the bytes can be read only after it.
std::string Printed(const std::function<int(OutputStream*)>& call) {
  Recorder r;
  OutputStream* s = NewStream(&r);
  EXPECT_EQ(call(s), 1);
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
  return r.bytes;
}

}  // namespace

// The conversions have their own widths. %c keeps the low byte, so 0x141 prints "A"; %d is a
// signed 16-bit value, so 65535 prints -1; %u is an unsigned 16-bit one, so 70000 prints 70000 -
// 65536 = 4464. %l and %ul take 32 bits.
TEST(OutputStream, PrintfConversions) {
  struct Case {
    const char* expected;
    // Each case is a lambda because variadic arguments of differing types cannot be kept in a
    // table.
    std::function<int(OutputStream*)> call;
  } cases[] = {
      {"%", [](OutputStream* s) { return OutputStreamPrintf(s, "%%"); }},
      {"A", [](OutputStream* s) { return OutputStreamPrintf(s, "%c", 0x141); }},
      {"-1", [](OutputStream* s) { return OutputStreamPrintf(s, "%d", 65535); }},
      {"-32768 0 123", [](OutputStream* s) { return OutputStreamPrintf(s, "%d %d %d", -32768, 0, 123); }},
      {"4464", [](OutputStream* s) { return OutputStreamPrintf(s, "%u", 70000); }},
      {"4294967295", [](OutputStream* s) { return OutputStreamPrintf(s, "%ul", 4294967295u); }},
      {"-2147483648 70000", [](OutputStream* s) { return OutputStreamPrintf(s, "%l %l", INT32_MIN, 70000); }},
      {"5d", [](OutputStream* s) { return OutputStreamPrintf(s, "%ld", 5); }},  // the "d" is plain text
      {"[]7", [](OutputStream* s) { return OutputStreamPrintf(s, "[%s]%d", static_cast<const char*>(nullptr), 7); }},
      {"@RKP JOB NAME=\"doc\"\r\n",
       [](OutputStream* s) { return OutputStreamPrintf(s, "@RKP JOB NAME=\"%s\"\r\n", "doc"); }},
      {"3", [](OutputStream* s) { return OutputStreamPrintf(s, "%x%d", 3); }},  // not a conversion, no argument
      {"ab", [](OutputStream* s) { return OutputStreamPrintf(s, "ab%"); }},     // a trailing "%" is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(Printed(c.call), c.expected);
}

// %T prints a value divided by 1000, rounded to two decimals with halves away from zero. Trailing
// zeros go, and so does the zero before the point: 1005 gives 1.01, 10 gives .01, and 999999
// carries over to 1000. A negative value that rounds to nothing prints "0" without a sign, as -4
// does, while -995 rounds to -1.
TEST(OutputStream, PrintfThousandths) {
  struct Case {
    int32_t value;
    const char* expected;
  } cases[] = {
      {1500, "1.5"}, {1250, "1.25"}, {1005, "1.01"}, {1004, "1"},   {2000, "2"},         {1999, "2"},
      {-2500, "-2.5"}, {10, ".01"},  {500, ".5"},    {-1500, "-1.5"}, {0, "0"},           {999999, "1000"},
      {4, "0"},        {-4, "0"},    {5, ".01"},     {-995, "-1"},    {INT32_MIN, "-2147483.65"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Printed([&](OutputStream* s) { return OutputStreamPrintf(s, "%T", c.value); }), c.expected) << c.value;
}

TEST(OutputStream, Buffering) {
  // A block that exactly fills the remaining space flushes first, then is buffered.
  {
    Recorder r;
    OutputStream* s = NewStream(&r);
    std::string a(40000, 'a'), b(960, 'b');
    EXPECT_EQ(OutputStreamWrite(s, a.data(), 40000), 1);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(OutputStreamWrite(s, b.data(), 960), 1);
    // Only the first 40000 bytes have gone out; the 960 that would have filled the buffer wait in
    // it until the close.
    EXPECT_EQ(r.calls, std::vector<DWORD>{40000});
    EXPECT_EQ(s->fill, 960u);
    EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
    EXPECT_EQ(r.bytes, a + b);
  }
  // A block of the capacity on an empty stream goes straight to the sink.
  {
    Recorder r;
    OutputStream* s = NewStream(&r);
    std::string big(kOutputStreamCapacity, 'x');
    EXPECT_EQ(OutputStreamWrite(s, big.data(), static_cast<DWORD>(big.size())), 1);
    EXPECT_EQ(r.calls, std::vector<DWORD>{kOutputStreamCapacity});
    EXPECT_EQ(s->fill, 0u);
    // Writing nothing counts as success.
    EXPECT_EQ(OutputStreamWrite(s, "", 0), 1);
    EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
  }
  // A sink that takes less is called again with the rest; order is kept.
  {
    Recorder r;
    r.maxPerCall = 1000;
    OutputStream* s = NewStream(&r);
    std::string data;
    for (int i = 0; i < 5000; ++i) data.push_back(static_cast<char>('a' + i % 26));
    EXPECT_EQ(OutputStreamWrite(s, data.data(), 2500), 1);
    EXPECT_EQ(OutputStreamWriteByte(s, '!'), 1);
    EXPECT_EQ(OutputStreamWriteString(s, data.c_str() + 2500), 1);
    EXPECT_EQ(OutputStreamFlush(s), 1);
    // The flush offers 2500 + 1 + 2500 = 5001 bytes. The sink takes 1000 each time, so every offer
    // is 1000 shorter, until the sixth hands over the last byte.
    EXPECT_EQ(r.calls, (std::vector<DWORD>{5001, 4001, 3001, 2001, 1001, 1}));
    EXPECT_EQ(r.bytes, data.substr(0, 2500) + "!" + data.substr(2500));
    EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
  }
  // Bytes written one by one fill the buffer exactly before it is flushed.
  {
    Recorder r;
    OutputStream* s = NewStream(&r);
    // Runs once more than the capacity. Unlike a block write, single bytes may fill the buffer to
    // the brim; the extra byte is what forces the flush.
    for (DWORD i = 0; i <= kOutputStreamCapacity; ++i) ASSERT_EQ(OutputStreamWriteByte(s, 'y'), 1);
    EXPECT_EQ(r.calls, std::vector<DWORD>{kOutputStreamCapacity});
    EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
    EXPECT_EQ(r.bytes.size(), kOutputStreamCapacity + 1);
  }
}

TEST(OutputStream, AFailedSinkStopsTheStream) {
  Recorder r;
  r.failAfter = 0;
  OutputStream* s = NewStream(&r);
  EXPECT_EQ(OutputStreamWriteString(s, "header"), 1);  // buffered
  // The failure first shows here, since the write above touched only the buffer. It also clears
  // the open flag, and later writes and flushes are refused on that account.
  EXPECT_EQ(OutputStreamFlush(s), 0);
  EXPECT_EQ(s->flags & kOutputStreamOpen, 0u);
  // Taken after the failed flush, so the last check proves that neither the refused calls nor the
  // close went back to the sink.
  const size_t calls = r.calls.size();
  EXPECT_EQ(OutputStreamWrite(s, "x", 1), 0);
  EXPECT_EQ(OutputStreamWriteByte(s, 'x'), 0);
  EXPECT_EQ(OutputStreamPrintf(s, "%d", 1), 0);
  EXPECT_EQ(OutputStreamFlush(s), 0);
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamFailed);  // freed, sink not called
  EXPECT_EQ(r.calls.size(), calls);
}

TEST(OutputStream, APrintfThatMeetsAFailureReportsIt) {
  Recorder r;
  r.failAfter = 0;
  OutputStream* s = NewStream(&r);
  // Leaves room for two bytes, so the formatted text overflows the buffer part way through and
  // meets the failing sink inside the call.
  std::string filler(kOutputStreamCapacity - 2, 'f');
  ASSERT_EQ(OutputStreamWrite(s, filler.data(), static_cast<DWORD>(filler.size())), 1);
  EXPECT_EQ(OutputStreamPrintf(s, "%s and more", "text"), 0);
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamFailed);
}

TEST(OutputStream, ASinkThatTakesNothingIsAFailureNotAHang) {
  Recorder r;
  r.reportZero = true;
  OutputStream* s = NewStream(&r);
  std::string big(kOutputStreamCapacity * 2, 'z');
  EXPECT_EQ(OutputStreamWrite(s, big.data(), static_cast<DWORD>(big.size())), 0);
  // The block exceeds the capacity and goes to the sink at once. Success with zero bytes taken
  // makes no progress, so the stream must give up after one call or it would repeat the same offer
  // forever.
  EXPECT_EQ(r.calls.size(), 1u);
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamFailed);
}

TEST(OutputStream, NoSinkAndBadArguments) {
  OutputStreamOptions o{0, nullptr, nullptr, nullptr};
  OutputStream* s = nullptr;
  ASSERT_EQ(OutputStreamCreate(&o, &s), kOutputStreamOk);
  EXPECT_EQ(s->capacity, kOutputStreamCapacity);
  EXPECT_EQ(s->flags, kOutputStreamOpen);
  // Succeeds without a sink because the bytes are merely buffered.
  EXPECT_EQ(OutputStreamWriteString(s, "data"), 1);
  EXPECT_EQ(OutputStreamFlush(s), 0);  // no callback context, no file bit, no lock
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamFailed);

  EXPECT_EQ(OutputStreamWrite(nullptr, "x", 1), 0);
  EXPECT_EQ(OutputStreamWriteString(nullptr, "x"), 0);
  EXPECT_EQ(OutputStreamWriteByte(nullptr, 'x'), 0);
  EXPECT_EQ(OutputStreamPrintf(nullptr, "x"), 0);
  EXPECT_EQ(OutputStreamFlush(nullptr), 0);
  EXPECT_EQ(OutputStreamClose(nullptr), kOutputStreamFailed);
  EXPECT_EQ(OutputStreamCreate(nullptr, &s), kOutputStreamFailed);
  Recorder r;
  s = NewStream(&r);
  // A null string is refused without closing the stream: the next write and the close still
  // succeed.
  EXPECT_EQ(OutputStreamWriteString(s, nullptr), 0);
  EXPECT_EQ(OutputStreamWriteString(s, ""), 1);
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
  // With nothing buffered, the close has no reason to call the sink.
  EXPECT_TRUE(r.calls.empty());
}

TEST(OutputStream, WritesThroughAFile) {
  const char* path = "C:\\out\\stream.bin";
  std::filesystem::create_directories(zv::MapPath(std::string_view("C:\\out")));
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The 1 selects the file sink, which shows up below as the file bit in the flags.
  OutputStreamOptions o{1, file, nullptr, nullptr};
  OutputStream* s = nullptr;
  ASSERT_EQ(OutputStreamCreate(&o, &s), kOutputStreamOk);
  EXPECT_EQ(s->flags, kOutputStreamOpen | kOutputStreamFileSink);
  std::string expected;
  // The lines add up to more than one buffer, so a flush falls among them and a lost or repeated
  // byte would show in the comparison.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(OutputStreamPrintf(s, "line %l: %T mm\r\n", i, i * 250), 1);
    expected += "line " + std::to_string(i) + ": ";
    char t[32];
    // Works out the %T text independently. For i = 7 the value is 1750, giving whole 1 and frac
    // 75, so "1.75"; for i = 2 it is 500, giving ".5". Multiples of 250 leave frac at 0, 25, 50 or
    // 75, so no carry into the whole part is needed.
    int whole = i * 250 / 1000, frac = (i * 250 % 1000 + 5) / 10;
    if (i == 0)
      snprintf(t, sizeof t, "0");
    else if (frac == 0)
      snprintf(t, sizeof t, "%d", whole);
    else if (frac % 10 == 0)
      snprintf(t, sizeof t, "%s.%d", whole ? std::to_string(whole).c_str() : "", frac / 10);
    else
      snprintf(t, sizeof t, "%s.%02d", whole ? std::to_string(whole).c_str() : "", frac);
    expected += t;
    expected += " mm\r\n";
  }
  std::string big(100000, 'B');
  ASSERT_EQ(OutputStreamWrite(s, big.data(), static_cast<DWORD>(big.size())), 1);
  expected += big;
  // Must come before CloseHandle, because the last buffered bytes still go through that handle.
  EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
  CloseHandle(file);
  auto got = zv::ReadWholeFile(zv::MapPath(std::string_view(path)));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, expected);
}

TEST(OutputStream, WritesThroughTheSpooler) {
  // A printer on a file port of the spooler stand-in.
  const std::u16string driver = u"ZV Stream Test";
  auto folder = zv::spool::DriverFolder(driver);
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(zv::ReplaceFileAtomic(folder / "model.ini", std::string_view("[x]\r\n")));
  ASSERT_TRUE(zv::ReplaceFileAtomic(folder / "zvrender.dll", std::string_view("")));
  zv::spool::DriverSpec d;
  d.name = driver;
  d.driverFile = u"zvrender.dll";
  d.dataFile = u"model.ini";
  d.configFile = u"zvrender.dll";
  ASSERT_EQ(zv::spool::InstallDriver(d), 0u);
  std::filesystem::create_directories(zv::MapPath(std::string_view("C:\\out")));
  ASSERT_EQ(zv::spool::AddPort({u"C:\\out\\port.prn", zv::spool::PortKind::File, u"", 0}), 0u);
  zv::spool::PrinterSpec p;
  p.name = u"Stream Printer";
  p.driver = driver;
  p.port = u"C:\\out\\port.prn";
  // The result is not checked, as there may be no such printer to delete.
  zv::spool::DeletePrinter(p.name);
  ASSERT_EQ(zv::spool::AddPrinter(p), 0u);
  auto target = zv::spool::FilePortTarget(u"C:\\out\\port.prn");
  // Clears output left by an earlier run, so the final comparison sees this test's jobs alone.
  std::filesystem::remove(target);

  // Prints one whole job. An ASSERT that fails in here leaves just the lambda, not the test.
  auto printJob = [&](DWORD printing, const std::string& text) {
    // A copy, because OpenPrinterW takes a pointer to non-const characters.
    std::u16string name = p.name;
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    std::u16string doc = u"stream";
    DOC_INFO_1W info{doc.data(), nullptr, nullptr};
    ASSERT_NE(StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
    OutputLock lock{};
    // The lock must be ready before the stream can use it and may be deleted only after the close,
    // which still flushes through it.
    InitializeCriticalSection(&lock.lock);
    lock.printing = printing;
    // No file bit and no callback: it is the lock that makes the stream write to the printer
    // handle.
    OutputStreamOptions o{0, printer, nullptr, &lock};
    OutputStream* s = nullptr;
    ASSERT_EQ(OutputStreamCreate(&o, &s), kOutputStreamOk);
    EXPECT_EQ(OutputStreamPrintf(s, "%s", text.c_str()), 1);
    // Larger than the buffer, so the header buffered before it has to go out first to keep the
    // order.
    std::string big(kOutputStreamCapacity + 17, 'P');
    EXPECT_EQ(OutputStreamWrite(s, big.data(), static_cast<DWORD>(big.size())), 1);
    EXPECT_EQ(OutputStreamWriteString(s, "@END\r\n"), 1);
    // The close sends the remaining bytes, so it has to precede EndDocPrinter.
    EXPECT_EQ(OutputStreamClose(s), kOutputStreamOk);
    DeleteCriticalSection(&lock.lock);
    EXPECT_TRUE(EndDocPrinter(printer));
    EXPECT_TRUE(ClosePrinter(printer));
  };
  printJob(1, "@JOB one\r\n");
  printJob(0, "@JOB discarded\r\n");  // output switched off: accepted and dropped
  auto got = zv::ReadWholeFile(target);
  ASSERT_TRUE(got.has_value());
  // Matches the first job exactly: the second job's writes all reported success, yet none of its
  // text is in the file.
  EXPECT_EQ(*got, "@JOB one\r\n" + std::string(kOutputStreamCapacity + 17, 'P') + "@END\r\n");
}
