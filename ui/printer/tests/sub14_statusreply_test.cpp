// The printer's status replies over hand-written status blocks and total
// status texts, and the total status assembled from SNMP block replies made
// with the codec (the offsets where the printer puts its data).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/snmp/ber.h"
#include "common/snmp/message.h"
#include "ui/printer/statusreply.h"
#include "ui/printer/totalstatus.h"

namespace {

using Bytes = std::vector<BYTE>;

// A reply: `head` filler bytes, then `count` data bytes as upper-case hex
// (byte 0 = version), with the given bytes set.
Bytes Reply(size_t head, BYTE version, size_t count, std::vector<std::pair<size_t, BYTE>> set = {},
            bool lower = false) {
    // Character positions follow from this layout: byte k sits at characters head + 2k and head +
    // 2k + 1. With a 17-byte head, byte 0 is characters 17 and 18, and 80 data bytes make a reply
    // of 17 + 160 = 177 characters.
    std::vector<BYTE> data(count, 0);
    if (count) data[0] = version;
    // `at` throws when a test names a byte outside `count`, so a mistyped index stops the test
    // instead of writing past the vector. A pair for byte 0 would replace the version set above.
    for (auto [k, v] : set) data.at(k) = v;
    Bytes out(head, 'H');
    for (BYTE b : data) {
        // Two digits and the terminating zero that snprintf writes; only the digits go into the
        // reply.
        char two[3];
        std::snprintf(two, sizeof two, lower ? "%02x" : "%02X", b);
        out.push_back(static_cast<BYTE>(two[0]));
        out.push_back(static_cast<BYTE>(two[1]));
    }
    return out;
}

// The version byte behind the head decides which object is made. B1 is taken as a status block and
// 81 as a total status; each factory answers null for the other's version, so callers have to test
// the pointer before using it.
TEST(StatusReply, VersionDispatch) {
    auto block = Reply(17, 0xB1, 80);
    EXPECT_NE(DDI::CreateRequestStatus(block.data(), block.size()), nullptr);
    // The version is compared as a number, so "b1" has to be taken like "B1".
    auto lower = Reply(17, 0xB1, 80, {}, true);
    EXPECT_NE(DDI::CreateRequestStatus(lower.data(), lower.size()), nullptr);
    EXPECT_EQ(DDI::CreateTotalStatus(block.data(), block.size(), 17), nullptr);

    auto total = Reply(24, 0x81, 100);
    EXPECT_NE(DDI::CreateTotalStatus(total.data(), total.size(), 24), nullptr);
    // 81 behind a 17-byte head where a status block is expected.
    auto wrong = Reply(17, 0x81, 100);
    EXPECT_EQ(DDI::CreateRequestStatus(wrong.data(), wrong.size()), nullptr);
    // Nothing behind the head, or a head longer than the reply.
    Bytes headOnly(17, 'H');
    EXPECT_EQ(DDI::CreateRequestStatus(headOnly.data(), headOnly.size()), nullptr);
    EXPECT_EQ(DDI::ReadReplyVersion(headOnly.data(), headOnly.size(), 17), 0);
    // The buffer really holds 17 bytes, but the length passed is 4. The reader has to go by the
    // length and answer 0, the same value as for a reply that ends with its head.
    EXPECT_EQ(DDI::ReadReplyVersion(headOnly.data(), 4, 17), 0);
    EXPECT_EQ(DDI::CreateRequestStatus(nullptr, 100), nullptr);
}

TEST(StatusReply, ReadersOnUpperAndLowerCaseDigits) {
    // Bytes 0..: B1 FE 80 01 7F 12 34 56 AB CD EF 01 23 45 ...
    std::vector<std::pair<size_t, BYTE>> set = {{1, 0xFE}, {2, 0x80}, {3, 0x01}, {4, 0x7F}, {5, 0x12},
                                                {6, 0x34}, {7, 0x56}, {8, 0xAB}, {9, 0xCD}, {10, 0xEF},
                                                {11, 0x01}, {12, 0x23}, {13, 0x45}};
    // Each row names a first byte, a reader and the number expected. Multi-byte readers put the
    // first byte highest: bytes 5 to 7 are 12 34 56 and give 0x123456. The signed readers extend
    // the top bit, so FE reads as -2 and 80 01 as -32767, while the 24 and 48 bit readers stay
    // positive. The nibble readers split one byte, FE into F and E. An unknown kind reads 0.
    struct Case {
        size_t index;
        int kind;
        LONGLONG want;
    } cases[] = {
        {1, DDI::kReadByte, 0xFE},
        {1, DDI::kReadSignedByte, -2},
        {4, DDI::kReadSignedByte, 127},
        {2, DDI::kReadSigned16, static_cast<int16_t>(0x8001)},
        {3, DDI::kReadSigned16, 0x017F},
        {5, DDI::kReadUnsigned24, 0x123456},
        {8, DDI::kReadUnsigned24, 0xABCDEF},
        {1, DDI::kReadSigned32, static_cast<int32_t>(0xFE80017F)},
        {4, DDI::kReadSigned32, 0x7F123456},
        {8, DDI::kReadUnsigned48, 0xABCDEF012345LL},
        {1, DDI::kReadHighNibble, 0xF},
        {1, DDI::kReadLowNibble, 0xE},
        {5, DDI::kReadHighNibble, 1},
        {5, DDI::kReadLowNibble, 2},
        {1, 8, 0},  // no such reader
    };
    // The same numbers must come out of both spellings, since the hex digits A to F have different
    // character codes in each.
    for (bool lower : {false, true}) {
        auto raw = Reply(17, 0xB1, 20, set, lower);
        auto reply = DDI::CreateRequestStatus(raw.data(), raw.size());
        ASSERT_NE(reply, nullptr);
        for (const auto& c : cases)
            EXPECT_EQ(DDI::ReadField(reply.get(), c.index, c.kind), c.want)
                << "byte " << c.index << " kind " << c.kind << (lower ? " lower" : " upper");
    }
}

// A field counts only if all its characters lie inside the reply. One that runs over the end reads
// 0 as a whole, never the part that was there, so a caller can't tell a missing field from one
// that holds 0.
TEST(StatusReply, FieldsPastShortReplyOrBadDigits) {
    // Five data bytes: "B1" and four more; the 10th character is the last.
    auto raw = Reply(17, 0xB1, 5, {{1, 0x11}, {2, 0x22}, {3, 0x33}, {4, 0x44}});
    auto reply = DDI::CreateRequestStatus(raw.data(), raw.size());
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(DDI::ReadField(reply.get(), 4, DDI::kReadByte), 0x44);
    EXPECT_EQ(DDI::ReadField(reply.get(), 5, DDI::kReadByte), 0);
    // Byte 4 is present and byte 5 is not. The answer is 0, not 0x44 or 0x4400.
    EXPECT_EQ(DDI::ReadField(reply.get(), 4, DDI::kReadSigned16), 0);     // half inside
    EXPECT_EQ(DDI::ReadField(reply.get(), 2, DDI::kReadUnsigned24), 0x223344);
    EXPECT_EQ(DDI::ReadField(reply.get(), 3, DDI::kReadUnsigned24), 0);   // second part past
    // Bytes 1 to 4 end exactly on the last character, so this is the longest field that still fits
    // behind the version.
    EXPECT_EQ(DDI::ReadField(reply.get(), 1, DDI::kReadSigned32), 0x11223344);
    // Six bytes are needed from byte 0 and five exist.
    EXPECT_EQ(DDI::ReadField(reply.get(), 0, DDI::kReadUnsigned48), 0);
    // Guards the bounds check against wrapping. With a 64-bit size_t, 2 * (SIZE_MAX / 2) + 17
    // wraps round to 15, which would look like a position inside this 27-character reply.
    EXPECT_EQ(DDI::ReadField(reply.get(), SIZE_MAX / 2, DDI::kReadUnsigned48), 0);
    // The named accessors keep the same rule as ReadField: bytes 16 and 69 and the 48 bits lie
    // behind the five data bytes, so each reads 0.
    EXPECT_EQ(reply->ConsumableLevel(1), 0);
    EXPECT_EQ(reply->TraySizeCode(6), 0);
    EXPECT_EQ(reply->StatusBits48(), 0);
    // An odd character count: the last byte has one character only.
    Bytes odd = raw;
    // Leaves 9 data characters, so byte 4 is the single digit "4". It reads 0 and not 4, because
    // half a byte counts as missing.
    odd.pop_back();
    auto cut = DDI::CreateRequestStatus(odd.data(), odd.size());
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(DDI::ReadField(cut.get(), 4, DDI::kReadByte), 0);
    // A character that is no digit ends the number early.
    Bytes bad = raw;
    // Unlike a field past the end, a bad character keeps the digits before it. Byte 1 is now "1G"
    // and reads 1. The 16-bit field from there is "1G22" and reads 1 as well: the digits behind
    // the G are dropped and the value is not shifted up to fill the width.
    bad[17 + 3] = 'G';  // byte 1 = "1G"
    auto early = DDI::CreateRequestStatus(bad.data(), bad.size());
    ASSERT_NE(early, nullptr);
    EXPECT_EQ(DDI::ReadField(early.get(), 1, DDI::kReadByte), 1);
    EXPECT_EQ(DDI::ReadField(early.get(), 1, DDI::kReadSigned16), 1);
    EXPECT_EQ(DDI::ReadField(nullptr, 0, DDI::kReadByte), 0);
    // A default-made status object has no reply behind it, and reading it must give 0 just as a
    // null object does.
    DDI::CPrinterStatusBase empty;
    EXPECT_EQ(DDI::ReadField(&empty, 0, DDI::kReadByte), 0);
}

TEST(StatusReply, StatusBlockAccessors) {
    // Only the bytes a check needs are set; the others stay 0. 80 data bytes reach past byte 72,
    // the last one used, so no 0 below comes from a field that runs over the end.
    auto raw = Reply(17, 0xB1, 80,
                     {
                         {2, 0x10}, {3, 0x8C},                        // type 0x108C
                         {4, 0x00}, {5, 0x2A},                        // configuration 42
                         {6, 0x82},                                   // kind
                         {7, 0x04}, {8, 0x00}, {9, 0x03},             // 24 bits 0x040003
                         {13, 2}, {15, 1},                            // 48 bits 131,073
                         {16, 0xFF}, {17, 0x64}, {19, 0x80}, {26, 7}, // levels
                         {28, 0x01}, {29, 0x0F}, {30, 0x03},          // source 1
                         {32, 0xFF}, {33, 0x19},                      // source 2 state FF
                         {36, 0x00},                                  // source 3 state 0
                         {68, 0x05}, {69, 0xFF}, {70, 0x09},          // source 6
                         {71, 0x21}, {72, 0x20},                      // feed of 1 and 6 known, 6 = 1
                         {55, 0xA0}, {56, 0xC3},
                     });
    auto r = DDI::CreateRequestStatus(raw.data(), raw.size());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->PrinterTypeCode(), 0x108C);
    EXPECT_EQ(r->ConfigurationCode(), 42);
    EXPECT_EQ(r->StatusKind(), 0x82);
    EXPECT_EQ(r->StatusBits24(), 0x040003);
    // The 48 bits are bytes 10 to 15, highest first: 00 00 00 02 00 01 is 0x20001, or 131,073.
    EXPECT_EQ(r->StatusBits48(), 131073);
    // Levels are signed bytes, so FF is -1 and 80 is -128, while 64 hex is 100. The numbering is
    // not one unbroken run of bytes: level 1 is byte 16, but level 8 is byte 26 and not 23. Number
    // 9 has no level and reads 0.
    EXPECT_EQ(r->ConsumableLevel(1), -1);
    EXPECT_EQ(r->ConsumableLevel(2), 100);
    EXPECT_EQ(r->ConsumableLevel(3), 0);
    EXPECT_EQ(r->ConsumableLevel(4), -128);
    EXPECT_EQ(r->ConsumableLevel(8), 7);
    EXPECT_EQ(r->ConsumableLevel(9), 0);
    // A source is installed only when its signed state is above 0: state 1 and state 5 count, FF
    // (-1) and 0 do not.
    EXPECT_TRUE(r->TrayInstalled(1));
    EXPECT_EQ(r->TrayState(2), -1);
    EXPECT_FALSE(r->TrayInstalled(2));
    EXPECT_FALSE(r->TrayInstalled(3));
    EXPECT_TRUE(r->TrayInstalled(6));
    EXPECT_EQ(r->TraySizeCode(1), 0x0F);
    EXPECT_EQ(r->TraySizeCode(2), 0x19);
    // The size code is unsigned, so FF gives 255 here although the same byte as a state gives -1.
    // Source 6 starts at byte 68, not at 48 where the step of four bytes from source 1 to source 2
    // would put it.
    EXPECT_EQ(r->TraySizeCode(6), 255);
    EXPECT_EQ(r->TrayMediaCode(1), 3);
    EXPECT_EQ(r->TrayMediaCode(6), 9);
    // The two feed accessors answer differently. This one returns the source's bit in place: byte
    // 71 is 21 hex, giving 0x01 for source 1 and 0x20 for source 6. TrayFeedValue turns its bit in
    // byte 72 into 0 or 1, so 20 hex gives 1 for source 6.
    EXPECT_EQ(r->TrayFeedKnown(1), 0x01);
    EXPECT_EQ(r->TrayFeedKnown(2), 0);
    EXPECT_EQ(r->TrayFeedKnown(6), 0x20);
    EXPECT_EQ(r->TrayFeedValue(1), 0);
    EXPECT_EQ(r->TrayFeedValue(6), 1);
    // Several of these return the bit in place, such as 0x20, 0x40 or 0x80. Callers should test
    // for nonzero and not compare with 1.
    EXPECT_EQ(r->Option541(), 0x20);
    EXPECT_EQ(r->Option538(), 0x20);
    EXPECT_EQ(r->Option534(), 0);
    EXPECT_EQ(r->Item377Present(), 0x80);
    EXPECT_EQ(r->State542(), 3);
    EXPECT_EQ(r->Option539(), 0x40);
    EXPECT_EQ(r->Option514(), 0x80);
    // The masks can't be computed from the number. 9 covers two bits (3), 18 is bit 18, and 25 is
    // bit 17, below it. A number past the last one gives 0, which matches no status.
    EXPECT_EQ(DDI::CRequestStatus_Ver177::StatusMask(1), 1);
    EXPECT_EQ(DDI::CRequestStatus_Ver177::StatusMask(9), 3);
    EXPECT_EQ(DDI::CRequestStatus_Ver177::StatusMask(18), 0x40000);
    EXPECT_EQ(DDI::CRequestStatus_Ver177::StatusMask(25), 0x20000);
    EXPECT_EQ(DDI::CRequestStatus_Ver177::StatusMask(26), 0);
}

