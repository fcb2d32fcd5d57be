#include "tools/zvhost/subdialogs.h"

#include <cstdio>
#include <vector>

#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "ui/formdlg/formcontrols.h"
#include "ui/formdlg/formdialogs.h"
#include "ui/controls/factory.h"
#include "ui/framework/modaldlg.h"
#include "ui/framework/psdlgobj.h"
#include "ui/framework/uiprocmgr.h"

#include "tools/zvhost/host.h"

namespace zvhost {

namespace {

// The snapshot slot of a dialog opened from a control of a page (the page
// keeps slot 0).
constexpr LONG kOverPageSlot = 1;

BOOL CollectId(HWND child, LPARAM list) {
  const int id = GetDlgCtrlID(child);
  if (id > 0 && id <= 0xFFFF) reinterpret_cast<std::vector<int>*>(list)->push_back(id);
  return TRUE;
}

}  // namespace

SubDialogRenders::SubDialogRenders(const std::string& cmd, const std::u16string& printer, HANDLE handle) {
  if (!UIProc::HasControlFactory()) UIProc::InstallControlFactory();
  // The resident-form dialogs and their controls, as the UI module has them.
  UIProc::RegisterFormDialogClasses();
  UIProc::RegisterFormControls();
  manager_ = std::make_unique<UIProc::CUIProcMgr>(printer.c_str(), handle, 0, 0);
  if (!manager_->Initialize(nullptr, 1, nullptr, nullptr, 0, 0))
    Fail(3, cmd + ": --dialogs: the UI process manager of '" + ToUtf8(printer) + "' cannot be opened");
}

SubDialogRenders::~SubDialogRenders() = default;

void SubDialogRenders::OverPage(HWND page, int pageNumber) {
  if (page == nullptr) return;
  std::vector<int> ids;
  EnumChildWindows(page, CollectId, reinterpret_cast<LPARAM>(&ids));
  // The page's controls, then those of every dialog rendered (the dialogs
  // they open in turn, as the stamp dialogs open the field dialog).
  for (size_t at = 0; at < ids.size(); ++at) {
    const int id = ids[at];
    for (int variant : {0, 1}) {
      const WORD templateId = UIProc::GetSubDialogID(manager_.get(), DWORD(id), variant);
      if (templateId == 0 || !done_.insert(templateId).second) continue;
      const BYTE* block = nullptr;
      size_t size = 0;
      if (!manager_->Templates().GetDlgTemplate(&manager_->Resources(), templateId, &block, &size) ||
          block == nullptr) {
        std::printf("Dialog %u of control %d on page %d: the dialog templates have no such dialog\n",
                    unsigned(templateId), id, pageNumber);
        continue;
      }
      const std::string name = "dialog-" + std::to_string(templateId);
      // Its own steps, ahead of the person's script: a picture, then Cancel.
      zv::InputScript steps;
      zv::InputStep render;
      render.op = zv::InputStep::Render;
      render.text = ToU16(name);
      zv::InputStep cancel;
      cancel.op = zv::InputStep::End;
      cancel.value = IDCANCEL;
      steps.steps = {render, cancel};
      UIProc::CPsDlgObj* dialog = UIProc::CreateModalDialog(manager_.get(), templateId, kOverPageSlot, 0);
      if (dialog == nullptr) {
        std::printf("Dialog %u of control %d on page %d cannot be made\n", unsigned(templateId), id, pageNumber);
        failed_ = true;
        continue;
      }
      std::printf("Dialog %u of control %d over page %d\n", unsigned(templateId), id, pageNumber);
      if (const ControlTableEntry* e = UIProc::FindDialogResource(templateId, manager_.get()))
        for (; e->controlId != 0; ++e)
          if (e->controlId <= 0xFFFF) ids.push_back(int(e->controlId));
      zv::SetNextDialogInput(&steps);
      const INT_PTR result = dialog->DoModal(page);
      zv::SetNextDialogInput(nullptr);
      delete dialog;
      if (result <= 0) {
        std::printf("Dialog %u of control %d on page %d could not be run (%d)\n", unsigned(templateId), id,
                    pageNumber, int(result));
        failed_ = true;
      }
    }
  }
}

}  // namespace zvhost
