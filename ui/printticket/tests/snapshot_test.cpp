// The DEVMODE snapshot keyword: its base64 text in tickets and its
// ParameterDef in capabilities, checked with xmllint, base64 -d and cmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/endian.h"
#include "ui/printticket/base64.h"
#include "ui/printticket/devmodesnapshot.h"
#include "ui/printticket/tests/pt_printer_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

using namespace PTProvider;
using pt_test::Quote;
using pt_test::Shell;
using pt_test::XPath;
namespace le = zv::le;

// Follows a DEVMODE through the snapshot keyword: its bytes become base64 text in a ticket, the
// text is decoded and handed to SetDevmode, and the printer's stored DEVMODE becomes the default
// in the capabilities. Each keyword object works on a data manager that has to be initialized
// first and that holds the current settings. Two data managers made for these tests override
// SetDevmode to keep the bytes that arrive and then pass them on to the real one. The last part
// puts three confidential texts into the DEVMODE and follows the same routes, expecting zeros
// wherever bytes leave the conversion.
std::string U8(const std::u16string& s) { return zv::ToUtf8(s); }

// Each text is encoded, decoded with its padding and decoded again without it. The refusals and
// the limits of the output buffer follow.
TEST(Base64, KnownTextsAndRefusals) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
                 {std::string("\xff\xfe\x00", 3), "//4A"},
                 // Every byte value, as coreutils' base64 writes them: each sextet of the alphabet.
                 {[] {
                      // 256 bytes are 85 groups of three and one byte over, so the text has 86 * 4
                      // = 344 characters and ends in "==".
                      std::string all(256, '\0');
                      for (int i = 0; i < 256; ++i) all[size_t(i)] = char(i);
                      return all;
                  }(),
                  "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xN"
                  "Tk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdoaWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqb"
                  "nJ2en6ChoqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna29zd3t/g4eLj5OXm5+jp"
                  "6uvs7e7v8PHy8/T19vf4+fr7/P3+/w=="}};
    for (const Case& c : cases) {
        std::u16string text;
        ASSERT_TRUE(EncodeBase64(reinterpret_cast<const BYTE*>(c.bytes.data()), LONG(c.bytes.size()), &text));
        EXPECT_EQ(U8(text), c.text);
        // An upper bound that counts padding as data: "Zg==" gets 3 bytes, of which the decoder
        // fills 1.
        std::vector<BYTE> out(c.text.size() * 3 / 4, 0);
        // Goes in as the buffer's capacity and comes back as the number of bytes written.
        LONG n = LONG(out.size());
        ASSERT_TRUE(DecodeBase64(text.data(), LONG(text.size()), out.data(), &n));
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes);
        // Without the padding too.
        std::u16string bare = text.substr(0, text.find(u'='));
        // The first decode left its byte count in n, so the capacity is set again. For a text
        // without padding find gives npos, and substr then keeps the whole text.
        n = LONG(out.size());
        ASSERT_TRUE(DecodeBase64(bare.data(), LONG(bare.size()), out.data(), &n));
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes);
    }
    BYTE out[8];
    // In order: a space, a line break, a character whose low byte is that of "A", a lone fifth
    // character that carries 6 bits and so no full byte, and the two signs of the URL alphabet.
    // The buffer of 8 would hold any of the results, so the text itself is the reason for each
    // refusal.
    for (const char16_t* bad : {u"Zm9v Yg==", u"Zm9v\nYg==", u"Zm9\u0141", u"Zm9vY", u"Zm-_"}) {
        LONG n = 8;
        EXPECT_FALSE(DecodeBase64(bad, LONG(std::u16string(bad).size()), out, &n)) << U8(bad);
    }
    LONG n = 2;  // stops when the buffer is full
    ASSERT_TRUE(DecodeBase64(u"Zm9vYmFy", 8, out, &n));
    // The whole text would give 6 bytes. A buffer that is too small cuts the output short and
    // still counts as success, so callers have to compare the count with what they expect.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(out, out + 2), "fo");
    std::u16string text;
    // No bytes at all is a refusal, not an empty text.
    EXPECT_FALSE(EncodeBase64(out, 0, &text));
    n = 0;
    // A capacity of 0 fails, unlike the small buffer above, which is filled and reported as
    // success.
    EXPECT_FALSE(DecodeBase64(u"Zg==", 4, out, &n));
}

