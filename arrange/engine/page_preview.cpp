/*
 * Produces the bitmap preview of a page. The page's files are first shrunk by the transform in
 * page_prep, with the settings kept in memory and the page in a temporary file. A driver module
 * loaded at run time then renders that file into a buffer it requests through AllocPreviewBuffer,
 * and the COrleskPreviewDIB behind that buffer saves the bitmap. The module's calls have a fixed
 * order: open with the settings record, place the callback in the context, render, finish.
 */
#include "arrange/engine/page_preview.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "arrange/engine/context.h"
#include "arrange/engine/driver_modules.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_prep.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/record_file.h"
#include "arrange/engine/work_files.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/proc_cast.h"
#include "platform/module/module.h"
#include "render/spoolstream/job_settings.h"
#include "render/spoolstream/page_head.h"

namespace zv::arr {

namespace jc = zv::spl::jobcon;
namespace jsr = zv::spoolstream::jsr;

namespace {

constexpr uint8_t kPageStartKind = 0x13;
// Counted from the start of the settings record; the lowest bit of this byte takes part in the
// choice of a grey bitmap.
constexpr size_t kGreyWantedByte = 2762;

// The module, bound by its four ordinals, unloaded when it goes.
struct JobConModule {
  HMODULE module = nullptr;
  jc::BeginFn open = nullptr;
  jc::EndFn finish = nullptr;
  jc::BoundFn bound = nullptr;
  jc::PageFn render = nullptr;
  ~JobConModule() {
    if (module) FreeLibrary(module);
  }
  // Functions are looked up by ordinal, not by name. If one is missing the load fails, and the
  // destructor still unloads the module.
  bool Load(const char* path) {
    module = LoadLibraryA(path);
    if (!module) return false;
    open = zv::ProcCast<jc::BeginFn>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    finish = zv::ProcCast<jc::EndFn>(GetProcAddress(module, MAKEINTRESOURCEA(2)));
    bound = zv::ProcCast<jc::BoundFn>(GetProcAddress(module, MAKEINTRESOURCEA(3)));
    render = zv::ProcCast<jc::PageFn>(GetProcAddress(module, MAKEINTRESOURCEA(4)));
    return open && finish && bound && render;
  }
};

}  // namespace

// Called by the module with the user value stored in its context, which is the address of the
// preview object; without one it returns null.
void* AllocPreviewBuffer(uint32_t size, void* user) {
  if (!user) return nullptr;
  return static_cast<COrleskPreviewDIB*>(user)->AllocPacked(size);
}

bool RenderJobPreview(const ArrangerContext& app, const std::string& settingsPath, const std::string& pagePath,
                      const std::string& bitmapPath, int resolution) {
  SpoolRecordFile settingsFile;
  return settingsFile.Open(settingsPath) &&
         RenderJobPreview(app, settingsFile.bytes(), pagePath, bitmapPath, resolution);
}

bool RenderJobPreview(const ArrangerContext& app, std::span<const uint8_t> settings, const std::string& pagePath,
                      const std::string& bitmapPath, int resolution) {
  // Declared before the module object and so destroyed after it: the buffer's owner outlives the
  // module that draws into it.
  COrleskPreviewDIB preview(kPreviewScale, resolution);
  // Settings too short to hold the settings record are refused before the
  // module is loaded.
  if (settings.size() < kPreviewSettingsFileSize) return false;
  // The record is patched below, so this works on a copy and the caller's bytes stay unchanged.
  std::vector<uint8_t> copy(settings.begin(), settings.end());
  uint8_t* rec = copy.data() + kPreviewRecordOffset;
  le::put32(rec, jsr::kJobFlags, le::get32(rec, jsr::kJobFlags) | jc::kPreviewJobFlag);
  // Orientation 1 gives rotation flag 0, any other value gives 1.
  le::put16(rec, jsr::kRotationFlag, le::geti16(rec, jsr::kOrientation) == 1 ? 0 : 1);
  le::put16(rec, jsr::kStampsOn, 0);
  le::put16(rec, jsr::kStampOption, 0);

  char modulePath[MAX_PATH] = {};
  if (!GetDriverModulePath(kJobConModule, modulePath, app.driverDataFile.c_str())) return false;
  JobConModule m;
  if (!m.Load(modulePath)) return false;

  // The page file is read before the module's context is opened, so that a
  // page file that cannot be read leaves no context open in the module.
  SpoolRecordFile pageFile;
  if (!pageFile.Open(pagePath)) return false;
  // The field is cleared and at most its size less one is copied, so the path always ends in a
  // zero byte; a longer path is cut.
  std::memset(rec + jsr::kIniPath, 0, jsr::kIniPathSize);
  std::memcpy(rec + jsr::kIniPath, app.driverDataFile.data(), std::min(app.driverDataFile.size(), jsr::kIniPathSize - 1));
  const uint64_t context = m.open(rec, nullptr, 0, 0);
  if (!context) return false;
  // The context is the module's: the callback and its value go at their
  // offsets, nothing else of it is touched.
  auto* ctx = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(context));
  const jc::PreviewAllocFn alloc = &AllocPreviewBuffer;
  void* user = &preview;
  // The pointers are copied bytewise, which asks nothing of the alignment at these offsets. Both
  // must be in place before render is called.
  std::memcpy(ctx + jc::kPreviewAlloc, &alloc, sizeof alloc);
  std::memcpy(ctx + jc::kPreviewUser, &user, sizeof user);

