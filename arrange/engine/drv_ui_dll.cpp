/*
 * Talks to a driver UI library that is loaded at run time, and rebuilds job settings records
 * through its validation. CDrvUIDll::Load finds the library, opens a context and fills the default
 * DEVMODE; the text and template calls need that context, look up their export and pass the
 * context along. ValidateRecord starts from the default DEVMODE, runs ValidatePrint twice and
 * writes the target after the second success. CDrvDialog keeps a reference to the binding and uses
 * it again on closing, so the binding has to outlive the dialog.
 */
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/drv_dialog.h"

#include <algorithm>
#include <cstring>

#include "arrange/engine/driver_modules.h"
#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr {

namespace jsr = spoolstream::jsr;

namespace {

// Record fields of the paper's size the validation takes (tenths of a mm).
constexpr size_t kRecordPaperWidth = 670;
constexpr size_t kRecordPaperLength = 672;

}  // namespace

// Stops at the first character that is not a digit: " -12x" gives -12, and a sign alone gives 0.
int32_t DynamicNumber(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // The cap lies one above the largest int32, so the clamp below gives 2147483647 for a positive
    // overflow and -2147483648 for a negative one. A further digit makes about 21 thousand
    // million, which int64_t holds, and is capped again.
    if (v > 0x7FFFFFFF) v = 0x80000000LL;  // saturate; never overflows
  }
  v = negative ? -v : v;
  return static_cast<int32_t>(std::max<int64_t>(std::min<int64_t>(v, 0x7FFFFFFF), -0x7FFFFFFF - 1));
}

namespace {

template <class F>
void SplitAtCommas(std::u16string text, F append) {
  // A comma at the start ends the loop, and the rest goes out uncut: "1,2" gives "1" and "2",
  // "1,,2" gives "1" and ",2", and an empty text gives one empty piece.
  for (size_t comma; (comma = text.find(u',')) != std::u16string::npos && comma > 0;) {
    append(text.substr(0, comma));
    text.erase(0, comma + 1);
  }
  append(text);
}

}  // namespace

std::vector<std::u16string> SplitDynamicText(const std::u16string& text) {
  std::vector<std::u16string> list;
  SplitAtCommas(text, [&](const std::u16string& piece) { list.push_back(piece); });
  return list;
}

namespace {

void CopyWord(uint8_t* to, size_t toOff, const uint8_t* from, size_t fromOff) {
  le::put16(to, toOff, le::get16(from, fromOff));
}

}  // namespace

CDrvUIDll::~CDrvUIDll() {
  if (!module_) return;
  // The context is closed first, because the exit function lives in the library that is freed
  // next.
  if (context_)
    if (auto exit = Export<ui::ZVMIResourceExitFn>(ui::kResourceExit)) exit(context_);
  FreeLibrary(module_);
}

// After a false return module_ and context_ may still be set; the destructor releases them.
bool CDrvUIDll::Load() {
  char path[MAX_PATH] = {};
  if (!GetDriverModulePath(kUserIFModule, path, app_.driverDataFile.c_str())) return false;
  module_ = LoadLibraryA(path);
  if (!module_) return false;
  auto init = Export<ui::ZVMIResourceInitFn>(ui::kResourceInit);
  if (!init) return false;
  const std::u16string dataFile = MbToU16(app_.driverDataFile);
  context_ = init(app_.printerName.c_str(), app_.key.c_str(), dataFile.c_str());
  if (!context_) return false;
  auto validate = Export<ui::ValidateZVMIPrintFn>(ui::kValidatePrint);
  // No DEVMODE goes in here; the library writes its values straight into defaultDevmode_, without
  // the separate buffers that ValidatePrint uses.
  if (!validate || !validate(app_.printer, nullptr, defaultDevmode_.data(), ui::kReasonStart)) return false;
  le::put32(defaultDevmode_.data(), ui::kDevmodeFlagsWord,
            le::get32(defaultDevmode_.data(), ui::kDevmodeFlagsWord) & ~0x180u);
  return true;
}

