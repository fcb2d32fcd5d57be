// The form dialog objects on the installed sample printer: made by
// CreateModalDialog for their templates, their form lists, previews and
// look-ups, driven headless with windows of the window system.
#include <gtest/gtest.h>

#include "platform/base/endian.h"
#include "ui/formdlg/tests/formdialogs_fixture.h"

using namespace formdlg_test;

TEST_F(FormDialogs, TemplatesMakeTheirClasses) {
    EXPECT_NE(Make<UIProc::CFormSelectDlg>(1250), nullptr);
    EXPECT_NE(Make<UIProc::CFormPresetDlg>(1251), nullptr);
    EXPECT_NE(Make<UIProc::CFormEditDlg>(1253), nullptr);
    EXPECT_NE(Make<UIProc::CEmbedFormRegDlg>(1255), nullptr);
    EXPECT_NE(Make<UIProc::CEmbedFormFldDlg>(1260), nullptr);
    auto view = Make<UIProc::CFormViewDlg>(1258, 19026);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->parameter, 19026);
    EXPECT_NE(view->viewer, nullptr);
    EXPECT_NE(Make<UIProc::CNormalDlg>(1254), nullptr) << "the confirmation dialog is a plain dialog";
    EXPECT_EQ(Make<UIProc::CFormSelectDlg>(1254), nullptr);

    // The resident-form factory makes the classes it has and no other id.
    UIProc::RegisterFormControls();
    auto dialog = Make<UIProc::CNormalDlg>(1254);
    std::unique_ptr<UIProc::IComCtrl> area(UIProc::CreateEmbedFormControl(19510, dialog.get()));
    std::unique_ptr<UIProc::IComCtrl> list(UIProc::CreateEmbedFormControl(19201, dialog.get()));
    EXPECT_NE(dynamic_cast<UIProc::CEmbedFormVimImageTextArea*>(area.get()), nullptr);
    EXPECT_NE(dynamic_cast<UIProc::CEmbedFormCnfListView*>(list.get()), nullptr);
    EXPECT_EQ(UIProc::CreateEmbedFormControl(0x10000 | 19201, dialog.get()), nullptr) << "a generic kind";
    EXPECT_EQ(UIProc::CreateEmbedFormControl(19534, dialog.get()), nullptr) << "not in the table";
    EXPECT_EQ(UIProc::CreateEmbedFormControl(0, dialog.get()), nullptr);
    // The login's controls and the form buttons.
    struct Made {
        WORD id;
        bool (*is)(UIProc::IComCtrl*);
    } made[] = {
        {10413, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CEmbedFormRegisterButton*>(c) != nullptr; }},
        {10414, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CEmbedFormDeleteButton*>(c) != nullptr; }},
        {10614, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CEmbedFormSettingButton*>(c) != nullptr; }},
        {10615, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CEmbedFormEditButton*>(c) != nullptr; }},
        {19523, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CEmbedFormAutPasswordText*>(c) != nullptr; }},
        {19525, [](UIProc::IComCtrl* c) { return dynamic_cast<UIProc::CAuthenticationOKButton*>(c) != nullptr; }},
    };
    for (const Made& m : made) {
        std::unique_ptr<UIProc::IComCtrl> c(UIProc::CreateEmbedFormControl(m.id, dialog.get()));
        EXPECT_TRUE(m.is(c.get())) << m.id;
    }
    std::unique_ptr<UIProc::IComCtrl> ok(UIProc::CreateEmbedFormControl(19525, dialog.get()));
    EXPECT_EQ(ok->GetCtrlId(), IDOK) << "the password dialog's OK has window id 1";
    // Every id of the table has its class.
    std::vector<WORD> missing;
    for (WORD id : UIProc::EmbedFormControlIds())
        if (!UIProc::HasEmbedFormCreator(id)) missing.push_back(id);
    EXPECT_EQ(UIProc::EmbedFormControlIds().size(), 82u);
    EXPECT_EQ(missing, std::vector<WORD>{});
    UIProc::RegisterFormControls(false);
}

TEST_F(FormDialogs, SelectionListsAndPreviews) {
    formtest::FormFileSpec first, second;
    first.name = second.name = "SAME";
    first.colour = second.colour = 1;  // the colour forms of the colour selection
    first.pageImage = formtest::BmpImage(8, 8, 0xFF0000);
    second.pageImage = formtest::BmpImage(8, 8, 0x00FF00);
    ASSERT_TRUE(formtest::WriteFormFile(host_, "A.zfp", first));
    ASSERT_TRUE(formtest::WriteFormFile(host_, "B.zfp", second));
    SetText(622, folder_);
    SetText(632, u"SAME");
    SetText(633, u"SAME");
    auto d = Make<UIProc::CFormSelectDlg>(1250);
    ASSERT_NE(d, nullptr);
    HWND front = zv::CreateTestWindow(nullptr, 32, 32, RGB(1, 2, 3));
    HWND back = zv::CreateTestWindow(nullptr, 32, 32, RGB(1, 2, 3));
    d->frontPreview = front;
    d->backPreview = back;
    ASSERT_EQ(d->EnsureFormList(), 1);
    ASSERT_EQ(d->currentCount, 2u);
    EXPECT_EQ(d->currentList, d->folderList);

    // The preview of a name used twice shows the last form of that name.
    d->RefreshSidePreview(folder_.c_str(), 0);
    const std::u16string shown = d->frontViewer->Current().requestedPath;
    ASSERT_GE(shown.size(), 5u);
    EXPECT_EQ(shown.substr(shown.size() - 5), u"B.zfp");
    // With 827 at item 1 the back preview is grey, the front one is not.
    ASSERT_TRUE(Core()->SelectItemById(827, 1, 0, 0));
    d->RefreshSidePreview(folder_.c_str(), 1);
    EXPECT_EQ(At(back, 16, 16), RGB(192, 192, 192));
    EXPECT_TRUE(d->backViewer->Current().requestedPath.empty());
    d->RefreshSidePreview(folder_.c_str(), 0);
    EXPECT_NE(At(front, 16, 16), RGB(192, 192, 192));
    // A name no form has: white.
    SetText(632, u"OTHER");
    d->RefreshSidePreview(folder_.c_str(), 0);
    EXPECT_EQ(At(front, 16, 16), RGB(255, 255, 255));

    // A printer list made current first stays current when the folder is
    // read (only the folder list is read).
    d->DropCurrentList(true);
    std::vector<Forms::FormListEntry> printer(2);
    std::memset(printer.data(), 0, printer.size() * sizeof printer[0]);
    std::memcpy(printer[0].name, "SAME", 4);
    std::memcpy(printer[1].name, "SAME", 4);
    std::memcpy(printer[0].record, "FMI001", 6);
    printer[0].record[6] = 0x11;
    printer[0].length = 300;  // longer than its field: cut to 256
    printer[1].record[6] = 0x22;
    printer[1].length = 9;
    std::memcpy(printer[0].imageAddress, "/forms/same.jpg", 15);
    d->currentList = UIProc::PrinterFormEntries(printer);
    d->currentCount = 2;
    d->printerList = printer;
    UIProc::FormEntries printerBlock = d->currentList;
    ASSERT_EQ(d->LoadFormList(folder_.c_str(), UIProc::kFormSourceFolder), 1);
    EXPECT_EQ(d->currentList, printerBlock);
    EXPECT_NE(d->folderList, nullptr);
    EXPECT_EQ(d->folderCount, 2u);
    // The printer form data of a name used twice is the first form's.
    BYTE data[256] = {};
    DWORD length = 0;
    char address[260] = {};
    ASSERT_EQ(d->FindPrinterFormData(u"SAME", data, &length, address), 1);
    EXPECT_EQ(data[6], 0x11);
    EXPECT_EQ(length, 256u);
    EXPECT_STREQ(address, "/forms/same.jpg");
    EXPECT_EQ(d->FindPrinterFormData(u"NONE", data, &length, address), 0);
    EXPECT_EQ(d->LoadFormList(u"", 7), 1) << "another source does nothing";
    DestroyWindow(front);
    DestroyWindow(back);
}

