// The help object against help files that chmcmd (fp-utils) compiles: the
// topic string, the window types defined from the file's "main" type, the
// rectangles on the virtual screen, the reused what's-this window, the
// context menu, and the files that show nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/sync/sync.h"
#include "platform/window/htmlhelp.h"
#include "platform/window/menu.h"
#include "ui/ddi/iuiresource.h"
#include "ui/framework/help.h"

namespace {

namespace fs = std::filesystem;
using UIProc::CHelp;

// UI strings from a table; the other slots are unused by the help object.
class Strings : public IUIResource {
public:
    std::map<DWORD, std::u16string> table;
    DWORD MapStringId(DWORD id) override { return id; }
    int GetString(DWORD id, std::u16string* out) override {
        auto it = table.find(id);
        if (it == table.end()) return 0;
        *out = it->second;
        return 1;
    }
    int GetBuiltinStamp(BYTE*, DWORD, int, int) override { return 0; }
    int GetBuiltinStampInfo(DWORD*, int) override { return 0; }
    HBITMAP LoadBitmap(DWORD) override { return nullptr; }
};

class Help : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = fs::temp_directory_path() / ("zv_uihelp_" + std::to_string(GetCurrentProcessId()));
        fs::create_directories(dir_ / "html");
        for (int t : {123, 124}) std::ofstream(dir_ / "html" / ("00" + std::to_string(t) + ".htm")) << "<p>" << t;
        const std::string files = "[FILES]\nhtml/00123.htm\nhtml/00124.htm\n";
        // "main": caption "Printer help", toolbar flags 0xD58, not
        // expanded, navigation type 1.
        std::ofstream(dir_ / "m.hhp") << "[OPTIONS]\nCompiled file=m.chm\nDefault topic=html/00123.htm\nTitle=T\n\n"
                                         "[WINDOWS]\nmain=\"Printer help\",\"\",\"\",\"html/00123.htm\","
                                         "\"html/00123.htm\",,,,,0x2520,222,0xD58,[10,20,400,300],0x30000,0x200,1,1,1,,0\n\n"
                                      << files;
        std::ofstream(dir_ / "n.hhp") << "[OPTIONS]\nCompiled file=n.chm\nDefault topic=html/00123.htm\nTitle=T\n\n"
                                      << files;
        if (fs::exists("/usr/bin/chmcmd"))
            built_ = std::system(("cd " + dir_.string() + " && /usr/bin/chmcmd m.hhp >/dev/null 2>&1 && " +
                                  "/usr/bin/chmcmd n.hhp >/dev/null 2>&1")
                                     .c_str()) == 0 &&
                     fs::exists(dir_ / "m.chm") && fs::exists(dir_ / "n.chm");
    }
    static void TearDownTestSuite() { fs::remove_all(dir_); }

    void SetUp() override {
#if !ZV_HAVE_CHMLIB
        GTEST_SKIP() << "built without chmlib (libchm-dev)";
#endif
        if (!built_) GTEST_SKIP() << "chmcmd (fp-utils) cannot build the help files";
        zv::SetScreenSize(1920, 1080);
        zv::ClearAnswers();
        zv::TakeWindowEvents();
        strings_.table[50590] = u"What's This?";
        owner_ = zv::CreateTestWindow(nullptr, 20, 20, 0);
    }
    void TearDown() override {
        if (owner_) DestroyWindow(owner_);
    }

    // A fresh copy of a help file: the help engine keeps window types and
    // windows per file, so each case has its own.
    static std::u16string Copy(const char* name) {
        static std::atomic<int> n{0};
        const fs::path to = dir_ / ("c" + std::to_string(++n) + "_" + name);
        fs::copy_file(dir_ / name, to);
        return zv::ToU16(to.string());
    }
    static HH_WINTYPE* Type(const std::u16string& file, const char16_t* name) {
        HH_WINTYPE* t = nullptr;
        HtmlHelpW(nullptr, (file + u">" + name).c_str(), HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&t));
        return t;
    }
    static std::vector<zv::WindowEvent> Events(zv::WindowEvent::Kind kind) {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == kind) out.push_back(e);
        return out;
    }
    static RECT WindowRect(HWND w) {
        RECT r{};
        GetWindowRect(w, &r);
        return r;
    }

    static fs::path dir_;
    static bool built_;
    Strings strings_;
    HWND owner_ = nullptr;
};
fs::path Help::dir_;
bool Help::built_ = false;

void ExpectRect(const RECT& r, LONG l, LONG t, LONG rt, LONG b) {
    EXPECT_EQ(l, r.left);
    EXPECT_EQ(t, r.top);
    EXPECT_EQ(rt, r.right);
    EXPECT_EQ(b, r.bottom);
}