std::u16string CDrvUIDll::GetString(UINT id) const {
  auto get = context_ ? Export<ui::ZVMIGetStringFn>(ui::kGetString) : nullptr;
  LPCWSTR text = get ? get(context_, id) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

const void* CDrvUIDll::GetDlgTemplate(UINT id) const {
  auto get = context_ ? Export<ui::ZVMIGetDlgTemplateFn>(ui::kGetDlgTemplate) : nullptr;
  return get ? get(context_, id) : nullptr;
}

std::u16string CDrvUIDll::GetHelpPath() const {
  auto get = context_ ? Export<ui::ZVMIGetHelpPathFn>(ui::kGetHelpPath) : nullptr;
  LPCWSTR text = get ? get(context_) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

std::u16string CDrvUIDll::DynamicText(UINT id) const {
  auto get = context_ ? Export<ui::ZVMIGetDynamicDataFn>(ui::kGetDynamicData) : nullptr;
  LPCWSTR text = get ? get(context_, id) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

// Items are added behind what the list already holds. A missing text counts as empty and so still
// adds one item, the number 0.
void CDrvUIDll::GetDynamicList(UINT id, std::vector<int32_t>* list) const {
  if (!list) return;
  SplitAtCommas(DynamicText(id), [&](const std::u16string& piece) { list->push_back(DynamicNumber(piece)); });
}

void CDrvUIDll::GetDynamicTextList(UINT id, std::vector<std::u16string>* list) const {
  if (!list) return;
  SplitAtCommas(DynamicText(id), [&](const std::u16string& piece) { list->push_back(piece); });
}

bool CDrvUIDll::ValidatePrint(uint8_t* devmode, int reason) const {
  auto validate = devmode ? Export<ui::ValidateZVMIPrintFn>(ui::kValidatePrint) : nullptr;
  if (!validate) return false;
  // The library works on two separate buffers, so the caller's bytes change after a success and
  // not before.
  Devmode in, out{};
  std::memcpy(in.data(), devmode, in.size());
  if (reason == ui::kReasonPrintPath) le::put16(in.data(), ui::kDevmodeReasonWord, 101);
  if (!validate(app_.printer, in.data(), out.data(), reason)) return false;
  std::memcpy(devmode, out.data(), out.size());
  return true;
}

// The target is written after both validations, so a refusal leaves it untouched. Nothing is read
// from the source once the target is written, which lets both be the same buffer.
bool CDrvUIDll::ValidateRecord(const uint8_t* s, uint8_t* t) const {
  if (!s || !t) return false;
  // 1. The default DEVMODE, validated for the print path.
  Devmode d = defaultDevmode_;
  if (!ValidatePrint(d.data(), ui::kReasonPrintPath)) return false;
  uint8_t* dm = d.data();
  // 2. The record's paper, orientation, copies, source, quality and colour.
  uint32_t fields = le::get32(dm, ui::kDmFields) | ui::kFieldOrientation | ui::kFieldPaperSize;
  CopyWord(dm, ui::kDmOrientation, s, jsr::kOrientation);
  CopyWord(dm, ui::kDmPaperSize, s, jsr::kPaperCode);
  // Length and width go in where the validated default already has their field bits; the bits are
  // not added here.
  if (fields & ui::kFieldPaperLength) CopyWord(dm, ui::kDmPaperLength, s, kRecordPaperLength);
  if (fields & ui::kFieldPaperWidth) CopyWord(dm, ui::kDmPaperWidth, s, kRecordPaperWidth);
  CopyWord(dm, ui::kDmCopies, s, jsr::kCopies);
  fields |= ui::kFieldCopies;
  CopyWord(dm, ui::kDmDefaultSource, s, jsr::kPaperSource);
  fields |= ui::kFieldDefaultSource;
  if (s[jsr::kJobOptions2764] & 0x40) {
    CopyWord(dm, ui::kDmPrintQuality, s, jsr::kResolutionX);
    fields |= ui::kFieldPrintQuality;
  } else {
    // With the bit clear, the quality left in the DEVMODE does not count as set.
    fields &= ~ui::kFieldPrintQuality;
  }
  CopyWord(dm, ui::kDmColor, s, jsr::kColor);
  fields |= ui::kFieldColor;
  // 3. Monochrome carried as colour on a colour printer becomes monochrome.
  const bool colourPrinter = app_.colorDevice != 0 && app_.languageFlag != 8;
  // The library is shown plain monochrome (1); step 8 puts mode 2 and the mark back into the
  // target.
  if (colourPrinter && le::get16(s, jsr::kColor) == 2 && (le::get32(s, jsr::kJobOptions2760) & 0x10000)) {
    le::put32(dm, ui::kDevmodeColourFlags, le::get32(dm, ui::kDevmodeColourFlags) & ~0x10000u);
    le::put16(dm, ui::kDmColor, 1);
  }
  // 4. Duplex from the layout flags, the duplex kind and the orientation.
  if (fields & ui::kFieldDuplex) {
    const uint16_t orientation = le::get16(s, jsr::kOrientation);
    if (le::get16(s, jsr::kLayoutFlags) & jsr::kLayoutDuplex) {
      const uint16_t kind = le::get16(s, jsr::kDuplexWord688);
      // Portrait (1) with kind 0 or 2 gives 2, a turn on the long edge, and landscape gives 3, on
      // the short edge; kind 1 swaps the two. Another kind keeps the value of the validated
      // default.
      if (kind == 0 || kind == 2)
        le::put16(dm, ui::kDmDuplex, orientation == 1 ? 2 : 3);
      else if (kind == 1)
        le::put16(dm, ui::kDmDuplex, orientation == 1 ? 3 : 2);
    } else {
      le::put16(dm, ui::kDmDuplex, 1);
    }
  }
  // 5. Collation.
  if (s[jsr::kJobOptions2764] & 0x20) {
    CopyWord(dm, ui::kDmCollate, s, jsr::kCollate);
    fields |= ui::kFieldCollate;
  } else {
    fields &= ~ui::kFieldCollate;
  }
  le::put32(dm, ui::kDmFields, fields);
  // 6. The record's private part, validated again.
  std::memcpy(dm + jsr::kDevmodePublicSize, s + jsr::kPrivate, jsr::kPrivateSize);
  if (!ValidatePrint(dm, ui::kReasonPrintPath)) return false;
  // 7. The target: the record with the validated private part and values.
  std::memmove(t, s, jsr::kSize);
  std::memcpy(t + jsr::kPrivate, dm + jsr::kDevmodePublicSize, jsr::kPrivateSize);
  // The library may have changed these values, so they come from the DEVMODE and not from the
  // source.
  CopyWord(t, jsr::kPaperCode, dm, ui::kDmPaperSize);
  CopyWord(t, jsr::kCopies, dm, ui::kDmCopies);
  CopyWord(t, jsr::kOrientation, dm, ui::kDmOrientation);
  CopyWord(t, jsr::kColor, dm, ui::kDmColor);
  CopyWord(t, jsr::kPaperSource, dm, ui::kDmDefaultSource);
  // 8. A colour printer carries monochrome as colour mode 2 with bit 16.
  if (colourPrinter && le::get16(dm, ui::kDmColor) == 1) {
    le::put32(t, jsr::kJobOptions2760, le::get32(t, jsr::kJobOptions2760) | 0x10000);
    le::put16(t, jsr::kColor, 2);
  }
  return true;
}

CDrvDialog::~CDrvDialog() { Close(); }

void CDrvDialog::Close() {
  if (!dialog_) return;
  if (auto exit = ui_.Export<ui::ExternalDlgExitFn>(ui::kDlgExit)) exit(dialog_);
  dialog_ = nullptr;
}

// The old dialog is gone even when the new one cannot be built; IsOpen is then false.
bool CDrvDialog::Init(const uint8_t* devmode) {
  Close();
  auto init = ui_.Export<ui::ExternalDlgInitFn>(ui::kDlgInit);
  if (!init) return false;
  const ArrangerContext& app = ui_.App();
  dialog_ = init(app.printerName.c_str(), app.printer, devmode, app.idDisplay ? TRUE : FALSE);
  return dialog_ != nullptr;
}

int CDrvDialog::Show(HWND parent, int subDialog) {
  auto show = dialog_ ? ui_.Export<ui::ExternalDlgShowFn>(ui::kDlgShow) : nullptr;
  return show ? show(dialog_, parent, subDialog) : 2;
}

int CDrvDialog::GetDevmode(uint8_t* devmode) {
  auto get = dialog_ ? ui_.Export<ui::ExternalDlgGetDevmodeFn>(ui::kDlgGetDevmode) : nullptr;
  return get ? get(dialog_, devmode) : 0;
}

}  // namespace zv::arr
