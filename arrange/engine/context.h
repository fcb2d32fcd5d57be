// What the arranger's engine asks of the application that runs it: the
// values the application works out at start-up (the printer, its driver data
// file, what the driver reports of the printer, the store) and the progress
// window. The engine reads these through one ArrangerContext and reports
// progress through an IProgress, so that it runs without windows; zvarrange,
// the host tool and the tests fill both.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/base/types.h"

namespace zv::spl {
struct JobStore;
}

namespace zv::arr {

class CDrvUIDll;

struct ArrangerContext {
  uint32_t languageFlag = 0;      // 8 when the printer's first page language is "VKX/PageS"
  uint32_t colorDevice = 0;       // what the driver reports (capability 32)
  uint32_t duplexCapable = 0;     // what the driver reports (capability 7)
  HWND mainWindow = nullptr;
  std::string driverDataFile;     // the driver INI (Windows path, ANSI)
  std::u16string key;             // the first command-line field (the driver name)
  std::u16string printerName;
  HANDLE printer = nullptr;       // open for the whole process
  const spl::JobStore* store = nullptr;
  bool idDisplay = false;         // dialogs and views show their ids
  std::map<uint32_t, std::u16string> supportedPaper;  // code -> the driver's paper name
  CDrvUIDll* ui = nullptr;        // the driver UI library binding, once loaded
};

// The progress window: a range, steps and a text.
class IProgress {
 public:
  virtual ~IProgress() = default;
  virtual void SetRange(int low, int high) = 0;
  virtual void Step() = 0;
  virtual void SetText(const std::u16string& text) = 0;
  // The position within the range (the print flow leaves one step a sheet).
  virtual void SetPosition(int /*position*/) {}
};

}  // namespace zv::arr
