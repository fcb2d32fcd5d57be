// The DEVMODE snapshot keyword: its base64 text in tickets and its
// ParameterDef in capabilities, checked with xmllint, base64 -d and cmp.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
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

std::string U8(const std::u16string& s) { return zv::ToUtf8(s); }

TEST(Base64, KnownTextsAndRefusals) {
    struct Case {
        std::string bytes, text;
    } cases[] = {{"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"foobar", "Zm9vYmFy"},
                 {std::string("\xff\xfe\x00", 3), "//4A"}};
    for (const Case& c : cases) {
        std::u16string text;
        ASSERT_TRUE(EncodeBase64(reinterpret_cast<const BYTE*>(c.bytes.data()), LONG(c.bytes.size()), &text));
        EXPECT_EQ(U8(text), c.text);
        std::vector<BYTE> out(c.text.size() * 3 / 4, 0);
        LONG n = LONG(out.size());
        ASSERT_TRUE(DecodeBase64(text.data(), LONG(text.size()), out.data(), &n));
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes);
        // Without the padding too.
        std::u16string bare = text.substr(0, text.find(u'='));
        n = LONG(out.size());
        ASSERT_TRUE(DecodeBase64(bare.data(), LONG(bare.size()), out.data(), &n));
        EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.bytes);
    }
    BYTE out[8];
    for (const char16_t* bad : {u"Zm9v Yg==", u"Zm9v\nYg==", u"Zm9\u0141", u"Zm9vY", u"Zm-_"}) {
        LONG n = 8;
        EXPECT_FALSE(DecodeBase64(bad, LONG(std::u16string(bad).size()), out, &n)) << U8(bad);
    }
    LONG n = 2;  // stops when the buffer is full
    ASSERT_TRUE(DecodeBase64(u"Zm9vYmFy", 8, out, &n));
    EXPECT_EQ(n, 2);
    EXPECT_EQ(std::string(out, out + 2), "fo");
    std::u16string text;
    EXPECT_FALSE(EncodeBase64(out, 0, &text));
    n = 0;
    EXPECT_FALSE(DecodeBase64(u"Zg==", 4, out, &n));
}

// Records what reaches the DEVMODE conversion.
class RecordingDataManager : public CPTDataManagerPage {
public:
    HRESULT SetDevmode(const BYTE* devmode) override {
        ++calls;
        if (devmode != nullptr) {
            const auto* d = reinterpret_cast<const DEVMODEW*>(devmode);
            given.assign(devmode, devmode + d->dmSize + d->dmDriverExtra);
        }
        return CPTDataManagerPage::SetDevmode(devmode);
    }
    int calls = 0;
    std::vector<BYTE> given;
};

class Snapshot : public pt_test::SamplePrinter {
protected:
    static std::string Ticket(const std::u16string& snapshot) {
        return "<psf:PrintTicket xmlns:psf='http://schemas.microsoft.com/windows/2003/08/printing/"
               "printschemaframework' xmlns:n='http://schemas.zavro.example/printschema/tessel/v100' version='1'>"
               "<psf:ParameterInit name='n:PageDevmodeSnapshot'><psf:Value>" +
               U8(snapshot) + "</psf:Value></psf:ParameterInit></psf:PrintTicket>";
    }
    std::vector<BYTE> CurrentDevmode(CPTDataManagerPage& dm) {
        std::vector<BYTE> out(7000, 0);
        EXPECT_EQ(dm.GetDevmode(7000, out.data()), S_OK);
        return out;
    }
    static std::u16string Encode(const std::vector<BYTE>& bytes) {
        std::u16string t;
        EXPECT_TRUE(EncodeBase64(bytes.data(), LONG(bytes.size()), &t));
        return t;
    }
};

TEST_F(Snapshot, WrittenTextIsTheDevmodeInBase64) {
    Document ticket = pt_test::LoadFixture("ticket_plain.xml");
    auto dm = CreateDataManager(&ticket, printer, 7000, stored.data());
    ASSERT_TRUE(dm);
    const std::vector<BYTE> current = CurrentDevmode(*dm);
    CPageDevmodeSnapshotCommon snapshot(dm.get());
    ASSERT_EQ(snapshot.WriteToPrintTicket(ticket), S_OK);
    ASSERT_EQ(snapshot.WriteToPrintTicket(ticket), S_OK);  // replaces its own entry
    auto file = pt_test::Save(ticket, "snapshot_ticket.xml");
    pt_test::ExpectSoundDocument(ticket, "snapshot_ticket.xml");
    const std::string init = "/*/*[local-name()='ParameterInit'][@name='ns0000:PageDevmodeSnapshot']";
    EXPECT_EQ(XPath(file, "count(" + init + ")"), "1");
    EXPECT_EQ(XPath(file, "string-length(" + init + ")"), "9336");
    EXPECT_EQ(XPath(file, "substring(" + init + ",9335)"), "==");
    EXPECT_EQ(XPath(file, "count(" + init + "/*/@*)"), "0");  // no xsi:type
    auto expected = pt_test::WorkDir() / "snapshot_expected.bin";
    {
        std::ofstream f(expected, std::ios::binary);
        f.write(reinterpret_cast<const char*>(current.data()), current.size());
    }
    auto decoded = pt_test::WorkDir() / "snapshot_decoded.bin";
    int status = -1;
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
    for (const std::u16string& t : {text, text.substr(0, 9334)}) {
        Document ticket = pt_test::LoadText(Ticket(t));
        RecordingDataManager rec;
        ASSERT_EQ(rec.Initialize(printer, &ticket, 0, nullptr, kNamespaceTable, kNamespaceCount), 1);
        CPageDevmodeSnapshotCommon snapshot(&rec);
        EXPECT_EQ(snapshot.ReadFromPrintTicket(), S_OK) << t.size();
        EXPECT_EQ(rec.given, dm) << t.size();
        EXPECT_EQ(le::geti16(CurrentDevmode(rec).data(), DriverDevmode::kPaperSize), 11);
    }
}