TEST(StatusReply, TotalStatusFields) {
    // Each field gets its own value so that two swapped offsets show up. The fields do not follow
    // byte order: field 7 is byte 84, behind fields 8, 9 and 10 at bytes 75, 76 and 78. Field 6
    // spans bytes 73 and 74, and 01 02 reads as 0x0102.
    auto raw = Reply(24, 0x81, 100,
                     {{29, 1}, {30, 2}, {34, 3}, {38, 4}, {42, 5}, {73, 0x01}, {74, 0x02}, {84, 7}, {75, 8},
                      {76, 9}, {78, 10}});
    auto t = DDI::CreateTotalStatus(raw.data(), raw.size(), 24);
    ASSERT_NE(t, nullptr);
    // Reading through a const CTotalStatus reference also holds the accessors to being callable on
    // that type without changing the object.
    const DDI::CTotalStatus& face = *t;
    LONGLONG want[10] = {1, 2, 3, 4, 5, 0x0102, 7, 8, 9, 10};
    LONGLONG got[10] = {face.TotalStatusField1(), face.TotalStatusField2(), face.TotalStatusField3(),
                        face.TotalStatusField4(), face.TotalStatusField5(), face.TotalStatusField6(),
                        face.TotalStatusField7(), face.TotalStatusField8(), face.TotalStatusField9(),
                        face.TotalStatusField10()};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], want[i]) << "field " << i + 1;
}