// Records what reaches the DEVMODE conversion.
class RecordingDataManager : public CPTDataManagerPage {
public:
    // The call is counted and the bytes are kept before the base class judges them, so a block
    // that the base refuses is recorded too.
    HRESULT SetDevmode(const BYTE* devmode) override {
        ++calls;
        if (devmode != nullptr) {
            const auto* d = reinterpret_cast<const DEVMODEW*>(devmode);
            // The length comes from the block's own header fields, 220 + 6780 = 7000 for the
            // sample, so the header must be readable.
            given.assign(devmode, devmode + d->dmSize + d->dmDriverExtra);
        }
        return CPTDataManagerPage::SetDevmode(devmode);
    }
    // Counts null and refused calls as well. Initialize does not add to it: the tests expect 0
    // when a snapshot is turned away before the conversion.
    int calls = 0;
    std::vector<BYTE> given;
};

// Helpers that build a ticket around a snapshot text, read the settings a data manager holds, and
// make a capabilities document with nothing but this keyword in it.
class Snapshot : public pt_test::SamplePrinter {
protected:
    // The driver's namespace has the prefix n here, while the driver's own documents use ns0000,
    // so a reader has to go by the namespace and not by the prefix.
    static std::string Ticket(const std::u16string& snapshot) {
        return "<psf:PrintTicket xmlns:psf='http://schemas.microsoft.com/windows/2003/08/printing/"
               "printschemaframework' xmlns:n='http://schemas.zavro.example/printschema/tessel/v100' version='1'>"
               "<psf:ParameterInit name='n:PageDevmodeSnapshot'><psf:Value>" +
               U8(snapshot) + "</psf:Value></psf:ParameterInit></psf:PrintTicket>";
    }
    std::vector<BYTE> CurrentDevmode(CPTDataManagerPage& dm) {
        std::vector<BYTE> out(7000, 0);
        // A copy of the settings at this moment. Later changes in the data manager do not reach
        // it, so tests can compare before and after.
        EXPECT_EQ(dm.GetDevmode(7000, out.data()), S_OK);
        return out;
    }
    // A capabilities document that holds the snapshot's ParameterDef, made
    // without a DEVMODE, checked as a sound document and saved as `name`.
    std::filesystem::path SnapshotCapabilities(const std::string& name) {
        auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
        EXPECT_TRUE(dm);
        // EXPECT_TRUE only records the failure and goes on, so a missing data manager needs its
        // own way out before it is used.
        if (!dm) return {};
        CPTXmlHandler* h = dm->XmlHandler();
        Document caps;
        Element root;
        EXPECT_EQ(h->CreateDocument(&caps), S_OK);
        EXPECT_EQ(h->RegisterNamespaces(), S_OK);
        EXPECT_EQ(h->CreatePrintCapabilitiesRoot(&caps, &root), S_OK);
        // The handler takes over the document once the root is in place and before the keyword
        // adds its definition.
        EXPECT_EQ(h->SetDocument(caps), S_OK);
        CPageDevmodeSnapshotCommon snapshot(dm.get());
        EXPECT_EQ(snapshot.AddToPrintCapabilities(caps), S_OK);
        pt_test::ExpectSoundDocument(caps, name);
        return pt_test::Save(caps, name);
    }
    static std::u16string Encode(const std::vector<BYTE>& bytes) {
        std::u16string t;
        // Uses the driver's own encoder, which the Base64 test holds against known texts.
        EXPECT_TRUE(EncodeBase64(bytes.data(), LONG(bytes.size()), &t));
        return t;
    }
};

