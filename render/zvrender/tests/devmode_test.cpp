// The DEVMODE checks, fix-ups and mode words of zvrender.
#include "render/zvrender/devmode.h"

#include "render/zvrender/tests/fixture.h"

namespace {

using namespace zvtest;

// These tests build a DEVMODE with the fixture, change fields of its public part, its private part
// or the device block, and check what the zvrender functions return or write back. Private offsets
// count from byte 220 of the buffer, so SetPW(d, 2230, ...) and d[220 + 2230] reach the same
// place. The fix-ups change the DEVMODE in place, and some tests then pass the result to
// ComputeRenderMode. FixUpDevmode also takes a network flag and a callback that yields the port
// name. Bits are numbered from 0.
TEST(Devmode, HeaderRefusalsInTheirOrder) {
  EXPECT_EQ(1, CheckDevmode(nullptr));
  auto good = MakeDevmode();
  EXPECT_EQ(0, CheckDevmode(Public(good.data())));
  // Each case breaks its own test and every later one: the first broken test
  // is the one reported.
  struct Case {
    // The code CheckDevmode must return; 0 means accepted and 1 a null pointer, so the table
    // starts at 2.
    int expected;
    void (*spoil)(BYTE*);
  } cases[] = {
      {2, [](BYTE* d) { Public(d)->dmDriverVersion = 0x501; }},
      {3, [](BYTE* d) { Public(d)->dmSpecVersion = 0x400; }},
      {4, [](BYTE* d) { Public(d)->dmSize = 156; }},
      {5, [](BYTE* d) { Public(d)->dmDriverExtra = 6779; }},
      {6, [](BYTE* d) { SetPW(d, 0, 6779); }},
      {7, [](BYTE* d) { Public(d)->dmScale = 0; }},
      {7, [](BYTE* d) { SetPW(d, 12, 0); }},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto dm = MakeDevmode();
    // For i = 0 all seven fields are spoiled and the answer must still be 2; for the last case
    // only word +12 is spoiled. Moving a check in CheckDevmode therefore changes a result here.
    for (size_t j = i; j < std::size(cases); ++j) cases[j].spoil(dm.data());
    EXPECT_EQ(cases[i].expected, CheckDevmode(Public(dm.data()))) << i;
  }
  // dmDriverExtra 6,780 with a private size word of 6,779 alone.
  auto dm = MakeDevmode();
  // The loop's case for 6 also spoils the scale fields, so this one shows that the size word is
  // enough for a refusal.
  SetPW(dm.data(), 0, 6779);
  EXPECT_EQ(6, CheckDevmode(Public(dm.data())));
}

// Bit 0 is set in each row, bit 1 when word +6 is not 0, and 0x10000 when dmColor is 2. 0x20000
// needs both +6 = 2 and +2232 = 0: the pair (2, 0) in monochrome gives 0x20003, while (2, 1) falls
// back to 3.
TEST(Devmode, RenderModeFromTheModeWord) {
  struct Case {
    WORD word6, word2232;
    short color;
    DWORD mode;
  } cases[] = {
      {0, 0, 1, 1},        {0, 1, 2, 0x10001},   {1, 0, 1, 3},        {1, 0, 2, 0x10003},
      {2, 0, 1, 0x20003},  {2, 0, 2, 0x30003},   {2, 1, 1, 3},        {5, 0, 1, 3},
  };
  for (auto c : cases) {
    auto dm = MakeDevmode();
    SetPW(dm.data(), 6, c.word6);
    SetPW(dm.data(), 2232, c.word2232);
    Public(dm.data())->dmColor = c.color;
    EXPECT_EQ(c.mode, ComputeRenderMode(dm.data())) << c.word6 << " " << c.word2232 << " " << c.color;
  }
}

// The mode is passed in and not computed, which lets the two +58 bit 0 rows show that flag 0x20
// also needs mode bit 0x20000. Block +4 = 0x404 gives 0x20000 by itself, but once block +94 bit 10
// is set it needs +2124 bit 9 too.
TEST(Devmode, RenderFlagsFromTheirFields) {
  struct Case {
    const char* what;
    void (*set)(BYTE* dm, BYTE* block, BYTE* prop);
    DWORD mode;
    DWORD flags;  // with the fixture's device block (byte +56 bit 3 set)
  } cases[] = {
      {"none", [](BYTE*, BYTE*, BYTE*) {}, 3, 0},
      {"+2230 bit 1", [](BYTE* d, BYTE*, BYTE*) { d[220 + 2230] = 0x2; }, 3, 0x4},
      {"+58 bit 1", [](BYTE* d, BYTE*, BYTE*) { d[220 + 58] = 0x2; }, 3, 0x8},
      {"+58 bit 2", [](BYTE* d, BYTE*, BYTE*) { d[220 + 58] = 0x4; }, 3, 0x10},
      {"+58 bit 2 arranger", [](BYTE* d, BYTE*, BYTE*) { d[220 + 58] = 0x4; SetPD(d, 2128, 0x400); }, 3, 0},
      {"+58 bit 0 device fonts", [](BYTE* d, BYTE*, BYTE*) { d[220 + 58] = 0x1; }, 0x20003, 0x20},
      {"+58 bit 0 without", [](BYTE* d, BYTE*, BYTE*) { d[220 + 58] = 0x1; }, 3, 0},
      {"+18 bits 0 4 3 1", [](BYTE* d, BYTE*, BYTE*) { d[220 + 18] = 0x1B; }, 3, 0x40 | 0x100 | 0x1000 | 0x2000},
      {"block +56 bit 3 clear", [](BYTE*, BYTE* b, BYTE*) { b[56] = 0; }, 3, 0x4000},
      {"block +60 bit 2", [](BYTE*, BYTE* b, BYTE*) { b[60] = 0x4; }, 3, 0x10000},
      {"block +4 = 0x404", [](BYTE*, BYTE* b, BYTE*) { SetWord(b, 4, 0x404); }, 3, 0x20000},
      {"block +94 bit 10, +2124 bit 9",
       [](BYTE* d, BYTE* b, BYTE*) { SetWord(b, 94, 0x400); SetWord(b, 4, 0x404); SetPD(d, 2124, 0x200); }, 3,
       0x20000},
      {"block +94 bit 10 without +2124", [](BYTE*, BYTE* b, BYTE*) { SetWord(b, 94, 0x400); SetWord(b, 4, 0x404); },
       3, 0},
      {"property +807 bit 9", [](BYTE*, BYTE*, BYTE* p) { SetWord(p, 807, 0x200); }, 3, 0x40000},
  };
  for (auto& c : cases) {
    auto dm = MakeDevmode();
    auto prop = MakeProperty();
    BYTE block[kDeviceBlockSize];
    // A case edits this copy, so the DEVMODE handed to the same call changes only where the case
    // says so.
    std::memcpy(block, Block(dm), sizeof block);
    c.set(dm.data(), block, prop.data());
    EXPECT_EQ(c.flags, ComputeRenderFlags(dm.data(), block, prop.data(), c.mode)) << c.what;
  }
}

// ApplyArrangerDevmode takes no device block and reports no result, so the test reads each field
// back from the buffer. Starting from all ones shows which bits are cleared, but a bit that must
// be set has to start at 0.
TEST(Devmode, ArrangerFixUpTouchesEachFieldAsTold) {
  // Every field the arranger mode touches starts at a value that is not its
  // result: 0xFFFF words and 0xFFFFFFFF dwords, the stamps filled.
  auto dm = MakeDevmode();
  BYTE* d = dm.data();
  DEVMODEW* pub = Public(d);
  pub->dmPaperWidth = 1234;
  pub->dmPaperLength = 2345;
  pub->dmFields = 0;
  pub->dmCopies = 7;
  pub->dmCollate = 1;
  for (size_t w : {18, 28, 30, 32, 42, 50, 52, 54, 56, 58, 60, 62, 2140, 2142, 2154, 2166, 2174, 2176, 2192, 2194,
                   2208, 2210, 2224, 2226, 2228, 2230, 2232, 2896})
    SetPW(d, w, 0xFFFF);
  for (size_t p = 2180; p <= 2222; p += 2) SetPW(d, p, 0xFFFF);
  SetPW(d, 6, 0);
  // With 2 here the fix-up also clears bit 3 of +18; the end of the test covers another value.
  SetPW(d, 42, 2);
  for (size_t dw : {2120, 2892}) SetPD(d, dw, 0xFFFFFFFF);
  SetPD(d, 2096, 0xFFFFFFFD);  // lacks the bit it gains
  SetPD(d, 2124, 0xFFFFFFDF);
  // Bit 5 (0x20) starts clear and must come back set: 0xFFDF becomes 0xFCAF once bits 4, 6, 8 and
  // 9 are cleared.
  SetPW(d, 2230, 0xFFDF);
  std::memset(d + 220 + 180, 0xAB, 904);
  std::memset(d + 220 + 1084, 0xCD, 904);
  ApplyArrangerDevmode(d);
  // Bit 1 was the one missing from 0xFFFFFFFD, so the expected 0xEFFFF7EF proves one bit gained
  // and three lost.
  EXPECT_EQ(0xFFFFFFFFu & ~((1u << 4) | (1u << 11) | (1u << 28)), PD(d, 2096));
  // +18: bits 0, 4, 7, 14 and, with +42 = 2, 3; then bit 1.
  EXPECT_EQ(WORD(0xFFFF & ~(1 | 2 | 8 | 0x10 | 0x80 | 0x4000)), PW(d, 18));
  EXPECT_EQ(0xFFFFFFFEu, PD(d, 2892));
  // Words +30 and +32 receive the public paper width and length, which is why those two were given
  // distinct values.
  EXPECT_EQ(1234, PW(d, 30));
  EXPECT_EQ(2345, PW(d, 32));
  EXPECT_EQ(1, PW(d, 28));
  EXPECT_EQ(0, PW(d, 62));
  EXPECT_EQ(1, PW(d, 2896));
  // The two 904-byte areas adjoin (180 + 904 = 1084), so together they must be zero up to +1988.
  // ASSERT stops at the first wrong byte instead of reporting hundreds.
  for (size_t i = 0; i < 904; ++i) {
    ASSERT_EQ(0, d[220 + 180 + i]);
    ASSERT_EQ(0, d[220 + 1084 + i]);
  }
  EXPECT_EQ(WORD(0xFFFF & ~(0x10 | 0x40 | 0x100 | 0x200)), PW(d, 2230));
  EXPECT_EQ(WORD(0xFFFF & ~(0x1 | 0x100 | 0x1000)), PW(d, 60));
  EXPECT_EQ(0xFFFFFFFFu, PD(d, 2124));  // gains 0x20
  EXPECT_EQ(WORD(0xFFFE), PW(d, 58));
  EXPECT_EQ(0xFFFFFFFFu & ~(2u | 8u), PD(d, 2120));
  // dmFields started at 0, so equality also shows that no other field bit is set.
  EXPECT_EQ(DM_COLLATE_FIELD, pub->dmFields);
  EXPECT_EQ(1, pub->dmCopies);
  EXPECT_EQ(0, pub->dmCollate);
  for (size_t w : {54, 56, 2140, 2142, 50, 52}) EXPECT_EQ(0, PW(d, w)) << w;
  EXPECT_EQ(1, PW(d, 2232));
  EXPECT_EQ(2, PW(d, 6));
  EXPECT_EQ(2, PW(d, 2166));
  EXPECT_EQ(2, PW(d, 2192));
  EXPECT_EQ(1, PW(d, 2208));
  EXPECT_EQ(1, PW(d, 2224));
  EXPECT_EQ(1, PW(d, 2228));
  EXPECT_EQ(4, PW(d, 2194));
  EXPECT_EQ(5, PW(d, 2210));
  EXPECT_EQ(3, PW(d, 2226));
  // Three groups lie 16 bytes apart, each with six words that become 0, such as 2180 to 2190. The
  // two words after each group, such as 2192 and 2194, get the values checked above.
  for (size_t first : {2180, 2196, 2212})
    for (size_t p = first; p <= first + 10; p += 2) EXPECT_EQ(0, PW(d, p)) << p;
  EXPECT_EQ(1, PW(d, 2174));
  EXPECT_EQ(3, PW(d, 2176));
  EXPECT_EQ(0, PW(d, 2154));
  // Such a job is recorded without device fonts.
  EXPECT_EQ(0x10003u, ComputeRenderMode(d));
  // +18 bit 3 stays when +42 is not 2.
  auto other = MakeDevmode();
  SetPW(other.data(), 18, 0x8);
  SetPW(other.data(), 42, 3);
  ApplyArrangerDevmode(other.data());
  EXPECT_EQ(0x8, PW(other.data(), 18));
}

// Makes the port callback for FixUpDevmode. A null name makes it return false and leave the output
// alone; an empty name still succeeds, so the two failures can be told apart.
std::function<bool(std::u16string*)> Port(const char16_t* name) {
  return [name](std::u16string* out) {
    if (!name) return false;
    *out = name;
    return true;
  };
}

// Once a choice is made, monochrome turns to colour unless +62 is 1, +2230 bit 10 is set, or +72
// is 0 together with +2892 bit 0. Bit 16 of +2120 starts set and survives a choice only where the
// colour changed.
TEST(Devmode, ColourChoice) {
  struct Case {
    const char* what;
    short color;
    void (*set)(BYTE* d, BYTE* b);
    short colorAfter;
    bool bit16;
  } cases[] = {
      {"block bit 13 off: untouched", 1, [](BYTE*, BYTE*) {}, 1, true},
      {"colour stays colour", 2, [](BYTE*, BYTE* b) { SetDword(b, 98, 1u << 13); }, 2, false},
      {"mono with +62", 1, [](BYTE* d, BYTE* b) { SetDword(b, 98, 1u << 13); SetPW(d, 62, 1); }, 1, false},
      {"mono with +72 = 0 and +2892 bit 0",
       1, [](BYTE* d, BYTE* b) { SetDword(b, 98, 1u << 13); SetPD(d, 72, 0); d[220 + 2892] = 1; }, 1, false},
      {"mono with +2230 bit 10", 1, [](BYTE* d, BYTE* b) { SetDword(b, 98, 1u << 13); SetPW(d, 2230, 0x400); }, 1,
       false},
      {"mono becomes colour", 1, [](BYTE* d, BYTE* b) { SetDword(b, 98, 1u << 13); SetPD(d, 72, 5); }, 2, true},
      {"arranger colour, +2230 bit 10 ignored",
       1,
       [](BYTE* d, BYTE* b) {
         SetWord(b, 58, 0x20);
         b[56] = 0;
         SetPD(d, 2128, 0x400);
         SetPD(d, 72, 5);
       },
       2, true},
  };
  for (auto& c : cases) {
    auto dm = MakeDevmode();
    BYTE* d = dm.data();
    Public(d)->dmColor = c.color;
    SetPD(d, 72, 5);
    SetPD(d, 2120, 1u << 16);
    SetPW(d, 1820, 1);
    SetPD(d, 1908, 77);
    BYTE block[kDeviceBlockSize];
    std::memcpy(block, Block(dm), sizeof block);
    c.set(d, block);
    // A choice is expected if the device block has bit 13 of +98 or the DEVMODE has bit 10 of
    // +2128; otherwise the fields below must keep their values.
    const bool choose = (Dword(block, 98) & (1u << 13)) || (PD(d, 2128) & 0x400);
    if (!choose) SetPD(d, 2120, 1u << 16);
    // Added after the case's own edits and with OR, so that a bit 10 set by the case is kept.
    SetPW(d, 2230, WORD(PW(d, 2230) | 0x300));
    ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"NulPort"))) << c.what;
    EXPECT_EQ(c.colorAfter, Public(d)->dmColor) << c.what;
    EXPECT_EQ(c.bit16, (PD(d, 2120) & (1u << 16)) != 0) << c.what;
    // The choice clears +2230 bits 8 and 9; +1908 goes with a colour change.
    EXPECT_EQ(choose ? 0 : 0x300, PW(d, 2230) & 0x300) << c.what;
    EXPECT_EQ(c.color == 1 && c.colorAfter == 2 ? 0u : 77u, PD(d, 1908)) << c.what;
  }
}