namespace {

// The confirmation dialog run as its dialog object makes it: ended at once
// (the result), or open with the rows of its list (cells by row).
struct Confirmation {
    bool ended = false;
    INT_PTR result = 0;
    std::vector<std::vector<std::u16string>> rows;
};

}  // namespace

TEST_F(FormDialogs, ConfirmationListEndsOrListsTheDifferences) {
    UIProc::InstallControlFactory();
    UIProc::RegisterFormControls();
    auto open = [&]() {
        Confirmation c;
        UIProc::CNormalDlg dialog(manager_.get(), 1299, -1);
        dialog.SetControlTable(UIProc::FindDialogResource(1299, manager_.get()));
        const BYTE* bytes = nullptr;
        size_t size = 0;
        EXPECT_TRUE(manager_->Templates().GetDlgTemplate(&manager_->Resources(), 1299, &bytes, &size));
        HWND w = zv::CreateDialogFromBytes(nullptr, bytes, size, nullptr, UIProc::ModalDlgProc,
                                           UIProc::DialogParam(&dialog));
        EXPECT_NE(w, nullptr);
        if (!w) return c;
        c.ended = zv::DialogEnded(w, &c.result);
        HWND list = GetDlgItem(w, 19201);
        const int n = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int r = 0; r < n; ++r) {
            std::vector<std::u16string> cells;
            for (int col = 0; col < 4; ++col) {
                WCHAR text[260] = {};
                LVITEMW item{};
                item.iSubItem = col;
                item.pszText = text;
                item.cchTextMax = 260;
                SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(&item));
                cells.push_back(text);
            }
            c.rows.push_back(cells);
        }
        DestroyWindow(w);
        return c;
    };
    // Forms made with the job's current settings.
    UIProc::CurrentFormSettings now;
    ASSERT_EQ(UIProc::ReadCurrentSettings(Core(), &now), 1);
    formtest::FormFileSpec same;
    same.paperSizeId = WORD(now.paper), same.orientation = BYTE(now.orientation), same.colour = BYTE(now.colour);
    same.resolution = WORD(now.resolution), same.colourMode = BYTE(now.colourMode), same.zoom = WORD(now.zoom);
    same.outputSizeId = WORD(now.output), same.pagesPerSheet = now.pagesPerSheet;
    formtest::FormFileSpec other = same;
    other.orientation = now.orientation == 1 ? 2 : 1;
    ASSERT_TRUE(formtest::WriteFormFile(host_, "SAME.zfp", same));
    ASSERT_TRUE(formtest::WriteFormFile(host_, "OTHER.zfp", other));
    SetText(622, folder_);

    // All equal: ended at once with Cancel.
    SetText(698, u"SAME.zfp");
    SetText(699, u"SAME.zfp");
    Confirmation c = open();
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.result, IDCANCEL);
    // The back form differs: one row, the front's cell empty.
    SetText(699, u"OTHER.zfp");
    c = open();
    EXPECT_FALSE(c.ended);
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.rows[0][0], u"Orientation");
    EXPECT_EQ(c.rows[0][1], now.orientation == 1 ? u"Portrait" : u"Landscape");
    EXPECT_EQ(c.rows[0][2], u"");
    EXPECT_EQ(c.rows[0][3], now.orientation == 1 ? u"Landscape" : u"Portrait");
    // 827 at item 1: the back form is left out, nothing differs.
    ASSERT_TRUE(Core()->SelectItemById(827, 1, 0, 0));
    c = open();
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.result, IDCANCEL);
    // The printer's forms without the bidirectional library: Cancel, no
    // message.
    ASSERT_TRUE(Core()->SelectItemById(242, 5, 0, 0));
    SetText(632, u"FORMA");
    zv::TakeWindowEvents();
    c = open();
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.result, IDCANCEL);
    EXPECT_TRUE(zv::TakeWindowEvents().empty());
    // With the library, a printer whose forms cannot be read (a file port):
    // message 7026 under 1240, then Cancel.
    std::error_code ec;
    fs::copy_file(ZV_QKAPI_LIBRARY, DriverFile("zvqkapi.so"), fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    manager_.reset();
    manager_ = std::make_unique<UIProc::CUIProcMgr>(kPrinter, printer_, 0, 0);
    bidi_test::Shared().manager = manager_.get();
    ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
    ASSERT_FALSE(UIProc::FormLibraryPath(manager_.get()).empty());
    ASSERT_TRUE(Core()->SelectItemById(242, 5, 0, 0));
    SetText(632, u"FORMA");
    zv::QueueBoxAnswer(IDOK);
    c = open();
    EXPECT_TRUE(c.ended);
    EXPECT_EQ(c.result, IDCANCEL);
    std::vector<zv::WindowEvent> boxes;
    for (auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The forms stored in the printer cannot be read.");
    EXPECT_EQ(boxes[0].caption, u"ZV-P4500 Printer Driver");

    // The selection dialog's printer list the same way: the message, 0.
    auto select = Make<UIProc::CFormSelectDlg>(1250);
    zv::QueueBoxAnswer(IDOK);
    EXPECT_EQ(select->LoadFormList(u"", UIProc::kFormSourcePrinter), 0);
    boxes.clear();
    for (auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"The forms stored in the printer cannot be read.");
    EXPECT_EQ(select->currentList, nullptr);
    UIProc::RegisterFormControls(false);
    UIProc::SetControlFactory(nullptr);
}

TEST_F(FormDialogs, NetworkPortSetsItsFunction) {
    // A printer of the sample driver on a Standard TCP/IP port, its
    // bidirectional library offering the SNMP channel.
    std::error_code ec;
    fs::copy_file(ZV_QKAPI_LIBRARY, DriverFile("zvqkapi.so"), fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::ofstream(DriverFile("ZVQKAPI.INI")) << "[ZV Net Forms]\nChannels=0x10010002:4,4:2\n";
    zv::spool::PortSpec port;
    port.name = u"IP_127.0.0.1";
    port.kind = zv::spool::PortKind::TcpIp;
    port.address = u"127.0.0.1";
    zv::spool::AddPort(port);
    zv::spool::PrinterSpec p;
    p.name = u"ZV Net Forms";
    p.driver = settings_test::kDriver;
    p.port = port.name;
    zv::spool::DeletePrinter(p.name);
    ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
    HANDLE h = OpenPrinterHandle(u"ZV Net Forms");
    ASSERT_NE(h, nullptr);
    {
        UIProc::CUIProcMgr m(u"ZV Net Forms", h, 0, 0);
        ASSERT_EQ(m.Initialize(nullptr, 1), 1);
        ASSERT_TRUE(m.Core()->SelectItemById(585, 2, 0, 0));
        UIProc::CFormSelectDlg d(&m, 1250, 0);
        DWORD item = 0;
        ASSERT_TRUE(m.Core()->GetCurrentItemId(585, &item));
        EXPECT_EQ(item, 1u);
    }
    {
        // The sample printer's file port is not a network port.
        ASSERT_TRUE(Core()->SelectItemById(585, 2, 0, 0));
        UIProc::CFormSelectDlg d(manager_.get(), 1250, 0);
        DWORD item = 0;
        ASSERT_TRUE(Core()->GetCurrentItemId(585, &item));
        EXPECT_EQ(item, 2u);
    }
    ClosePrinter(h);
}

TEST_F(FormDialogs, PrinterNamesAndPaths) {
    // A printer form name filling its 25-byte field (of a 30-character name)
    // is kept as its first 25 characters.
    std::vector<Forms::FormListEntry> printer(1);
    std::memset(printer.data(), 0, sizeof printer[0]);
    std::memset(printer[0].name, 'N', sizeof printer[0].name);
    printer[0].record[35 + 2] = 2;
    UIProc::FormEntries block = UIProc::PrinterFormEntries(printer);
    ASSERT_NE(block, nullptr);
    WCHAR name[26];
    std::memcpy(name, block, sizeof name);
    EXPECT_EQ(std::u16string(name), std::u16string(25, u'N'));
    EXPECT_EQ(reinterpret_cast<const BYTE*>(block)[offsetof(Forms::FormFileEntry, attributeFlag)], 2);
    GlobalFree(block);
    // A folder of 600 characters is cut before the file name is joined.
    const std::u16string longFolder(600, u'f');
    const std::u16string path = UIProc::JoinPreviewPath(longFolder.c_str(), u"F.zfp");
    EXPECT_EQ(path.size(), 519u);
    EXPECT_EQ(path.find(u"F.zfp"), std::u16string::npos);
    EXPECT_EQ(UIProc::JoinPreviewPath(u"C:\\a", u"F.zfp"), u"C:\\a\\F.zfp");
    EXPECT_EQ(UIProc::JoinPreviewPath(u"C:\\a\\", u"F.zfp"), u"C:\\a\\F.zfp");
}

TEST_F(FormDialogs, FolderDefaultsAndSourceText) {
    auto d = Make<UIProc::CFormSelectDlg>(1250);
    ASSERT_NE(d, nullptr);
    UIProc::InitFormFolderItems(d.get());
    std::u16string a, b;
    Core()->GetCurrentItemYString(622, &a, 0);
    Core()->GetCurrentItemYString(628, &b, 0);
    EXPECT_EQ(a, folder_);
    EXPECT_EQ(b, folder_);
    SetText(628, u"");
    SetText(622, u"C:\\mine");
    UIProc::InitFormFolderItems(d.get());
    Core()->GetCurrentItemYString(628, &b, 0);
    EXPECT_EQ(b, u"C:\\mine");
    d->ResetSourceInfoText();
    Core()->GetCurrentItemYString(634, &a, 0);
    EXPECT_EQ(a, u"(No preset)");
}

TEST_F(FormDialogs, RegistrationListAndSettings) {
    formtest::FormFileSpec colour, mono;
    colour.name = "COLOUR", colour.colour = 1, colour.resolution = 1200, colour.number = 3;
    mono.name = "MONO", mono.colour = 2, mono.number = 4;
    ASSERT_TRUE(formtest::WriteFormFile(host_, "C.zfp", colour));
    ASSERT_TRUE(formtest::WriteFormFile(host_, "M.zfp", mono));
    SetText(628, u"");
    auto d = Make<UIProc::CEmbedFormRegDlg>(1255);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->EnsureFormList(), 1);
    EXPECT_EQ(d->formCount, 2u) << "every colour";
    EXPECT_EQ(d->folder, folder_) << "an empty folder text is the forms data folder";
    ASSERT_EQ(d->ApplyFormSettings(0), 1);
    std::u16string file;
    Core()->GetCurrentItemYString(698, &file, 0);
    EXPECT_EQ(file, u"C.zfp");
    DWORD colourItem = 0;
    Core()->GetCurrentItemId(801, &colourItem);
    EXPECT_EQ(colourItem, 2u);
    EXPECT_EQ(d->ApplyFormSettings(5), 0) << "no such entry";
    std::u16string paper;
    EXPECT_EQ(d->GetPaperName(9, &paper), 1);
    EXPECT_FALSE(paper.empty());
    EXPECT_EQ(d->GetPaperName(7777, &paper), 0);

    // The edit dialog lists the forms of the colour selection only.
    auto edit = Make<UIProc::CFormEditDlg>(1253);
    SetText(622, folder_);
    ASSERT_NE(edit->GetFormList(), nullptr);
    EXPECT_EQ(edit->formCount, 1u);
}

namespace {

// The current items and texts the registration job must leave as they were.
std::vector<std::u16string> CoreState(UICore::IUICore* core) {
    std::vector<std::u16string> state;
    for (DWORD fid : {200u, 201u, 203u, 400u, 801u, 419u}) {
        DWORD id = 0;
        core->GetCurrentItemId(fid, &id);
        state.push_back(std::u16string(1, char16_t(id)));
    }
    for (DWORD fid : {622u, 698u}) {
        std::u16string text;
        core->GetCurrentItemYString(fid, &text, 0);
        state.push_back(text);
    }
    return state;
}

}  // namespace

TEST_F(FormDialogs, RegistrationJobPrintsOneEmptyPage) {
    KeepingPrinter keep(u"ZV Form Register");
    ASSERT_NE(keep.manager, nullptr);
    formtest::FormFileSpec colour;
    colour.name = "COLOUR", colour.colour = 1, colour.resolution = 1200, colour.number = 3;
    ASSERT_TRUE(formtest::WriteFormFile(host_, "C.zfp", colour));
    UICore::IUICore* core = keep.manager->Core();
    ASSERT_TRUE(core->SetCurrentItemText(628, u""));
    UIProc::CEmbedFormRegDlg dialog(keep.manager.get(), 1255, 0);
    ASSERT_EQ(dialog.EnsureFormList(), 1);
    UIProc::CButton button(&dialog, 19325);
    const auto before = CoreState(core);

    ASSERT_TRUE(UIProc::PrintFormRegistrationJob(&button, 0));
    EXPECT_EQ(CoreState(core), before) << "the user's settings as they were";
    auto jobs = keep.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].document, u"Form registration");
    EXPECT_EQ(jobs[0].pages, 1u);
    ASSERT_GE(jobs[0].devmode.size(), UIProc::kDevmodeFlagsOffset + 4);
    DWORD flags = 0;
    std::memcpy(&flags, jobs[0].devmode.data() + UIProc::kDevmodeFlagsOffset, 4);
    EXPECT_EQ(flags & 0x180u, 0u);
    // The DEVMODE names the form file in its paper-source detail block: the
    // switch, the file-name kind 3, the folder and the file name.
    const auto* dm = reinterpret_cast<const BYTE*>(jobs[0].devmode.data());
    EXPECT_TRUE(UIProc::DevmodeNamesFormFile(dm));
    EXPECT_EQ(zv::le::get16(dm, 3116), 3u);
    EXPECT_EQ(zv::le::get16(dm, 3700), u'C');
    // What names no form file prints nothing: a Japanese-language model
    // (which converts no paper-source detail), the switch off, another kind,
    // no file name.
    for (const auto& [offset, value] : std::vector<std::pair<size_t, uint32_t>>{
             {292, 1}, {3112, 0}, {3116, 2}, {3700, 0}}) {
        std::string changed = jobs[0].devmode;
        auto* c = reinterpret_cast<BYTE*>(changed.data());
        if (offset == 292 || offset == 3112)
            zv::le::put32(c, offset, value);
        else
            zv::le::put16(c, offset, static_cast<uint16_t>(value));
        EXPECT_FALSE(UIProc::DevmodeNamesFormFile(c)) << offset;
    }

    // No such form: nothing printed, the core as it was.
    EXPECT_FALSE(UIProc::PrintFormRegistrationJob(&button, 7));
    EXPECT_EQ(CoreState(core), before);
    EXPECT_EQ(keep.Jobs().size(), 1u);
    // A control of another dialog is no registration dialog.
    UIProc::CFormEditDlg edit(keep.manager.get(), 1253, 0);
    UIProc::CButton other(&edit, 19174);
    EXPECT_FALSE(UIProc::PrintFormRegistrationJob(&other, 0));
    EXPECT_FALSE(UIProc::PrintFormRegistrationJob(nullptr, 0));
}