TEST(TotalStatusRequest, InquiryAndBlockRequestBytes) {
    auto inquiry = DDI::TotalStatusInquiry();
    ASSERT_EQ(inquiry.size(), 27u);
    // The \x01 escape ends at the @ because that is no hex digit. The 27 bytes are two control
    // bytes and 25 characters, with the line feed last and no terminating zero.
    EXPECT_EQ(std::string(inquiry.begin(), inquiry.end()), "\x1b\x01@RKP INQUIRE TOTALSTATUS\n");

    // The 52-byte request of block 3 with id 1, written out by hand.
    const Bytes want = {0x30, 0x32, 0x02, 0x01, 0x00, 0x04, 0x06, 'k', 'e', 's', 't', 'r', 'l',
                        0xA0, 0x25, 0x02, 0x01, 0x01, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00,
                        0x30, 0x1A, 0x30, 0x18, 0x06, 0x14,
                        0x2B, 0x06, 0x01, 0x04, 0x01, 0x81, 0xFD, 0x59, 0x01, 0x02, 0x02, 0x28, 0x01, 0x01,
                        0x02, 0x04, 0x08, 0x00, 0x01, 0x03, 0x05, 0x00};
    EXPECT_EQ(DDI::TotalStatusBlockRequest("kestrl", 1, 3), want);
    // The request grows with its variable parts: one community letter fewer takes a byte off, and
    // eight letters add two.
    EXPECT_EQ(DDI::TotalStatusBlockRequest("kestr", 1, 3).size(), 51u);
    EXPECT_EQ(DDI::TotalStatusBlockRequest("kestrel1", 1, 3).size(), 54u);
    // An id of 300 no longer fits one byte of a BER INTEGER, so the request is one byte longer.
    // The data offsets below depend on this length.
    EXPECT_EQ(DDI::TotalStatusBlockRequest("kestrl", 300, 3).size(), 53u);
    // Blocks run from 1 to 9. A number on either side gives an empty request instead of one for a
    // block that does not exist.
    EXPECT_TRUE(DDI::TotalStatusBlockRequest("kestrl", 1, 0).empty());
    EXPECT_TRUE(DDI::TotalStatusBlockRequest("kestrl", 1, 10).empty());
    // The offset counts from the length of the request sent: 13 bytes more for block 1 and 4 more
    // for the later blocks. So 52 gives 65 or 56, and a community one letter shorter moves block 1
    // to 64.
    EXPECT_EQ(DDI::BlockDataOffset(1, 52), 65u);
    EXPECT_EQ(DDI::BlockDataOffset(2, 52), 56u);
    EXPECT_EQ(DDI::BlockDataOffset(1, 51), 64u);
    EXPECT_EQ(DDI::BlockDataOffset(9, 54), 58u);
}

