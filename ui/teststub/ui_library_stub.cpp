// A test stand-in of the driver UI library, for the spooler hook's and the
// job arranger's tests (the library itself is another module's). It is built
// in two forms: complete, and (ZV_UI_STUB_PARTIAL) with only the context and
// the validation, for the callers' handling of missing exports.
//
// For the hook: the status utility and the password dialog append each call
// to the file $ZV_UI_STUB_LOG. The dialog answers $ZV_UI_STUB_ANSWER (default
// 1) and, on 1, writes the texts of $ZV_UI_STUB_TEXTS ("password,user,job",
// an empty part leaves that field) into the block.
//
// For the arranger: a resource context with the texts 10000 to 10142
// ("Text <id>"; an unknown id gives an empty text), the dynamic data 1000,
// 1004, 1034, 1040, 1042, 1058 and 32782 to 32784, the dialog templates 100,
// 101, 102, 156 and 157 (forms with their control ids, buttons but in 101
// and 102, the views' forms, whose controls have their own classes), a help path,
// all texts handed out in one shared buffer; ValidateZVMIPrint, which writes
// a recognisable 7,000-byte DEVMODE (the input, or a default one) and can
// refuse; the external dialog with a scripted end code; and the device
// capabilities 2, 7, 16, 25, 29 and 32. $ZV_UI_STUB_LANGUAGE replaces the
// first page-language name, $ZV_UI_STUB_DIALOG_END the dialog's end code.
#include "ui/teststub/ui_library_stub.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "arrange/engine/ui_abi.h"
#include "platform/base/endian.h"
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"
#include "platform/spool/printerui.h"
#include "ui/module/printexports.h"

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("ZV_UI_STUB_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}
// The helpers marked unused serve exports that the partial library leaves out.
[[maybe_unused]] std::string Text(const char* p, size_t n) { return std::string(p, strnlen(p, n)); }

ZvUiStubState g_state;

// Contexts and dialogs: the library's objects, destroyed by either exit.
struct Object {
  virtual ~Object() = default;
};
struct Context : Object {
  Context() { ++g_state.contexts; }
  ~Context() override { --g_state.contexts; }
};
struct Dialog : Object {
  Dialog() { ++g_state.dialogs; }
  ~Dialog() override { --g_state.dialogs; }
  std::vector<uint8_t> devmode = std::vector<uint8_t>(7000, 0);
};

// One shared result buffer for every text handed out.
std::u16string g_buffer;
[[maybe_unused]] LPCWSTR Hand(const std::u16string& s) {
  g_buffer = s;
  return g_buffer.c_str();
}

[[maybe_unused]] std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

constexpr size_t kFlagsWord = 2348;

void DefaultDevmode(uint8_t* d) {
  using namespace zv::le;
  std::memset(d, 0, 7000);
  const char16_t name[] = u"ZV Test Printer";
  for (size_t i = 0; name[i]; ++i) put16(d, 2 * i, name[i]);
  put16(d, 64, 0x401);
  put16(d, 66, 0x500);
  put16(d, 68, 220);
  put16(d, 70, 6780);
  put32(d, 72, 0x1 | 0x2 | 0x4 | 0x8 | 0x100 | 0x200 | 0x400 | 0x800 | 0x1000 | 0x8000);
  put16(d, 76, 1);     // portrait
  put16(d, 78, 9);     // A4
  put16(d, 80, 2970);
  put16(d, 82, 2100);
  put16(d, 86, 1);     // copies
  put16(d, 88, 263);   // source
  put16(d, 90, 600);
  put16(d, 92, 2);     // colour
  put16(d, 94, 1);     // one-sided
  put16(d, 100, 0);
  put16(d, 220, 6780); // the private part's size word
  std::memcpy(d + 6990, "ZVUISTUB", 8);  // recognisable
}

// An in-memory dialog template: DLGTEMPLATE, no menu, class or title, then
// one button item per control id, each DWORD-aligned.
// A form (a view's child dialog) or, popup, a dialog of its own.
[[maybe_unused]] std::vector<uint8_t> Template(std::initializer_list<uint16_t> ids, bool popup = false) {
  std::vector<uint8_t> t(24, 0);
  zv::le::put32(t.data(), 0, (popup ? 0x80000000 : 0x40000000) | 0x00C00000);  // WS_POPUP or WS_CHILD, WS_CAPTION
  zv::le::put16(t.data(), 8, static_cast<uint16_t>(ids.size()));
  zv::le::put16(t.data(), 14, 200);
  zv::le::put16(t.data(), 16, 100);
  for (uint16_t id : ids) {
    while (t.size() % 4) t.push_back(0);
    size_t at = t.size();
    t.resize(at + 26, 0);  // the item ends with its creation-data count (0)
    zv::le::put32(t.data(), at, 0x50000000);  // WS_CHILD | WS_VISIBLE
    zv::le::put16(t.data(), at + 12, 50);
    zv::le::put16(t.data(), at + 14, 14);
    zv::le::put16(t.data(), at + 16, id);
    zv::le::put16(t.data(), at + 18, 0xFFFF);
    zv::le::put16(t.data(), at + 20, 0x0080);  // button
  }
  return t;
}

// A child form whose items name their classes: the job list view's form.
struct FormItem {
  uint16_t id;
  const char16_t* cls;
  uint32_t style;
  int16_t x, y, cx, cy;
};
[[maybe_unused]] std::vector<uint8_t> Form(std::initializer_list<FormItem> items, int16_t cx, int16_t cy) {
  std::vector<uint8_t> t(24, 0);
  zv::le::put32(t.data(), 0, 0x40000000 | 0x00C00000);
  zv::le::put16(t.data(), 8, static_cast<uint16_t>(items.size()));
  zv::le::put16(t.data(), 14, static_cast<uint16_t>(cx));
  zv::le::put16(t.data(), 16, static_cast<uint16_t>(cy));
  for (const FormItem& i : items) {
    while (t.size() % 4) t.push_back(0);
    size_t at = t.size();
    t.resize(at + 18, 0);
    zv::le::put32(t.data(), at, i.style);
    zv::le::put16(t.data(), at + 8, static_cast<uint16_t>(i.x));
    zv::le::put16(t.data(), at + 10, static_cast<uint16_t>(i.y));
    zv::le::put16(t.data(), at + 12, static_cast<uint16_t>(i.cx));
    zv::le::put16(t.data(), at + 14, static_cast<uint16_t>(i.cy));
    zv::le::put16(t.data(), at + 16, i.id);
    for (const char16_t* c = i.cls; *c; ++c) t.push_back(uint8_t(*c)), t.push_back(uint8_t(*c >> 8));
    t.insert(t.end(), 6, 0);  // the class's terminator, an empty title, no creation data
  }
  return t;
}

int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : def;
}

}  // namespace

