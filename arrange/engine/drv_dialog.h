// The driver UI library's external settings dialog, through the binding.
#pragma once

#include <cstdint>

#include "arrange/engine/drv_ui_dll.h"

namespace zv::arr {

// The library's external settings dialog (the print dialog's sub-dialogs).
class CDrvDialog {
 public:
  explicit CDrvDialog(const CDrvUIDll& ui) : ui_(ui) {}
  virtual ~CDrvDialog();
  CDrvDialog(const CDrvDialog&) = delete;
  CDrvDialog& operator=(const CDrvDialog&) = delete;

  // Closes an open dialog, then builds one on the DEVMODE for the printer
  // (with the id display flag); true when the library gave a dialog.
  bool Init(const uint8_t* devmode);
  // Runs sub-dialog `subDialog` parented by `parent`: the library's end code
  // (1 confirmed, anything else not); 2 without a dialog or the export.
  int Show(HWND parent, int subDialog);
  // The dialog's DEVMODE (7,000 bytes) into the buffer: 1, or 0 without a
  // dialog or the export.
  int GetDevmode(uint8_t* devmode);
  bool IsOpen() const { return dialog_ != nullptr; }

 private:
  void Close();
  const CDrvUIDll& ui_;
  void* dialog_ = nullptr;
};

}  // namespace zv::arr
