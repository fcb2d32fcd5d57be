// The printer's form records, the list's filter and look-up, and the local
// form-list reply, over replies and records written out here.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/forms/formlist.h"

namespace {

// A form-information record: "FMI001", number, further, name at 10, the
// attribute block at 35 (resolution at 35 + 17, colour at 35 + 19).
std::string Record(const std::string& name, uint8_t colour, uint16_t resolution, size_t length = 71) {
    std::string r(length, '\0');
    r.replace(0, 6, "FMI001");
    // Replaces as many bytes as it inserts, so the record keeps the requested length.
    if (length > 10) r.replace(10, std::min(name.size(), length - 10), name.substr(0, length - 10));
    if (length > 54) {
        // Distinct filler shows a block copied from a wrong place. It has to be written before the
        // resolution and colour, which lie inside it.
        for (int i = 0; i < 34; ++i) r[35 + i] = static_cast<char>(0x60 + i);
        r[52] = static_cast<char>(resolution & 0xFF);
        r[53] = static_cast<char>(resolution >> 8);
        r[54] = static_cast<char>(colour);
    }
    return r;
}

// Zeroing first gives the name its terminator, as at most 24 characters are copied. The record is
// copied without a limit, so callers must pass one that fits the entry; an empty one leaves a
// length of 0.
Forms::FormListEntry Entry(const std::string& name, const std::string& record) {
    Forms::FormListEntry e;
    std::memset(&e, 0, sizeof e);
    std::memcpy(e.name, name.data(), std::min<size_t>(name.size(), 24));
    std::memcpy(e.record, record.data(), record.size());
    e.length = static_cast<DWORD>(record.size());
    return e;
}

// Each name is followed by a space, the last one too, which is why the expected strings end in
// one.
std::string Names(const std::vector<Forms::FormListEntry>& entries, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += std::string(entries[i].name) + " ";
    return out;
}

// A record is valid from 7 to 256 bytes if it starts with FMI001. The bare tag of 6 bytes is too
// short, 6 + 250 = 256 still passes and 257 does not.
TEST(FormRecords, ValidityAndAttributes) {
    const std::string good = Record("A", 2, 600);
    struct Case {
        std::string bytes;
        bool valid;
    } cases[] = {{"FMI001", false},
                 {"FMI001x", true},
                 {"FMI002x", false},
                 {std::string("FMI001") + std::string(250, 'x'), true},
                 {std::string("FMI001") + std::string(251, 'x'), false},
                 {good, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(Forms::IsFormInfo(reinterpret_cast<const BYTE*>(c.bytes.data()), c.bytes.size()), c.valid)
            << c.bytes.size();
    }
    BYTE block[34];
    // The pattern makes an untouched block recognisable: a record too short to hold attributes
    // must leave the caller's bytes alone.
    std::memset(block, 0xAA, sizeof block);
    Forms::CopyFormAttributes(block, reinterpret_cast<const BYTE*>("FMI001"), 6);
    EXPECT_EQ(block[0], 0xAA);
    Forms::CopyFormAttributes(block, reinterpret_cast<const BYTE*>(good.data()), good.size());
    EXPECT_EQ(0, std::memcmp(block, good.data() + 35, 34));
    // The resolution is stored low byte first: 600 is 0x0258, so byte 17 holds 0x58 and byte 18
    // holds 0x02.
    EXPECT_EQ(block[17] | (block[18] << 8), 600);
    EXPECT_EQ(block[19], 2);
}

// NOREC has no record and SIX just the bare tag, so both drop out even when colour and limit are
// 0. As in the form files, 40000 passes a limit of 600 while 1200 does not.
TEST(FormRecords, FilterKeepsOrderAndDropsInvalid) {
    std::vector<Forms::FormListEntry> e = {
        Entry("MONO600", Record("MONO600", 2, 600)), Entry("NOREC", ""),
        Entry("COL600", Record("COL600", 1, 600)),   Entry("MONO1200", Record("MONO1200", 2, 1200)),
        Entry("SIX", "FMI001"),                      Entry("BIG", Record("BIG", 2, 40000)),
    };
    struct Case {
        int colour, limit;
        std::string names;
    } cases[] = {{0, 0, "MONO600 COL600 MONO1200 BIG "},
                 {2, 0, "MONO600 MONO1200 BIG "},
                 {0, 600, "MONO600 COL600 BIG "},
                 {2, 600, "MONO600 BIG "},
                 {1, 600, "COL600 "}};
    for (const auto& c : cases) {
        // The filter moves the kept entries to the front of the array and lowers the count, so
        // every case needs its own copy.
        auto copy = e;
        int count = static_cast<int>(copy.size());
        Forms::FilterFormList(copy.data(), &count, c.colour, c.limit);
        EXPECT_EQ(Names(copy, count), c.names) << c.colour << " " << c.limit;
    }
    BYTE record[256];
    DWORD length = 0;
    // Searches the unfiltered entries. The buffer of 256 bytes holds the longest valid record.
    ASSERT_EQ(Forms::FindFormInfoByName("COL600", record, &length, e.data(), static_cast<int>(e.size())), 1);
    EXPECT_EQ(length, 71u);
    EXPECT_EQ(0, std::memcmp(record, Record("COL600", 1, 600).data(), 71));
    // Names are compared exactly, so another case finds nothing.
    EXPECT_EQ(Forms::FindFormInfoByName("col600", record, &length, e.data(), static_cast<int>(e.size())), 0);
}

// Without an explicit count the true size of the records is announced; a case passes one to make
// the two disagree.
std::string Reply(const std::string& records, const std::string& head = "@RKP SDC FORMLIST = ", int announce = -1) {
    return head + std::to_string(announce < 0 ? records.size() : announce) + "\r\n" + records;
}

// One record is a byte that is not interpreted, the name's length, the name, the record's length
// and the record. Both lengths are single bytes, so neither part may exceed 255.
std::string LocalRecord(const std::string& name, const std::string& record) {
    return std::string(1, '\x01') + static_cast<char>(name.size()) + name + static_cast<char>(record.size()) + record;
}

TEST(LocalFormList, ReplyHead) {
    // The head check compares the announced size with the bytes that follow and does not walk the
    // records, so the stray xx at the end does no harm here.
    const std::string ten = LocalRecord("AB", "FMI001x") + "xx";  // 1 + 1 + 2 + 1 + 7 + 2 = 14
    // Spaces and equals signs before the number are optional, and a bare line feed pair serves as
    // line end. The count must match exactly; no digits, or a number too large for 64 bits, make
    // the reply invalid.
    struct Case {
        std::string reply;
        bool ok;
    } cases[] = {
        {Reply(ten), true},
        {Reply(ten, "@RKP SDC FORMLIST"), true},
        {Reply(ten, "@RKP SDC FORMLIST  ==  "), true},
        {"@RKP SDC FORMLIST=1x4\n\n" + ten, true},  // other characters among the digits are skipped
        {Reply(ten, "@RKP SDC FORMLIST = ", 13), false},  // announces fewer than it carries
        {Reply(ten, "@RKP SDC FORMLIST = ", 15), false},
        {Reply(std::string(1, '\0') + ten.substr(1), "@RKP SDC FORMLIST = "), false},  // first record byte zero
        {"@RKP SDC FORMLIST = ", false},
        {"@RKP SDC FORMLIST = 14", false},  // no line end
        {"@RKP SDC FORMLIS = 14\r\n" + ten, false},
        {"@RKP SDC FORMLIST = \r\n" + ten, false},  // no digits
        {"@RKP SDC FORMLIST = 99999999999999999999\r\n" + ten, false},
    };
    for (const auto& c : cases) {
        size_t offset = 0, size = 0;
        EXPECT_EQ(Forms::ParseFormListReply(reinterpret_cast<const BYTE*>(c.reply.data()), c.reply.size(), &offset,
                                            &size),
                  c.ok)
            << c.reply;
        if (c.ok) {
            // The offset must point at the first record byte, just behind the line end.
            EXPECT_EQ(c.reply.substr(offset), ten);
        }
    }
    // Announcing 10 and carrying 11.
    const std::string eleven(11, 'x');
    const std::string r = "@RKP SDC FORMLIST = 10\r\n" + eleven;
    // Null is accepted for both outputs when just the verdict is wanted.
    EXPECT_FALSE(Forms::ParseFormListReply(reinterpret_cast<const BYTE*>(r.data()), r.size(), nullptr, nullptr));
}

// Parsing stops at the first incomplete record and keeps what came before it, so a damaged tail
// costs no earlier entry.
TEST(LocalFormList, Records) {
    const std::string a = LocalRecord("FORMA", Record("FORMA", 2, 600));
    const std::string longName = LocalRecord(std::string(30, 'N'), "FMI001x");
    struct Case {
        std::string records;
        int count;
    } cases[] = {
        {a, 1},
        {a + longName, 2},
        {a + "\x01", 1},                      // only the uninterpreted byte
        {a + "\x01\x05" "AB", 1},             // a name shorter than announced
        {a + "\x01\x02" "AB", 1},             // the record length missing
        {a + "\x01\x02" "AB\x07", 1},         // the record length as the last byte: not counted
        {a + "\x01\x02" "AB\x07" "FMI00", 1}, // a record shorter than announced
        {a + std::string("\x01\x02" "AB\x00", 5), 2},         // an empty record counts
    };
    for (const auto& c : cases) {
        std::vector<Forms::FormListEntry> e(4);
        const auto* bytes = reinterpret_cast<const BYTE*>(c.records.data());
        // With a null array the call just counts. The filling call must agree, because its caller
        // sizes the array by this number.
        EXPECT_EQ(Forms::ParseFormListRecords(bytes, c.records.size(), nullptr, 0), c.count);
        ASSERT_EQ(Forms::ParseFormListRecords(bytes, c.records.size(), e.data(), 4), c.count);
        EXPECT_STREQ(e[0].name, "FORMA");
        EXPECT_EQ(DWORD{e[0].length}, 71u);
        EXPECT_EQ(0, std::memcmp(e[0].record, Record("FORMA", 2, 600).data(), 71));
        // Picks the case with the long name by size: it adds 1 + 1 + 30 + 1 + 7 = 40 bytes, the
        // empty record just 5. The name is cut to 24 characters, but all 30 are skipped in the
        // input, or the record length after it would be misread.
        if (c.count == 2 && c.records.size() > a.size() + 10) {
            EXPECT_EQ(std::string(e[1].name), std::string(24, 'N'));
            EXPECT_EQ(DWORD{e[1].length}, 7u);
        }
    }
    // The filling pass holds no more than its entries.
    std::vector<Forms::FormListEntry> one(1);
    const std::string three = a + a + a;
    EXPECT_EQ(Forms::ParseFormListRecords(reinterpret_cast<const BYTE*>(three.data()), three.size(), one.data(), 1), 1);
}

}  // namespace
