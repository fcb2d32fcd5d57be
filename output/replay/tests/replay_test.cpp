// The replay walk on streams written with the stream library's writer, into a
// player table of test slots that log their calls.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "output/player/job_record.h"
#include "output/replay/replay.h"
#include "platform/base/proc_cast.h"
#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/page_head.h"
#include "render/spoolstream/writer.h"

namespace {

namespace ss = zv::spoolstream;
using zv::replay::Input;
using zv::replay::PlayerTable;
using zv::replay::Replay;
using zv::replay::ReplayOptions;
using zv::replay::ReplayReport;

// The slots are plain function pointers with no place for a test object, so what they record has
// to live at namespace scope. The order of entries is itself checked. SetUp clears the log, but
// Play does not, so a test that plays twice and compares the whole log must clear it in between.
std::vector<std::string> g_log;
// What StartPage answers. A 0 makes the player refuse the page; a test that sets it puts 1 back
// before its next run, because the slots read it at each call.
int32_t g_startPageAnswer = 1;

int32_t EndDoc(uint8_t*) {
  g_log.push_back("EndDoc");
  return 1;
}
int32_t AbortDoc(uint8_t*) {
  g_log.push_back("AbortDoc");
  return 1;
}
// Logs the page flags found in the tail of the job record, which shows that the slot was handed
// the record the walk keeps and not some other buffer.
int32_t StartPage(uint8_t* r, uint32_t*) {
  g_log.push_back("StartPage flags " + std::to_string(zvout::TailGet<uint32_t>(r, zvout::kTailPageFlags)));
  return g_startPageAnswer;
}
int32_t EndPage(uint8_t*) {
  g_log.push_back("EndPage");
  return 1;
}
// With the answer 2 the expected log holds a single "NextBand 0" before EndPage. Another answer
// may change how often the walk calls this slot.
int32_t NextBand(uint8_t*, int32_t*, int32_t n) {
  g_log.push_back("NextBand " + std::to_string(n));
  return 2;
}
// Tells the two records apart by byte 40, which Stream sets to 7 only in the section settings
// record. The 16 bytes compared start at 7,420, right behind the settings, so "kept" means the
// start of the tail was carried over into the new record.
int32_t Reset(uint8_t* next, uint8_t* old) {
  g_log.push_back(std::string("Reset copies ") + (next[40] == 7 ? "new" : "old") + " record, tail " +
                  (std::memcmp(next + 7420, old + 7420, 16) == 0 ? "kept" : "lost"));
  return 1;
}

// Puts the value together from single bytes, low byte first, so the pointer needs no alignment.
// The top byte is widened before the shift because 0x80 or more shifted by 24 would not fit an
// int. The bytes 10 20 30 99 give 0x99302010.
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
int16_t I16(const uint8_t* p) { return int16_t(p[0] | p[1] << 8); }

// Slot 11: position at 8 and 12, the 32-bit glyph object.
int32_t Glyph(uint8_t*, const uint8_t* pos, const uint8_t* g) {
  // Bit 0x8000 in this word goes with a glyph drawn from the cache. The byte count at 4 is then
  // not read and the line shows 0: word 0003 logs its 8 bytes, word 8003 logs none.
  const uint16_t word = uint16_t(g[0] | g[1] << 8);
  char line[128];
  std::snprintf(line, sizeof line, "Glyph at %d,%d word %04X %ux%u bytes %u", int32_t(U32(pos + 8)),
                int32_t(U32(pos + 12)), word, U32(g + 8), U32(g + 12), (word & 0x8000) ? 0 : U32(g + 4));
  g_log.push_back(line);
  return 1;
}
// Slots 14 and 15: head, bitmap or null, rectangle or null.
int32_t Image16(uint8_t*, const uint8_t* head, const uint8_t* bitmap, const int16_t* rect) {
  char line[160];
  // The raster operation is shown low byte first, so 0xAACC reads "CC/AA". The four destination
  // values are signed 16-bit numbers.
  std::snprintf(line, sizeof line, "Image16 rop %02X/%02X dest %d,%d,%d,%d", head[2], head[3], I16(head + 4),
                I16(head + 6), I16(head + 8), I16(head + 10));
  std::string s = line;
  // A blit without a source arrives with a null bitmap, and its line ends after the destination.
  // The rectangle is read only together with a bitmap, so the two must come as a pair.
  if (bitmap) {
    // The first data byte lies at 24 plus the 32-bit value at 16, so whatever stands between the
    // 24-byte head and the data is stepped over.
    std::snprintf(line, sizeof line, " src %d,%d,%d,%d format %u %ux%u first %u", rect[0], rect[1], rect[2], rect[3],
                  bitmap[0], U32(bitmap + 4), U32(bitmap + 8), bitmap[24 + U32(bitmap + 16)]);
    s += line;
  }
  g_log.push_back(s);
  return 1;
}

// The table has one pointer type while the slots differ in their parameters. A slot must be called
// through the signature it was defined with, so a test slot's parameters have to match what the
// walk passes for that index.
template <class F>
zv::replay::Slot AsSlot(F f) {
  return zv::ProcCast<zv::replay::Slot>(f);
}

// Stands in for a real player: it fills the table with the logging slots above. Slots it does not
// name stay as the caller's table has them, so a stream that needs a further slot needs an entry
// here too.
class Starter : public zv::replay::PlayerStarter {
 public:
  bool Start(uint8_t* record, PlayerTable* table) override {
    // Logged before the failure check, so a refused start still leaves this one line. "set" shows
    // that the output stream was already in the record's tail when the player was started.
    g_log.push_back(std::string("Start out ") + (zvout::TailGet<void*>(record, zvout::kTailOutputRecord) ? "set" : "none"));
    if (fail) return false;
    table->slots[1] = AsSlot(&EndDoc);
    table->slots[2] = AsSlot(&AbortDoc);
    table->slots[3] = AsSlot(&StartPage);
    table->slots[4] = AsSlot(&EndPage);
    table->slots[5] = AsSlot(&NextBand);
    table->slots[11] = AsSlot(&Glyph);
    table->slots[14] = AsSlot(&Image16);
    table->slots[23] = AsSlot(&Reset);
    return true;
  }
  bool fail = false;
};

std::vector<uint8_t> g_out;
// Takes every byte and reports the full length, so the output stream sees a complete write each
// time. The handle is ignored.
BOOL Sink(HANDLE, LPVOID bytes, DWORD length, LPDWORD written) {
  g_out.insert(g_out.end(), static_cast<uint8_t*>(bytes), static_cast<uint8_t*>(bytes) + length);
  if (written) *written = length;
  return TRUE;
}

// Each test gets a fresh stream, options and starter. Within one test they are shared by all runs,
// so a changed option or a failing starter stays in force until it is set back.
class ReplayWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    g_out.clear();
    g_startPageAnswer = 1;
    OutputStreamOptions o{};
    o.callback = &Sink;
    ASSERT_EQ(OutputStreamCreate(&o, &out_), 1);
    // Sink never looks at its handle, so this only has to be a value that is not null.
    out_->callbackUser = reinterpret_cast<HANDLE>(1);
    options_.out = out_;
  }
  void TearDown() override { OutputStreamClose(out_); }
  // Opens and replays one file in memory. The input's stream is a span that owns no bytes, so the
  // file has to live until Replay returns. EXPECT is used because ASSERT cannot be used in a
  // function that returns a value.
  ReplayReport Play(const std::vector<uint8_t>& file) {
    Input in;
    std::string error;
    EXPECT_TRUE(zv::replay::OpenInput(file, &in, &error)) << error;
    ReplayReport r = Replay(in, starter_, options_);
    // Flushed before returning so that g_out can be compared right after the call.
    OutputStreamFlush(out_);
    return r;
  }
  OutputStream* out_ = nullptr;
  ReplayOptions options_;
  Starter starter_;
};

