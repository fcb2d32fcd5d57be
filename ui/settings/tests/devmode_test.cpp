// The driver DEVMODE: validity test, source copy, fixed header and trace dump.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/tests/settings_fixture.h"
#include "ui/settings/driver_devmode.h"
#include "platform/base/tests/regex.h"

namespace le = zv::le;
using namespace DriverDevmode;

namespace {

// Builds the zeroed 7000-byte record the tests start from: 220 standard bytes plus 6780 private
// ones, with the versions and sizes that IsValidDEVMODE looks at. Tests then spoil single fields
// of it, so if the validity test comes to need another field, that field has to be set here too.
std::vector<BYTE> GoodDevmode() {
    std::vector<BYTE> d(kSize, 0);
    le::put16(d.data(), kSpecVersionOff, 0x0401);
    le::put16(d.data(), kDriverVersionOff, 0x0500);
    le::put16(d.data(), kDmSize, 220);
    le::put16(d.data(), kDmDriverExtra, 6780);
    le::put16(d.data(), kPrivateSizeWord, 6780);
    return d;
}

// Only a typed view of the vector's bytes. It holds no storage, so the vector must outlive the
// call that uses the pointer.
const DEVMODEW* Dm(const std::vector<BYTE>& d) { return reinterpret_cast<const DEVMODEW*>(d.data()); }

// An INI reader that answers from a table (a missing entry is a missing key).
class TableIni : public INameAnswer {
public:
    std::map<int, std::u16string> keys;
    void Bind(CFilePagePath*) override {}
    // An empty value counts as a missing key here: the result is 0 and the buffer keeps what it
    // held. The module name test relies on this for its u"" case.
    int GetAnswer(int index, WCHAR* buffer, int capacity) override {
        auto it = keys.find(index);
        if (it == keys.end() || it->second.empty() || buffer == nullptr || capacity <= 0) return 0;
        // One place is held back for the terminator, so a 30-character buffer receives at most 29
        // characters of the value. Longer values are cut without an error.
        size_t n = std::min<size_t>(it->second.size(), static_cast<size_t>(capacity - 1));
        std::memcpy(buffer, it->second.data(), n * 2);
        buffer[n] = 0;
        return 1;
    }
    // Unlike GetAnswer, this reports a key that is present but empty as found, and it never cuts
    // the value.
    int ReadKey(int index, std::u16string* value) override {
        auto it = keys.find(index);
        if (it == keys.end()) return 0;
        *value = it->second;
        return 1;
    }
};

}  // namespace

// The tests and the driver reach DEVMODE fields by byte offset, so the constants must agree with
// the system's structure. The checks run at compile time: a wrong offset stops the build, and the
// run itself has nothing left to test.
TEST(DriverDevmodeLayout, StandardOffsetsMatchTheSystemRecord) {
    static_assert(offsetof(DEVMODEW, dmSpecVersion) == kSpecVersionOff);
    static_assert(offsetof(DEVMODEW, dmDriverExtra) == kDmDriverExtra);
    static_assert(offsetof(DEVMODEW, dmPaperSize) == kPaperSize);
    static_assert(offsetof(DEVMODEW, dmCopies) == kCopies);
    static_assert(offsetof(DEVMODEW, dmDuplex) == kDuplex);
    static_assert(offsetof(DEVMODEW, dmCollate) == kCollate);
    static_assert(offsetof(DEVMODEW, dmICMMethod) == kICMMethod);
    static_assert(offsetof(DEVMODEW, dmDitherType) == kDitherType);
    static_assert(kStandardSize + kPrivateSize == kSize);
    static_assert(kJobFlags + kJobRecordShift == 2768);
    SUCCEED();
}