TEST_F(Help, TopicWindowOfAPageWithItsWindowType) {
    CHelp help;
    help.path = Copy("m.chm");
    help.Show(owner_, &strings_, CHelp::kTopic, 123, 0);

    auto shown = Events(zv::WindowEvent::Help);
    ASSERT_EQ(1u, shown.size());
    EXPECT_EQ(help.path, shown[0].text);
    EXPECT_EQ(u"/html/00123.htm", shown[0].caption);
    ASSERT_EQ(1u, shown[0].items.size());
    EXPECT_EQ(u"ZVHelpType1", shown[0].items[0]);
    EXPECT_EQ(owner_, shown[0].owner);

    // The right third of the 1920 x 1080 screen, from 10 down to the middle + 10.
    ASSERT_NE(nullptr, help.TopicWindow());
    EXPECT_EQ(u"/html/00123.htm", zv::HelpWindowTopic(help.TopicWindow()));
    ExpectRect(WindowRect(help.TopicWindow()), 1279, 10, 1919, 550);

    HH_WINTYPE* t = Type(help.path, u"ZVHelpType1");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0xF52u, t->fsValidMembers);
    EXPECT_EQ(0x3520u, t->fsWinProperties);
    EXPECT_EQ(0u, t->dwExStyles);
    EXPECT_EQ(std::u16string(u"Printer help"), t->pszCaption);
    ExpectRect(t->rcWindowPos, 1279, 10, 1919, 550);
    EXPECT_EQ(9, t->nShowState);
    EXPECT_EQ(owner_, t->hwndCaller);
    HH_WINTYPE* main = Type(help.path, u"main");
    ASSERT_NE(nullptr, main);
    EXPECT_EQ(0xD58u, main->fsToolBarFlags);
    EXPECT_EQ(main->fsToolBarFlags, t->fsToolBarFlags);
    EXPECT_EQ(main->fNotExpanded, t->fNotExpanded);
    EXPECT_EQ(main->curNavType, t->curNavType);
    for (int i = 0; i <= HH_MAX_TABS; ++i) EXPECT_EQ(i >= 5 && i <= 10 ? 255 : i, t->tabOrder[i]) << "entry " << i;

    // A page's second Help shows the other topic in the same window.
    HWND first = help.TopicWindow();
    help.Show(owner_, &strings_, CHelp::kTopic, 124, 0);
    EXPECT_EQ(first, help.TopicWindow());
    EXPECT_EQ(u"/html/00124.htm", zv::HelpWindowTopic(first));
}

TEST_F(Help, WhatsThisRectangleFlipsAtTheScreenEdges) {
    // A quarter of the screen (480 x 270) to the right of and below the
    // cursor, to its left or above it when it would pass the edge.
    struct Case {
        int w, h;
        POINT cursor;
        RECT want;
    } cases[] = {
        {1920, 1080, {100, 100}, {100, 100, 580, 370}},
        {1920, 1080, {1440, 810}, {1440, 810, 1920, 1080}},  // exactly at the edges: no flip
        {1920, 1080, {1441, 100}, {961, 100, 1441, 370}},
        {1920, 1080, {100, 811}, {100, 541, 580, 811}},
        {1920, 1080, {1900, 1070}, {1420, 800, 1900, 1070}},
        {1024, 768, {900, 10}, {644, 10, 900, 202}},
    };
    for (const Case& c : cases) {
        const RECT r = UIProc::HelpWhatsThisRect(c.w, c.h, c.cursor);
        SCOPED_TRACE(testing::Message() << c.cursor.x << "," << c.cursor.y);
        ExpectRect(r, c.want.left, c.want.top, c.want.right, c.want.bottom);
    }
    ExpectRect(UIProc::HelpTopicRect(1024, 768), 682, 10, 1023, 394);
}

TEST_F(Help, SecondF1MovesTheWhatsThisWindow) {
    CHelp help;
    help.path = Copy("m.chm");
    SetCursorPos(100, 100);
    help.Show(owner_, &strings_, CHelp::kWhatsThis, 123, 0);
    HWND w = help.WhatsThisWindow();
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(u"/html/00123.htm", zv::HelpWindowTopic(w));
    ExpectRect(WindowRect(w), 100, 100, 580, 370);
    HH_WINTYPE* t = Type(help.path, u"ZVHelpType2");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(0xD58u, t->fsValidMembers);
    EXPECT_EQ(0u, t->fsWinProperties);
    EXPECT_EQ(0x80u, t->dwExStyles);
    EXPECT_EQ(std::u16string(u"Printer help"), t->pszCaption);
    EXPECT_EQ(9, t->nShowState);
    EXPECT_EQ(255, t->tabOrder[5]);
    EXPECT_EQ(11, t->tabOrder[11]);
    auto first = Events(zv::WindowEvent::Help);
    ASSERT_EQ(1u, first.size());
    EXPECT_EQ(u"ZVHelpType2", first[0].items.at(0));

    // F1 on another control near the bottom right corner: the same window,
    // moved beside the cursor, with the other topic.
    SetCursorPos(1700, 1000);
    help.Show(owner_, &strings_, CHelp::kWhatsThis, 124, 0);
    EXPECT_EQ(w, help.WhatsThisWindow());
    EXPECT_EQ(u"/html/00124.htm", zv::HelpWindowTopic(w));
    ExpectRect(WindowRect(w), 1220, 730, 1700, 1000);
    auto second = Events(zv::WindowEvent::Help);
    ASSERT_EQ(1u, second.size());
    ExpectRect(second[0].rect, 1220, 730, 1700, 1000);
}

