// The analyser's file chooser: the open-file dialog through which a run
// without a path (and the form commands) let the user pick a file. The
// dialog itself lies behind FileChooser: the window build supplies one, the
// tests a scripted one, and a run without an owner window never asks at
// all (it answers "cancel"), so a quiet or spooler-side run never waits on
// a dialog nobody sees.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zv::analyser {

// The file kinds of the chooser.
constexpr int kChooseFormFile = 5;  // "*.zfp" then "*.*", default extension "zfp"
constexpr int kChooseAnyFile = 9;   // "*.*", default extension "txt"
// The dialog's path buffer in characters (with the terminating zero).
constexpr size_t kChooserPathChars = 264;

// What the dialog is asked to show.
struct ChooserRequest {
  HWND owner = nullptr;
  int kind = 0;
  std::u16string filter;  // description, pattern pairs, each ended by a zero, then a zero
  std::u16string defaultExtension;
  std::u16string initialFolder;  // empty: none
  unsigned flags = 0;            // OFN_FILEMUSTEXIST
};

class FileChooser {
 public:
  virtual ~FileChooser() = default;
  // The name the user chose (as typed), or false for "cancel".
  virtual bool Choose(const ChooserRequest& request, std::u16string& name) = 0;
};

// The test form: answers from a script, in order ("cancel" once they run
// out), and keeps the requests it was given.
class ScriptedFileChooser : public FileChooser {
 public:
  explicit ScriptedFileChooser(std::vector<std::u16string> answers) : answers_(std::move(answers)) {}
  bool Choose(const ChooserRequest& request, std::u16string& name) override;
  std::vector<ChooserRequest> requests;

 private:
  std::vector<std::u16string> answers_;
  size_t next_ = 0;
};

constexpr unsigned OFN_FILEMUSTEXIST = 0x1000;

// 1 when the user chose an existing file (its path, with the kind's default
// extension added to a name typed without one, in `result`), 0 when the
// dialog was cancelled or failed, the name does not fit the dialog's buffer
// or names no file, or there is no owner window (nothing is asked then).
int ChooseInputFile(FileChooser* chooser, HWND owner, std::u16string& result, int kind, const WCHAR* initialFolder);

}  // namespace zv::analyser