// The name must match to its final colon. A longer or shorter name is an ordinary port and leaves
// +6 at 1, while an empty name or a failed callback makes FixUpDevmode return false.
TEST(Devmode, MemoryDevicePortOnlyWhenExact) {
  struct Case {
    const char16_t* port;
    bool ok;
    WORD word6;
  } cases[] = {
      {u"ZAVRO\\USBMemory:", true, 2},
      {u"ZAVRO\\USBMemory:1", true, 1},
      {u"ZAVRO\\USBMemory", true, 1},
      {u"", false, 1},
      {nullptr, false, 1},
  };
  for (auto c : cases) {
    auto dm = MakeDevmode();
    BYTE* d = dm.data();
    SetPW(d, 2164, 9);
    BYTE block[kDeviceBlockSize];
    std::memcpy(block, Block(dm), sizeof block);
    // Bit 7 of the dword at +98 makes FixUpDevmode ask for the port name.
    block[98] = 0x80;
    EXPECT_EQ(c.ok, FixUpDevmode(d, block, false, Port(c.port)));
    if (!c.ok) continue;
    EXPECT_EQ(c.word6, PW(d, 6));
    if (c.word6 == 2) {
      EXPECT_EQ(1, PW(d, 2));
      EXPECT_EQ(2, PW(d, 2166));
      EXPECT_EQ(0, PW(d, 2232));
      EXPECT_EQ(0, PW(d, 2164));
      EXPECT_EQ(0x30003u, ComputeRenderMode(d));
    } else {
      // The 9 stored before the call is still there, so the memory-port changes were not applied
      // in part.
      EXPECT_EQ(9, PW(d, 2164));
    }
  }
  // Without the device block's bit the port is not even read.
  auto dm = MakeDevmode();
  BYTE block[kDeviceBlockSize];
  std::memcpy(block, Block(dm), sizeof block);
  // The callback would fail if called, so success proves that it was not needed.
  EXPECT_TRUE(FixUpDevmode(dm.data(), block, false, Port(nullptr)));
}

