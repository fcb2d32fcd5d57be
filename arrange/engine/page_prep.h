// Pages prepared for printing: turned, rotated by any angle, moved to
// another sheet paper, made blank. Every operation reads a page's files and
// writes new ones (each whole, under its new name, or not at all); the files
// a page came with are never changed.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "arrange/engine/page_transform.h"
#include "arrange/engine/work_files.h"

namespace zv::arr {

struct ArrangerContext;
class CJobData;
class CPageData;
struct JobFileNames;

// Rotates and scales a page by any angle (full paths). A quarter turn in fit
// mode shrinks the page into its sheet and centres it; without fit mode a
// quarter turn is applied as a half turn.
bool TransformPageFile(const std::string& settingsPath, const std::string& pagePath,
                       const std::string& newSettingsPath, const std::string& newPagePath, double angle,
                       double scale, int resolution, bool fit);
// The same transform with the new settings file's bytes kept in
// *newSettings and only the new page file written (the preview renders
// from the settings in memory).
bool TransformPageKeepingSettings(const std::string& settingsPath, const std::string& pagePath,
                                  std::vector<uint8_t>* newSettings, const std::string& newPagePath, double angle,
                                  double scale, int resolution, bool fit);
// The same from the two files' bytes already read.
bool TransformPageKeepingSettings(std::span<const uint8_t> settings, std::span<const uint8_t> page,
                                  std::vector<uint8_t>* newSettings, const std::string& newPagePath, double angle,
                                  double scale, int resolution, bool fit);
// Turns a page by 0, -90, 90 or 180 degrees with a scale, exchanging the
// sheet's width and height for a quarter turn (full paths).
bool RotatePageFilesAt(const std::string& settingsPath, const std::string& pagePath,
                       const std::string& newSettingsPath, const std::string& newPagePath, double scale, int angle,
                       int resolution);
// The same for a page of the model (its first and second work-file names).
bool RotatePageFiles(const WorkFolder& folder, const CPageData& page, const std::string& newSettingsPath,
                     const std::string& newPagePath, double scale, int angle);
// The factor that moves a page laid out for the recorded sheet paper to its
// own paper; 0 when the two are the same.
double RescaleFactor(uint32_t paperCode, uint32_t pageFlags);
// Writes a rescaled "RES" page file when the page's paper differs from the
// recorded one; names.second then names it. false when nothing was needed or
// on failure.
bool RescalePageToPaper(const WorkFolder& folder, JobFileNames& names, const CPageData& page);
// Turns or rotates the page as it must print; names.first and names.second
// then name the new "ROT" files.
bool RotatePageForPrint(const WorkFolder& folder, JobFileNames& names, const CPageData& page);
// 0 the page was added, 1 its rotation failed (not added), 2 no print job.
int AddPageToPrintJob(const WorkFolder& folder, CJobData* printJob, const CPageData* page);
// A blank page's settings file and page file made from the page whose bare
// names are given, with the orientation (1 portrait, 2 landscape); on
// success both texts name the new "RSN" files.
bool MakeBlankPageFiles(const WorkFolder& folder, const ArrangerContext& app, std::u16string& settingsName,
                        std::u16string& pageName, int orientation);
// The same on full paths: page-end flags 0x2 for a colour device, 0x8 for
// language flag 8.
bool MakeBlankPageFilesAt(const std::string& settingsPath, const std::string& pagePath,
                          const std::string& newSettingsPath, const std::string& newPagePath, int orientation,
                          bool colorDevice, uint32_t languageFlag);


}  // namespace zv::arr