TEST_F(FormDialogs, DeleteJobReachesThePrinter) {
    fs::path out;
    KeepingPrinter keep(u"ZV Form Delete", FilePort(u"C:\\formdlg_delete\\port.out", &out));
    ASSERT_NE(keep.manager, nullptr);
    UIProc::CFormDlgBase dialog(keep.manager.get(), 1256, 0);
    UIProc::CButton button(&dialog, 19405);
    ASSERT_TRUE(UIProc::SendFormDeleteJob(&button, "FORMA", 2));
    std::string expected;
    ASSERT_TRUE(UIProc::BuildFormDeleteJob("FORMA", 2, &expected));
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), expected);
    auto jobs = keep.Jobs();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].document, u"Form deletion");
    // Refused before the spooler: a bad name or colour sends nothing.
    EXPECT_FALSE(UIProc::SendFormDeleteJob(&button, "FOR MA", 2));
    EXPECT_FALSE(UIProc::SendFormDeleteJob(&button, "FORMA", 0));
    EXPECT_FALSE(UIProc::SendFormDeleteJob(nullptr, "FORMA", 2));
    EXPECT_EQ(keep.Jobs().size(), 1u);
}

TEST_F(FormDialogs, AdministratorLogin) {
    bool ready = false;
    webtest::WebPeer& peer = LoginPeer(&ready);
    ASSERT_TRUE(ready) << peer.Error();
    ASSERT_TRUE(formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", peer.Certificate().string()));
    ASSERT_TRUE(formtest::SetMachineDword("SOFTWARE\\ZV\\Internet", "TransferTimeoutMs", 20000));
    const std::string model = "SOFTWARE\\ZAVRO\\PRINTER\\" + zv::ToUtf8(settings_test::kDriver);
    ASSERT_TRUE(formtest::SetMachineDword(model.c_str(), "WebPort", DWORD(peer.Port())));
    zv::spool::PortSpec port;
    port.name = u"IP_127.0.0.1";
    port.kind = zv::spool::PortKind::TcpIp;
    port.address = u"127.0.0.1";
    KeepingPrinter net(u"ZV Form Login", port);
    ASSERT_NE(net.manager, nullptr);
    UIProc::CFormDlgBase page(net.manager.get(), 1255, 0);
    UIProc::CEmbedFormRegisterButton button(&page, UIProc::kFormRegisterButton);
    UIProc::InstallControlFactory();
    UIProc::RegisterFormControls();

    // The password dialog types the next password of the list each time it
    // runs, then presses OK (or Cancel at an empty entry of "cancel").
    std::vector<std::u16string> passwords;
    size_t next = 0;
    zv::InputScript script;
    script.templateId = UIProc::kPasswordDialog;
    script.steps = {Step(zv::InputStep::Hover, UIProc::kPasswordText), Step(zv::InputStep::Click, 1)};
    zv::SetDialogInput(script);
    zv::SetInputObserver([&](HWND dialog, const zv::InputStep& step) {
        if (step.op != zv::InputStep::Hover) return;
        const std::u16string pw = next < passwords.size() ? passwords[next] : u"cancel";
        ++next;
        if (pw == u"cancel")
            zv::PerformInputStep(dialog, Step(zv::InputStep::Click, 2));
        else
            zv::PerformInputStep(dialog, Step(zv::InputStep::SetText, UIProc::kPasswordText, pw));
    });
    auto login = [&](std::vector<std::u16string> list, int* prompts) {
        passwords = std::move(list);
        next = 0;
        zv::ClearAnswers();
        zv::QueueBoxAnswer(IDOK);
        return UIProc::AuthenticateWebAdministrator(&button, &page, u"ZV Form Login", nullptr, prompts);
    };
    auto boxes = [] {
        int n = 0;
        for (const auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::MessageBox) ++n;
        return n;
    };
    int prompts = 0;
    const int before = peer.Logins();
    // Three wrong, then the right one: four prompts, four requests.
    zv::TakeWindowEvents();
    EXPECT_TRUE(login({u"a", u"b", u"c", u"s3cret"}, &prompts));
    EXPECT_EQ(boxes(), 0);
    EXPECT_EQ(prompts, 4);
    EXPECT_EQ(peer.Logins() - before, 4);
    // curl's Basic header of ":s3cret" opens the page too, and is the one
    // our successful request sent.
    const std::string header = "Authorization: Basic OnMzY3JldA==\n";
    EXPECT_NE(peer.Log().find(header), std::string::npos);
    webtest::Output theirs =
        webtest::Run({ZV_CURL, "-s", "-o", "/dev/null", "-w", "%{http_code}", "--cacert", peer.Certificate().string(),
                      "-u", ":s3cret", "https://127.0.0.1:" + std::to_string(peer.Port()) + "/external0.htm"});
    EXPECT_EQ(theirs.out, "200");
    const std::string both = peer.Log();
    EXPECT_NE(both.find(header, both.find(header) + 1), std::string::npos) << "curl sent the same header";
    // Four wrong: message 7029 and no fifth prompt.
    EXPECT_FALSE(login({u"a", u"b", u"c", u"d", u"s3cret"}, &prompts));
    EXPECT_EQ(prompts, 4);
    EXPECT_EQ(next, 4u);
    EXPECT_EQ(boxes(), 1) << "message 7029";
    // A cancelled dialog: false, no request.
    const int sent = peer.Logins();
    EXPECT_FALSE(login({u"cancel"}, &prompts));
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(boxes(), 0);
    EXPECT_EQ(peer.Logins(), sent);
    // The header of an empty password is the encoding of ":".
    EXPECT_FALSE(login({u"", u"", u"", u""}, &prompts));
    EXPECT_NE(peer.Log().find("Authorization: Basic Og==\n"), std::string::npos);
    const std::string log = peer.Log();
    EXPECT_NE(log.find("GET /external0.htm HTTP/1.1"), std::string::npos);
    // Nothing in clear text: the plain listener saw no request.
    EXPECT_EQ(peer.PlainLog(), "");
    // The password never entered the UI core.
    std::u16string text;
    net.manager->Core()->GetCurrentItemYString(627, &text, 0);
    EXPECT_EQ(text, u"");

    // A printer on a local port makes no request.
    const int local = peer.Logins();
    EXPECT_FALSE(UIProc::AuthenticateWebAdministrator(&button, &page, settings_test::kPrinter, nullptr, &prompts));
    EXPECT_EQ(peer.Logins(), local);
    EXPECT_EQ(prompts, 0);
    // A server whose certificate the CA does not sign: false, no message.
    ASSERT_TRUE(formtest::SetMachineText("SOFTWARE\\ZV\\Internet", "CAFile", "/nonexistent/ca.pem"));
    zv::TakeWindowEvents();
    EXPECT_FALSE(login({u"s3cret"}, &prompts));
    EXPECT_EQ(boxes(), 0);
    zv::SetInputObserver(nullptr);
    zv::ClearInput();
    UIProc::RegisterFormControls(false);
    UIProc::SetControlFactory(nullptr);
}

TEST_F(FormDialogs, FormButtonsEnabledOnlyForAnAdministratorOfANetworkPrinter) {
    zv::spool::PortSpec tcp;
    tcp.name = u"IP_127.0.0.1";
    tcp.kind = zv::spool::PortKind::TcpIp;
    tcp.address = u"127.0.0.1";
    struct Case {
        const char* what;
        bool network, utility, permission, deviceSheet;
        DWORD first;  // the value of 538 (539 to 541 stay 2)
        const char* library;
        int state;
    } cases[] = {
        {"every condition", true, true, true, true, 1, "C:\\Util\\bidi.dll", 0},
        {"no status utility", true, false, true, true, 1, "C:\\Util\\bidi.dll", 2},
        {"no permission to change the printer", true, true, false, true, 1, "C:\\Util\\bidi.dll", 2},
        {"not the device sheet", true, true, true, false, 1, "C:\\Util\\bidi.dll", 2},
        {"no connection function is 1", true, true, true, true, 2, "C:\\Util\\bidi.dll", 2},
        {"a library without its folder", true, true, true, true, 1, "bidi.dll", 2},
        {"a local port", false, true, true, true, 1, "C:\\Util\\bidi.dll", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeepingPrinter p(u"ZV Form Buttons", c.network ? tcp : zv::spool::PortSpec{}, c.permission ? 1 : 0,
                         c.deviceSheet ? 1 : 0);
        ASSERT_NE(p.manager, nullptr);
        UIProc::CUIProcMgr& m = *p.manager;
        ASSERT_NE(m.StatusUtility(), nullptr);
        if (c.utility) {
            ASSERT_EQ(m.StatusUtility()->AdoptInformation(UtilityBlock(c.library), 3), 1);
            m.SetFlags(m.Flags() | UIProc::kMgrStatusUtility);
        } else {
            m.SetFlags(m.Flags() & ~UIProc::kMgrStatusUtility);
        }
        ASSERT_TRUE(m.Core()->SelectItemById(538, c.first, 0, 0));
        for (DWORD fid : {539u, 540u, 541u}) ASSERT_TRUE(m.Core()->SelectItemById(fid, 2, 0, 0));
        UIProc::CFormDlgBase page(&m, 1001, -1);
        UIProc::CEmbedFormRegisterButton reg(&page, UIProc::kFormRegisterButton);
        UIProc::CEmbedFormDeleteButton del(&page, UIProc::kFormDeleteButton);
        EXPECT_EQ(reg.MapState(0), c.state);
        EXPECT_EQ(del.MapState(1), c.state) << "the delete button decides alike";
        // Both buttons probe with the library the status utility names.
        std::u16string library;
        EXPECT_EQ(UIProc::StatusUtilityLibrary(&m, &library), c.utility && c.library[0] == 'C');
        if (c.utility && c.library[0] == 'C') {
            EXPECT_EQ(library, u"C:\\Util\\bidi.dll");
        }
    }
}

TEST_F(FormDialogs, CreationControls) {
    UIProc::InstallControlFactory();
    UIProc::RegisterFormControls();
    // A form of another name in the file ABC.zfp of C:\Forms.
    formtest::FormFileSpec other;
    other.name = "OTHER";
    other.colour = 1;  // a colour form, as the colour setting lists
    ASSERT_TRUE(formtest::WriteFormFile(zv::MapPath(std::u16string(u"C:\\Forms")), "ABC.zfp", other));
    using S = zv::InputStep;
    zv::InputScript script;
    script.templateId = UIProc::kFormCreateDialog;
    script.steps = {
        Step(S::SetText, UIProc::kCreNameText, u"abc"),
        Step(S::Type, UIProc::kCreNameText, u"/"),
        Step(S::Type, UIProc::kCreNameText, u":"),
        Step(S::Type, UIProc::kCreNameText, u"\""),
        Step(S::Render, 0, u"refused"),
        Step(S::AnswerFile, 0, u"C:\\Forms\\Report-2024.zfp"),
        Step(S::Click, UIProc::kCreBrowseButton),
        Step(S::Render, 0, u"saved"),
        Step(S::AnswerFile, 0, u"C:\\Forms\\ABCDEFGHIJKLMNOPQRSTUVWXY.zfp"),
        Step(S::Click, UIProc::kCreBrowseButton),
        Step(S::Render, 0, u"long"),
        Step(S::SetText, UIProc::kCreNameText, u""),
        Step(S::Click, IDOK),
        Step(S::Render, 0, u"empty"),
        Step(S::SetText, UIProc::kCreNameText, u"abc"),
        Step(S::AnswerBox, 0, u"", IDNO),
        Step(S::Click, IDOK),
        Step(S::Render, 0, u"kept"),
        Step(S::AnswerBox, 0, u"", IDYES),
        Step(S::Click, IDOK),
    };
    zv::SetDialogInput(script);
    std::map<std::u16string, std::vector<std::u16string>> seen;
    zv::SetInputObserver([&](HWND dialog, const S& step) {
        if (step.op != S::Render) return;
        std::u16string folder, name;
        Core()->GetCurrentItemYString(622, &folder, 0);
        Core()->GetCurrentItemYString(619, &name, 0);
        seen[step.text] = {ItemText(dialog, UIProc::kCreNameText), folder, name};
    });
    zv::TakeWindowEvents();
    std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), UIProc::kFormCreateDialog, -1, 0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->DoModal(nullptr), IDOK);
    zv::SetInputObserver(nullptr);
    zv::ClearInput();
    for (const char16_t* name : {u"refused", u"saved", u"long", u"kept"}) {
        ASSERT_EQ(seen[name].size(), 3u) << zv::ToUtf8(name);
    }

    // A slash, a colon and a quotation mark are refused, the old text kept.
    EXPECT_EQ(seen[u"refused"][0], u"abc");
    // The file chosen: its folder with the separator, its name.
    EXPECT_EQ(seen[u"saved"][1], u"C:\\Forms\\");
    EXPECT_EQ(seen[u"saved"][2], u"Report-2024");
    EXPECT_EQ(seen[u"saved"][0], u"Report-2024");
    // A file name of 25 characters changes nothing.
    EXPECT_EQ(seen[u"long"][1], u"C:\\Forms\\");
    EXPECT_EQ(seen[u"long"][2], u"Report-2024");
    EXPECT_EQ(seen[u"kept"][2], u"abc");
    std::vector<std::u16string> boxes;
    std::vector<zv::WindowEvent> files;
    for (const auto& e : zv::TakeWindowEvents()) {
        if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e.text);
        if (e.kind == zv::WindowEvent::SaveFile) files.push_back(e);
    }
    auto text = [&](DWORD id) {
        std::u16string t;
        manager_->Resources().GetString(id, &t);
        return t;
    };
    // 5028 for the long name, 7015 for the empty one, 5019 twice (No, then
    // Yes) for abc beside ABC.zfp.
    EXPECT_EQ(boxes, (std::vector<std::u16string>{text(5028), text(7015), text(5019), text(5019)}));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].style, DWORD(OFN_EXPLORER | OFN_HIDEREADONLY));
    EXPECT_EQ(files[0].extension, u"zfp");
    EXPECT_EQ(files[0].caption, text(60178));
    EXPECT_EQ(files[0].items.size(), 4u) << "two pairs of the filter";
    // OK wrote the name, the file name and the folder.
    std::u16string name, file, folder;
    Core()->GetCurrentItemYString(619, &name, 0);
    Core()->GetCurrentItemYString(697, &file, 0);
    Core()->GetCurrentItemYString(622, &folder, 0);
    EXPECT_EQ(name, u"abc");
    EXPECT_EQ(file, u"abc.zfp");
    EXPECT_EQ(folder, u"C:\\Forms\\");
    UIProc::RegisterFormControls(false);
    UIProc::SetControlFactory(nullptr);
}