  // A page-start record is looked for after the page head.
  const std::span<const uint8_t> page = pageFile.bytes();
  // Keeps the search start inside the data when the file is shorter than a page head.
  const size_t from = std::min(page.size(), zv::spoolstream::pagehead::kSize);
  // This is a plain byte search, so a 0x13 anywhere behind the head counts. With none, rendering
  // is skipped and the context goes straight to finish.
  if (std::find(page.begin() + std::ptrdiff_t(from), page.end(), kPageStartKind) != page.end()) {
    if (m.render(context, pagePath.c_str(), 1, nullptr) == 0) return false;
  }
  const bool grey = le::geti16(rec, jsr::kColor) == 2 && (rec[kGreyWantedByte] & 1) != 0;
  // The bitmap is saved only after the module has finished its context successfully.
  if (m.finish(context) == 0) return false;
  return preview.SavePreview(bitmapPath, grey);
}

// The last three characters are taken as the extension: "a.tmp" becomes "a.bmp". A shorter name is
// kept and extended, so "ab" becomes "abbmp".
std::u16string PreviewFileName(std::u16string_view recordName) {
  std::u16string bitmap(recordName);
  if (bitmap.size() >= 3)
    bitmap.replace(bitmap.size() - 3, 3, u"bmp");
  else
    bitmap += u"bmp";
  return bitmap;
}

namespace {

// The preview of the page, its files read by paths or given as bytes.
int MakePreview(const WorkFolder& folder, const ArrangerContext& app, CPageData* page, const PageFileBytes* files) {
  // -1 means there was no page; -2 stands for a failed shrink as well as a failed rendering.
  if (!page) return -1;
  JobFileNames names;
  page->GetFileNames(&names);
  std::u16string bitmap = PreviewFileName(names.second);
  std::u16string settings = names.first, records = names.second;
  std::u16string tempPage = TEMP_PAGE_FILE;
  for (std::u16string* n : {&settings, &records, &bitmap, &tempPage}) MakeWorkFilePath(folder, *n);
  const int resolution = int(page->GetResolution());
  // The shrunk settings stay in memory; the module reads the shrunk page
  // from its file.
  std::vector<uint8_t> shrunk;
  // The temporary page has one fixed name per work folder, so previews in the same folder must be
  // made one after another.
  const std::string pagePath = WorkPathAnsi(tempPage);
  const bool shrunkOk =
      files ? TransformPageKeepingSettings(files->settings, files->records, &shrunk, pagePath, 0.0, kPreviewScale,
                                           resolution, false)
            : TransformPageKeepingSettings(WorkPathAnsi(settings), WorkPathAnsi(records), &shrunk, pagePath, 0.0,
                                           kPreviewScale, resolution, false);
  if (!shrunkOk) return -2;
  const bool ok = RenderJobPreview(app, shrunk, pagePath, WorkPathAnsi(bitmap), resolution);
  StripFolder(bitmap);
  names.third = bitmap;
  // The bitmap's name is stored whether or not the rendering succeeded; only the return value
  // tells the two cases apart.
  page->SetFileNames(&names);
  std::error_code ec;
  std::filesystem::remove(MapPath(std::string_view(pagePath)), ec);
  return ok ? 0 : -2;
}

}  // namespace

int MakePageBitmapFiles(const WorkFolder& folder, const ArrangerContext& app, CPageData* page) {
  return MakePreview(folder, app, page, nullptr);
}

int MakePageBitmapFiles(const WorkFolder& folder, const ArrangerContext& app, CPageData* page,
                        const PageFileBytes& files) {
  return MakePreview(folder, app, page, &files);
}

}  // namespace zv::arr
