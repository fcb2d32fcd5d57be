// The status page's images against a stored status record the test's client
// answers: toner bars measured in the pixels of a memory surface, the
// photoconductor bar's grey rest, the warning and normal marks by flag bits
// and levels, the printer picture of the installed options, and the status
// buttons.
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/guiresources.h"
#include "ui/controls/aboutcontrols.h"
#include "ui/controls/statusimages.h"
#include "ui/controls/tests/memory_surface.h"
#include "ui/controls/tests/controls_fixture.h"

namespace controls_test {
namespace {

DDI::TonerAndPhotoStatusRecord g_record{};
bool g_haveRecord = false;
int g_requestAnswer = 1;
std::vector<std::string> g_calls;

class RecordBidi : public bidi_test::RecordingBidi {
public:
    int ReadStoredStatus(UIProc::CUIProcMgr*, DDI::TonerAndPhotoStatusRecord* record) override {
        if (g_haveRecord && record != nullptr) *record = g_record;
        return g_haveRecord ? 1 : 0;
    }
    int RequestStatus(UIProc::CUIProcMgr*) override {
        g_calls.push_back("RequestStatus");
        if (g_requestAnswer) g_haveRecord = true;
        return g_requestAnswer;
    }
    int DiscardStoredStatus(UIProc::CUIProcMgr*) override {
        g_calls.push_back("Discard");
        g_haveRecord = false;
        return 1;
    }
};

// A white surface of the size an owner draw paints into.
class Surface : public MemorySurface {
public:
    using MemorySurface::MemorySurface;
    DRAWITEMSTRUCT Item(int id) {
        DRAWITEMSTRUCT d{};
        d.CtlID = UINT(id);
        d.hDC = Dc();
        d.rcItem = RECT{0, 0, Width(), Height()};
        return d;
    }
    // The columns of the middle row that are not white.
    int Inked() {
        const auto bits = Pixels();
        int n = 0;
        for (int x = 0; x < Width(); ++x)
            if ((bits[size_t(Height() / 2) * size_t(Width()) + size_t(x)] & 0xFFFFFFu) != 0xFFFFFFu) ++n;
        return n;
    }
    int NotWhite() {
        int n = 0;
        for (uint32_t p : Pixels())
            if ((p & 0xFFFFFFu) != 0xFFFFFFu) ++n;
        return n;
    }
};

class StatusImages : public Controls {
public:
    StatusImages() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        g_record = DDI::TonerAndPhotoStatusRecord{};
        g_haveRecord = true;
        g_requestAnswer = 1;
        g_calls.clear();
        DDI::SetBidiClientFactory([]() -> std::unique_ptr<DDI::IBidiClient> { return std::make_unique<RecordBidi>(); });
        MakeManager();
        if (HasFatalFailure()) return;
        manager_->SetFlags(UIProc::kMgrStatusUtility);
        Open();
    }
    void TearDown() override {
        Controls::TearDown();
        DDI::SetBidiClientFactory(nullptr);
    }
};

// Toner level 100 fills the bar, 0 draws it empty, 101 (or below 0) hides
// and disables the control; without a record it is shown disabled.
TEST_F(StatusImages, TonerBarsFollowTheirLevel) {
    UIProc::CTonerImage toner(dialog_.get(), 10015);
    toner.BindItem();
    Surface s(100, 10);
    struct Case {
        int32_t level;
        int inked;
        bool shown, enabled;
    } cases[] = {{100, 100, true, true}, {0, 0, true, true}, {50, 50, true, true},
                 {101, 0, false, false}, {-1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        g_record.levels[0] = c.level;
        s.Clear();
        DRAWITEMSTRUCT d = s.Item(10015);
        EXPECT_EQ(toner.Draw(&d), 1);
        EXPECT_EQ(s.Inked(), c.inked);
        EXPECT_EQ(Shown(10015), c.shown);
        EXPECT_EQ(IsWindowEnabled(Item(10015)) != 0, c.enabled);
    }
    g_haveRecord = false;
    DRAWITEMSTRUCT d = s.Item(10015);
    EXPECT_EQ(toner.Draw(&d), 1);
    EXPECT_TRUE(Shown(10015));
    EXPECT_FALSE(IsWindowEnabled(Item(10015)));
    // A port that cannot answer draws nothing.
    g_haveRecord = true;
    manager_->SetFlags(UIProc::kMgrStatusUtility | UIProc::kMgrFilePort);
    s.Clear();
    EXPECT_EQ(toner.Draw(&d), 0);
    EXPECT_EQ(s.Inked(), 0);
}

// With 542 at 1 the bars use bitmap 2413 when 595 is 1, else only 10015
// draws.
TEST_F(StatusImages, OneTonerPictureForAll) {
    g_record.levels[1] = 100;
    UIProc::CTonerImage cyan(dialog_.get(), 10016);
    cyan.BindItem();
    Surface s(100, 10);
    DRAWITEMSTRUCT d = s.Item(10016);
    ASSERT_EQ(cyan.Draw(&d), 1);
    const auto own = s.Pixels();
    Set(542, 1);
    Set(595, 2);
    s.Clear();
    EXPECT_EQ(cyan.Draw(&d), 1);
    EXPECT_EQ(s.Inked(), 0) << "only 10015 draws";
    Set(595, 1);
    s.Clear();
    EXPECT_EQ(cyan.Draw(&d), 1);
    EXPECT_EQ(s.Inked(), 100);
    EXPECT_NE(s.Pixels(), own) << "bitmap 2413 in place of 2414";
}

// A photoconductor level outside 0-100 is drawn as 0: the grey rest fills
// the bar.
TEST_F(StatusImages, PhotoconductorLevelsAndTheGreyRest) {
    UIProc::CPhotoConStatus photo(dialog_.get(), 10021);
    Surface s(100, 10);
    DRAWITEMSTRUCT d = s.Item(10021);
    g_record.levels[4] = 0;
    ASSERT_EQ(photo.Draw(&d), 1);
    const auto empty = s.Pixels();
    for (int32_t level : {-5, 101}) {
        g_record.levels[4] = level;
        s.Clear();
        EXPECT_EQ(photo.Draw(&d), 1);
        EXPECT_EQ(s.Pixels(), empty) << level;
    }
    g_record.levels[4] = 60;
    s.Clear();
    EXPECT_EQ(photo.Draw(&d), 1);
    EXPECT_NE(s.Pixels(), empty);
    EXPECT_EQ(s.Inked(), 100) << "level and rest together fill the width";
}

// The marks by flag bits and levels.
TEST_F(StatusImages, WarningAndNormalMarks) {
    UIProc::CTonerStsImageK tonerK(dialog_.get(), 10031);
    UIProc::CTonerStsImageY tonerY(dialog_.get(), 10034);
    UIProc::CPhotoStsImageC photoC(dialog_.get(), 10043);
    struct Case {
        uint32_t flags;
        int32_t levelK;
        bool warnK, availK, warnY, availY, warnPC, availPC;
    } cases[] = {
        {0x0001, 50, false, true, false, false, false, false},
        {0x0001, 101, false, false, false, false, false, false},  // bit 0 with level 101: neither
        {0x0101, 101, true, false, false, false, false, false},   // unless bit 8 is set
        {0x0808, 0, false, false, true, false, false, false},     // Y at level 0 of its own: warning wins
        {0x2020, 0, false, false, false, false, true, true},
        {0xFFFFFFFF, -1, true, false, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DDI::TonerAndPhotoStatusRecord r{};
        r.flags = c.flags;
        r.levels[0] = c.levelK;
        r.levels[3] = 200;
        EXPECT_EQ(tonerK.IsWarning(r), c.warnK);
        EXPECT_EQ(tonerK.IsAvailable(r), c.availK);
        EXPECT_EQ(tonerY.IsWarning(r), c.warnY);
        EXPECT_EQ(tonerY.IsAvailable(r), c.availY);
        EXPECT_EQ(photoC.IsWarning(r), c.warnPC);
        EXPECT_EQ(photoC.IsAvailable(r), c.availPC);
    }
    // Drawn: warning, normal and nothing differ in their pixels.
    Surface s(15, 15);
    auto draw = [&](uint32_t flags) {
        g_record.flags = flags;
        g_record.levels[0] = 50;
        s.Clear();
        DRAWITEMSTRUCT d = s.Item(10031);
        EXPECT_EQ(tonerK.Draw(&d), 1);
        return s.Pixels();
    };
    const auto none = draw(0), normal = draw(1), warning = draw(0x100);
    EXPECT_NE(none, normal);
    EXPECT_NE(normal, warning);
    EXPECT_EQ(s.NotWhite() > 0, true);
}

// The printer picture layers the installed options' icons and always item
// 399; a hundred paints leave the count of graphics objects as it was.
TEST_F(StatusImages, ThePrinterPictureAndItsObjects) {
    UIProc::CPrinterImage picture(dialog_.get(), 10020, 0);
    Surface s(32, 24);
    auto paint = [&]() {
        s.Clear();
        DRAWITEMSTRUCT d = s.Item(10020);
        EXPECT_EQ(picture.Draw(&d), 1);
        return s.Pixels();
    };
    Set(541, 2);
    const auto base = paint();
    EXPECT_GT(s.NotWhite(), 0) << "item 399";
    Set(541, 1);
    const auto with = paint();
    EXPECT_NE(with, base) << "the paper unit's icon over it";
    const DWORD objects = GetGuiResources(nullptr, GR_GDIOBJECTS);
    for (int i = 0; i < 100; ++i) paint();
    EXPECT_EQ(GetGuiResources(nullptr, GR_GDIOBJECTS), objects);
}

// The online-order button and the black label are disabled unless status
// is available; the get-information button by 831 and the port.
TEST_F(StatusImages, StatusButtonsDisplayRules) {
    UIProc::COrderOnlineButton order(dialog_.get(), 10028, 4);
    UIProc::CBlackLabel label(dialog_.get(), 10037);
    UIProc::CGetInformationButton get(dialog_.get(), 10172);
    EXPECT_EQ(order.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(label.MapState(UIProc::kStateShown), UIProc::kStateShown);
    EXPECT_EQ(get.MapState(UIProc::kStateShown), UIProc::kStateShown);
    manager_->SetFlags(UIProc::kMgrStatusUtility | UIProc::kMgrFilePort);
    EXPECT_EQ(order.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    EXPECT_EQ(label.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    EXPECT_EQ(get.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
    EXPECT_EQ(order.MapState(UIProc::kStateHidden), UIProc::kStateHidden);
    manager_->SetFlags(UIProc::kMgrStatusUtility);
    g_haveRecord = false;
    EXPECT_EQ(order.MapState(UIProc::kStateShown), UIProc::kStateDisabled) << "no record";
    Set(831, 1);
    EXPECT_EQ(get.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
}

// Fetching: a new record on success; a failure shows 7018 under 1240 and
// deletes the record.  The state word ends at 2.
TEST_F(StatusImages, TheGetInformationButtonFetchesTheStatus) {
    UIProc::CGetInformationButton get(dialog_.get(), 10172);
    get.BindItem();
    g_haveRecord = false;
    zv::TakeWindowEvents();
    EXPECT_EQ(get.OnClicked(), 1);
    EXPECT_EQ(g_calls, std::vector<std::string>{"RequestStatus"});
    EXPECT_TRUE(g_haveRecord);
    EXPECT_EQ(get.State(), 2u);
    g_calls.clear();
    g_requestAnswer = 0;
    EXPECT_EQ(get.OnClicked(), 1);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"RequestStatus", "Discard"}));
    EXPECT_FALSE(g_haveRecord);
    std::vector<zv::WindowEvent> boxes;
    for (auto& e : zv::TakeWindowEvents())
        if (e.kind == zv::WindowEvent::MessageBox) boxes.push_back(e);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, S(7018));
    EXPECT_EQ(boxes[0].caption, S(1240));
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The status-utility buttons start the utility's stand-in through the
// launcher with their requests: the utility buttons 0 and 1, online
// ordering 4 and the version button 2.
TEST_F(StatusImages, TheUtilityButtonsStartTheUtility) {
    std::error_code ec;
    std::filesystem::copy_file(ZV_STATUS_LIBRARY, DriverFile("zvstatus.so"), std::filesystem::copy_options::overwrite_existing, ec);
    std::filesystem::copy_file(ZV_STATUS_PROGRAM, DriverFile("zvstatusmon"), std::filesystem::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    Close();
    manager_.reset();
    manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
    bidi_test::Shared().manager = manager_.get();
    ASSERT_EQ(manager_->Initialize(nullptr, 1), 1);
    ASSERT_NE(manager_->Flags() & UIProc::kMgrStatusUtility, 0u);
    Open();
    const auto transcript = zv::MapPathUtf8("C:\\ZVStatus\\transcript.txt");
    std::filesystem::remove(transcript, ec);
    UIProc::CUtilityOstrelCtrlTmpl<UIProc::COstrelExecButton> functions(dialog_.get(), 10509, 0);
    UIProc::CUtilityOstrelCtrlTmpl<UIProc::COstrelExecButton> settings(dialog_.get(), 10510, 1);
    UIProc::COrderOnlineButton order(dialog_.get(), 10028, 4);
    UIProc::CVersionOstrelButton version(dialog_.get(), 16406);
    std::vector<std::string> entries;
    for (UIProc::COstrelExecButton* b : std::initializer_list<UIProc::COstrelExecButton*>{&functions, &settings, &order, &version}) {
        SCOPED_TRACE(b->Request());
        EXPECT_EQ(b->OnClicked(), 1);
        std::string text;
        for (int i = 0; i < 200; ++i) {
            text = settings_test::ReadText(transcript);
            size_t ends = 0;
            for (size_t at = text.find("end\n"); at != std::string::npos; at = text.find("end\n", at + 1)) ++ends;
            if (ends == entries.size() + 1) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        entries.push_back(text.substr(text.rfind("start ")));
    }
    ASSERT_EQ(entries.size(), 4u);
    // Each request starts the utility once, each with its own arguments.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j) EXPECT_NE(entries[i], entries[j]) << i << " " << j;
    // Hidden on the USB-memory port, disabled without the utility.
    manager_->SetFlags(UIProc::kMgrStatusUtility | UIProc::kMgrUsbMemoryPort);
    EXPECT_EQ(functions.MapState(UIProc::kStateShown), UIProc::kStateHidden);
    manager_->SetFlags(0);
    EXPECT_EQ(functions.MapState(UIProc::kStateShown), UIProc::kStateDisabled);
}

}  // namespace
}  // namespace controls_test