TEST(FormPaths, SplitAndFilter) {
    const auto p = UIProc::SplitPath(u"C:\\Forms\\Report-2024.zfp");
    EXPECT_EQ(p.drive, u"C:");
    EXPECT_EQ(p.folder, u"\\Forms\\");
    EXPECT_EQ(p.name, u"Report-2024");
    EXPECT_EQ(p.extension, u".zfp");
    const auto q = UIProc::SplitPath(u"name");
    EXPECT_EQ(q.drive + q.folder + q.extension, u"");
    EXPECT_EQ(q.name, u"name");
    EXPECT_EQ(UIProc::FileDialogFilter(u"A%*.a%"), std::u16string(u"A\0*.a\0\0\0", 8));
}

TEST_F(FormDialogs, EditControls) {
    UIProc::InstallControlFactory();
    UIProc::RegisterFormControls();
    // Three colour forms of the forms data folder: A unlisted, B listed, C
    // listed; their list ids 1001, 1002, 1003.
    formtest::FormFileSpec a, b, c;
    a.name = "FORMA", a.number = 1, a.listed = false, a.colour = 1, a.extended = true;
    b.name = "FORMB", b.number = 2, b.listed = true, b.colour = 1;
    c.name = "FORMC", c.number = 3, c.listed = true, c.colour = 1;
    ASSERT_TRUE(formtest::WriteFormFile(host_, "A.zfp", a));
    ASSERT_TRUE(formtest::WriteFormFile(host_, "B.zfp", b));
    ASSERT_TRUE(formtest::WriteFormFile(host_, "C.zfp", c));
    auto* core = dynamic_cast<UICore::CUICore*>(Core());
    ASSERT_NE(core, nullptr);
    // The printable forms as the data manager lists them: B and C after the
    // trays (and an item of another name at 1001's place is no form of A).
    ASSERT_TRUE(core->AddItemCopy(201, 1002, 258, u"FORMB", 0, 0));
    ASSERT_TRUE(core->AddItemCopy(201, 1003, 258, u"FORMC", 0, 0));
    SetText(622, u"");
    // The description edit takes 400 characters (its item's limit).
    ASSERT_TRUE(core->SetItemAttributeInt(624, 0, u"r", 400));

    using S = zv::InputStep;
    auto run = [&](std::vector<S> steps, std::function<void(HWND)> atHover) {
        zv::InputScript script;
        script.templateId = UIProc::kFormEditDialog;
        script.steps = std::move(steps);
        zv::SetDialogInput(script);
        zv::SetInputObserver([&](HWND dialog, const S& step) {
            if (step.op == S::Hover && atHover) atHover(dialog);
        });
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), 1253, 0, 0));
        const INT_PTR result = dialog ? dialog->DoModal(nullptr) : -1;
        zv::SetInputObserver(nullptr);
        zv::ClearInput();
        return result;
    };
    auto items201 = [&] {
        std::vector<DWORD> ids;
        Core()->GetItemIds(201, ids);
        return ids;
    };
    const std::vector<DWORD> trays = {263, 257, 258, 259, 260};
    auto with = [&](std::vector<DWORD> forms) {
        std::vector<DWORD> all = trays;
        all.insert(all.end(), forms.begin(), forms.end());
        return all;
    };
    ASSERT_EQ(items201(), with({1002, 1003}));

    // Without a chosen form OK is disabled: the click does nothing, the
    // dialog ends with its script, no file changes.
    const std::string before = FileBytes(host_ / "A.zfp");
    EXPECT_EQ(run({Step(S::Click, IDOK)}, nullptr), IDCANCEL);
    EXPECT_EQ(FileBytes(host_ / "A.zfp"), before);

    // A becomes listed: inserted before B, the next listed form.  Its
    // description of 300 characters is stored as 251.
    const std::u16string long300(300, u'd');
    EXPECT_EQ(run({Step(S::Choose, UIProc::kEdtNameCombo, u"", 1), Step(S::Hover, UIProc::kEdtNameCombo),
                   Step(S::AnswerBox, 0, u"", IDYES), Step(S::Click, IDOK)},
                  [&](HWND dialog) {
                      std::u16string edited;
                      Core()->GetCurrentItemYString(635, &edited, 0);
                      EXPECT_EQ(edited, u"FORMA");
                      SetDlgItemTextW(dialog, UIProc::kEdtDescriptText, long300.c_str());
                      ASSERT_TRUE(Core()->SelectItemById(550, 1, 0, 0));
                  }),
              IDOK);
    EXPECT_EQ(items201(), with({1001, 1002, 1003}));
    WCHAR text[400] = {};
    ASSERT_EQ(Forms::ReadFormDescription(folder_.c_str(), u"A.zfp", text, 400), 1);
    EXPECT_EQ(std::u16string(text), long300.substr(0, 251));
    BYTE listed = 0;
    ASSERT_EQ(Forms::ReadFormFileHeader(folder_.c_str(), u"A.zfp", &listed, nullptr), 1);
    EXPECT_EQ(listed, 1);
    std::u16string z;
    Core()->GetItemZText(201, 1001, &z);
    EXPECT_EQ(z, u"FORMA");
    // The dialog's changes to the core are undone by its snapshot.
    std::u16string edited;
    Core()->GetCurrentItemYString(635, &edited, 0);
    EXPECT_EQ(edited, u"");

    // C (the last) unlisted, then listed again: removed, then appended.
    auto chooseC = [&](DWORD value) {
        return run({Step(S::Choose, UIProc::kEdtNameCombo, u"", 3), Step(S::Hover, UIProc::kEdtNameCombo),
                    Step(S::AnswerBox, 0, u"", IDYES), Step(S::Click, IDOK)},
                   [&](HWND) { ASSERT_TRUE(Core()->SelectItemById(550, value, 0, 0)); });
    };
    EXPECT_EQ(chooseC(2), IDOK);
    EXPECT_EQ(items201(), with({1001, 1002}));
    EXPECT_EQ(chooseC(1), IDOK);
    EXPECT_EQ(items201(), with({1001, 1002, 1003}));
    // An item 1003 whose "z" is not the form's name stays.
    ASSERT_TRUE(Core()->SetItemText(201, 1003, u"ANOTHER"));
    EXPECT_EQ(chooseC(2), IDOK);
    EXPECT_EQ(items201(), with({1001, 1002, 1003}));
    ASSERT_EQ(Forms::ReadFormFileHeader(folder_.c_str(), u"C.zfp", &listed, nullptr), 1);
    EXPECT_EQ(listed, 0) << "the file changed all the same";

    // "No" to the question keeps the dialog open (Cancel then ends it).
    EXPECT_EQ(run({Step(S::Choose, UIProc::kEdtNameCombo, u"", 2), Step(S::AnswerBox, 0, u"", IDNO),
                   Step(S::Click, IDOK), Step(S::Click, IDCANCEL)},
                  nullptr),
              IDCANCEL);

    // Browsing to a file that is no form of the folder: entry 0, 635 and
    // 624 empty; to a form's file: that form chosen.
    std::ofstream(host_ / "notes.zfp") << "not a form";
    EXPECT_EQ(run({Step(S::AnswerFile, 0, folder_ + u"notes.zfp"), Step(S::Click, UIProc::kEdtBrowseButton),
                   Step(S::Hover, 0), Step(S::Click, IDCANCEL)},
                  [&](HWND dialog) {
                      std::u16string form, desc;
                      Core()->GetCurrentItemYString(635, &form, 0);
                      Core()->GetCurrentItemYString(624, &desc, 0);
                      EXPECT_EQ(form, u"");
                      EXPECT_EQ(desc, u"");
                      EXPECT_EQ(SendDlgItemMessageW(dialog, UIProc::kEdtNameCombo, CB_GETCURSEL, 0, 0), 0);
                  }),
              IDCANCEL);
    EXPECT_EQ(run({Step(S::AnswerFile, 0, folder_ + u"B.zfp"), Step(S::Click, UIProc::kEdtBrowseButton),
                   Step(S::Hover, 0), Step(S::Click, IDCANCEL)},
                  [&](HWND dialog) {
                      std::u16string form;
                      Core()->GetCurrentItemYString(635, &form, 0);
                      EXPECT_EQ(form, u"FORMB");
                      EXPECT_EQ(SendDlgItemMessageW(dialog, UIProc::kEdtNameCombo, CB_GETCURSEL, 0, 0), 2);
                  }),
              IDCANCEL);
    UIProc::RegisterFormControls(false);
    UIProc::SetControlFactory(nullptr);
}