// Each case spoils one field of a record that is otherwise good, so a refusal can come only from
// that field. The private size word is tried one below and one above 6780, which shows that the
// match must be exact.
TEST(DriverDevmodeValidity, EachTestInTurn) {
    struct Case {
        const char* what;
        size_t offset;
        WORD value;
        bool valid;
    } cases[] = {
        {"all right", 0, 0, true},
        {"driver version 0x0400", kDriverVersionOff, 0x0400, false},
        {"spec version 0x0400", kSpecVersionOff, 0x0400, false},
        {"dmSize 156", kDmSize, 156, false},
        {"dmDriverExtra 6000", kDmDriverExtra, 6000, false},
        {"private size word 6779", kPrivateSizeWord, 6779, false},
        {"private size word 6781", kPrivateSizeWord, 6781, false},
    };
    for (const Case& c : cases) {
        auto d = GoodDevmode();
        // Offset 0 marks the case that changes nothing; it would otherwise overwrite the first
        // character of the device name.
        if (c.offset != 0) le::put16(d.data(), c.offset, c.value);
        EXPECT_EQ(c.valid, IsValidDEVMODE(Dm(d)) != 0) << c.what;
    }
    EXPECT_FALSE(IsValidDEVMODE(nullptr));
    // An older layout of the driver is not this driver's.
    auto old = GoodDevmode();
    le::put16(old.data(), kDriverVersionOff, 0x0400);
    le::put16(old.data(), kDmDriverExtra, 4520);
    // The same version and extra size, 0x0400 with 4520, are still dumped in full by
    // FormatDevmodeDump. Being readable for the trace and being valid for the driver are separate
    // questions.
    EXPECT_FALSE(IsValidDEVMODE(Dm(old)));
}

TEST(DriverDevmodeCopy, OnlySevenThousandBytesAreCopied) {
    auto d = GoodDevmode();
    // Marks the last byte of the 7000, so a copy that stops short fails the comparison below.
    d[6999] = 0x5A;
    // The pointer starts as a non-null dummy, so finding null after a refused copy proves that the
    // function wrote it.
    BYTE* copy = reinterpret_cast<BYTE*>(1);
    ASSERT_TRUE(CopyDriverDevmode(Dm(d), &copy));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(0, std::memcmp(copy, d.data(), kSize));
    FreeDriverDevmode(copy);

    // Only the sum of the two sizes counts: 200 + 6800 is copied although neither value is the
    // usual one. The last case guards against 16-bit arithmetic: 0xFFFF + 7001 is 72536, which
    // would wrap to exactly 7000 in a WORD.
    struct Case {
        WORD size, extra;
        bool copied;
    } cases[] = {{220, 6780, true}, {200, 6800, true}, {220, 6779, false}, {220, 6781, false},
                 {220, 4520, false}, {156, 0, false},   {0, 0, false},     {0xFFFF, 7001, false}};
    for (const Case& c : cases) {
        auto s = GoodDevmode();
        le::put16(s.data(), kDmSize, c.size);
        le::put16(s.data(), kDmDriverExtra, c.extra);
        BYTE* out = reinterpret_cast<BYTE*>(1);
        EXPECT_EQ(c.copied, CopyDriverDevmode(Dm(s), &out) != 0) << c.size << "+" << c.extra;
        EXPECT_EQ(c.copied, out != nullptr);
        // Reached with null for the refused cases, so the release function has to accept a null
        // pointer.
        FreeDriverDevmode(out);
    }
    BYTE* out = reinterpret_cast<BYTE*>(1);
    EXPECT_FALSE(CopyDriverDevmode(nullptr, &out));
    EXPECT_EQ(out, nullptr);
    // The temporary vector lives until the end of the full expression, so the view from Dm stays
    // valid during the call.
    EXPECT_FALSE(CopyDriverDevmode(Dm(GoodDevmode()), nullptr));
}