// Builds a bare stream whose offsets the failure tests rely on: settings at 0 (4 + 7,420 bytes),
// page start at 7,424, pass-through at 7,428. A settings change goes between the pages, and text
// goes inside the first page.
std::vector<uint8_t> Stream(bool twoPages, bool settingsChange = false, bool text = false) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  std::vector<uint8_t> record(7420, 0);
  w.Settings(ss::RecJobSettings, record);
  w.PageStart();
  w.PassThrough(std::vector<uint8_t>{'A', 'B', 'C', 'D'});
  if (text) {
    ss::TextSpec t;
    t.glyphs.push_back({65, {10, 10}});
    w.Text(t);
  }
  w.PageEnd();
  if (settingsChange) {
    // The mark that Reset looks for; the first settings record has 0 here.
    record[40] = 7;
    w.Settings(ss::RecSectionSettings, record);
  }
  if (twoPages) {
    w.PageStart();
    w.PageEnd();
  }
  w.Flush();
  return sink.bytes;
}

TEST_F(ReplayWalk, PagesGoToTheSlotsInOrder) {
  const ReplayReport r = Play(Stream(true, true));
  EXPECT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.pages, 2u);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Start out set", "StartPage flags 0", "EndPage",
                                             "Reset copies new record, tail kept", "StartPage flags 0", "EndPage",
                                             "EndDoc"}));
  // Pass-through data goes straight to the output stream: the four bytes arrive there and the log
  // above has no entry for them.
  EXPECT_EQ(std::string(g_out.begin(), g_out.end()), "ABCD");
  // zvoutm steps its bands before the page ends.
  g_log.clear();
  options_.zvoutm = true;
  EXPECT_TRUE(Play(Stream(false)).ok);
  EXPECT_EQ(g_log, (std::vector<std::string>{"Start out set", "StartPage flags 0", "NextBand 0", "EndPage", "EndDoc"}));
}