namespace {

struct ListEntry {
    std::u16string text;
    DWORD data;
    bool operator==(const ListEntry&) const = default;
};
std::vector<ListEntry> Entries(HWND list) {
    std::vector<ListEntry> out;
    const LRESULT n = SendMessageW(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        WCHAR text[300] = {};
        SendMessageW(list, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        out.push_back({text, DWORD(SendMessageW(list, LB_GETITEMDATA, WPARAM(i), 0))});
    }
    return out;
}

}  // namespace

TEST_F(FormDialogs, FolderDialog) {
    UIProc::InstallControlFactory();
    UIProc::RegisterFormControls();
    std::error_code ec;
    for (const char* f : {"Forms/Alpha", "Forms/Beta/Deep", "Forms/.hidden"})
        fs::create_directories(zv::MapPath(std::u16string(u"C:\\")) / f, ec);
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string before = cwd;
    using UIProc::FolderItemData;
    const DWORD kPath = UIProc::kPathFolderPicture, kCurrent = UIProc::kCurrentFolderPicture,
                kSub = UIProc::kSubFolderPicture;
    std::map<std::u16string, std::vector<ListEntry>> lists;
    std::map<std::u16string, std::u16string> shown, stored;
    std::map<std::u16string, LRESULT> drive;
    using S = zv::InputStep;
    auto run = [&](const std::u16string& start, std::vector<S> steps) {
        SetText(628, start);
        zv::InputScript script;
        script.templateId = UIProc::kFormFolderDialog;
        script.steps = std::move(steps);
        zv::SetDialogInput(script);
        zv::SetInputObserver([&](HWND dialog, const S& step) {
            if (step.op == S::Hover && step.control == UIProc::kFolderListBox)  // a double click on the selection
                SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(UIProc::kFolderListBox, LBN_DBLCLK),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, UIProc::kFolderListBox)));
            if (step.op != S::Render) return;
            lists[step.text] = Entries(GetDlgItem(dialog, UIProc::kFolderListBox));
            shown[step.text] = ItemText(dialog, UIProc::kFldPathText);
            Core()->GetCurrentItemYString(628, &stored[step.text], 0);
            drive[step.text] = SendDlgItemMessageW(dialog, UIProc::kFldDriveCombo, CB_GETCURSEL, 0, 0);
            char now[4096] = {};
            EXPECT_EQ(std::string(getcwd(now, sizeof now)), before) << "the current directory stays";
        });
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager_.get(), 1260, 0, 0));
        const INT_PTR result = dialog ? dialog->DoModal(nullptr) : -1;
        zv::SetInputObserver(nullptr);
        zv::ClearInput();
        return result;
    };
    // Start at C:\Forms\: the chain c:\ and forms, then the sub-folders
    // (not the dot-folder); a sub-folder chosen is stored at once; Cancel
    // restores the old value.
    EXPECT_EQ(run(u"C:\\Forms\\", {Step(S::Render, 0, u"start"), Step(S::Choose, UIProc::kFolderListBox, u"", 3),
                                     Step(S::Render, 0, u"beta"), Step(S::Hover, UIProc::kFolderListBox),
                                     Step(S::Render, 0, u"into"), Step(S::Choose, UIProc::kFolderListBox, u"", 1),
                                     Step(S::Hover, UIProc::kFolderListBox), Step(S::Render, 0, u"up"),
                                     Step(S::Click, IDCANCEL)}),
              IDCANCEL);
    EXPECT_EQ(lists[u"start"], (std::vector<ListEntry>{{u"c:\\", FolderItemData(kPath, 0)},
                                                      {u"forms", FolderItemData(kCurrent, 1)},
                                                      {u"Alpha", FolderItemData(kSub, 2)},
                                                      {u"Beta", FolderItemData(kSub, 2)}}));
    EXPECT_EQ(shown[u"start"], u"C:\\Forms\\") << "as 628 holds it";
    EXPECT_GE(drive[u"start"], 0) << "drive c: chosen";
    EXPECT_EQ(stored[u"beta"], u"c:\\forms\\Beta");
    EXPECT_EQ(shown[u"beta"], u"c:\\forms\\Beta");
    // A double click on a sub-folder enters it; on a path entry goes up.
    EXPECT_EQ(lists[u"into"], (std::vector<ListEntry>{{u"c:\\", FolderItemData(kPath, 0)},
                                                     {u"forms", FolderItemData(kPath, 1)},
                                                     {u"beta", FolderItemData(kCurrent, 2)},
                                                     {u"Deep", FolderItemData(kSub, 3)}}));
    EXPECT_EQ(lists[u"up"], lists[u"start"]);
    std::u16string after;
    Core()->GetCurrentItemYString(628, &after, 0);
    EXPECT_EQ(after, u"C:\\Forms\\") << "Cancel restores the old value";

    // A starting folder that does not exist: no drive chosen, the pieces
    // without sub-folders.  OK keeps a choice.
    EXPECT_EQ(run(u"C:\\Nowhere\\Deeper", {Step(S::Render, 0, u"missing"), Step(S::Choose, UIProc::kFolderListBox, u"", 1),
                                            Step(S::Click, IDOK)}),
              IDOK);
    EXPECT_EQ(drive[u"missing"], CB_ERR);
    EXPECT_EQ(lists[u"missing"], (std::vector<ListEntry>{{u"c:\\", FolderItemData(kPath, 0)},
                                                        {u"nowhere", FolderItemData(kPath, 1)},
                                                        {u"deeper", FolderItemData(kCurrent, 2)}}));
    Core()->GetCurrentItemYString(628, &after, 0);
    EXPECT_EQ(after, u"c:\\nowhere");
    UIProc::RegisterFormControls(false);
    UIProc::SetControlFactory(nullptr);
}

