// The binding to the driver UI library (the driver INI's UserIFModule): one
// per process. It loads the library, opens a resource context for the
// printer, keeps the printer's default DEVMODE and forwards texts, dialog
// templates, the help path, comma-separated data lists and DEVMODE
// validation. Every export is looked up at the time of each call. With the
// library, the context or an export missing, every call gives null, an empty
// text, 0 or false.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "arrange/engine/context.h"
#include "arrange/engine/ui_abi.h"
#include "platform/base/types.h"
#include "platform/module/module.h"

namespace zv::arr {

using Devmode = std::array<uint8_t, ui::kDevmodeSize>;

// A dynamic data text split as the binding splits it: while a comma stands
// past the text's first character, the piece before it is one item.
std::vector<std::u16string> SplitDynamicText(const std::u16string& text);
// The platform's wide decimal conversion: blanks, a sign, leading digits
// (saturated to 32 bits); 0 for none.
int32_t DynamicNumber(std::u16string_view text);

class CDrvUIDll {
 public:
  explicit CDrvUIDll(const ArrangerContext& app) : app_(app) {}
  virtual ~CDrvUIDll();
  CDrvUIDll(const CDrvUIDll&) = delete;
  CDrvUIDll& operator=(const CDrvUIDll&) = delete;

  // Loads the library (module code 2 of the driver data file), opens the
  // context (printer name, key, driver data file) and asks for the default
  // DEVMODE (reason 0, bits 0x80 and 0x100 of its flags word cleared). A
  // library that was loaded stays loaded when a later step fails.
  bool Load();

  // A copy of the library's text (the library keeps one shared buffer); an
  // empty text stands for "no text".
  std::u16string GetString(UINT id) const;
  const void* GetDlgTemplate(UINT id) const;
  std::u16string GetHelpPath() const;
  // The data text split at commas: while a comma stands past the text's first
  // character, the piece before it is appended and dropped with the comma;
  // then the rest is appended. Numbers: the leading decimal digits, 0 for none.
  void GetDynamicList(UINT id, std::vector<int32_t>* list) const;
  void GetDynamicTextList(UINT id, std::vector<std::u16string>* list) const;
  // The buffer validated by the library (reason 21: word 2,380 set to 101 in
  // what the library sees); unchanged and false when it refuses.
  virtual bool ValidatePrint(uint8_t* devmode, int reason) const;
  // Rebuilds a 7,420-byte JobSettingsRecord through the library's validation,
  // from the default DEVMODE.
  bool ValidateRecord(const uint8_t* source, uint8_t* target) const;

  const Devmode& DefaultDevmode() const { return defaultDevmode_; }
  HMODULE Module() const { return module_; }
  void* Context() const { return context_; }
  const ArrangerContext& App() const { return app_; }
  // An export of the library by name (looked up now), or null.
  template <class F>
  F Export(const char* name) const {
    return module_ ? reinterpret_cast<F>(GetProcAddress(module_, name)) : nullptr;
  }

 protected:
  // For a host that takes the printer's DEVMODE from elsewhere.
  Devmode& MutableDefaultDevmode() { return defaultDevmode_; }

 private:
  std::u16string DynamicText(UINT id) const;

  const ArrangerContext& app_;
  HMODULE module_ = nullptr;
  void* context_ = nullptr;
  Devmode defaultDevmode_{};
};

}  // namespace zv::arr