TEST_F(ReplayWalk, PageFileHeadIsSkipped) {
  std::vector<uint8_t> file(ss::pagehead::kSize, 0);
  std::memcpy(file.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
  // Only the first byte is set and those behind it are zero, so the number read low byte first is
  // 3.
  file[ss::pagehead::kPageNumber] = 3;
  const std::vector<uint8_t> stream = Stream(false);
  file.insert(file.end(), stream.begin(), stream.end());
  Input in;
  std::string error;
  ASSERT_TRUE(zv::replay::OpenInput(file, &in, &error));
  EXPECT_TRUE(in.pageHead);
  EXPECT_EQ(in.pageNumber, 3);
  EXPECT_TRUE(Replay(in, starter_, options_).ok);
  // Neither a page file nor a stream.
  EXPECT_FALSE(zv::replay::OpenInput(std::vector<uint8_t>{0x13, 0}, &in, &error));
  EXPECT_FALSE(zv::replay::OpenInput(std::vector<uint8_t>(), &in, &error));
}

TEST_F(ReplayWalk, PageFileTakesItsSettingsFromTheFileItNames) {
  namespace fs = std::filesystem;
  // The process id keeps test processes that run at the same time out of each other's files.
  const fs::path dir = fs::temp_directory_path() / ("zvreplay-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // A record whose every byte tells its offset, so a shifted copy shows.
  std::vector<uint8_t> record(7420);
  // i * 7 alone repeats every 256 bytes, and a copy shifted by 256 would look right. Adding i /
  // 251 breaks that: offset 0 gives 0, while offset 256 gives 1792 + 1, which is 1 as a byte.
  for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i * 7 + i / 251);
  // Writes the signature, then the head, then the body. Opening with "wb" empties the file first,
  // so each call fully replaces the settings file of the row before.
  auto write = [&](const std::vector<uint8_t>& head, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> bytes(ss::pagehead::kSignature, ss::pagehead::kSignature + ss::pagehead::kSignatureSize);
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    FILE* f = std::fopen((dir / "DSP1.tmp").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  // The page file: its head names the settings file; its stream is one page.
  std::vector<uint8_t> file(ss::pagehead::kSize, 0);
  std::memcpy(file.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize);
  std::memcpy(file.data() + ss::pagehead::kSettingsFile, "DSP1.tmp", 8);
  const std::vector<uint8_t> stream = Stream(false);
  // Drops the 4-byte record head and the 7,420 bytes behind it. The stream then begins with the
  // page start, which forces OpenInput to look for the settings file.
  file.insert(file.end(), stream.begin() + 7424, stream.end());  // without its settings record
  Input in;
  std::string error;

  // Behind the 16-byte signature these give 7,435 and 7,437 bytes bare, or 7,439 and 7,441 with a
  // head. None equals an accepted size (7,436 or 7,440), so the length rule must be exact.
  std::vector<uint8_t> shortRecord(record.begin(), record.end() - 1), longRecord(record);
  longRecord.push_back(0);
  // Head and body follow the signature in the file, and ok is the answer expected from OpenInput.
  // The last two head bytes are the extra length, low byte first: {4, 0} claims 4 more bytes and
  // {0, 1} claims 256, while the file ends after the record.
  struct Row {
    const char* what;
    std::vector<uint8_t> head, body;
    bool ok;
  } rows[] = {
      {"the spooler's settings file: the bare record (7,436 bytes)", {}, record, true},
      {"a store job file: kind 0x11, flags 0, extra 0 (7,440 bytes)", {0x11, 0, 0, 0}, record, true},
      {"a section settings head", {0x12, 0, 0, 0}, record, true},
      {"a head that is no settings record", {0x13, 0, 0, 0}, record, false},
      {"an extra length the file does not hold", {0x11, 0, 4, 0}, record, false},
      {"an extra length in the high byte", {0x11, 0, 0, 1}, record, false},
      {"one byte short of the bare form", {}, shortRecord, false},
      {"one byte past the bare form", {}, longRecord, false},
      {"one byte short of the headed form", {0x11, 0, 0, 0}, shortRecord, false},
      {"one byte past the headed form", {0x11, 0, 0, 0}, longRecord, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write(row.head, row.body);
    const bool ok = zv::replay::OpenInput(file, &in, &error, dir.string());
    ASSERT_EQ(ok, row.ok) << error;
    // A refused row replays nothing, so the log stays empty for the next row. The error has to
    // name the settings file, not just say that opening failed.
    if (!ok) {
      EXPECT_NE(error.find("DSP1.tmp"), std::string::npos) << error;
      continue;
    }
    // Holds for the bare and the headed forms alike: the signature and any head are stripped, and
    // just the 7,420 bytes remain.
    EXPECT_EQ(in.settings, record);
    const ReplayReport r = Replay(in, starter_, options_);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(g_log, (std::vector<std::string>{"Start out set", "StartPage flags 0", "EndPage", "EndDoc"}));
    g_log.clear();
  }
  // A wrong signature.
  {
    // The same 7,436 bytes as the accepted bare form, so the length cannot be the reason for the
    // refusal.
    std::vector<uint8_t> bytes(16 + 7420, 0);
    std::memcpy(bytes.data(), "ZAVROPrintDrivex", 16);
    FILE* f = std::fopen((dir / "DSP1.tmp").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_FALSE(zv::replay::OpenInput(file, &in, &error, dir.string()));
  }
  // A settings file that is missing, or a name with a folder in it.
  write({}, record);
  EXPECT_FALSE(zv::replay::OpenInput(file, &in, &error, (dir / "none").string()));
  // The 11 characters cover the 8 of the earlier name, and the zeros behind them still end it.
  std::memcpy(file.data() + ss::pagehead::kSettingsFile, "../DSP1.tmp", 11);
  EXPECT_FALSE(zv::replay::OpenInput(file, &in, &error, dir.string()));
  fs::remove_all(dir);
}

TEST_F(ReplayWalk, FailuresNameTheRecordOffset) {
  const std::vector<uint8_t> good = Stream(false);
  // The page start record follows the 4-byte head and 7,420 bytes of 0x11.
  const size_t pageStart = 4 + 7420;
  {
    // The player has started by the time the page is refused, so the job must be closed with
    // AbortDoc. The answer is set back at the end of the block for the cases below.
    g_startPageAnswer = 0;
    const ReplayReport r = Play(good);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedOffset, pageStart);
    EXPECT_NE(r.error.find("0x1d00"), std::string::npos) << r.error;
    EXPECT_EQ(g_log.back(), "AbortDoc");
    g_startPageAnswer = 1;
  }
  {
    // Cut inside the pass-through record: the walk stops there, the job is aborted.
    g_log.clear();
    // Keeps 7,438 bytes: the settings, the 4-byte page start and 10 bytes of the record at 7,428.
    // The page start still reaches its slot before the walk meets the short record.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(pageStart) + 4 + 10);
    const ReplayReport r = Play(cut);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("past the end"), std::string::npos) << r.error;
    EXPECT_EQ(g_log.back(), "AbortDoc");
  }
  {
    // A byte that is no record kind.
    std::vector<uint8_t> bad = good;
    // Pushes the page start back by one byte, so the offset reported is that of the bad byte
    // itself.
    bad.insert(bad.begin() + long(pageStart), 0x7F);
    const ReplayReport r = Play(bad);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedOffset, pageStart);
  }
  {
    // The player does not start.
    g_log.clear();
    starter_.fail = true;
    const ReplayReport r = Play(good);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedOffset, 0u);
    EXPECT_EQ(g_log, std::vector<std::string>{"Start out set"});  // nothing to end or abort
    starter_.fail = false;
  }
}

TEST_F(ReplayWalk, GlyphsAndImagesGoToTheirSlots) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.Settings(ss::RecJobSettings, std::vector<uint8_t>(7420, 0));
  w.PageStart();
  // 16 pixels take 2 bytes a row, and 4 rows make the 8 bytes that the glyph lines show.
  const std::vector<uint8_t> rows(2 * 4, 0xF0);
  w.MonoBitmap(3, {10, 20}, 16, 4, rows);     // kept and cached in slot 2
  w.MonoBitmapRef(3, {30, 20});               // drawn from the cache
  w.MonoBitmap(700, {1, 2}, 16, 4, rows);     // kept, past the 500 slots
  w.MonoBitmapRef(700, {5, 6});               // its bits sent again, uncached
  w.MonoBitmap(0, {7, 8}, 16, 4, rows);       // not kept
  // 300 pixels need 37.5 bytes, rounded up to 38 a row. Two rows make the 76 bytes expected below,
  // both for the first drawing and for the reference, since an uncached bitmap is sent in full
  // each time.
  const std::vector<uint8_t> wide(38 * 2, 0xFF);
  w.MonoBitmap(4, {0, 0}, 300, 2, wide);      // kept, too wide for the cache
  w.MonoBitmapRef(4, {9, 9});
  const uint8_t pixels[8] = {11, 12, 13, 14, 21, 22, 23, 24};
  ss::ImagePartSpec grey;
  grey.format = 3;
  grey.width = 4;
  grey.height = 2;
  grey.stride = 4;
  grey.data = pixels;
  // The source starts at column 1, yet the slot's first data byte is 11, the pixel in column 0.
  // The part is passed whole and the rectangle tells the player what to take from it.
  const ss::Rect src{1, 0, 4, 2};
  w.Image(0xAACC, {100, 200, 103, 202}, &src, &grey);
  w.Image(0x00F0, {0, 0, 50, 60});            // a brush blit
  w.PageEnd();
  w.Flush();
  const ReplayReport r = Play(sink.bytes);
  EXPECT_EQ(g_log, (std::vector<std::string>{
                       "Start out set", "StartPage flags 0",
                       "Glyph at 10,20 word 0003 16x4 bytes 8", "Glyph at 30,20 word 8003 16x4 bytes 0",
                       "Glyph at 1,2 word 0000 16x4 bytes 8", "Glyph at 5,6 word 0000 16x4 bytes 8",
                       "Glyph at 7,8 word 0000 16x4 bytes 8", "Glyph at 0,0 word 0000 300x2 bytes 76",
                       "Glyph at 9,9 word 0000 300x2 bytes 76",
                       "Image16 rop CC/AA dest 100,200,103,202 src 1,0,4,2 format 3 4x2 first 11",
                       "Image16 rop F0/00 dest 0,0,50,60", "EndPage", "EndDoc"}));
  EXPECT_TRUE(r.ok) << r.error;
  // An image part whose head claims more rows than it holds is refused
  // before the player reads it.
  {
    ss::MemorySink bad;
    ss::SpoolStreamWriter b(&bad);
    b.Settings(ss::RecJobSettings, std::vector<uint8_t>(7420, 0));
    b.PageStart();
    ss::ImagePartSpec tall = grey;
    // 400 rows of 4 bytes would need 1,600 bytes, and the part holds 8.
    tall.height = 400;
    b.Image(0xCCCC, {0, 0, 4, 2}, &src, &tall);
    b.PageEnd();
    b.Flush();
    g_log.clear();
    const ReplayReport f = Play(bad.bytes);
    EXPECT_FALSE(f.ok);
    // The image record directly follows the 4-byte page start, so its offset is 7,428.
    EXPECT_EQ(f.failedOffset, 7424u + 4u);
    for (const auto& line : g_log) EXPECT_EQ(line.find("Image16"), std::string::npos);
  }
  // A reference to an id never kept aborts the job at its record.
  ss::MemorySink bad;
  ss::SpoolStreamWriter b(&bad);
  b.Settings(ss::RecJobSettings, std::vector<uint8_t>(7420, 0));
  b.PageStart();
  b.MonoBitmapRef(9, {0, 0});
  b.PageEnd();
  b.Flush();
  const ReplayReport f = Play(bad.bytes);
  EXPECT_FALSE(f.ok);
  EXPECT_EQ(f.failedOffset, 7424u + 4u);
  EXPECT_NE(f.error.find("never kept"), std::string::npos);
}