// A printer answering block requests with GetResponses whose length puts the
// wanted number of bytes behind the block's data offset (the OCTET STRING
// sized to match); `appended` collects what the client should take.
struct BlockPrinter {
    // Blocks count from 1, so 0 in the four fields below means that no block is treated that way.
    // The test tables fill these fields by position, so a new or moved field changes what their
    // rows mean.
    std::vector<size_t> dataSizes;  // data bytes of block 1, 2, ...
    int foreignIdAt = 0;            // block answered with another id
    int shortAt = 0;                // block whose reply ends before its offset
    int nullValueAt = 0;            // block answered with a NULL value
    int failAt = 0;                 // block whose exchange fails
    std::vector<int> asked{};
    Bytes appended{};

    int operator()(const Bytes& request, Bytes& reply) {
        zv::snmp::Message m;
        if (zv::snmp::DecodeMessage(request.data(), request.size(), m) != zv::snmp::DecodeStatus::Ok) return 3;
        // The last number of the requested object name is the block number.
        int block = static_cast<int>(m.bindings.at(0).name.back());
        // Recorded before any failure, so `asked` also holds the block whose exchange fails.
        asked.push_back(block);
        if (block == failAt) return 3;
        // The offset comes from the request as received, so the reply fits whatever community and
        // id the client used.
        const size_t offset = DDI::BlockDataOffset(block, request.size());
        const size_t size = block <= static_cast<int>(dataSizes.size()) ? dataSizes[block - 1] : 0;
        m.pduType = zv::snmp::kTagGetResponse;
        if (block == foreignIdAt) m.requestId += 1;
        m.bindings[0].type = block == nullValueAt ? zv::snmp::kTagNull : zv::snmp::kTagOctetString;
        // Tries value lengths from 0 up until the whole encoded message has the wanted size. For a
        // 52-byte request for block 1 with 251 data bytes that is 65 + 251 = 316 bytes. Searching
        // avoids working out the BER length fields, which themselves grow with the value. A
        // growing length field can make the size skip a number; a size that is never met ends in
        // the failure below.
        for (size_t length = 0; length < size + offset; ++length) {
            m.bindings[0].value.clear();
            // The digits depend on the block as well as the position, so blocks taken in the wrong
            // order or shifted by a byte would differ from `appended`.
            for (size_t i = 0; i < length; ++i) m.bindings[0].value.push_back(static_cast<BYTE>('0' + (block + i) % 10));
            std::vector<uint8_t> out;
            if (!zv::snmp::EncodeMessage(m, out, 4096)) return 3;
            // For the short block the first try, with an empty value, is sent as it is. It ends
            // before the offset, so nothing is added to `appended`.
            if (out.size() == offset + size || (block == shortAt && length == 0)) {
                reply.assign(out.begin(), out.end());
                // At most 251 bytes of a block are expected to be taken, even when the reply
                // carries more.
                if (reply.size() >= offset)
                    appended.insert(appended.end(), reply.begin() + static_cast<std::ptrdiff_t>(offset),
                                    reply.begin() + static_cast<std::ptrdiff_t>(offset + std::min<size_t>(size, 251)));
                return 1;
            }
        }
        // Reached when no value length gives the wanted total, which means the test's own sizes
        // don't work and not that the client failed.
        ADD_FAILURE() << "no reply of " << offset + size << " bytes for block " << block;
        return 3;
    }
};

