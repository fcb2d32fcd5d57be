// The channel client as the dialog framework holds it: a UI process manager
// opened on the installed sample printer, with the library's stand-in in the
// driver's folder playing the printer from ZVQKAPI.INI beside it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/spool/spool.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"
#include "ui/core/settingsvalues.h"
#include "ui/printer/bidi.h"
#include "ui/printer/storedstatus.h"

namespace {

namespace fs = std::filesystem;
using settings_test::kPrinter;

// Runs the channel client inside a real UI process manager, from the making of the client to the
// status stored for the printer and the options switched in the UI core. SetUp puts the library
// and its INI into the driver's folder and installs the client factory before a test makes its
// manager. A test then opens the printer, initializes the manager, and initializes the client
// before asking anything of the printer. The manager lives in an inner block, so it and its client
// are gone before the printer handle is closed.
class ManagerClient : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        // A failed ASSERT inside InstallPackage returns from that function only, so SetUp has to
        // stop by itself.
        if (HasFatalFailure()) return;
        InstallDialogData();
        std::error_code ec;
        // Overwrites a library of that name that the package may have put there.
        fs::copy_file(ZV_QKAPI_LIBRARY, DriverFile("zvqkapi.so"), fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
        // The section bears the printer's name, and MDL matches the installed model, so the
        // client's model check passes until a test rewrites the file.
        std::ofstream(DriverFile("ZVQKAPI.INI")) << "[" << zv::ToUtf8(kPrinter)
                                                  << "]\nDeviceID=MFG:ZAVRO;MDL:ZV-P4500;CLS:PRINTER;\n"
                                                     "Channels=0x10000006:4,0x10010002:4\nReplyDir=.\n";
        // Count must start from zero; a transcript that does not exist is no error, so the code is
        // not looked at.
        fs::remove(DriverFile("transcript.txt"), ec);
        DDI::InstallBidiClient();
    }
    // The factory outlives the test, so it is taken out again.
    void TearDown() override { DDI::SetBidiClientFactory(nullptr); }
    // Takes a line that is the call's name alone or the name and a space, so a longer name with
    // the same beginning does not count. Without a transcript the result is 0.
    static int Count(const std::string& call) {
        std::ifstream f(DriverFile("transcript.txt"));
        int n = 0;
        for (std::string line; std::getline(f, line);)
            if (line == call || line.rfind(call + " ", 0) == 0) ++n;
        return n;
    }
};

TEST_F(ManagerClient, TheManagersClientOpensTheSamplePrintersChannel) {
    HANDLE printer = nullptr;
    // OpenPrinterW wants a name it could write to, hence the copy of the constant.
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        // Destroyed at the end of the inner block, which is what the release counts after it rely
        // on.
        UIProc::CUIProcMgr manager(kPrinter, printer, 0, 0);
        ASSERT_EQ(1, manager.Initialize(nullptr, 1));
        ASSERT_NE(nullptr, manager.BidiLibrary()) << "the sample INI's library was not loaded";
        // The interface does not show the library handle or the channel calls used below, so the
        // test needs the concrete class.
        auto* client = dynamic_cast<DDI::CBidi*>(manager.BidiClient());
        ASSERT_NE(nullptr, client) << "the manager's client is not the channel client";
        EXPECT_EQ(0, Count("QKInitialize")) << "made empty: nothing asked of the library";

        ASSERT_EQ(1, manager.BidiClient()->Initialize(&manager, nullptr, 0));
        // The client works with the handle the manager has loaded, not with a second one.
        EXPECT_EQ(manager.BidiLibrary(), client->library);
        // Declared after the manager and so destroyed before it.
        std::unique_ptr<DDI::IBidiManager> view = DDI::ManagerView(&manager);
        EXPECT_EQ(kPrinter, view->PrinterName());
        EXPECT_EQ(u"ZV-P4500", view->ModelName());
        // The model check against the driver INI's model, the list kind from
        // the model's records (the sample's flags keep list 3).
        HANDLE channel = nullptr;
        DWORD type = 0;
        // 0xFF is a start value that cannot be mistaken for the wrong-model code expected further
        // down.
        BYTE error = 0xFF;
        ASSERT_EQ(1, client->OpenPrinterChannel(view.get(), &channel, 4, &type, &error));
        EXPECT_EQ(DDI::kChannelJobLanguage, type);
        client->CloseChannel(channel);
        std::ifstream(DriverFile("ZVQKAPI.INI"));
        // Opening the stream empties the file, so the section is replaced as a whole. The client
        // is not initialized again: the next open alone has to notice that XY-9000 is not
        // ZV-P4500.
        std::ofstream(DriverFile("ZVQKAPI.INI")) << "[" << zv::ToUtf8(kPrinter)
                                                  << "]\nDeviceID=MFG:ZAVRO;MDL:XY-9000;\nChannels=4:4\n";
        EXPECT_EQ(0, client->OpenPrinterChannel(view.get(), &channel, 4, &type, &error));
        EXPECT_EQ(DDI::kBidiWrongModel, error);
        // A refused open leaves the library initialized for later calls.
        EXPECT_EQ(0, Count("QKRelease"));
    }
    // The manager's release of its client releases the library once.
    EXPECT_EQ(1, Count("QKRelease"));
    // Two opens, one of them refused, still share a single initialization.
    EXPECT_EQ(1, Count("QKInitialize"));
    ClosePrinter(printer);
}