ZV_EXPORT ZvUiStubState* ZvUiStubGetState() { return &g_state; }

ZV_EXPORT void* ZVMIResourceInit(LPCWSTR printer, LPCWSTR driver, LPCWSTR dataFile) {
  if (!printer || !driver || !dataFile) return nullptr;
  Log("context " + std::string(printer, printer + std::char_traits<char16_t>::length(printer)));
  return new Context;
}

ZV_EXPORT BOOL ValidateZVMIPrint(HANDLE printer, const void* in, void* out, int reason) {
  if (!printer || !out) return 0;
  ++g_state.validations;
  g_state.lastReason = reason;
  g_state.lastWord2380 = in ? zv::le::get16(in, 2380) : 0;
  if (in) std::memcpy(g_state.lastInput, in, 7000);
  if (g_state.refuseValidation || EnvInt("ZV_UI_STUB_REFUSE", 0)) return 0;
  if (g_state.refuseAfter >= 0 && g_state.validations > g_state.refuseAfter) return 0;
  uint8_t* d = static_cast<uint8_t*>(out);
  if (in)
    std::memcpy(d, in, 7000);
  else
    DefaultDevmode(d);
  // A validated DEVMODE carries the library's marks in its flags word.
  zv::le::put32(d, kFlagsWord, zv::le::get32(d, kFlagsWord) | 0x40 | 0x80 | 0x100);
  return 1;
}

#ifndef ZV_UI_STUB_PARTIAL

ZV_EXPORT WORD ExecuteOstrel(HANDLE printer, DWORD jobId) {
  Log("ostrel " + std::to_string(jobId) + (printer ? " printer" : " no-printer"));
  return 1;
}
ZV_CHECK_PROC_TYPE(ExecuteOstrel, PFN_ExecuteOstrel);

ZV_EXPORT int DispPasswordDialog(HANDLE printer, void* block, HWND parent) {
  const char* b = static_cast<const char*>(block);
  bool tailZero = true;
  for (int i = 40; i < 76; ++i) tailZero = tailZero && b[i] == 0;
  Log("dialog " + Text(b, 8) + "|" + Text(b + 8, 16) + "|" + Text(b + 24, 16) + (tailZero ? "" : " tail!") +
      (printer ? " printer" : " no-printer") + (parent ? " parent" : ""));
  const char* a = std::getenv("ZV_UI_STUB_ANSWER");
  int answer = a ? std::atoi(a) : 1;
  if (answer == 1) {
    if (const char* t = std::getenv("ZV_UI_STUB_TEXTS")) {
      std::string s = t;
      size_t c1 = s.find(','), c2 = s.find(',', c1 + 1);
      std::string parts[3] = {s.substr(0, c1), s.substr(c1 + 1, c2 - c1 - 1), s.substr(c2 + 1)};
      const size_t off[3] = {0, 8, 24}, size[3] = {8, 16, 16};
      for (int i = 0; i < 3; ++i)
        if (!parts[i].empty()) {
          std::memset(static_cast<char*>(block) + off[i], 0, size[i]);
          std::memcpy(static_cast<char*>(block) + off[i], parts[i].data(), std::min(parts[i].size(), size[i] - 1));
        }
    }
  }
  return answer;
}
ZV_CHECK_PROC_TYPE(DispPasswordDialog, PFN_DispPasswordDialog);

