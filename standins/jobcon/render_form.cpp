#include "standins/jobcon/render_form.h"

#include <cstring>
#include <filesystem>

#include "common/module_table.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"

namespace zv::jobcon {

std::unique_ptr<RenderForm> RenderForm::Open(const std::vector<uint8_t>& settings, OutputStream* stream,
                                             std::string* error) {
  namespace jsr = zv::spoolstream::jsr;
  if (settings.size() < jsr::kSize) return nullptr;
  const char* iniField = reinterpret_cast<const char*>(settings.data() + jsr::kIniPath);
  const std::string ini(iniField, strnlen(iniField, jsr::kIniPathSize));
  if (ini.empty()) return nullptr;
  char form[32] = {};
  GetPrivateProfileStringA("zvjcmod", "Form", "", form, sizeof form, ini.c_str());
  const bool mono = std::strcmp(form, "render-mono") == 0;
  if (std::strcmp(form, "render") != 0 && !mono) return nullptr;
  std::unique_ptr<RenderForm> r(new RenderForm);
  char path[MAX_PATH] = {};
  if (GetModulePath(kResourceModule, path, ini.c_str()))
    r->resources_ = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  char player[MAX_PATH] = {};
  if (!GetModulePath(mono ? kPrnMonoModule : kPrnPageModule, player, ini.c_str())) {
    *error = std::string("the driver INI names no ") + (mono ? "PrnMonoModule" : "PrnPageModule");
    return nullptr;
  }
  r->options_.out = stream;
  r->options_.resources = r->resources_;
  r->player_ = std::make_unique<zv::replay::ModulePlayer>(
      player, mono ? zv::replay::PlayerKind::W : zv::replay::PlayerKind::F);
  r->job_ = std::make_unique<zv::replay::JobReplay>(*r->player_, r->options_);
  if (!r->job_->Start(std::span<const uint8_t>(settings.data(), jsr::kSize))) {
    *error = r->job_->report().error + ": " + r->player_->error();
    return nullptr;
  }
  return r;
}

RenderForm::~RenderForm() {
  job_.reset();  // aborts a job that did not end
  player_.reset();
  if (resources_) FreeLibrary(resources_);
}

bool RenderForm::Page(const char* pageFile) {
  // No page file: a blank entry (the back of an odd page count in duplex, a
  // booklet's or a layout's filler, a manual-duplex blank with settings).
  // It is played as an empty page, so every entry of the job is one page.
  if (!pageFile) {
    if (job_->BlankPage()) return true;
    error_ = job_->report().error;
    return false;
  }
  // The hook names its work files by their Windows paths.
  const std::filesystem::path file = zv::MapPath(std::string_view(pageFile));
  const auto read = zv::ReadWholeFileBytes(file);
  if (!read) {
    error_ = std::string("cannot open the page file ") + pageFile;
    return false;
  }
  const std::vector<uint8_t>& bytes = *read;
  // A page file: its stream follows the head. The job was started with the
  // section's settings that came with begin (or re-begin), so the settings
  // file the head names is not read again (the hook may have removed it by
  // now).
  namespace ph = zv::spoolstream::pagehead;
  zv::replay::Input page;
  if (bytes.size() >= ph::kSize && std::memcmp(bytes.data(), ph::kSignature, sizeof ph::kSignature) == 0) {
    page.pageHead = true;
    std::memcpy(&page.pageNumber, bytes.data() + ph::kPageNumber, sizeof page.pageNumber);
    page.stream = std::span<const uint8_t>(bytes).subspan(ph::kSize);
  } else if (!zv::replay::OpenInput(bytes, &page, &error_)) {
    return false;
  }
  if (!job_->Page(page)) {
    error_ = job_->report().error;
    return false;
  }
  return true;
}

bool RenderForm::End() {
  if (!job_->Finish()) {
    error_ = job_->report().error;
    return false;
  }
  return true;
}

}  // namespace zv::jobcon
