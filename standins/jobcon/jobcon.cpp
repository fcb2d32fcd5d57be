// zvjcmod: the job-control stand-in. Exports the five calls through the
// ordinal table: begin (1) keeps a copy of the section settings and returns a
// handle, end (2) closes the section, 3 is exported and never called, page (4)
// reads the page file and writes one transcript line, re-begin (5) continues
// the section with new settings. Every line goes into the printer stream it
// was given, through the stream's own write functions.
//
// Scripted failures: the environment variable ZV_JOBCON_FAIL lists calls that
// return 0, as "kind=n" items separated by commas (kind: begin, rebegin, page;
// n: the n-th call of that kind, counted from 1 since the text last changed).
//
// The preview form (the arranger's begin: job flag 0x400 and no printer
// stream) hands out a context of its own; see preview_form.h.
//
// The rendering form's failures (a player that cannot start, a page or the
// job's end it cannot play) are said on the standard error as "zvjcmod: ..."
// lines, as a real module would show them to the user: the calls' results
// carry no reason, and the end call none at all.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/output_stream.h"
#include "platform/base/types.h"
#include "render/spoolstream/job_settings.h"
#include "standins/jobcon/preview_form.h"
#include "standins/jobcon/render_form.h"
#include "standins/jobcon/transcript.h"

namespace {

std::mutex gMutex;
// The preview contexts handed out, by their address. A context the arranger
// leaves without its end call (after a failed page) has given its player up
// already (PreviewForm::Abandon) and goes with the module.
std::map<uint64_t, std::unique_ptr<zv::jobcon::PreviewForm>> gPreviews;
std::string gScript;
std::map<std::string, unsigned> gCalls;
unsigned gNextId = 1;

struct Handle {
  zv::jobcon::Section section;
  OutputStream* stream = nullptr;
  std::unique_ptr<zv::jobcon::RenderForm> render;  // the rendering form, when the driver INI asks
};

// The rendering form of a section, when its driver INI asks for it; false
// when it asks and the player cannot start.
void Say(const std::string& what, const std::string& why) {
  std::fprintf(stderr, "zvjcmod: %s: %s\n", what.c_str(), why.empty() ? "no reason given" : why.c_str());
  std::fflush(stderr);
}

bool OpenRenderForm(Handle* h) {
  std::string error;
  h->render = zv::jobcon::RenderForm::Open(h->section.settings, h->stream, &error);
  if (!h->render && !error.empty()) Say("the player could not start the job", error);
  return h->render || error.empty();
}

// True when this call (of `kind`) is scripted to fail.
bool ScriptedFailure(const char* kind) {
  std::lock_guard<std::mutex> l(gMutex);
  const char* e = std::getenv("ZV_JOBCON_FAIL");
  std::string script = e ? e : "";
  if (script != gScript) {
    gScript = script;
    gCalls.clear();
  }
  const unsigned n = ++gCalls[kind];
  size_t pos = 0;
  while (pos < script.size()) {
    size_t comma = script.find(',', pos);
    std::string item = script.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.substr(0, eq) == kind &&
        std::strtoul(item.c_str() + eq + 1, nullptr, 10) == n)
      return true;
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return false;
}

void Write(OutputStream* s, const std::string& line) {
  if (s) OutputStreamWrite(s, line.data(), static_cast<DWORD>(line.size()));
}

std::vector<uint8_t> CopySettings(const void* settings) {
  const auto* p = static_cast<const uint8_t*>(settings);
  return p ? std::vector<uint8_t>(p, p + zv::spoolstream::jsr::kSize) : std::vector<uint8_t>(zv::spoolstream::jsr::kSize, 0);
}

// The preview form of a handle, or null.
zv::jobcon::PreviewForm* FindPreview(uint64_t handle) {
  std::lock_guard<std::mutex> l(gMutex);
  auto it = gPreviews.find(handle);
  return it == gPreviews.end() ? nullptr : it->second.get();
}

uint64_t BeginPreview(const void* settings) {
  std::string error;
  auto form = zv::jobcon::PreviewForm::Open(CopySettings(settings), &error);
  if (!form) {
    Say("the preview could not start", error);
    return 0;
  }
  const auto handle = reinterpret_cast<uint64_t>(form->context());
  std::lock_guard<std::mutex> l(gMutex);
  gPreviews[handle] = std::move(form);
  return handle;
}

}  // namespace