TEST_F(ManagerClient, TheRequestedStatusIsTheRecordTheSettingsStoreReadsBack) {
    // A status block of version 177: level 1 = 42, level 8 = -3, status bit
    // 0x10 (flag 0x01).
    std::string text = "B1";
    // Two hex digits for each byte after the version B1 (177). Byte 16 is 2A = 42, byte 26 is FD,
    // which is 253 unsigned and -3 as a signed byte, and byte 15 carries the status bit.
    for (int k = 1; k < 40; ++k) text += k == 16 ? "2A" : k == 26 ? "FD" : k == 15 ? "10" : "00";
    // 17 bytes of header come before the hex text, so the block starts at offset 17.
    std::ofstream(DriverFile("status.bin"), std::ios::binary) << std::string(17, 'H') << text;
    // Appending works because the printer's section is the last one in the file; the new key falls
    // into it.
    std::ofstream(DriverFile("ZVQKAPI.INI"), std::ios::app) << "StatusFile=status.bin\n";
    HANDLE printer = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        UIProc::CUIProcMgr manager(kPrinter, printer, 0, 0);
        ASSERT_EQ(1, manager.Initialize(nullptr, 1));
        DDI::IBidiClient* client = manager.BidiClient();
        ASSERT_NE(nullptr, client);
        ASSERT_EQ(1, client->Initialize(&manager, nullptr, 0));
        // The request stores what it has read, and the next call reads the record back from the
        // store, not from the printer.
        ASSERT_EQ(1, client->RequestStatus(&manager));
        DDI::TonerAndPhotoStatusRecord record{};
        ASSERT_EQ(1, client->ReadStoredStatus(&manager, &record));
        EXPECT_EQ(42, record.levels[0]);
        EXPECT_EQ(-3, record.levels[7]);
        EXPECT_EQ(0x01u, record.flags);
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The year is enough to show that the local time was filled in; finer fields may move on
        // between the two readings.
        EXPECT_EQ(now.wYear, record.acquired.wYear);

        // The settings store's own reading of the record.
        DDI::CIFAUDF store;
        const DRIVER_INFO_2W* driver = manager.DriverInfo();
        ASSERT_NE(nullptr, driver);
        // The store finds the record by the printer's and the driver's name, so both have to be
        // the ones the client used.
        store.SetNames(kPrinter, driver->pName);
        BYTE raw[52] = {};
        ASSERT_TRUE(store.ReadTonerAndPhotoStatus(raw));
        // Both sides are compared as 52 raw bytes, so a change to the record's layout has to be
        // made on both.
        EXPECT_EQ(0, std::memcmp(raw, &record, 52));

        // 1 when a record was removed. The second call finds none and returns 0, as does reading
        // it.
        EXPECT_EQ(1, client->DiscardStoredStatus(&manager));
        EXPECT_FALSE(store.ReadTonerAndPhotoStatus(raw));
        EXPECT_EQ(0, client->DiscardStoredStatus(&manager));
        EXPECT_EQ(0, client->ReadStoredStatus(&manager, &record));
    }
    ClosePrinter(printer);
}