TEST_F(Snapshot, WrittenTextIsTheDevmodeInBase64) {
    Document ticket = pt_test::LoadFixture("ticket_plain.xml");
    auto dm = CreateDataManager(&ticket, printer, 7000, stored.data());
    ASSERT_TRUE(dm);
    // Taken from the data manager and not from `stored`, because the conversion may change bytes,
    // such as the device name it writes itself.
    const std::vector<BYTE> current = CurrentDevmode(*dm);
    CPageDevmodeSnapshotCommon snapshot(dm.get());
    ASSERT_EQ(snapshot.WriteToPrintTicket(ticket), S_OK);
    ASSERT_EQ(snapshot.WriteToPrintTicket(ticket), S_OK);  // replaces its own entry
    auto file = pt_test::Save(ticket, "snapshot_ticket.xml");
    pt_test::ExpectSoundDocument(ticket, "snapshot_ticket.xml");
    const std::string init = "/*/*[local-name()='ParameterInit'][@name='ns0000:PageDevmodeSnapshot']";
    EXPECT_EQ(XPath(file, "count(" + init + ")"), "1");
    // 7000 bytes are 2333 groups of three and one byte over, so 2334 groups of four characters,
    // 9336 in all.
    EXPECT_EQ(XPath(file, "string-length(" + init + ")"), "9336");
    // XPath counts characters from 1, so this is the last two. The one byte over leaves two places
    // to pad.
    EXPECT_EQ(XPath(file, "substring(" + init + ",9335)"), "==");
    EXPECT_EQ(XPath(file, "count(" + init + "/*/@*)"), "0");  // no xsi:type
    auto expected = pt_test::WorkDir() / "snapshot_expected.bin";
    {
        std::ofstream f(expected, std::ios::binary);
        f.write(reinterpret_cast<const char*>(current.data()), current.size());
    }
    auto decoded = pt_test::WorkDir() / "snapshot_decoded.bin";
    int status = -1;
    // The exit status covers two steps: base64 fails on text it cannot decode, and cmp fails on
    // the first byte that differs or on a difference in length.
    std::string out = Shell("xmllint --xpath \"string(" + init + ")\" " + Quote(file) + " | base64 -d > " +
                                Quote(decoded) + " && cmp " + Quote(decoded) + " " + Quote(expected) + " 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << out;
}

TEST_F(Snapshot, ReadBackHandsTheSameBytesToTheConversion) {
    auto source = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(source);
    std::vector<BYTE> dm = CurrentDevmode(*source);
    le::put16(dm.data(), DriverDevmode::kPaperSize, 11);  // A5: visible after the read
    const std::u16string text = Encode(dm);
    ASSERT_EQ(text.size(), 9336u);
    // The same snapshot with its padding and with the two "=" cut off, 9334 characters. Both have
    // to give the same 7000 bytes.
    for (const std::u16string& t : {text, text.substr(0, 9334)}) {
        Document ticket = pt_test::LoadText(Ticket(t));
        RecordingDataManager rec;
        // Started without a DEVMODE, the data manager holds the driver's defaults, so the A5
        // expected below can only come from the ticket.
        ASSERT_EQ(rec.Initialize(printer, &ticket, 0, nullptr, kNamespaceTable, kNamespaceCount), 1);
        CPageDevmodeSnapshotCommon snapshot(&rec);
        EXPECT_EQ(snapshot.ReadFromPrintTicket(), S_OK) << t.size();
        EXPECT_EQ(rec.given, dm) << t.size();
        // The line above shows what arrived. This one shows that the real data manager also took
        // it over.
        EXPECT_EQ(le::geti16(CurrentDevmode(rec).data(), DriverDevmode::kPaperSize), 11);
    }
}

// Validation of a ticket made without a DEVMODE (the driver's defaults):
// the ticket's own snapshot is applied and written back, not the defaults.
TEST_F(Snapshot, ValidationKeepsTheTicketsSnapshot) {
    auto source = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(source);
    std::vector<BYTE> dm = CurrentDevmode(*source);
    // A5 differs from the default A4, value 9, so the result tells which of the two was kept.
    le::put16(dm.data(), DriverDevmode::kPaperSize, 11);
    Document ticket = pt_test::LoadText(Ticket(Encode(dm)));
    auto validating = CreateDataManager(&ticket, printer, 0, nullptr);
    ASSERT_TRUE(validating);
    ASSERT_EQ(le::geti16(CurrentDevmode(*validating).data(), DriverDevmode::kPaperSize), 9);  // defaults
    CPageDevmodeSnapshotCommon snapshot(validating.get());
    ASSERT_EQ(snapshot.ValidateInPrintTicket(ticket), S_OK);
    const std::vector<BYTE> after = CurrentDevmode(*validating);
    EXPECT_EQ(le::geti16(after.data(), DriverDevmode::kPaperSize), 11);
    auto file = pt_test::Save(ticket, "validated_snapshot.xml");
    // Validation replaces the ticket's entry and does not add a second one.
    EXPECT_EQ(XPath(file, "count(//*[local-name()='ParameterInit'])"), "1");
    // The text is compared with the settings after validation and not with the text sent, so a
    // byte changed on the way in would have to show in the ticket too.
    EXPECT_EQ(XPath(file, "string(//*[local-name()='ParameterInit'])"), U8(Encode(after)));
}

// A refused snapshot must leave the settings exactly as they were. The table also tells where each
// refusal happens: at 0 calls the keyword turned it away itself, at 1 the data manager was asked
// and said no.
TEST_F(Snapshot, BadTextsAreRefusedAndChangeNothing) {
    auto source = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(source);
    std::vector<BYTE> dm = CurrentDevmode(*source);
    le::put16(dm.data(), DriverDevmode::kPaperSize, 11);
    const std::u16string good = Encode(dm);
    std::u16string lineBreak = good;
    // 76 characters is the line length of MIME base64, so a snapshot wrapped by such an encoder is
    // refused, not unwrapped.
    lineBreak.insert(76, u"\n");
    std::u16string space = good;
    space.insert(4000, u" ");
    std::u16string nonAscii = good;
    nonAscii[100] = u'\u0141';  // its low 8 bits are "A"
    // 6999 is 2333 full groups, so the text is correct base64 without padding. Only its length is
    // wrong.
    std::vector<BYTE> short6999(dm.begin(), dm.begin() + 6999);
    std::vector<BYTE> declares6999 = dm;
    // The text still decodes to 7000 bytes and so gets past the length check, but the header says
    // 220 + 6779 = 6999, which the data manager refuses.
    le::put16(declares6999.data(), DriverDevmode::kDmDriverExtra, 6779);
    std::vector<BYTE> declares7001(dm);
    declares7001.push_back(0);
    // Here the text and the header agree, 220 + 6781 = 7001, and the block is refused all the
    // same.
    le::put16(declares7001.data(), DriverDevmode::kDmDriverExtra, 6781);
    struct Case {
        const char* what;
        std::u16string text;
        int reached;  // calls that reached the data manager
    } cases[] = {
        {"line break", lineBreak, 0},
        {"space", space, 0},
        {"non-ASCII", nonAscii, 0},
        {"6,999 bytes", Encode(short6999), 0},
        {"declares 6,999", Encode(declares6999), 1},
        {"declares 7,001", Encode(declares7001), 1},
        {"a header only", Encode(std::vector<BYTE>(dm.begin(), dm.begin() + 71)), 0},
    };
    for (const Case& c : cases) {
        Document ticket = pt_test::LoadText(Ticket(c.text));
        RecordingDataManager rec;
        ASSERT_EQ(rec.Initialize(printer, &ticket, 7000, stored.data(), kNamespaceTable, kNamespaceCount), 1);
        // Read after Initialize, so that changes the setup makes are not taken for the snapshot's.
        const std::vector<BYTE> before = CurrentDevmode(rec);
        CPageDevmodeSnapshotCommon snapshot(&rec);
        EXPECT_EQ(snapshot.ReadFromPrintTicket(), E_FAIL) << c.what;
        EXPECT_EQ(rec.calls, c.reached) << c.what;
        EXPECT_EQ(CurrentDevmode(rec), before) << c.what;
    }
    // A ticket without the snapshot.
    Document none = pt_test::LoadFixture("ticket_plain.xml");
    RecordingDataManager rec;
    ASSERT_EQ(rec.Initialize(printer, &none, 0, nullptr, kNamespaceTable, kNamespaceCount), 1);
    CPageDevmodeSnapshotCommon snapshot(&rec);
    // A ticket without the snapshot is an ordinary case and gives S_FALSE, while a snapshot that
    // is there but empty gives E_FAIL below.
    EXPECT_EQ(snapshot.ReadFromPrintTicket(), S_FALSE);
    EXPECT_EQ(rec.calls, 0);
    // An empty snapshot.
    Document empty = pt_test::LoadText(Ticket(u""));
    RecordingDataManager rec2;
    ASSERT_EQ(rec2.Initialize(printer, &empty, 0, nullptr, kNamespaceTable, kNamespaceCount), 1);
    CPageDevmodeSnapshotCommon snapshot2(&rec2);
    EXPECT_EQ(snapshot2.ReadFromPrintTicket(), E_FAIL);
}

TEST_F(Snapshot, ParameterDefDefaultIsTheStoredDevmode) {
    const auto file = SnapshotCapabilities("snapshot_caps.xml");
    const std::string def = "/*/*[local-name()='ParameterDef'][@name='ns0000:PageDevmodeSnapshot']";
    EXPECT_EQ(XPath(file, "count(" + def + "/*)"), "6");
    const char* names[] = {"psf:DataType", "psf:UnitType", "psf:DefaultValue",
                           "psf:MinLength", "psf:MaxLength", "psf:Mandatory"};
    // Runs parallel to the names. The null entry is the default value, whose text is too long for
    // a literal and is compared as bytes below. The 174760 characters are 43690 groups, enough for
    // 131070 bytes.
    const char* values[] = {"xsd:string", "base64", nullptr, "0", "174760", "psk:Optional"};
    for (int i = 0; i < 6; ++i) {
        // XPath positions start at 1, so the order of the six properties is checked along with
        // their names.
        const std::string at = def + "/*[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(XPath(file, "string(" + at + "/@name)"), names[i]);
        if (values[i]) {
            EXPECT_EQ(XPath(file, "string(" + at + ")"), values[i]);
        }
    }
    // A copy of the stored DEVMODE that does not come through the keyword. The call also writes
    // the file that cmp reads below, so it has to run first.
    const std::vector<BYTE> tool = HostToolDevmode("caps_stored.devmode");
    ASSERT_EQ(tool.size(), 7000u);
    auto decoded = pt_test::WorkDir() / "caps_default.bin";
    int status = -1;
    std::string out = Shell("xmllint --xpath \"string(" + def + "/*[3])\" " + Quote(file) + " | base64 -d > " +
                                Quote(decoded) + " && cmp " + Quote(decoded) + " " +
                                Quote(pt_test::WorkDir() / "caps_stored.devmode") + " 2>&1",
                            &status);
    EXPECT_EQ(status, 0) << out;
}

// The default is whatever the spooler keeps for the printer, of any size.
TEST_F(Snapshot, DefaultOfAStoredDevmodeOfAnotherSize) {
    // 220 bytes is the public part alone. The driver's extra size is set to 0 next, so that the
    // header agrees with the shorter block.
    std::vector<BYTE> standard(stored.begin(), stored.begin() + 220);
    le::put16(standard.data(), DriverDevmode::kDmDriverExtra, 0);
    StoreDevmode(standard);
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    CPageDevmodeSnapshotCommon snapshot(dm.get());
    StringParameterLimits limits;
    ASSERT_EQ(snapshot.GetStringParameterLimits(&limits), S_OK);
    EXPECT_EQ(limits.defaultText.size(), (73u + 1) * 4);  // 73 full groups and one completed with "=="
    // 74 * 4 = 296 characters, so position 294 is where the padding starts.
    EXPECT_EQ(limits.defaultText.substr(294), u"==");
    // The default is the spooler's block byte for byte. It is not converted or filled up to the
    // driver's 7000 bytes.
    EXPECT_EQ(limits.defaultText, Encode(standard));
    EXPECT_EQ(limits.minLength, 0);
    EXPECT_EQ(limits.maxLength, 174760);
}

}  // namespace