TEST(Devmode, OtherFixUps) {
  // 1: monochrome on a device with block +58 bit 5.
  auto dm = MakeDevmode();
  BYTE* d = dm.data();
  Public(d)->dmColor = 1;
  d[220 + 1004] = d[220 + 1005] = d[220 + 1006] = 7;
  BYTE block[kDeviceBlockSize];
  std::memcpy(block, Block(dm), sizeof block);
  SetWord(block, 58, 0x20);
  ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"x")));
  // The three bytes are ORed together, so the result is 0 only if each of them was cleared.
  EXPECT_EQ(0, d[220 + 1004] | d[220 + 1005] | d[220 + 1006]);
  // 4: +2096 bit 1 on a network printer with +916.
  dm = MakeDevmode();
  // Assigning dm may replace its storage, so the pointer is taken again before use.
  d = dm.data();
  std::memcpy(block, Block(dm), sizeof block);
  SetPW(d, 916, 1);
  ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"x")));
  EXPECT_EQ(0u, PD(d, 2096) & 2);
  // The same DEVMODE goes through a second time with only the network argument changed, which ties
  // the bit to that argument.
  ASSERT_TRUE(FixUpDevmode(d, block, true, Port(u"x")));
  EXPECT_EQ(2u, PD(d, 2096) & 2);
  // 5: +58 bit 2 goes with +62 = 2.
  dm = MakeDevmode();
  d = dm.data();
  SetPW(d, 58, 4);
  SetPW(d, 62, 2);
  ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"x")));
  EXPECT_EQ(0, PW(d, 58));
  // 6: block +98 bit 16 with +2154 = 2 (block +56 bit 3 clear).
  dm = MakeDevmode();
  d = dm.data();
  SetPW(d, 2154, 2);
  SetPW(d, 18, 0x4000);
  std::memcpy(block, Block(dm), sizeof block);
  // This writes the whole dword, so bits 7 and 13 are clear and neither the port check nor the
  // colour choice takes part.
  SetDword(block, 98, 1u << 16);
  block[56] = 0;
  ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"x")));
  EXPECT_EQ(0x20u, PD(d, 2124) & 0x20);
  EXPECT_EQ(0, PW(d, 18));
  EXPECT_TRUE(Public(d)->dmFields & DM_COLLATE_FIELD);
  EXPECT_EQ(0, PW(d, 2232));
  EXPECT_EQ(1, PW(d, 2));
  EXPECT_EQ(2, PW(d, 2166));
  // 7: +60 negative.
  dm = MakeDevmode();
  d = dm.data();
  std::memcpy(block, Block(dm), sizeof block);
  // As a signed 16-bit value 0x8000 is -32768, the lowest one. It must set bit 14 of +18 and bit 5
  // of +2096.
  SetPW(d, 60, 0x8000);
  ASSERT_TRUE(FixUpDevmode(d, block, false, Port(u"x")));
  EXPECT_EQ(0x4000, PW(d, 18) & 0x4000);
  EXPECT_EQ(0x20u, PD(d, 2096) & 0x20);
}