TEST(FolderDialogDrawing, PictureAtTheIndentKeyedAndHighlighted) {
    // A 4 x 4 picture: pure blue at the left column, red elsewhere.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4, info.bmiHeader.biHeight = -4, info.bmiHeader.biPlanes = 1,
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP picture = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(picture, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    for (int i = 0; i < 16; ++i) px[i] = (i % 4 == 0) ? 0x0000FF : 0xFF0000;  // 0x00RRGGBB
    HWND list = zv::CreateTestWindow(nullptr, 120, 20, RGB(255, 255, 255));
    HDC dc = GetDC(list);
    const HBITMAP none[5] = {};
    const HBITMAP folders[3] = {nullptr, nullptr, picture};
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.itemID = 0;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hDC = dc;
    item.rcItem = RECT{0, 0, 120, 20};
    item.itemData = UIProc::FolderItemData(UIProc::kCurrentFolderPicture, 1);
    ASSERT_EQ(UIProc::DrawDriveOrFolderItem(&item, none, folders), 1);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    // Indent 4 x 1 + 4 = 8, top (0 + 20 - 4) / 2 = 8.
    EXPECT_EQ(GetPixel(dc, 8, 8), highlight) << "the keyed blue is the background";
    EXPECT_EQ(GetPixel(dc, 9, 8), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 7, 8), highlight);
    EXPECT_EQ(GetPixel(dc, 100, 2), highlight) << "the whole entry in the highlight colour";
    // Not selected: the window colour.
    item.itemState = 0;
    ASSERT_EQ(UIProc::DrawDriveOrFolderItem(&item, none, folders), 1);
    EXPECT_EQ(GetPixel(dc, 8, 8), GetSysColor(COLOR_WINDOW));
    item.itemID = UINT(-1);
    EXPECT_EQ(UIProc::DrawDriveOrFolderItem(&item, none, folders), 0);
    ReleaseDC(list, dc);
    DestroyWindow(list);
    DeleteObject(picture);
}
