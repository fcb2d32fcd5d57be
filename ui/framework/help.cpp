// The help object: the topic window and the what's-this window, shown
// through HTML Help bound at run time.
#include "ui/framework/help.h"

#include <cstdio>
#include <cstring>

#include "platform/base/strings.h"
#include "platform/gdi/ddi.h"
#include "platform/gdi/gdi.h"
#include "platform/module/module.h"
#include "platform/window/htmlhelp.h"
#include "platform/window/menu.h"
#include "ui/ddi/iuiresource.h"

namespace UIProc {

namespace {

// These names tie two steps together: DefineWindowType registers a type under its name, and
// TopicString ends in that name so the topic opens in that window.
constexpr const WCHAR* kTopicType = u"ZVHelpType1";
constexpr const WCHAR* kWhatsThisType = u"ZVHelpType2";

using HtmlHelpFn = HWND (*)(HWND, LPCWSTR, UINT, DWORD_PTR);

// HtmlHelpW of the help engine's module, bound once; null when the module
// or the entry cannot be found (then no help is shown).
HtmlHelpFn HtmlHelp() {
    // A failure is remembered as well, so later calls do not try to load again. The module is not
    // freed here, which keeps the pointer valid.
    static const HtmlHelpFn fn = [] {
        HMODULE module = LoadLibraryW(u"hhctrl.ocx");
        return module != nullptr ? reinterpret_cast<HtmlHelpFn>(GetProcAddress(module, "HtmlHelpW")) : nullptr;
    }();
    return fn;
}

// "%s::/html/%05d.htm>%s".
std::u16string TopicString(const std::u16string& path, DWORD topic, const WCHAR* type) {
    // Topic 12 of "a.chm" with the topic type gives "a.chm::/html/00012.htm>ZVHelpType1". A longer
    // number is not cut: ten digits are the most a DWORD needs, and 16 characters hold them.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%05u", unsigned(topic));
    return path + u"::/html/" + zv::ToU16(digits) + u".htm>" + type;
}

SIZE ScreenSize() {
    // Every display DC answers HORZRES and VERTRES with the screen's size;
    // the screen's own DC is taken, whatever the owner window.
    SIZE s{0, 0};
    if (HDC dc = GetDC(nullptr)) {
        s.cx = GetDeviceCaps(dc, HORZRES);
        s.cy = GetDeviceCaps(dc, VERTRES);
        ReleaseDC(nullptr, dc);
    }
    return s;
}

POINT Cursor() {
    POINT p{0, 0};
    GetCursorPos(&p);
    return p;
}

// Defines the window type from the help file's type "main"; nothing when
// the file has none.
void DefineWindowType(HtmlHelpFn help, const std::u16string& path, HWND owner, bool topicType) {
    HH_WINTYPE* main = nullptr;
    const std::u16string mainName = path + u">main";
    if (help(owner, mainName.c_str(), HH_GET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&main)) == nullptr ||
        main == nullptr)
        return;
    std::u16string caption;
    if (main->pszCaption != nullptr) {
        // The flag tells how the file's caption is stored; without it the pointer leads to ANSI
        // text and has to be converted.
        if (main->fUniCodeStrings)
            caption = main->pszCaption;
        else
            caption = zv::MbToU16(reinterpret_cast<const char*>(main->pszCaption), CP_ACP);
    }
    HH_WINTYPE t;
    std::memset(&t, 0, sizeof t);
    t.cbStruct = int(sizeof t);
    t.fUniCodeStrings = TRUE;
    t.pszType = topicType ? kTopicType : kWhatsThisType;
    // Tells HTML Help which members of the structure to read, so the mask has to be kept in step
    // with the members filled in below.
    t.fsValidMembers = topicType ? 0xF52 : 0xD58;
    t.fsWinProperties = topicType ? 0x3520 : 0;
    t.dwExStyles = topicType ? 0 : 0x80;
    // The structure only borrows the text; caption lives until after the HH_SET_WIN_TYPE call.
    t.pszCaption = caption.c_str();
    const SIZE screen = ScreenSize();
    t.rcWindowPos = topicType ? HelpTopicRect(screen.cx, screen.cy) : HelpWhatsThisRect(screen.cx, screen.cy, Cursor());
    t.nShowState = 9;
    t.hwndCaller = owner;
    t.fsToolBarFlags = main->fsToolBarFlags;
    t.fNotExpanded = main->fNotExpanded;
    t.curNavType = main->curNavType;
    // The array has HH_MAX_TABS + 1 places, hence the <=. Places 5 to 10 get 255, the others their
    // own index.
    for (int i = 0; i <= HH_MAX_TABS; ++i) t.tabOrder[i] = BYTE(i >= 5 && i <= 10 ? 255 : i);
    help(owner, path.c_str(), HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&t));
}

}  // namespace

