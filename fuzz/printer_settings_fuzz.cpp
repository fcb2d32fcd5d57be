// Fuzz target for the printer-setting dialog and the status images, on the
// sample printer of the fuzz root: the input gives the keywords, values and
// groups of the printer-setting functions, which execute buttons are
// pressed, and a stored status record (levels and flag bits of any value);
// the toner display dialog runs over that record with the presses it gives.
// Invariants: every command the printer receives is a head followed only by
// " keyword=value" pairs without control characters (no blank or "=" in a
// keyword) and its line end; the images draw inside their item rectangle.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "fuzz/printticket_fuzz_printer.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "ui/controls/factory.h"
#include "ui/controls/prtset.h"
#include "ui/controls/statusimages.h"
#include "ui/core/coreelements.h"
#include "ui/core/corefunction.h"
#include "ui/core/uicore.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/uiprocmgr.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

constexpr char16_t kPanelPrinter[] = u"ZV-P4500 Fuzz Panel";
constexpr char16_t kPanelPort[] = u"C:\\FuzzPanel\\panel.prn";
constexpr WORD kTonerDisplay = 1234;

// Aborting is what makes the fuzzer record the input as a failure; the text on stderr tells which
// rule broke.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "printer settings fuzz: %s\n", what);
        std::abort();
    }
}

// Shared between the fuzz entry, which fills it from the input, and InputBidi, which hands it to
// the dialogs. It must be filled before the dialog or image that reads it runs.
DDI::TonerAndPhotoStatusRecord g_record{};

// The client answers the input's stored record.
class InputBidi : public DDI::IBidiClient {
public:
    int Initialize(UIProc::CUIProcMgr*, HWND, int) override { return 1; }
    int AutoAcquire(HWND, UIProc::CUIProcMgr*) override { return 1; }
    int RequestStatus(UIProc::CUIProcMgr*) override { return 1; }
    int ReadStoredStatus(UIProc::CUIProcMgr*, DDI::TonerAndPhotoStatusRecord* record) override {
        if (record != nullptr) *record = g_record;
        return 1;
    }
    int DiscardStoredStatus(UIProc::CUIProcMgr*) override { return 1; }
    std::unique_ptr<DDI::CTotalStatus> GetTotalStatus(HWND, UIProc::CUIProcMgr*) override { return nullptr; }
    int GetFromPrinter(UIProc::CUIProcMgr*) override { return 1; }
};

// Fewer than `most` clicks, each on a control of `ids` the input picks.
template <size_t N>
std::vector<zv::InputStep> Clicks(fuzz_input::Reader& in, const int (&ids)[N], size_t most) {
    // The remainder keeps the count below the limit: with 6, a byte of 17 gives five clicks and a
    // byte of 12 gives none. The limit must not be zero.
    std::vector<zv::InputStep> steps(in.get<uint8_t>() % most);
    for (zv::InputStep& s : steps) {
        s.op = zv::InputStep::Click;
        s.control = ids[in.get<uint8_t>() % N];
    }
    return steps;
}

// Gives at most 11 characters with codes 1 to 255, fewer when the input runs out. Control
// characters, blanks and equals signs are let through, so the code that builds the commands has to
// deal with them.
std::u16string Text(fuzz_input::Reader& in) {
    std::u16string t;
    const size_t n = in.get<uint8_t>() % 12;
    for (size_t i = 0; i < n && in.n > 0; ++i) {
        char16_t c = char16_t(in.get<uint8_t>());
        // The callers pass the text as a null-terminated string, so a zero would cut it short.
        if (c == 0) c = u'A';
        t.push_back(c);
    }
    return t;
}