ZV_EXPORT void ZVMIResourceExit(void* object) { delete static_cast<Object*>(object); }

ZV_EXPORT LPCWSTR ZVMIGetString(void* context, UINT id) {
  if (!context) return nullptr;
  if (id < 10000 || id > 10142) return Hand(u"");
  if (id == 10003) return Hand(u"Combinable: %s (%s, %s)");
  return Hand(Wide("Text " + std::to_string(id)));
}

ZV_EXPORT LPCWSTR ZVMIGetDynamicData(void* context, UINT id) {
  if (!context) return nullptr;
  switch (id) {
    case 1000: return Hand(u"MS Shell Dlg 2,8,9");
    case 1004: return Hand(u"1,,3");
    case 1034: return Hand(u"1 Plain,2 Recycled,3 Thick");
    case 1040: return Hand(u"1,99,10");
    case 1042: return Hand(u"0,50,5");
    case 1058: return Hand(u"");
    case 32782: return Hand(u",7");
    case 32783: return Hand(u"1 A4,2 A3");
    case 32784: return Hand(u"9,8,12,13");
    default: return nullptr;
  }
}

ZV_EXPORT const void* ZVMIGetDlgTemplate(void* context, UINT id) {
  if (!context) return nullptr;
  static const std::vector<uint8_t> about = Template({1050, 1051, 1}, true),
                                    list = Form({{1000, u"SysListView32", 0x5081000D, 7, 15, 300, 150},
                                                 {1001, u"SysTreeView32", 0x50810027, 353, 15, 160, 150},
                                                 {1014, u"Button", 0x50010000, 315, 70, 30, 20},
                                                 {1024, u"Button", 0x50010000, 315, 95, 30, 20},
                                                 {1025, u"Button", 0x50010000, 353, 170, 78, 14},
                                                 {1026, u"Button", 0x50010000, 435, 170, 78, 14},
                                                 {155, u"Static", 0x50000000, 7, 184, 200, 110},
                                                 {1002, u"Static", 0x50000000, 215, 250, 60, 9},
                                                 {1009, u"Button", 0x50010000, 215, 264, 22, 14},
                                                 {1010, u"Button", 0x50010000, 240, 264, 22, 14},
                                                 {1007, u"Button", 0x50010000, 265, 264, 22, 14},
                                                 {1008, u"Button", 0x50010000, 290, 264, 22, 14},
                                                 {1047, u"Static", 0x50000003, 215, 190, 20, 20},
                                                 {1048, u"Static", 0x50000003, 240, 190, 20, 20},
                                                 {1011, u"Button", 0x50010000, 353, 200, 50, 36},
                                                 {1012, u"Button", 0x50010000, 408, 200, 50, 36},
                                                 {1013, u"Button", 0x50010000, 463, 200, 50, 36},
                                                 {1028, u"Static", 0x50000003, 7, 304, 20, 20},
                                                 {1027, u"Static", 0x50000000, 30, 310, 300, 9}},
                                                520, 330),
                                    layout = Form({{1003, u"SysTreeView32", 0x50810027, 7, 15, 160, 250},
                                                   {1004, u"SysListView32", 0x5081000D, 175, 15, 338, 250},
                                                   {1011, u"Button", 0x50010000, 180, 280, 50, 36},
                                                   {1012, u"Button", 0x50010000, 235, 280, 50, 36},
                                                   {1013, u"Button", 0x50010000, 290, 280, 50, 36},
                                                   {1025, u"Button", 0x50010000, 355, 280, 78, 14},
                                                   {1026, u"Button", 0x50010000, 435, 280, 78, 14},
                                                   {1047, u"Static", 0x50000003, 355, 300, 20, 20},
                                                   {1048, u"Static", 0x50000003, 380, 300, 20, 20},
                                                   {1030, u"Static", 0x50000003, 7, 304, 20, 20},
                                                   {1029, u"Static", 0x50000000, 30, 310, 300, 9}},
                                                  520, 330),
                                    print = Template({1, 2, 1017, 1020}, true),
                                    extended = Template({1, 2, 1034, 1038, 1041}, true);
  switch (id) {
    case 100: return about.data();
    case 101: return list.data();
    case 102: return layout.data();
    case 156: return print.data();
    case 157: return extended.data();
    default: return nullptr;
  }
}