// The right third of the screen, half its height: 1920 by 1080 gives left 1279, top 10, right
// 1919, bottom 550.
RECT HelpTopicRect(int w, int h) { return RECT{w - w / 3 - 1, 10, w - 1, h / 2 + 10}; }

// A quarter of the screen each way, starting at the cursor and flipped to its other side where it
// would run over the edge. On 1920 by 1080 with the cursor at (1800, 100), 1800 + 480 passes 1920,
// so left is 1320 and right 1800; 100 + 270 fits, so top is 100 and bottom 370.
RECT HelpWhatsThisRect(int w, int h, POINT cursor) {
    RECT r;
    if (cursor.x + w / 4 > w) {
        r.left = cursor.x - w / 4;
        r.right = cursor.x;
    } else {
        r.left = cursor.x;
        r.right = cursor.x + w / 4;
    }
    if (cursor.y + h / 4 > h) {
        r.top = cursor.y - h / 4;
        r.bottom = cursor.y;
    } else {
        r.top = cursor.y;
        r.bottom = cursor.y + h / 4;
    }
    return r;
}

CHelp::~CHelp() {
    // The user may have closed the window already, hence IsWindow. The close is posted, so the
    // destructor does not wait for the window to handle it.
    if (topicWindow_ != nullptr && IsWindow(topicWindow_)) PostMessageW(topicWindow_, WM_CLOSE, 0, 0);
    if (whatsThisWindow_ != nullptr && IsWindow(whatsThisWindow_)) PostMessageW(whatsThisWindow_, WM_CLOSE, 0, 0);
    path.clear();
}

void CHelp::Show(HWND owner, IUIResource* resources, int type, DWORD topic, DWORD menuStringId) {
    if (type != kWhatsThis && type != kTopic && type != kContextMenu) return;
    // The menu is only a step before the what's-this window: choosing its one entry continues
    // below as kWhatsThis would.
    if (type == kContextMenu) {
        std::u16string text;
        if (resources == nullptr || !resources->GetString(menuStringId, &text)) return;
        HMENU menu = CreatePopupMenu();
        if (menu == nullptr) return;
        int chosen = 0;
        if (AppendMenuW(menu, MF_STRING, 1, text.c_str())) {
            const POINT at = Cursor();
            // With TPM_RETURNCMD the result is the chosen entry's id, here 1, or 0 when the menu
            // is dismissed.
            chosen = TrackPopupMenu(menu, TPM_RETURNCMD, at.x, at.y, 0, owner, nullptr);
        }
        DestroyMenu(menu);
        if (chosen != 1) return;
    }
    HtmlHelpFn help = HtmlHelp();
    if (help == nullptr) return;
    if (type == kTopic) {
        // Defined before each display, so the window type exists when the topic string names it.
        DefineWindowType(help, path, owner, true);
        topicWindow_ = help(owner, TopicString(path, topic, kTopicType).c_str(), HH_DISPLAY_TOPIC, 0);
        return;
    }
    // A window still open is moved to the cursor and reused; only without one is the type defined
    // anew.
    if (whatsThisWindow_ != nullptr && IsWindow(whatsThisWindow_)) {
        const SIZE screen = ScreenSize();
        const RECT r = HelpWhatsThisRect(screen.cx, screen.cy, Cursor());
        // MoveWindow takes a width and a height, not the right and bottom edges.
        MoveWindow(whatsThisWindow_, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
        InvalidateRect(whatsThisWindow_, nullptr, TRUE);
        UpdateWindow(whatsThisWindow_);
    } else {
        DefineWindowType(help, path, owner, false);
    }
    // The handle is kept for the next call's reuse and for the destructor's close.
    whatsThisWindow_ = help(owner, TopicString(path, topic, kWhatsThisType).c_str(), HH_DISPLAY_TOPIC, 0);
}

}  // namespace UIProc