extern "C" {

ZV_EXPORT uint64_t JcBegin(const void* settings, OutputStream* stream, int, int) {
  if (ScriptedFailure("begin")) return 0;
  if (zv::jobcon::PreviewForm::Wanted(settings, stream)) return BeginPreview(settings);
  auto* h = new (std::nothrow) Handle;
  if (!h) return 0;
  {
    std::lock_guard<std::mutex> l(gMutex);
    h->section.id = gNextId++;
  }
  h->section.settings = CopySettings(settings);
  h->stream = stream;
  if (!OpenRenderForm(h)) {
    delete h;
    return 0;
  }
  if (!h->render) Write(stream, zv::jobcon::BeginLine(h->section, "BEGIN"));
  return reinterpret_cast<uint64_t>(h);
}

ZV_EXPORT BOOL JcEnd(uint64_t handle) {
  if (zv::jobcon::PreviewForm* p = FindPreview(handle)) {
    const bool ok = p->End();
    if (!ok) Say("the preview could not end", p->error());
    std::lock_guard<std::mutex> l(gMutex);
    gPreviews.erase(handle);
    return ok ? TRUE : FALSE;
  }
  auto* h = reinterpret_cast<Handle*>(handle);
  if (!h) return FALSE;
  if (h->render) {
    if (!h->render->End()) Say("the player could not end the job", h->render->error());
  } else
    Write(h->stream, "#JC END h=" + std::to_string(h->section.id) + " pages=" + std::to_string(h->section.calls) + "\n");
  delete h;
  return TRUE;
}

ZV_EXPORT void JcBound() {}

ZV_EXPORT BOOL JcPage(uint64_t handle, const char* pageFile, int deleteFlag, const void* jobInfo) {
  if (zv::jobcon::PreviewForm* p = FindPreview(handle)) {
    if (p->Page(pageFile)) return TRUE;
    Say(std::string("the preview could not play the page ") + (pageFile ? pageFile : "(none)"), p->error());
    return FALSE;
  }
  auto* h = reinterpret_cast<Handle*>(handle);
  if (!h) return FALSE;
  if (ScriptedFailure("page")) return FALSE;
  if (h->render) {
    if (h->render->Page(pageFile)) return TRUE;
    Say(std::string("the player could not print the page ") + (pageFile ? pageFile : "(none)"), h->render->error());
    return FALSE;
  }
  std::string line;
  bool ok = zv::jobcon::PageLine(h->section, pageFile, deleteFlag, static_cast<const uint8_t*>(jobInfo), &line);
  Write(h->stream, line);
  return ok ? TRUE : FALSE;
}

ZV_EXPORT uint64_t JcReBegin(uint64_t handle, const void* settings, OutputStream* stream, int, int, int, int) {
  auto* h = reinterpret_cast<Handle*>(handle);
  if (!h) return 0;
  if (ScriptedFailure("rebegin")) return 0;
  h->section.settings = CopySettings(settings);
  h->stream = stream;
  if (h->render) {  // the rendering form: the job ends, a new one starts with the new settings
    if (!h->render->End()) Say("the player could not end the job", h->render->error());
    h->render.reset();
    if (!OpenRenderForm(h)) return 0;
    return handle;
  }
  Write(stream, zv::jobcon::BeginLine(h->section, "REBEGIN"));
  return handle;
}

}  // extern "C"

ZV_EXPORT const ZvOrdinal zv_ordinals[] = {
    {1, reinterpret_cast<void*>(&JcBegin)},
    {2, reinterpret_cast<void*>(&JcEnd)},
    {3, reinterpret_cast<void*>(&JcBound)},
    {4, reinterpret_cast<void*>(&JcPage)},
    {5, reinterpret_cast<void*>(&JcReBegin)},
    {0, nullptr},
};