TEST(DriverDevmodeHeader, OnlyTheHeaderFieldsChange) {
    // Every byte 0xA5 beforehand: the fields the header sets, and nothing else,
    // change.
    std::vector<BYTE> d(kSize, 0xA5);
    TableIni ini;
    ini.keys[kIniDriverNameForInstall] = u"ZV-P4500";
    ini.keys[kIniUserIFModule] = u"zvui.dll";
    char text[128];
    // Filled without a terminator, so the string comparison at the end holds only if
    // ApplyDevmodeHeader writes its own.
    std::memset(text, 'x', sizeof text);
    ApplyDevmodeHeader(d.data(), &ini, text);

    std::vector<BYTE> want(kSize, 0xA5);
    BYTE* w = want.data();
    // The name takes 8 of the 32 characters and the rest must become 0, not keep the old 0xA5
    // bytes.
    for (size_t i = 0; i < 32; ++i) le::put16(w, 2 * i, i < 8 ? u"ZV-P4500"[i] : 0);
    le::put16(w, kSpecVersionOff, 0x0401);
    le::put16(w, kDriverVersionOff, 0x0500);
    le::put16(w, kDmSize, 220);
    le::put16(w, kDmDriverExtra, 6780);
    // The mask clears bits 17 to 28 and leaves the others: 0xA5A5A5A5 becomes 0xA001A5A5.
    le::put32(w, kFields, 0xA5A5A5A5u & 0xE001FFFFu);
    le::put16(w, kScale, 100);
    std::memset(w + kLogPixelsBlock, 0, 22);
    le::put32(w, kICMMethod, 1);
    le::put32(w, kICMIntent, 0);
    le::put32(w, kMediaType, 0);
    le::put32(w, kDitherType, 0);
    std::memset(w + kReservedBlock, 0, 16);
    le::put16(w, kPrivateSizeWord, 6780);
    le::put32(w, kWordE, 0xA5A5A5A5u & ~0x200u);
    // The prefix has 10 characters and the module name 8, so 18 bytes are text and the other 14 of
    // the field must be zero.
    std::memset(w + kModuleText, 0, 32);
    std::memcpy(w + kModuleText, "DLLName32=zvui.dll", 18);
    for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(want[i], d[i]) << "byte " << i;
    EXPECT_STREQ("DLLName32=zvui.dll", text);
}

// The module field has 32 bytes. The prefix "DLLName32=" takes 10 and the terminator 1, which
// leaves 21 characters for the name; the cases lie just above, at and far above that limit.
TEST(DriverDevmodeHeader, LongModuleNamesAndMissingKeys) {
    struct Case {
        std::u16string module;
        const char* stored;  // null: key missing, field unchanged
    } cases[] = {
        {u"abcdefghijklmnopqrstuv", "DLLName32=abcdefghijklmnopqrstu"},  // 22 characters: 31 kept
        {u"abcdefghijklmnopqrstu", "DLLName32=abcdefghijklmnopqrstu"},   // 21 fit exactly
        {u"abcdefghijklmnopqrstuvwxyz0123456789", "DLLName32=abcdefghijklmnopqrstu"},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        auto d = GoodDevmode();
        // The fill values 0x77 and 0x66 differ from anything the header would write there, so an
        // untouched field can be told from one rewritten with zeros.
        std::memset(d.data() + kModuleText, 0x77, 32);
        std::memset(d.data(), 0x66, 64);
        TableIni ini;
        ini.keys[kIniUserIFModule] = c.module;
        char text[128] = "kept";
        ApplyDevmodeHeader(d.data(), &ini, text);
        if (c.stored == nullptr) {
            for (size_t i = 0; i < 32; ++i) EXPECT_EQ(0x77, d[kModuleText + i]);
            EXPECT_STREQ("kept", text);
        } else {
            EXPECT_EQ(31u, std::strlen(c.stored));
            EXPECT_EQ(0, std::memcmp(d.data() + kModuleText, c.stored, 31));
            EXPECT_EQ(0, d[kModuleText + 31]) << "terminator at 2315";
            // The caller's text is cut later than the record's field: of the 36-character name it
            // keeps 29 characters, 39 with the prefix, while the record holds only 31 in all.
            EXPECT_EQ(std::string("DLLName32=") + zv::ToUtf8(c.module.substr(0, 29)), text)
                << "the kept text has the whole value of the 30-character buffer";
        }
        // DriverNameForInstall is missing: the device name stays.
        for (size_t i = 0; i < 64; ++i) EXPECT_EQ(0x66, d[i]);
    }
    // A 40-character device name keeps 31 characters and a terminator.
    auto d = GoodDevmode();
    TableIni ini;
    ini.keys[kIniDriverNameForInstall] = std::u16string(40, u'N');
    // A null text pointer is allowed when the caller has no use for the module string.
    ApplyDevmodeHeader(d.data(), &ini, nullptr);
    for (size_t i = 0; i < 31; ++i) EXPECT_EQ(u'N', le::get16(d.data(), 2 * i));
    EXPECT_EQ(0, le::get16(d.data(), 62));
}