namespace {

// A confidential job's texts stay in the DEVMODE: the snapshot of a ticket
// and the capabilities' default carry zeros in their place, a snapshot read
// back never changes them, and with the trace on (object dumps included) the
// trace log never holds them.
constexpr const char* kSecretTexts[] = {"pw4u2k9", "conf-user-4711z", "conf-jobname-99"};
// Offsets and sizes run parallel to the texts, one index for the same field in all three tables.
constexpr size_t kSecretAt[] = {DriverDevmode::kJobPassword, DriverDevmode::kJobUserId, DriverDevmode::kJobName};
constexpr size_t kSecretSize[] = {DriverDevmode::kJobPasswordSize, DriverDevmode::kJobUserIdSize,
                                  DriverDevmode::kJobNameSize};

void PutSecrets(BYTE* dm, const char* const* texts = kSecretTexts) {
    for (int i = 0; i < 3; ++i) {
        // The whole field is cleared first, so that a shorter text leaves nothing of the one
        // before it. The copy has no bounds check: each text has to fit its field, and the block
        // has to reach past the last of them.
        std::memset(dm + kSecretAt[i], 0, kSecretSize[i]);
        std::memcpy(dm + kSecretAt[i], texts[i], std::strlen(texts[i]));
    }
}

// The DEVMODE of a confidential job as the conversion holds it: the
// converted settings with the job's texts; what reaches SetDevmode is kept.
class ConfidentialDataManager : public CPTDataManagerPage {
public:
    HRESULT GetDevmode(DWORD size, BYTE* block) override {
        const HRESULT hr = CPTDataManagerPage::GetDevmode(size, block);
        // The texts go in after the real conversion has filled the block, and only if the caller's
        // block is long enough to hold them.
        if (hr == S_OK && size >= DriverDevmode::kSecretsEnd) PutSecrets(block);
        return hr;
    }
    HRESULT SetDevmode(const BYTE* devmode) override {
        // Always copies 7000 bytes, whatever the header says, so this class is only for snapshots
        // of full size.
        if (devmode != nullptr) given.assign(devmode, devmode + 7000);
        return CPTDataManagerPage::SetDevmode(devmode);
    }
    std::vector<BYTE> given;
};

class SnapshotSecrets : public Snapshot {
protected:
    static bool SecretsBlank(const std::vector<BYTE>& dm) {
        // Checks the whole range, not just the three texts, so bytes between the fields must be
        // zero too.
        for (size_t i = DriverDevmode::kSecretsBegin; i < DriverDevmode::kSecretsEnd; ++i)
            if (dm[i] != 0) return false;
        return true;
    }
    // Works on its own copy. Two DEVMODEs passed through this compare equal when they differ only
    // in the confidential range.
    static std::vector<BYTE> Blanked(std::vector<BYTE> dm) {
        std::fill(dm.begin() + DriverDevmode::kSecretsBegin, dm.begin() + DriverDevmode::kSecretsEnd, 0);
        return dm;
    }
    static std::vector<BYTE> Decoded(const std::string& text) {
        const std::u16string t(text.begin(), text.end());
        // For 9336 characters this makes 7002 bytes. The decoder reports 7000, and the vector is
        // cut to that afterwards.
        std::vector<BYTE> out(t.size() * 3 / 4, 0);
        LONG n = LONG(out.size());
        EXPECT_TRUE(DecodeBase64(t.data(), LONG(t.size()), out.data(), &n));
        out.resize(size_t(n));
        return out;
    }
    // Finds the texts only in the clear. Base64 would hide them, so snapshots are decoded and
    // checked by their bytes as well.
    static bool Holds(const std::string& text) {
        for (const char* t : kSecretTexts)
            if (text.find(t) != std::string::npos) return true;
        return false;
    }
};

TEST_F(SnapshotSecrets, TicketsCapabilitiesAndTraceDoNotHoldTheConfidentialTexts) {
    std::vector<BYTE> secret = stored;
    PutSecrets(secret.data());
    // The printer gets the texts too, because the capabilities' default is taken from its stored
    // DEVMODE and not from a ticket.
    StoreDevmode(secret);
    // Set before the first data manager is made, so that all the work below runs with the trace
    // on.
    StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", u"0x31");
    // The ticket of a DEVMODE with the texts: the snapshot has zeros there
    // and otherwise the DEVMODE's bytes.
    Document ticket = pt_test::LoadFixture("ticket_plain.xml");
    ConfidentialDataManager dm;
    ASSERT_EQ(dm.Initialize(printer, &ticket, 7000, secret.data(), kNamespaceTable, kNamespaceCount), 1);
    const std::vector<BYTE> current = CurrentDevmode(dm);
    // Makes sure the texts really are in the source. Without them the check for zeros would hold
    // for any writer.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(current.data()) + DriverDevmode::kJobUserId), kSecretTexts[1]);
    CPageDevmodeSnapshotCommon snapshot(&dm);
    ASSERT_EQ(snapshot.WriteToPrintTicket(ticket), S_OK);
    auto file = pt_test::Save(ticket, "secret_ticket.xml");
    const std::string init = "//*[local-name()='ParameterInit'][@name='ns0000:PageDevmodeSnapshot']";
    const std::vector<BYTE> written = Decoded(XPath(file, "string(" + init + ")"));
    ASSERT_EQ(written.size(), 7000u);
    EXPECT_TRUE(SecretsBlank(written));
    // Everything outside the confidential range has to be unchanged, so a writer that blanks too
    // much fails as well.
    EXPECT_EQ(written, Blanked(current));
    EXPECT_FALSE(Holds(settings_test::ReadText(file)));

    // Read back, the snapshot never sets the texts: those of the DEVMODE the
    // conversion holds reach it, whether the snapshot's are blank or others.
    std::vector<BYTE> other = written;
    // All three differ from the reader's texts, so any that came through from the snapshot would
    // show.
    const char* otherTexts[] = {"other12", "another-user", "another-job"};
    PutSecrets(other.data(), otherTexts);
    for (const std::vector<BYTE>& sent : {written, other}) {
        Document back = pt_test::LoadText(Ticket(Encode(sent)));
        ConfidentialDataManager reader;
        ASSERT_EQ(reader.Initialize(printer, &back, 7000, secret.data(), kNamespaceTable, kNamespaceCount), 1);
        CPageDevmodeSnapshotCommon keyword(&reader);
        ASSERT_EQ(keyword.ReadFromPrintTicket(), S_OK);
        ASSERT_EQ(reader.given.size(), 7000u);
        // The ordinary settings do come from the snapshot. Only the confidential range is left out
        // of the comparison.
        EXPECT_EQ(Blanked(reader.given), Blanked(sent));
        // Reads exactly the 7 characters of the password and does not count on a zero after them.
        // The job name below is read up to its zero.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.given.data()) + DriverDevmode::kJobPassword, 7),
                  kSecretTexts[0]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader.given.data()) + DriverDevmode::kJobName),
                  kSecretTexts[2]);
    }
    // Into the driver's defaults (a conversion that holds no texts) they stay blank.
    {
        Document back = pt_test::LoadText(Ticket(Encode(other)));
        RecordingDataManager rec;
        // No DEVMODE is given, so there are no texts to put back, and the foreign ones in the
        // snapshot must not fill the gap.
        ASSERT_EQ(rec.Initialize(printer, &back, 0, nullptr, kNamespaceTable, kNamespaceCount), 1);
        CPageDevmodeSnapshotCommon keyword(&rec);
        ASSERT_EQ(keyword.ReadFromPrintTicket(), S_OK);
        ASSERT_EQ(rec.given.size(), 7000u);
        EXPECT_TRUE(SecretsBlank(rec.given));
    }

    // The capabilities' default: the printer's stored DEVMODE without them.
    const auto capsFile = SnapshotCapabilities("secret_caps.xml");
    // The third child of the definition is its default value, in the order that the ParameterDef
    // test checks.
    const std::vector<BYTE> def =
        Decoded(XPath(capsFile, "string(//*[local-name()='ParameterDef'][@name='ns0000:PageDevmodeSnapshot']/*[3])"));
    ASSERT_EQ(def.size(), 7000u);
    // Compared with the very bytes that were stored, so the default differs from the printer's
    // DEVMODE in the confidential range only.
    EXPECT_EQ(def, Blanked(secret));
    EXPECT_FALSE(Holds(settings_test::ReadText(capsFile)));

    // The trace of all that (dumps on) holds none of the texts, in the clear
    // or as the hex bytes of a dump.
    const auto log = AppData() / "ZAVRO" / "PRINTER" / "trace.log";
    // If no log was written, the trace counts as an empty text.
    const std::string traced = std::filesystem::exists(log) ? settings_test::ReadText(log) : std::string();
    EXPECT_FALSE(Holds(traced));
    // The bytes of "pw4u2k9" as a dump would show them: p is 70, w is 77, 4 is 34. The letter in
    // 6b is looked for in both cases.
    EXPECT_EQ(traced.find("70 77 34 75 32 6b 39"), std::string::npos);
    EXPECT_EQ(traced.find("70 77 34 75 32 6B 39"), std::string::npos);
    StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", u"0");
}

}  // namespace
