// The document's print: the combined job handed over to the print with the
// print dialog's values.
#include <memory>

#include "arrange/app/orlesk_doc.h"
#include "arrange/app/progress_bar.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/print_handover.h"

namespace zv::arr {

namespace {
constexpr UINT kTextPrintProgress = 10070;
}  // namespace

int COrleskDoc::Print(const PrintDialogSettings& settings) {
  // The progress bar only when there is something to print.
  std::unique_ptr<CProgressBar> bar;
  if (job_ && job_->GetPageCount() > 0 && app_.mainWindow) {
    const std::u16string caption = app_.ui ? app_.ui->GetString(kTextPrintProgress) : std::u16string();
    bar = std::make_unique<CProgressBar>(app_.mainWindow, caption.c_str(), 2);
  }
  return zv::arr::Print(app_, job_.get(), settings, bar.get());
}

}  // namespace zv::arr
