// The help engine's stand-in: recorded requests, kept window types, help
// windows of the model, topics looked up in CHM files with chmlib.
#include "platform/window/htmlhelp.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/window/model.h"

#if ZV_HAVE_CHMLIB
#include <chm_lib.h>
#endif

namespace {

struct WinType {
  HH_WINTYPE t{};
  std::u16string type, caption, toc, index, file, home;  // the strings the copy points to
};

struct Help {
  std::map<std::pair<std::u16string, std::u16string>, std::shared_ptr<WinType>> types;  // (file, type)
  std::map<std::pair<std::u16string, std::u16string>, HWND> windows;
  std::map<HWND, std::u16string> topics;
};

Help& H() {
  static Help* h = new Help;
  return *h;
}

std::u16string Lower(const std::u16string& s) { return zv::win::Lower(s); }

// The help engine's system module is a known module of the loader: its name
// stands for the library that holds this stand-in (never a file found in a
// folder), so a caller that binds HtmlHelpW at run time finds it here.
const bool kHhctrlKnown = zv::SubstituteModuleHolding("hhctrl", reinterpret_cast<const void*>(&HtmlHelpW));

// "file::/topic>type" into its parts.
void Split(const std::u16string& all, std::u16string* file, std::u16string* topic, std::u16string* type) {
  std::u16string rest = all;
  const size_t gt = rest.rfind(u'>');
  if (gt != std::u16string::npos) {
    *type = rest.substr(gt + 1);
    rest.erase(gt);
  }
  const size_t sep = rest.find(u"::");
  if (sep != std::u16string::npos) {
    *topic = rest.substr(sep + 2);
    rest.erase(sep);
  }
  *file = rest;
}

// The help file as the host names it: callers give Windows-form paths
// ("C:\ProgramData\...") as well as host paths.
std::string HostPath(const std::u16string& file) { return zv::MapPath(file).string(); }

// A window type the help file defines: its #WINDOWS entries (a count, the
// entry size, then the 32-bit layout of the type with its strings as
// offsets into #STRINGS). Null when the file has no such type.
std::shared_ptr<WinType> FileWinType(const std::u16string& file, const std::u16string& type) {
  std::string windows, strings;
  const std::string path = HostPath(file);
  if (!zv::ReadHelpTopic(path, "/#WINDOWS", &windows) || !zv::ReadHelpTopic(path, "/#STRINGS", &strings) ||
      windows.size() < 8)
    return nullptr;
  auto u32 = [&](size_t at) -> uint32_t {
    if (at + 4 > windows.size()) return 0;
    return uint32_t(uint8_t(windows[at])) | uint32_t(uint8_t(windows[at + 1])) << 8 |
           uint32_t(uint8_t(windows[at + 2])) << 16 | uint32_t(uint8_t(windows[at + 3])) << 24;
  };
  auto text = [&](uint32_t offset) -> std::u16string {
    if (offset == 0 || offset >= strings.size()) return {};
    return zv::MbToU16(std::string(strings.c_str() + offset), 1252);
  };
  const uint32_t count = u32(0), size = u32(4);
  if (size < 0xC4) return nullptr;
  for (uint32_t i = 0; i < count && 8 + uint64_t(i + 1) * size <= windows.size(); ++i) {
    const size_t e = 8 + size_t(i) * size;
    if (zv::win::Lower(text(u32(e + 0x08))) != zv::win::Lower(type)) continue;
    auto w = std::make_shared<WinType>();
    HH_WINTYPE& t = w->t;
    t.cbStruct = sizeof(HH_WINTYPE);
    t.fUniCodeStrings = TRUE;
    w->type = text(u32(e + 0x08));
    w->caption = text(u32(e + 0x14));
    w->toc = text(u32(e + 0x60));
    w->index = text(u32(e + 0x64));
    w->file = text(u32(e + 0x68));
    w->home = text(u32(e + 0x6C));
    t.pszType = w->type.c_str();
    t.pszCaption = w->caption.c_str();
    t.pszToc = w->toc.c_str();
    t.pszIndex = w->index.c_str();
    t.pszFile = w->file.c_str();
    t.pszHome = w->home.c_str();
    t.fsValidMembers = u32(e + 0x0C);
    t.fsWinProperties = u32(e + 0x10);
    t.dwStyles = u32(e + 0x18);
    t.dwExStyles = u32(e + 0x1C);
    t.rcWindowPos = RECT{LONG(u32(e + 0x20)), LONG(u32(e + 0x24)), LONG(u32(e + 0x28)), LONG(u32(e + 0x2C))};
    t.nShowState = int(u32(e + 0x30));
    t.iNavWidth = int(u32(e + 0x4C));
    t.rcHTML = RECT{LONG(u32(e + 0x50)), LONG(u32(e + 0x54)), LONG(u32(e + 0x58)), LONG(u32(e + 0x5C))};
    t.fsToolBarFlags = u32(e + 0x70);
    t.fNotExpanded = BOOL(u32(e + 0x74));
    t.curNavType = int(u32(e + 0x78));
    t.tabpos = int(u32(e + 0x7C));
    t.idNotify = int(u32(e + 0x80));
    for (int k = 0; k <= HH_MAX_TABS; ++k) t.tabOrder[k] = BYTE(windows[e + 0x84 + size_t(k)]);
    t.cHistory = int(u32(e + 0x98));
    t.rcMinSize = RECT{LONG(u32(e + 0xAC)), LONG(u32(e + 0xB0)), LONG(u32(e + 0xB4)), LONG(u32(e + 0xB8))};
    return w;
  }
  return nullptr;
}

}  // namespace