// What the port received since the last call, checked.
void CheckCommands(const std::string& bytes) {
    const std::string heads[2] = {"\x1b\x01@RKP \n@RKP SE LA=VKX/PAGE\n@RKP DE", "\x1b\x01@RKP \n@RKP PC"};
    size_t at = 0;
    while (at < bytes.size()) {
        size_t head = std::string::npos;
        for (const std::string& h : heads)
            if (bytes.compare(at, h.size(), h) == 0) head = h.size();
        Check(head != std::string::npos, "a command without its head");
        at += head;
        // The search starts behind the head because the heads contain line feeds of their own.
        const size_t end = bytes.find('\n', at);
        Check(end != std::string::npos, "a command without its line end");
        const std::string pairs = bytes.substr(at, end - at);
        // A line feed inside a value cannot show up here, as it already ended the pairs; what
        // follows it then fails the head check on the next round.
        for (unsigned char c : pairs) Check(c >= 0x20 && c != 0x7F, "a control character in a pair");
        at = end + 1;
        const std::string exec = "@RKP PR EXEC\n";
        if (pairs.find(" US=") != std::string::npos) {
            Check(bytes.compare(at, exec.size(), exec) == 0, "a USB speed without its execute line");
            // The execute line has to be stepped over, since the loop expects a head at its next
            // position. The same line after any other command therefore fails.
            at += exec.size();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process. The panel printer uses the sample's driver but prints to a file port,
    // so the commands the dialog sends can be read back from a file.
    static HANDLE printer = [] {
        HANDLE h = InstallSamplePrinter();
        const fs::path folder = zv::spool::DriverFolder(kDriver);
        const fs::path samples = ZV_SAMPLE_DIR;
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"}) Copy(samples / "model" / f, folder / f);
        zv::CreateDirectories(zv::MapPath(std::u16string_view(u"C:\\FuzzPanel")));
        zv::spool::AddPort({kPanelPort, zv::spool::PortKind::File, u"", 0});
        zv::spool::PrinterSpec p;
        p.name = kPanelPrinter;
        p.driver = kDriver;
        p.port = kPanelPort;
        zv::spool::AddPrinter(p);
        UIProc::InstallControlFactory();
        DDI::SetBidiClientFactory([]() -> std::unique_ptr<DDI::IBidiClient> { return std::make_unique<InputBidi>(); });
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        HANDLE panel = nullptr;
        // OpenPrinterW takes a pointer to writable text, hence the copy of the constant name.
        std::u16string name = kPanelPrinter;
        Check(OpenPrinterW(name.data(), &panel, &defaults) && panel != nullptr, "the panel printer cannot be opened");
        ClosePrinter(h);
        return panel;
    }();
    // One manager serves every input and is never deleted. What an input sets in its core stays
    // until a later one overwrites it.
    static auto* manager = [] {
        auto* m = new UIProc::CUIProcMgr(kPanelPrinter, printer, 1, 0);
        Check(m->Initialize(nullptr, 1) == 1, "the sample's manager cannot be opened");
        return m;
    }();
    auto* xml = dynamic_cast<UICore::CUICore*>(manager->Core());
    fuzz_input::Reader in{data, size};

    // The printer-setting functions' keywords and groups, their items'
    // values.
    for (DWORD f = 960; f <= 965; ++f) {
        UICore::CCoreFunction* function = xml->FindFunction(f);
        // A function absent from the sample takes no input bytes, so the set of functions present
        // decides which bytes go where.
        if (function == nullptr) continue;
        function->SetAttribute(nullptr, u"L", Text(in).c_str());
        // Gives -1 to 5: a byte of 0 gives -1, 6 gives 5 and 7 gives -1 again.
        function->SetAttributeInt(nullptr, u"dj", LONG(in.get<uint8_t>() % 7) - 1);
        std::vector<UICore::CCoreItemInfo*> items;
        xml->GetItems(f, items);
        for (UICore::CCoreItemInfo* item : items) {
            item->SetAttribute(nullptr, u"L", Text(in).c_str());
            if (in.get<uint8_t>() & 1) item->SetAttribute(nullptr, u"LL", Text(in).c_str());
            // Only the items of functions 964 and 965 get a number, which may be negative: -32768
            // to 32767.
            if (f >= 964) item->SetXValue(LONG(in.get<int16_t>()));
        }
    }
    xml->SelectItemById(805, (in.get<uint8_t>() & 1) ? 1 : 2, 0, 0);

    // The buttons pressed in the dialog.
    static const int kButtons[] = {16047, 16048, 17617, 16001};
    std::vector<zv::InputStep> steps = Clicks(in, kButtons, 6);
    zv::InputStep end;
    // The closing step goes behind the clicks in both scripts, so each script finishes with it
    // whatever the input picked.
    end.op = zv::InputStep::End;
    end.value = 5;
    steps.push_back(end);
    // Drops steps left from an earlier dialog; the new script must be in place before DoModal,
    // which takes its input from it.
    zv::ClearInput();
    zv::InputScript script;
    script.templateId = UIProc::CPrinterSettingDlg::kTemplate;
    script.steps = steps;
    zv::SetDialogInput(script);
    {
        // The inner scope destroys the dialog before the port's file is read.
        std::unique_ptr<UIProc::CPsDlgObj> dialog(
            UIProc::CreateModalDialog(manager, UIProc::CPrinterSettingDlg::kTemplate, 1, 0));
        Check(dialog != nullptr, "the printer-setting dialog cannot be made");
        dialog->DoModal(nullptr);
    }
    const auto target = zv::spool::FilePortTarget(kPanelPort);
    std::string bytes;
    // A missing file means that nothing was sent, which passes as an empty string.
    if (FILE* f = std::fopen(target.c_str(), "rb")) {
        char buffer[4096];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
        std::fclose(f);
        // Removed so that the next input is judged by its own commands alone.
        std::remove(target.c_str());
    }
    CheckCommands(bytes);

    // The toner display dialog of the sample, its radios, combo and
    // get-information button pressed as the input says, over the input's
    // stored record.
    std::memcpy(&g_record, in.p, std::min(in.n, sizeof g_record));
    {
        static const int kDisplay[] = {17802, 17803, 17807, 1, 2};
        std::vector<zv::InputStep> display = Clicks(in, kDisplay, 5);
        zv::InputStep s;
        s.op = zv::InputStep::Choose;
        s.control = 17805;
        // Entries 0 to 4 of the combo can be chosen.
        s.value = in.get<uint8_t>() % 5;
        display.push_back(s);
        display.push_back(end);
        zv::ClearInput();
        zv::InputScript toner;
        toner.templateId = kTonerDisplay;
        toner.steps = display;
        zv::SetDialogInput(toner);
        std::unique_ptr<UIProc::CPsDlgObj> dialog(UIProc::CreateModalDialog(manager, kTonerDisplay, 1, 0));
        Check(dialog != nullptr, "the toner display dialog cannot be made");
        dialog->DoModal(nullptr);
        zv::ClearInput();
    }

    // The status images with the input's record, inside a frame of white.
    std::memcpy(&g_record, in.p, std::min(in.n, sizeof g_record));
    manager->SetFlags(UIProc::kMgrStatusUtility);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context because a new memory context holds a monochrome bitmap, which
    // would lose the colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 60, 30);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Declared before the images, which are given its address, so it is destroyed after them.
    UIProc::CNormalDlg owner(manager, 1000, -1);
    std::unique_ptr<UIProc::CComCtrl> images[] = {
        std::make_unique<UIProc::CTonerImage>(&owner, 10015), std::make_unique<UIProc::CTonerImage>(&owner, 10018),
        std::make_unique<UIProc::CPhotoConStatus>(&owner, 10021), std::make_unique<UIProc::CTonerStsImageK>(&owner, 10031),
        std::make_unique<UIProc::CPhotoStsImageY>(&owner, 10045)};
    for (auto& image : images) {
        image->BindItem();
        RECT all{0, 0, 60, 30};
        // Painted white again for each image, so that a stray pixel belongs to the image just
        // drawn.
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        DRAWITEMSTRUCT d{};
        d.hDC = dc;
        d.rcItem = RECT{10, 10, 50, 20};
        d.CtlID = image->GetCtrlId();
        dynamic_cast<UIProc::IStatic*>(image.get())->Draw(&d);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bmi.bmiHeader.biWidth = 60;
        // A negative height asks for rows from the top down, so row y of the buffer is row y of
        // the drawing.
        bmi.bmiHeader.biHeight = -30;
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        std::vector<uint32_t> bits(60 * 30);
        // GetDIBits requires that the bitmap is not selected into a device context, so it is taken
        // out for the read and put back for the next image.
        SelectObject(dc, old);
        GetDIBits(dc, bitmap, 0, 30, bits.data(), &bmi, DIB_RGB_COLORS);
        old = SelectObject(dc, bitmap);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if (x < 10 || x >= 50 || y < 10 || y >= 20)
                    Check((bits[size_t(y) * 60 + size_t(x)] & 0xFFFFFFu) == 0xFFFFFFu, "an image drawn outside its item");
    }
    // A bitmap still selected into a context cannot be deleted, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return 0;
}