ZV_EXPORT LPCWSTR ZVMIGetHelpPath(void* context) {
  if (!context) return nullptr;
  return Hand(u"C:\\Driver\\zvarrange.chm");
}

ZV_EXPORT void* ExternalDlgInit(LPCWSTR printerName, HANDLE printer, const void* devmode, BOOL idDisplay) {
  if (!printer || !printerName) return nullptr;
  auto* d = new Dialog;
  if (devmode)
    std::memcpy(d->devmode.data(), devmode, 7000);
  else
    DefaultDevmode(d->devmode.data());
  ++g_state.dialogInits;
  g_state.lastIdDisplay = idDisplay;
  return d;
}

ZV_EXPORT int ExternalDlgShow(void* dialog, HWND parent, int subDialog) {
  if (!dialog) return 2;
  g_state.lastParent = parent;
  g_state.lastSubDialog = subDialog;
  return EnvInt("ZV_UI_STUB_DIALOG_END", g_state.dialogEnd);
}

ZV_EXPORT int ExternalDlgGetDevmode(void* dialog, void* devmode) {
  if (!dialog || !devmode) return 0;
  uint8_t* out = static_cast<uint8_t*>(devmode);
  std::memcpy(out, static_cast<Dialog*>(dialog)->devmode.data(), 7000);
  zv::le::put32(out, kFlagsWord, zv::le::get32(out, kFlagsWord) & ~0x180u);
  return 1;
}

ZV_EXPORT void ExternalDlgExit(void* dialog) {
  if (!dialog) return;
  ++g_state.dialogExits;
  delete static_cast<Object*>(dialog);
}
ZV_CHECK_PROC_TYPE(ZVMIResourceInit, zv::arr::ui::ZVMIResourceInitFn);
ZV_CHECK_PROC_TYPE(ZVMIResourceExit, zv::arr::ui::ZVMIResourceExitFn);
ZV_CHECK_PROC_TYPE(ZVMIGetString, zv::arr::ui::ZVMIGetStringFn);
ZV_CHECK_PROC_TYPE(ZVMIGetDlgTemplate, zv::arr::ui::ZVMIGetDlgTemplateFn);
ZV_CHECK_PROC_TYPE(ZVMIGetDynamicData, zv::arr::ui::ZVMIGetDynamicDataFn);
ZV_CHECK_PROC_TYPE(ZVMIGetHelpPath, zv::arr::ui::ZVMIGetHelpPathFn);
ZV_CHECK_PROC_TYPE(ValidateZVMIPrint, zv::arr::ui::ValidateZVMIPrintFn);
ZV_CHECK_PROC_TYPE(ExternalDlgInit, zv::arr::ui::ExternalDlgInitFn);
ZV_CHECK_PROC_TYPE(ExternalDlgShow, zv::arr::ui::ExternalDlgShowFn);
ZV_CHECK_PROC_TYPE(ExternalDlgGetDevmode, zv::arr::ui::ExternalDlgGetDevmodeFn);
ZV_CHECK_PROC_TYPE(ExternalDlgExit, zv::arr::ui::ExternalDlgExitFn);

ZV_EXPORT DWORD DrvDeviceCapabilities(HANDLE printer, LPWSTR, WORD capability, void* outputBuffer, PDEVMODEW) {
  if (!printer) return static_cast<DWORD>(-1);
  auto* output = static_cast<LPWSTR>(outputBuffer);
  auto names = [&](std::initializer_list<std::u16string> list) -> DWORD {
    if (output) {
      size_t i = 0;
      for (const auto& n : list) {
        std::memset(output + 64 * i, 0, 128);
        std::memcpy(output + 64 * i, n.data(), 2 * std::min<size_t>(n.size(), 63));
        ++i;
      }
    }
    return static_cast<DWORD>(list.size());
  };
  switch (capability) {
    case 2: {
      static const WORD papers[] = {9, 8, 12, 13, 11};
      if (output) std::memcpy(output, papers, sizeof papers);
      return 5;
    }
    case 7: return 1;
    case 16: return names({u"A4", u"A3", u"B4", u"B5", u"A5"});
    case 25: {
      const char* l = std::getenv("ZV_UI_STUB_LANGUAGE");
      return names({l ? Wide(l) : u"VKX/Page", u"RKP"});
    }
    case 29: return names({u"A4", u"A3"});
    case 32: return 1;
    default: return static_cast<DWORD>(-1);
  }
}
ZV_CHECK_PROC_TYPE(DrvDeviceCapabilities, PFN_DrvDeviceCapabilities);

#else

ZV_EXPORT void ZVMIResourceExit(void* object) { delete static_cast<Object*>(object); }

#endif
