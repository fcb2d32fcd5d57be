// A page's preview: its records shrunk to a tenth, rendered by the
// job-control module (the driver INI's JobConModule) into a bitmap that the
// module obtains through AllocPreviewBuffer, fitted into 216 x 216 pixels,
// made grey when the job asks for it, and written as a bitmap file beside
// the page's work files.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "spool/jobcon_abi.h"

namespace zv::arr {

struct ArrangerContext;
class CPageData;
class WorkFolder;

// The smallest settings file read: the signature, the record head and the
// 7,420-byte settings record.
inline constexpr size_t kPreviewSettingsFileSize = 7440;
// The settings record's offset in the file.
inline constexpr size_t kPreviewRecordOffset = 20;
// The scale of the records before rendering.
inline constexpr double kPreviewScale = 0.1;

// The module's callback: `size` bytes as the packed bitmap of the
// COrleskPreviewDIB that `user` points to; null without a user or memory.
void* AllocPreviewBuffer(uint32_t size, void* user);
static_assert(std::is_same_v<decltype(&AllocPreviewBuffer), spl::jobcon::PreviewAllocFn>);

// Renders the page (full Windows-form paths of its shrunk settings and page
// files) through the module and writes the preview to bitmapPath; true when
// it was written.
bool RenderJobPreview(const ArrangerContext& app, const std::string& settingsPath, const std::string& pagePath,
                      const std::string& bitmapPath, int resolution);
// The same with the shrunk settings file's bytes in memory.
bool RenderJobPreview(const ArrangerContext& app, std::span<const uint8_t> settings, const std::string& pagePath,
                      const std::string& bitmapPath, int resolution);

// The bare name of the preview of a page whose record file has this name:
// its last three characters replaced by "bmp" ("bmp" added to a shorter one).
std::u16string PreviewFileName(std::u16string_view recordName);

// The page's preview file: 0 made; -1 no page; -2 the transform or the
// rendering failed. The page's third file name is the preview's bare name
// afterwards whenever the transform succeeded.
int MakePageBitmapFiles(const WorkFolder& folder, const ArrangerContext& app, CPageData* page);
// The same for a caller that holds the bytes of the page's settings file and
// record file as they are in the folder (the files are not read again).
struct PageFileBytes {
  std::span<const uint8_t> settings;
  std::span<const uint8_t> records;
};
int MakePageBitmapFiles(const WorkFolder& folder, const ArrangerContext& app, CPageData* page,
                        const PageFileBytes& files);

}  // namespace zv::arr