// Bit 11 of +18 is enough alone, and bit 3 needs +42 = 2. Bit 2 needs either render flag 0x4000
// clear, or block +94 bit 13 together with +2120 bit 9.
TEST(Devmode, SelfContainedPages) {
  struct Case {
    WORD w18, w42;
    WORD block94;
    DWORD d2120;
    BYTE block56;
    bool expected;
  } cases[] = {
      {0x800, 0, 0, 0, 8, true},   {0x8, 2, 0, 0, 8, true},       {0x8, 1, 0, 0, 8, false},
      // RenderFlags bit 14 (0x4000) is set when device-block byte +56 lacks bit 3.
      {0x4, 0, 0, 0, 8, true},     {0x4, 0, 0, 0, 0, false},      {0x4, 0, 0x2000, 0x200, 0, true},
      {0x4, 0, 0x2000, 0, 0, false}, {0, 0, 0, 0, 0, false},
  };
  for (auto c : cases) {
    auto dm = MakeDevmode();
    SetPW(dm.data(), 18, c.w18);
    SetPW(dm.data(), 42, c.w42);
    SetPD(dm.data(), 2120, c.d2120);
    BYTE* b = Block(dm);
    SetWord(b, 94, c.block94);
    b[56] = c.block56;
    // The flags come from the same DEVMODE and block as the call below, so bit 14 agrees with
    // block56. The temporary property lives to the end of this statement, long enough for a result
    // that is a plain number.
    DWORD flags = ComputeRenderFlags(dm.data(), b, MakeProperty().data(), 3);
    EXPECT_EQ(c.expected, SelfContainedPages(dm.data(), b, flags)) << c.w18 << " " << c.w42;
  }
}

}  // namespace