TEST(DriverDevmodeHeader, FieldsMaskKeepsLowAndHighBits) {
    struct Case {
        DWORD before, after;
    } cases[] = {{0xFFFFFFFF, 0xE001FFFF}, {0x07800000, 0}, {0x0001F00F, 0x0001F00F}, {0x20000000, 0x20000000}};
    for (const Case& c : cases) {
        auto d = GoodDevmode();
        le::put32(d.data(), kFields, c.before);
        le::put16(d.data(), kOrientation, 2);
        le::put16(d.data(), kPaperSize, 256);
        le::put16(d.data(), kCopies, 7);
        // With no INI reader the names are skipped, but the fixed fields are still set, so the
        // mask can be tested alone.
        ApplyDevmodeHeader(d.data(), nullptr, nullptr);
        EXPECT_EQ(c.after, le::get32(d.data(), kFields)) << std::hex << c.before;
        EXPECT_EQ(2, le::get16(d.data(), kOrientation));
        EXPECT_EQ(256, le::get16(d.data(), kPaperSize));
        EXPECT_EQ(7, le::get16(d.data(), kCopies));
    }
}

namespace {

// Parses the hex rows of a dump back into bytes; checks their layout.
std::vector<BYTE> ParseRows(const std::string& rows, size_t* fullRows, size_t* lastValues) {
    // A full row has 32 values with no space at its end; a short last row has a space after each
    // value. That is why the length of a short line divided by 3 gives its number of values.
    std::vector<BYTE> bytes;
    *fullRows = 0;
    *lastValues = 0;
    size_t pos = 0;
    zv_test::Regex full("^([0-9a-f]{2} ){31}[0-9a-f]{2}$");
    zv_test::Regex tail("^([0-9a-f]{2} )+$");
    while (pos < rows.size()) {
        size_t end = rows.find("\r\n", pos);
        EXPECT_NE(end, std::string::npos);
        // Needed to end the loop: npos + 2 wraps round to 1, and the parse would start over near
        // the beginning.
        if (end == std::string::npos) break;
        std::string line = rows.substr(pos, end - pos);
        if (full.FullMatch(line)) {
            EXPECT_EQ(0u, *lastValues) << "a full row after the short one";
            ++*fullRows;
        } else {
            EXPECT_TRUE(tail.FullMatch(line)) << line;
            *lastValues = line.size() / 3;
        }
        for (size_t i = 0; i + 1 < line.size(); i += 3) bytes.push_back(static_cast<BYTE>(std::stoi(line.substr(i, 2), nullptr, 16)));
        pos = end + 2;
    }
    return bytes;
}

}  // namespace

TEST(DriverDevmodeDump, RowsAndBlankedSecrets) {
    auto d = GoodDevmode();
    // A pattern that varies from byte to byte shows up shifted or swapped rows. It also runs over
    // the private size word, which is therefore put back afterwards.
    for (size_t i = 220; i < kSize; ++i) d[i] = static_cast<BYTE>(i * 7 + 1);
    le::put16(d.data(), kPrivateSizeWord, 6780);
    std::string text = FormatDevmodeDump(d.data(), nullptr, 26, 0);
    const std::string head = "OUT DEVMODE CfgxNum:26\r\n";
    ASSERT_EQ(head, text.substr(0, head.size()));
    size_t full = 0, last = 0;
    auto bytes = ParseRows(text.substr(head.size()), &full, &last);
    // 7000 bytes make 218 rows of 32, which is 6976, and a last row of 24.
    EXPECT_EQ(218u, full);
    EXPECT_EQ(24u, last);
    ASSERT_EQ(kSize, bytes.size());
    for (size_t i = 0; i < kSize; ++i) {
        // The 40 bytes from 2212 up to 2251 are expected as zeros in the text only; the check
        // after the loop makes sure the record itself keeps them.
        BYTE want = (i >= 2212 && i < 2252) ? 0 : d[i];
        ASSERT_EQ(want, bytes[i]) << "byte " << i;
    }
    EXPECT_NE(0, d[2212]) << "the caller's DEVMODE itself is untouched";
}