TEST_F(ManagerClient, TheStatusBlockSwitchesTheSampleModelsOptions) {
    // Writes a fresh block of 60 bytes in which only the version and byte 55 can be non-zero. The
    // stream is a temporary, closed at the end of its statement, so the file is complete before
    // the client reads it.
    auto block = [](BYTE byte55) {
        std::string text = "B1";
        char two[3];
        for (int k = 1; k < 60; ++k) {
            std::snprintf(two, sizeof two, "%02X", k == 55 ? byte55 : 0);
            text += two;
        }
        std::ofstream(DriverFile("status.bin"), std::ios::binary) << std::string(17, 'H') << text;
    };
    std::ofstream(DriverFile("ZVQKAPI.INI"), std::ios::app) << "StatusFile=status.bin\n";
    HANDLE printer = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        UIProc::CUIProcMgr manager(kPrinter, printer, 0, 0);
        ASSERT_EQ(1, manager.Initialize(nullptr, 1));
        auto* client = dynamic_cast<DDI::CBidi*>(manager.BidiClient());
        ASSERT_NE(nullptr, client);
        // The options are applied to this core; without one there would be nothing to compare.
        ASSERT_NE(nullptr, manager.Core());
        std::unique_ptr<DDI::IBidiManager> view = DDI::ManagerView(&manager);
        ASSERT_EQ(1, client->Initialize(view.get(), nullptr, 0));
        DWORD item = 0;
        block(0x20);
        ASSERT_EQ(1, client->AcquireAndApply(view.get()));
        // Bit 0x20 of byte 55 puts function 541 on item 1; with the bit clear the next block puts
        // it on item 2.
        ASSERT_TRUE(manager.Core()->GetCurrentItemId(541, &item));
        EXPECT_EQ(1u, item);
        block(0x00);
        ASSERT_EQ(1, client->AcquireAndApply(view.get()));
        ASSERT_TRUE(manager.Core()->GetCurrentItemId(541, &item));
        EXPECT_EQ(2u, item);
        // A failed read leaves the UI core as it is.
        block(0x20);
        // The block just written would have given item 1, so item 2 below shows that nothing was
        // applied.
        std::filesystem::remove(DriverFile("status.bin"));
        EXPECT_EQ(0, client->AcquireAndApply(view.get()));
        ASSERT_TRUE(manager.Core()->GetCurrentItemId(541, &item));
        EXPECT_EQ(2u, item);
    }
    ClosePrinter(printer);
}

TEST_F(ManagerClient, WithoutTheWaitDialogsTemplateTheStatusIsStillRequested) {
    // The sample's templates without dialog 1240.
    const std::filesystem::path xml = DriverFile("ZVP4500D.XML");
    std::string templates = settings_test::ReadText(xml);
    const size_t from = templates.find("<F a=\"1240\"");
    ASSERT_NE(std::string::npos, from);
    // Cuts from the start of the dialog's element through its closing tag; the 4 is the length of
    // "</F>".
    templates.erase(from, templates.find("</F>", from) + 4 - from);
    // Written before the manager is made, so the manager starts with the reduced templates.
    settings_test::WriteText(xml, templates);
    std::string text = "B1";
    // Byte 16 alone is set, 2A = 42, and is found again as the first level.
    for (int k = 1; k < 40; ++k) text += k == 16 ? "2A" : "00";
    std::ofstream(DriverFile("status.bin"), std::ios::binary) << std::string(17, 'H') << text;
    std::ofstream(DriverFile("ZVQKAPI.INI"), std::ios::app) << "StatusFile=status.bin\n";
    HANDLE printer = nullptr;
    std::u16string name = kPrinter;
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        UIProc::CUIProcMgr manager(kPrinter, printer, 0, 0);
        ASSERT_EQ(1, manager.Initialize(nullptr, 1));
        // No template, no window: the null result must not stop the request below.
        EXPECT_EQ(nullptr, DDI::ManagerView(&manager)->ShowWaitWindow(DDI::kTextWaitForPrinter));
        DDI::IBidiClient* client = manager.BidiClient();
        ASSERT_NE(nullptr, client);
        ASSERT_EQ(1, client->Initialize(&manager, nullptr, 0));
        ASSERT_EQ(1, client->RequestStatus(&manager));
        DDI::TonerAndPhotoStatusRecord record{};
        ASSERT_EQ(1, client->ReadStoredStatus(&manager, &record));
        EXPECT_EQ(42, record.levels[0]);
    }
    ClosePrinter(printer);
}

}  // namespace
