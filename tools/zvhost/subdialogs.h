// The sheet commands' --dialogs: every sub-dialog a control of a shown page
// opens, opened over that page as the control opens it, given the steps
// "render dialog-<template>" and Cancel (the command's input observer writes
// the picture).
#pragma once

#include <memory>
#include <set>
#include <string>

#include "platform/base/types.h"

namespace UIProc {
class CUIProcMgr;
}

namespace zvhost {

class SubDialogRenders {
 public:
  // A UI process manager of its own for the printer (exit 3 when it cannot
  // be opened).
  SubDialogRenders(const std::string& cmd, const std::u16string& printer, HANDLE handle);
  ~SubDialogRenders();
  SubDialogRenders(const SubDialogRenders&) = delete;
  SubDialogRenders& operator=(const SubDialogRenders&) = delete;

  // The sub-dialogs of the page's controls (both variants of each) not
  // rendered yet.
  void OverPage(HWND page, int pageNumber);
  bool Failed() const { return failed_; }

 private:
  std::unique_ptr<UIProc::CUIProcMgr> manager_;
  std::set<WORD> done_;
  bool failed_ = false;
};

}  // namespace zvhost
