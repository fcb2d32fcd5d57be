// The rendering form of the job-control stand-in: instead of transcript lines
// it replays each page file into the display-list player that the driver INI
// names under PrnPageModule (or PrnMonoModule), so that the player's printer
// data reaches the printer stream. Chosen per driver by the INI section
// [zvjcmod]: Form=render (PrnPageModule) or Form=render-mono (PrnMonoModule).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "output/replay/module_player.h"
#include "output/replay/replay.h"

namespace zv::jobcon {

class RenderForm {
 public:
  // Null when the settings' driver INI does not ask for the rendering form;
  // `error` is set when it asks and the job cannot start.
  static std::unique_ptr<RenderForm> Open(const std::vector<uint8_t>& settings, OutputStream* stream,
                                          std::string* error);
  ~RenderForm();
  RenderForm(const RenderForm&) = delete;
  RenderForm& operator=(const RenderForm&) = delete;

  // Plays a page file; null (a blank entry) plays an empty page.
  bool Page(const char* pageFile);
  bool End();
  const std::string& error() const { return error_; }

 private:
  RenderForm() = default;
  HMODULE resources_ = nullptr;
  zv::replay::ReplayOptions options_;
  std::unique_ptr<zv::replay::ModulePlayer> player_;
  std::unique_ptr<zv::replay::JobReplay> job_;
  std::string error_;
};

}  // namespace zv::jobcon