bool Assemble(BlockPrinter& printer, const std::string& community, Bytes& out, std::vector<int>& asked) {
    // The first id handed out is 1001. All ids used stay in the two-byte range, so the request
    // length, and with it the offsets, is the same for each block of a run.
    int32_t id = 1000;
    // The printer is called through a lambda that holds a reference. Passing the object itself
    // could leave `asked` and `appended` filled in a copy that the test never sees.
    return DDI::AssembleTotalStatusBlocks([&](const Bytes& q, Bytes& r) { return printer(q, r); }, community,
                                          [&] { return ++id; }, out, &asked);
}

// Assembly goes on while a block brings the full 251 bytes and stops after the first shorter one
// or after block 9. 251 + 251 + 40 gives 542 bytes from three requests; 300 counts as full, is cut
// to 251, and with the next 10 gives 261. An empty first block is still a success. The result is 9
// * 251 = 2259 bytes whatever was filled, with zeros behind the data.
TEST(TotalStatusBlocks, Assembly) {
    struct Case {
        const char* name;
        std::vector<size_t> sizes;
        std::string community;
        size_t filled;
        std::vector<int> asked;
    } cases[] = {
        {"three blocks", {251, 251, 40}, "kestrl", 542, {1, 2, 3}},
        {"nine full blocks", std::vector<size_t>(9, 251), "kestrl", 2259, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"overlong block taken to 251", {300, 10}, "kestrl", 261, {1, 2}},
        {"first block empty", {0}, "kestrl", 0, {1}},
        {"community of 5", {251, 20}, "kestr", 271, {1, 2}},
        {"community of 8", {251, 20}, "kestrel1", 271, {1, 2}},
    };
    for (const auto& c : cases) {
        BlockPrinter printer{c.sizes};
        Bytes out;
        std::vector<int> asked;
        ASSERT_TRUE(Assemble(printer, c.community, out, asked)) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
        // Compares the list the client reports with the requests that really reached the printer.
        EXPECT_EQ(printer.asked, c.asked) << c.name;
        ASSERT_EQ(out.size(), 2259u) << c.name;
        // These sizes must hold before the comparison, since std::equal reads as many bytes from
        // `out` as `appended` has.
        ASSERT_EQ(printer.appended.size(), c.filled) << c.name;
        EXPECT_TRUE(std::equal(printer.appended.begin(), printer.appended.end(), out.begin())) << c.name;
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(c.filled), out.end(),
                                [](BYTE b) { return b == 0; }))
            << c.name;
    }
}