// Image parts the players do not take reach them decoded, as a bitmap of
// their own formats: the slot's line shows the format, size and first data
// byte (of the top row) it got.
TEST_F(ReplayWalk, ImagePartsAreDecodedIntoPlayerFormats) {
  // Grey rows 4 x 2, compressed by the image library's lossless grey method.
  const uint8_t greyRows[8] = {200, 201, 202, 203, 10, 20, 30, 40};
  // The coded buffer starts at its full capacity and is cut to the length the compressor returns.
  // The work buffer serves both compressions.
  std::vector<uint8_t> greyCoded(256), work(4096);
  ImageCompressRequest q;
  q.methodCode = ImageMethodCode(kImageMethodGreyDelta);
  q.width = 4;
  q.height = 2;
  // The height is -2 here beside a q.height of 2. The top row comes first in memory, and the
  // expected first byte, 200, depends on that.
  q.source = {4, -2, 8, greyRows};
  q.output = greyCoded.data();
  q.capacity = greyCoded.size();
  q.work = work.data();
  q.workSize = work.size();
  greyCoded.resize(CompressImageRows(q));
  // A length of 0 would mean there is nothing to decode, and the cases below would prove nothing.
  ASSERT_GT(greyCoded.size(), 0u);
  while (greyCoded.size() % 4) greyCoded.push_back(0);
  // One-bit rows 32 x 2 (1 for black) by the row-context method, which
  // codes rows of more than two bytes.
  const uint8_t bitRows[8] = {0xA0, 0, 0, 1, 0x50, 0, 0, 1};
  std::vector<uint8_t> bitsCoded(256);
  // The request is used again: the height of 2 and the work buffer carry over, and everything that
  // differs is set anew. 32 one-bit pixels make rows of 4 bytes, above the method's limit of two.
  q.methodCode = ImageMethodCode(kImageMethodRowContext);
  q.width = 32;
  q.source = {32, -2, 1, bitRows};
  q.output = bitsCoded.data();
  q.capacity = bitsCoded.size();
  bitsCoded.resize(CompressImageRows(q));
  ASSERT_GT(bitsCoded.size(), 0u);
  while (bitsCoded.size() % 4) bitsCoded.push_back(0);
  // 16 bits 5-5-5 (first pixel pure blue), 32 bits blue-green-red-x, and the
  // same with bit-field masks (red, green, blue).
  const uint8_t sixteen[16] = {0x1F, 0x00, 0x00, 0x7C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Only the first pixel is given and the rest are zero. Its blue byte 0x10 is the 16 expected
  // from the decoded bitmap, and 0x99 is the unused fourth byte.
  const uint8_t thirtyTwo[32] = {0x10, 0x20, 0x30, 0x99};
  // Read low byte first these are 0x00FF0000, 0x0000FF00 and 0x000000FF, the same layout as the
  // plain 32-bit case, so both cases expect the same line. They travel in the part's palette.
  const uint8_t masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
  const uint8_t damaged[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  // The spans own nothing, so the arrays and coded vectors must not be resized once the cases are
  // built. The stride fits the pixels: 4 pixels take 8 bytes at 16 bits and 16 bytes at 32 bits.
  struct Case {
    const char* name;
    uint16_t format, compression;
    int32_t width, stride;
    std::span<const uint8_t> palette, data;
    const char* line;  // empty: the job aborts at the record
  };
  // The expected first bytes follow from the rows: 0xA0 is 160, and the 16-bit pixel 0x001F has
  // full blue, 31 of 31, which becomes 255 and is stored first.
  const Case cases[] = {
      {"grey, method 10", 3, kImageMethodGreyDelta, 4, 4, {}, greyCoded, "src 0,0,4,2 format 3 4x2 first 200"},
      {"one bit, method 5", 0, kImageMethodRowContext, 32, 4, {}, bitsCoded, "src 0,0,4,2 format 0 32x2 first 160"},
      {"format 4, 16 bits", 4, 0, 4, 8, {}, sixteen, "src 0,0,4,2 format 5 4x2 first 255"},
      {"format 7, 32 bits", 7, 0, 4, 16, {}, thirtyTwo, "src 0,0,4,2 format 5 4x2 first 16"},
      {"format 7, bit-field masks", 7, 3, 4, 16, masks, thirtyTwo, "src 0,0,4,2 format 5 4x2 first 16"},
      {"damaged method data", 3, kImageMethodGreyDelta, 4, 4, {}, damaged, ""},
      {"unknown method", 3, 77, 4, 4, {}, greyCoded, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ss::MemorySink sink;
    ss::SpoolStreamWriter w(&sink);
    w.Settings(ss::RecJobSettings, std::vector<uint8_t>(7420, 0));
    w.PageStart();
    ss::ImagePartSpec part;
    part.format = c.format;
    part.compression = c.compression;
    part.width = c.width;
    part.height = 2;
    part.stride = c.stride;
    part.palette = c.palette;
    part.data = c.data;
    const ss::Rect src{0, 0, 4, 2};
    w.Image(0xCCCC, {0, 0, 4, 2}, &src, &part);
    w.PageEnd();
    w.Flush();
    // The image line is looked up by position below, after the start and the page start, so lines
    // of an earlier case would shift it.
    g_log.clear();
    const ReplayReport r = Play(sink.bytes);
    if (!*c.line) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.failedOffset, 7424u + 4u);
      EXPECT_NE(r.error.find("not decoded"), std::string::npos) << r.error;
      continue;
    }
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_GE(g_log.size(), 3u);
    EXPECT_EQ(g_log[2], std::string("Image16 rop CC/CC dest 0,0,4,2 ") + c.line);
  }
}

// One page's records (no settings record), as a page file's stream holds them.
std::vector<uint8_t> PageStream(uint8_t endFlags) {
  ss::MemorySink sink;
  ss::SpoolStreamWriter w(&sink);
  w.PageStart();
  w.PageEnd(endFlags);
  w.Flush();
  return sink.bytes;
}

TEST_F(ReplayWalk, AJobPageFileByPageFile) {
  const std::vector<uint8_t> settings(7420, 0);
  // Input keeps only a span, so both streams must outlive the job that reads them.
  const std::vector<uint8_t> p1 = PageStream(0), p2 = PageStream(1);
  {
    zv::replay::JobReplay job(starter_, options_);
    ASSERT_TRUE(job.Start(settings));
    Input page;
    page.stream = p1;
    ASSERT_TRUE(job.Page(page));
    // The same Input is given a new stream. The job is already running, so the log shows one start
    // for all its pages.
    page.stream = p2;
    ASSERT_TRUE(job.Page(page));
    // A blank side: the player's page start and end with nothing between.
    ASSERT_TRUE(job.BlankPage());
    EXPECT_TRUE(job.Finish());
    // The blank side counts as a page like the two with streams.
    EXPECT_EQ(job.report().pages, 3u);
  }
  // Compared after the job object is gone, which also shows that destroying a finished job adds no
  // AbortDoc.
  EXPECT_EQ(g_log, (std::vector<std::string>{"Start out set", "StartPage flags 0", "EndPage", "StartPage flags 0",
                                             "EndPage", "StartPage flags 0", "EndPage", "EndDoc"}));
  // A blank page the player refuses fails like any page.
  g_log.clear();
  {
    zv::replay::JobReplay job(starter_, options_);
    ASSERT_TRUE(job.Start(settings));
    // Set after the start, so that only the page call can fail.
    g_startPageAnswer = 0;
    EXPECT_FALSE(job.BlankPage());
    EXPECT_NE(job.report().error.find("page start refused"), std::string::npos);
    g_startPageAnswer = 1;
  }
  // A job that is not finished is aborted; a page that fails names its offset.
  g_log.clear();
  {
    zv::replay::JobReplay job(starter_, options_);
    ASSERT_TRUE(job.Start(settings));
    g_startPageAnswer = 0;
    Input page;
    page.stream = p1;
    EXPECT_FALSE(job.Page(page));
    // The offset counts from the start of the page's own stream, where the page start is the first
    // record.
    EXPECT_EQ(job.report().failedOffset, 0u);
    EXPECT_NE(job.report().error.find("page start refused"), std::string::npos);
  }
  // The failed page was never finished, so the job's destructor has run by the end of the block
  // and the abort must be the last entry.
  EXPECT_EQ(g_log.back(), "AbortDoc");
}

// A text record without a slot makes the result not ok but does not stop the walk: the page is
// still counted and the job closes with EndDoc, unlike a slot that answers 0, which ends in
// AbortDoc.
TEST_F(ReplayWalk, RecordsWithoutASlotAreReportedNotGuessed) {
  const ReplayReport r = Play(Stream(false, false, true));
  EXPECT_FALSE(r.ok);
  ASSERT_EQ(r.notReplayed.size(), 1u);
  EXPECT_NE(r.notReplayed[0].find("font source"), std::string::npos);
  EXPECT_EQ(r.pages, 1u);
  EXPECT_EQ(g_log.back(), "EndDoc");  // the job itself ends normally
}

}  // namespace