bool zv::ReadHelpTopic(const std::string& path, const std::string& topic, std::string* bytes) {
#if ZV_HAVE_CHMLIB
  chmFile* f = chm_open(path.c_str());
  if (!f) return false;
  chmUnitInfo ui{};
  const std::string object = topic.empty() || topic[0] != '/' ? "/" + topic : topic;
  bool found = chm_resolve_object(f, object.c_str(), &ui) == CHM_RESOLVE_SUCCESS;
  if (found && bytes) {
    bytes->assign(size_t(ui.length), '\0');
    const LONGINT64 got = chm_retrieve_object(f, &ui, reinterpret_cast<unsigned char*>(bytes->data()), 0,
                                              LONGINT64(ui.length));
    found = got == LONGINT64(ui.length);
  }
  chm_close(f);
  return found;
#else
  (void)path;
  (void)topic;
  (void)bytes;
  return false;
#endif
}

std::u16string zv::HelpWindowTopic(HWND help) {
  std::lock_guard g(zv::win::Mu());
  auto it = H().topics.find(help);
  return it == H().topics.end() ? std::u16string() : it->second;
}

extern "C" HWND HtmlHelpW(HWND caller, LPCWSTR fileArg, UINT command, DWORD_PTR data) {
  std::u16string file, topic, type;
  Split(zv::win::Text(fileArg), &file, &topic, &type);
  const std::u16string key = Lower(file);
  switch (command) {
    case HH_SET_WIN_TYPE: {
      const auto* t = reinterpret_cast<const HH_WINTYPE*>(data);
      if (!t || !t->pszType || t->cbStruct < int(sizeof(HH_WINTYPE))) return nullptr;
      auto w = std::make_shared<WinType>();
      w->t = *t;
      w->type = zv::win::Text(t->pszType);
      w->caption = zv::win::Text(t->pszCaption);
      w->t.pszType = w->type.c_str();
      w->t.pszCaption = t->pszCaption ? w->caption.c_str() : nullptr;
      // The other strings are the caller's; they are not kept.
      w->t.pszToc = w->t.pszIndex = w->t.pszFile = w->t.pszHome = nullptr;
      w->t.pszJump1 = w->t.pszJump2 = w->t.pszUrlJump1 = w->t.pszUrlJump2 = w->t.pszCustomTabs = nullptr;
      std::lock_guard g(zv::win::Mu());
      H().types[{key, w->type}] = w;
      return caller ? caller : reinterpret_cast<HWND>(uintptr_t(1));
    }
    case HH_GET_WIN_TYPE: {
      auto** out = reinterpret_cast<HH_WINTYPE**>(data);
      if (!out) return nullptr;
      {
        std::lock_guard g(zv::win::Mu());
        auto it = H().types.find({key, type});
        if (it != H().types.end()) {
          *out = &it->second->t;
          return caller ? caller : reinterpret_cast<HWND>(uintptr_t(1));
        }
      }
      // A type the help file defines, kept from then on.
      auto w = FileWinType(file, type);
      if (!w) return nullptr;
      std::lock_guard g(zv::win::Mu());
      auto& kept = H().types[{key, type}];
      if (!kept) kept = w;
      *out = &kept->t;
      return caller ? caller : reinterpret_cast<HWND>(uintptr_t(1));
    }
    case HH_DISPLAY_TOC: {
      // Recorded; the stand-in has no contents pane to show.
      zv::WindowEvent e;
      e.kind = zv::WindowEvent::Help;
      e.owner = caller;
      e.text = file;
      e.style = command;
      e.items = {type};
      zv::RecordWindowEvent(std::move(e));
      return nullptr;
    }
    case HH_DISPLAY_TOPIC: {
      zv::WindowEvent e;
      e.kind = zv::WindowEvent::Help;
      e.owner = caller;
      e.text = file;
      e.caption = topic;
      e.style = command;
      e.items = {type};
      std::shared_ptr<WinType> wt;
      {
        std::lock_guard g(zv::win::Mu());
        auto it = H().types.find({key, type});
        if (it != H().types.end()) wt = it->second;
      }
      if (wt) e.rect = wt->t.rcWindowPos;
      HWND shown = nullptr;
      if (zv::ReadHelpTopic(HostPath(file), zv::ToUtf8(topic), nullptr)) {
        {
          std::lock_guard g(zv::win::Mu());
          auto it = H().windows.find({key, type});
          if (it != H().windows.end() && IsWindow(it->second)) shown = it->second;
        }
        const RECT r = wt ? wt->t.rcWindowPos : RECT{0, 0, 800, 600};
        if (!shown) {
          shown = CreateWindowExW(0, u"zvhelpwindow", topic.c_str(), WS_POPUP, r.left, r.top,
                                  std::max<LONG>(r.right - r.left, 1), std::max<LONG>(r.bottom - r.top, 1), nullptr,
                                  nullptr, nullptr, nullptr);
        } else {
          // The type's window stays where it is (its caller may have moved
          // it); it shows the new topic.
          SetWindowTextW(shown, topic.c_str());
        }
        if (shown) {
          ShowWindow(shown, SW_SHOW);
          GetWindowRect(shown, &e.rect);
          std::lock_guard g(zv::win::Mu());
          H().windows[{key, type}] = shown;
          H().topics[shown] = topic;
        }
      }
      e.result = reinterpret_cast<INT_PTR>(shown);
      zv::RecordWindowEvent(std::move(e));
      return shown;
    }
    case HH_CLOSE_ALL: {
      std::map<std::pair<std::u16string, std::u16string>, HWND> all;
      {
        std::lock_guard g(zv::win::Mu());
        all.swap(H().windows);
        H().topics.clear();
      }
      for (auto& [k, h] : all)
        if (IsWindow(h)) DestroyWindow(h);
      return nullptr;
    }
  }
  return nullptr;
}