// A bad reply ends the whole assembly with false. The lists of blocks asked show that the bad
// block is neither skipped nor asked for again, even when good blocks came before it.
TEST(TotalStatusBlocks, RefusedReplies) {
    struct Case {
        const char* name;
        BlockPrinter printer;
        std::vector<int> asked;
    } cases[] = {
        {"another request id", {{251, 251, 40}, 2}, {1, 2}},
        {"shorter than its offset", {{251, 251, 40}, 0, 3}, {1, 2, 3}},
        {"not an OCTET STRING", {{251, 40}, 0, 0, 1}, {1}},
        {"exchange failed", {{251, 251}, 0, 0, 0, 2}, {1, 2}},
    };
    // Not const, because the printer in each row records its requests while it runs.
    for (auto& c : cases) {
        Bytes out;
        std::vector<int> asked;
        EXPECT_FALSE(Assemble(c.printer, "kestrl", out, asked)) << c.name;
        EXPECT_EQ(c.printer.asked, c.asked) << c.name;
    }
}

TEST(TotalStatusBlocks, AssembledTextBecomesTotalStatus) {
    // A printer whose first block carries "81" then the bytes of the fields.
    Bytes out(2259, 0);
    auto text = Reply(0, 0x81, 100, {{29, 0x11}, {78, 1}});
    std::copy(text.begin(), text.end(), out.begin());
    // Assembled text has no head, so the version is read at offset 0.
    auto t = DDI::CreateTotalStatus(out.data(), out.size(), 0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->TotalStatusField1(), 0x11);
    EXPECT_EQ(t->TotalStatusField10(), 1);
    // The zero rest reads 0 (a zero byte is no digit).
    Bytes shortText(2259, 0);
    // 58 characters are bytes 0 to 28. Field 1 is byte 29, the first one made of zeros.
    std::copy(text.begin(), text.begin() + 58, shortText.begin());  // up to byte 28
    auto s = DDI::CreateTotalStatus(shortText.data(), shortText.size(), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->TotalStatusField1(), 0);
}

// The check returns the offset of the data, or 0 for a reply to refuse. With a request length of
// 53 the data starts at 63; a reply to id 77 is refused when 78 was sent.
TEST(TotalStatusBlocks, SingleReplyCheck) {
    zv::snmp::Message m = zv::snmp::MakeRequest(zv::snmp::kTagGetResponse, "kestrl", 77,
                                                {{1, 3, 6, 1, 4, 1, 32473, 1, 2, 2, 40, 1, 1, 2, 4, 8, 0, 1, 1}});
    m.bindings[0].type = zv::snmp::kTagOctetString;
    m.bindings[0].value.assign(300, '8');
    std::vector<uint8_t> enc;
    ASSERT_TRUE(zv::snmp::EncodeMessage(m, enc));
    Bytes reply(enc.begin(), enc.end());
    EXPECT_EQ(DDI::CheckSingleTotalStatusReply(reply, 77, 53), 63u);
    EXPECT_EQ(DDI::CheckSingleTotalStatusReply(reply, 78, 53), 0u);
    // Cut exactly at the data offset, the reply has no data left and is refused, too.
    reply.resize(63);
    EXPECT_EQ(DDI::CheckSingleTotalStatusReply(reply, 77, 53), 0u);
}

}  // namespace