TEST(DriverDevmodeDump, OlderLayoutsAndForeignDevmodes) {
    struct Case {
        WORD version, extra, size;
        size_t dumped, blankFrom, blankTo;
    } cases[] = {
        {0x0400, 4520, 220, 4740, 2192, 2232},
        {0x0300, 672, 220, 892, 672, 712},
        {0x0332, 3000, 220, 3220, 672, 712},
        {0x0123, 6780, 220, 220, 0, 0},   // unknown driver version: the standard part only
        {0x0500, 6780, 156, 156, 0, 0},   // a shorter standard part: only what it claims
        {0x0500, 9000, 220, 220, 0, 0},
    };
    // The number of bytes dumped is the standard size plus the extra size only where version and
    // extra size fit together, as in 220 + 4520 = 4740. The buffer has just 7000 bytes, so
    // believing a claim of 220 + 9000 would read past its end.
    for (const Case& c : cases) {
        std::vector<BYTE> d(kSize, 0xEE);
        le::put16(d.data(), kDriverVersionOff, c.version);
        le::put16(d.data(), kDmDriverExtra, c.extra);
        le::put16(d.data(), kDmSize, c.size);
        std::string text = FormatDevmodeDump(d.data(), nullptr, 25, 1);
        const std::string head = "IN DEVMODE CfgxNum:25\r\n";
        ASSERT_EQ(head, text.substr(0, head.size()));
        size_t full = 0, last = 0;
        auto bytes = ParseRows(text.substr(head.size()), &full, &last);
        ASSERT_EQ(c.dumped, bytes.size()) << std::hex << c.version;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // Where both bounds are 0 the range is empty, and the bytes must appear unchanged.
            BYTE want = (i >= c.blankFrom && i < c.blankTo) ? 0 : d[i];
            ASSERT_EQ(want, bytes[i]) << std::hex << c.version << std::dec << " byte " << i;
        }
    }
}

TEST(DriverDevmodeDump, NullDevmodes) {
    auto second = GoodDevmode();
    std::string text = FormatDevmodeDump(nullptr, second.data(), 21, 1);
    const std::string head = "IN DEVMODE CfgxNum:21\r\nDevmode Is NULL\r\n";
    ASSERT_EQ(head, text.substr(0, head.size()));
    // A full row is 95 characters plus the line end, 97 or 32 * 3 + 1; the last one is 24 * 3 plus
    // 2. The second record follows the null notice directly, with no heading of its own.
    EXPECT_EQ(head.size() + 218 * (32 * 3 + 1) + 24 * 3 + 2, text.size());
    // With both pointers null the notice appears once, not twice.
    EXPECT_EQ("OUT DEVMODE CfgxNum:0\r\nDevmode Is NULL\r\n", FormatDevmodeDump(nullptr, nullptr, 0, 0));
}

class DumpToLog : public settings_test::SettingsTest {
protected:
    static std::filesystem::path LogFile() { return AppData() / "ZAVRO" / "PRINTER" / "trace.log"; }
    static void SetMode(const char16_t* t) { StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", t); }
};

TEST_F(DumpToLog, WrittenOnlyWithTraceModeOne) {
    auto d = GoodDevmode();
    std::memcpy(d.data() + kJobPassword, "secret1", 7);
    std::memcpy(d.data() + kJobUserId, "user-id-1234567", 15);
    std::memcpy(d.data() + kJobName, "job name text 12", 16);
    std::error_code ec;
    // These modes come before mode 1 because the check is that no log file exists, and the file
    // made by mode 1 would stay.
    for (const char16_t* mode : {u"0", u"3", u"2"}) {
        SetMode(mode);
        DumpDevmodeToTrace(d.data(), nullptr, 26, 0);
        EXPECT_FALSE(std::filesystem::exists(LogFile())) << zv::ToUtf8(mode);
    }
    SetMode(u"1");
    DumpDevmodeToTrace(d.data(), nullptr, 26, 0);
    std::string log = settings_test::ReadText(LogFile());
    // Exact equality also shows that the trace adds no prefix or time stamp and that the file held
    // nothing before.
    EXPECT_EQ(FormatDevmodeDump(d.data(), nullptr, 26, 0), log);
    // The dump is hex, so the search is for the byte values of "secret", and below for those of
    // "user-"; a search for the plain text would never match.
    EXPECT_EQ(std::string::npos, log.find("73 65 63 72 65 74")) << "the password never reaches the log";
    EXPECT_EQ(std::string::npos, log.find("75 73 65 72 2d")) << "nor the user id";
}
