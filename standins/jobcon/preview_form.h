// The preview form of the job-control stand-in: the arranger's call (a begin
// with job flag 0x400 and no printer stream). Begin answers a context whose
// bytes at kPreviewAlloc and kPreviewUser the arranger fills with its bitmap
// callback; the page call replays the page file into the player the driver
// INI names under PreviewDrvPageModule, in preview mode (its engine is the
// one of PreviewIMMDModule); the end call asks the callback for a packed
// bitmap and fills it with the player's page image, rows bottom-up.
//
// The INI section [zvjcmod] scripts what a module may deliver, Preview=:
//   (empty)       the page image as the player made it (8-bit grey, or
//                 32 bits for a colour page)
//   colour-table  8 bits with a coloured table
//   24, 32        24 or 32 bits a pixel
//   no-bitmap     the end call succeeds without asking for a bitmap
//   page-fails    the page call answers 0
//   begin-fails   the begin call answers null
// and CallLog=PATH appends a line per call ("begin", "page", "end") to PATH.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/replay/module_player.h"
#include "output/replay/replay.h"
#include "spool/jobcon_abi.h"

namespace zv::jobcon {

class PreviewForm {
 public:
  // True when the begin call's arguments are the arranger's.
  static bool Wanted(const void* settings, const OutputStream* stream);
  // Null with `error` set when the job cannot start (or is scripted not to).
  static std::unique_ptr<PreviewForm> Open(const std::vector<uint8_t>& settings, std::string* error);
  ~PreviewForm();
  PreviewForm(const PreviewForm&) = delete;
  PreviewForm& operator=(const PreviewForm&) = delete;

  // The context handed to the arranger (kPreviewContextSize bytes).
  uint8_t* context() { return context_.data(); }
  bool Page(const char* pageFile);
  bool End();
  const std::string& error() const { return error_; }

 private:
  PreviewForm() = default;
  bool Deliver(const std::vector<uint8_t>& file);
  void Log(const char* call) const;
  void Abandon();

  alignas(8) std::array<uint8_t, spl::jobcon::kPreviewContextSize> context_{};
  std::string mode_;
  std::string log_;
  std::string folder_;  // the player's preview folder, removed at the end
  HMODULE resources_ = nullptr;
  zv::replay::ReplayOptions options_;
  std::unique_ptr<zv::replay::ModulePlayer> player_;
  std::unique_ptr<zv::replay::JobReplay> job_;
  bool pagePlayed_ = false;
  std::string error_;
};

}  // namespace zv::jobcon