TEST_F(Help, ContextMenuOffersTheWhatsThisWindow) {
    CHelp help;
    help.path = Copy("m.chm");
    SetCursorPos(200, 300);

    // Dismissed: nothing opens.
    zv::QueueMenuAnswer(0);
    help.Show(owner_, &strings_, CHelp::kContextMenu, 123, 50590);
    auto all = zv::TakeWindowEvents();
    ASSERT_EQ(1u, all.size());
    EXPECT_EQ(zv::WindowEvent::Menu, all[0].kind);
    ASSERT_EQ(1u, all[0].items.size());
    EXPECT_EQ(u"1 What's This?", all[0].items[0]);
    EXPECT_EQ(nullptr, help.WhatsThisWindow());

    // A menu string that does not exist: no menu, nothing shown.
    help.Show(owner_, &strings_, CHelp::kContextMenu, 123, 4711);
    help.Show(owner_, nullptr, CHelp::kContextMenu, 123, 50590);
    EXPECT_TRUE(zv::TakeWindowEvents().empty());

    // The item chosen: the what's-this window at the cursor.
    zv::QueueMenuAnswer(1);
    help.Show(owner_, &strings_, CHelp::kContextMenu, 123, 50590);
    ASSERT_NE(nullptr, help.WhatsThisWindow());
    ExpectRect(WindowRect(help.WhatsThisWindow()), 200, 300, 680, 570);
    EXPECT_EQ(1u, Events(zv::WindowEvent::Help).size());
}

TEST_F(Help, FilesThatShowNothingOrChooseTheirOwnWindow) {
    {
        // No such file: asked, nothing shown, no window type.
        CHelp help;
        help.path = u"/nonexistent/help/ZVHLP0409.chm";
        help.Show(owner_, &strings_, CHelp::kTopic, 123, 0);
        help.Show(owner_, &strings_, CHelp::kWhatsThis, 123, 0);
        EXPECT_EQ(nullptr, help.TopicWindow());
        EXPECT_EQ(nullptr, help.WhatsThisWindow());
        for (const auto& e : Events(zv::WindowEvent::Help)) EXPECT_EQ(0, e.result);
        EXPECT_EQ(nullptr, Type(help.path, u"ZVHelpType1"));
    }
    {
        // A file without "main": no type of its own, the topic still asked
        // for in the type's name and shown where the help engine puts it.
        CHelp help;
        help.path = Copy("n.chm");
        help.Show(owner_, &strings_, CHelp::kTopic, 123, 0);
        EXPECT_EQ(nullptr, Type(help.path, u"ZVHelpType1"));
        auto shown = Events(zv::WindowEvent::Help);
        ASSERT_EQ(1u, shown.size());
        EXPECT_EQ(u"ZVHelpType1", shown[0].items.at(0));
        EXPECT_NE(nullptr, help.TopicWindow());
        // A topic the file does not hold shows nothing.
        help.Show(owner_, &strings_, CHelp::kWhatsThis, 999, 0);
        EXPECT_EQ(nullptr, help.WhatsThisWindow());
    }
    {
        // The manager's path is in Windows form.
        const fs::path under = zv::MapPathUtf8("C:\\ZVHelpTest\\ZVHLP0409.chm");
        ASSERT_FALSE(under.empty());
        fs::create_directories(under.parent_path());
        fs::copy_file(dir_ / "m.chm", under, fs::copy_options::overwrite_existing);
        CHelp help;
        help.path = u"C:\\ZVHelpTest\\ZVHLP0409.chm";
        help.Show(owner_, &strings_, CHelp::kTopic, 123, 0);
        EXPECT_NE(nullptr, help.TopicWindow());
        EXPECT_NE(nullptr, Type(help.path, u"ZVHelpType1")) << "its \"main\" read";
        fs::remove_all(under.parent_path());
    }
    {
        // Other types do nothing.
        zv::TakeWindowEvents();
        CHelp help;
        help.path = Copy("m.chm");
        help.Show(owner_, &strings_, 3, 123, 0);
        help.Show(owner_, &strings_, -1, 123, 0);
        EXPECT_TRUE(zv::TakeWindowEvents().empty());
    }
}

TEST_F(Help, DestructorClosesBothWindows) {
    HWND topic = nullptr, whatsThis = nullptr;
    {
        CHelp help;
        help.path = Copy("m.chm");
        help.Show(owner_, &strings_, CHelp::kTopic, 123, 0);
        help.Show(owner_, &strings_, CHelp::kWhatsThis, 124, 0);
        topic = help.TopicWindow();
        whatsThis = help.WhatsThisWindow();
        ASSERT_NE(nullptr, topic);
        ASSERT_NE(nullptr, whatsThis);
        ASSERT_NE(topic, whatsThis);
    }
    int closes = 0;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_CLOSE && (m.hwnd == topic || m.hwnd == whatsThis)) ++closes;
        DispatchMessageW(&m);
    }
    EXPECT_EQ(2, closes);
    EXPECT_FALSE(IsWindow(topic));
    EXPECT_FALSE(IsWindow(whatsThis));
}

}  // namespace
