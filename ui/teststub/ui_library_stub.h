// The test UI library's own export for the tests that load it in their
// process: what it was asked and how it answers next.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

struct ZvUiStubState {
  int contexts = 0;            // open resource contexts
  int dialogs = 0;             // open external dialogs
  int dialogInits = 0, dialogExits = 0;
  int lastReason = -1;         // reason code of the last validation
  uint16_t lastWord2380 = 0;   // DEVMODE word 2,380 as the last validation saw it
  int validations = 0;
  int refuseValidation = 0;    // non-zero: ValidateZVMIPrint answers 0
  int refuseAfter = -1;        // >= 0: that many validations pass, then every one is refused
  int dialogEnd = 1;           // ExternalDlgShow's end code
  HWND lastParent = nullptr;   // ExternalDlgShow's parent window
  int lastSubDialog = 0;
  BOOL lastIdDisplay = FALSE;
  uint8_t lastInput[7000] = {};  // the last validation's input DEVMODE
};

using ZvUiStubStateFn = ZvUiStubState* (*)();
inline constexpr char kZvUiStubState[] = "ZvUiStubGetState";
