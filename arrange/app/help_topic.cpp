#include "arrange/app/help_topic.h"

#include <string>

#include "arrange/engine/drv_ui_dll.h"
#include "platform/window/htmlhelp.h"

namespace zv::arr {

void ShowHelpPage(const ArrangerContext& app, const char16_t* topic, const char16_t* anchor) {
  if (!app.ui) return;
  const std::u16string text =
      app.ui->GetHelpPath() + u"::/html/" + std::u16string(topic) + u"#" + std::u16string(anchor ? anchor : u"");
  HtmlHelpW(app.mainWindow, text.c_str(), HH_DISPLAY_TOPIC, 0);
}

}  // namespace zv::arr