// Validation of a ticket made without a DEVMODE (the driver's defaults):
// the ticket's own snapshot is applied and written back, not the defaults.
TEST_F(Snapshot, ValidationKeepsTheTicketsSnapshot) {
    auto source = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(source);
    std::vector<BYTE> dm = CurrentDevmode(*source);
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
    EXPECT_EQ(XPath(file, "count(//*[local-name()='ParameterInit'])"), "1");
    EXPECT_EQ(XPath(file, "string(//*[local-name()='ParameterInit'])"), U8(Encode(after)));
}

TEST_F(Snapshot, BadTextsAreRefusedAndChangeNothing) {
    auto source = CreateDataManager(nullptr, printer, 7000, stored.data());
    ASSERT_TRUE(source);
    std::vector<BYTE> dm = CurrentDevmode(*source);
    le::put16(dm.data(), DriverDevmode::kPaperSize, 11);
    const std::u16string good = Encode(dm);
    std::u16string lineBreak = good;
    lineBreak.insert(76, u"\n");
    std::u16string space = good;
    space.insert(4000, u" ");
    std::u16string nonAscii = good;
    nonAscii[100] = u'\u0141';  // its low 8 bits are "A"
    std::vector<BYTE> short6999(dm.begin(), dm.begin() + 6999);
    std::vector<BYTE> declares6999 = dm;
    le::put16(declares6999.data(), DriverDevmode::kDmDriverExtra, 6779);
    std::vector<BYTE> declares7001(dm);
    declares7001.push_back(0);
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
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    CPTXmlHandler* h = dm->XmlHandler();
    Document caps;
    ASSERT_EQ(h->CreateDocument(&caps), S_OK);
    ASSERT_EQ(h->RegisterNamespaces(), S_OK);
    Element root;
    ASSERT_EQ(h->CreatePrintCapabilitiesRoot(&caps, &root), S_OK);
    ASSERT_EQ(h->SetDocument(caps), S_OK);
    CPageDevmodeSnapshotCommon snapshot(dm.get());
    ASSERT_EQ(snapshot.AddToPrintCapabilities(caps), S_OK);
    auto file = pt_test::Save(caps, "snapshot_caps.xml");
    pt_test::ExpectSoundDocument(caps, "snapshot_caps.xml");
    const std::string def = "/*/*[local-name()='ParameterDef'][@name='ns0000:PageDevmodeSnapshot']";
    EXPECT_EQ(XPath(file, "count(" + def + "/*)"), "6");
    const char* names[] = {"psf:DataType", "psf:UnitType", "psf:DefaultValue",
                           "psf:MinLength", "psf:MaxLength", "psf:Mandatory"};
    const char* values[] = {"xsd:string", "base64", nullptr, "0", "174760", "psk:Optional"};
    for (int i = 0; i < 6; ++i) {
        const std::string at = def + "/*[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(XPath(file, "string(" + at + "/@name)"), names[i]);
        if (values[i]) {
            EXPECT_EQ(XPath(file, "string(" + at + ")"), values[i]);
        }
    }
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
    std::vector<BYTE> standard(stored.begin(), stored.begin() + 220);
    le::put16(standard.data(), DriverDevmode::kDmDriverExtra, 0);
    StoreDevmode(standard);
    auto dm = CreateDataManager(nullptr, printer, 0, nullptr);
    ASSERT_TRUE(dm);
    CPageDevmodeSnapshotCommon snapshot(dm.get());
    StringParameterLimits limits;
    ASSERT_EQ(snapshot.GetStringParameterLimits(&limits), S_OK);
    EXPECT_EQ(limits.defaultText.size(), (73u + 1) * 4);  // 73 full groups and one completed with "=="
    EXPECT_EQ(limits.defaultText.substr(294), u"==");
    EXPECT_EQ(limits.defaultText, Encode(standard));
    EXPECT_EQ(limits.minLength, 0);
    EXPECT_EQ(limits.maxLength, 174760);
}

}  // namespace
