// The arranger's work folder CMB_FOLDER below the JobCombine folder, the path
// rule for the bare work-file names the model keeps, the shared set of
// work-file names, and new work files with unique names.
#pragma once

#include <string>

namespace zv::arr {

// The shared work-file names and prefixes.
inline constexpr char16_t PREFIX_RSN[] = u"RSN";
inline constexpr char16_t TEMP_DEV_FILE[] = u"TempDev.tmp";
inline constexpr char16_t TEMP_PAGE_FILE[] = u"TempPage.tmp";
inline constexpr char16_t TEMP_DEV2_FILE[] = u"TempDev2.tmp";
inline constexpr char16_t TEMP_PAGE2_FILE[] = u"TempPage2.tmp";
inline constexpr char16_t RPLY_TAG_FILE[] = u"RplyTag.tmp";
inline constexpr char16_t REPLAY_TAG_FILE[] = u"ReplayTag.tmp";
inline constexpr char16_t PREFIX_RES[] = u"RES";
inline constexpr char16_t PREFIX_ROT[] = u"ROT";
inline constexpr char16_t PREFIX_CMB[] = u"CMB";
inline constexpr char16_t GRAY_WORK_FILE[] = u"GrayWork.tmp";
inline constexpr char16_t kCmbFolderName[] = u"CMB_FOLDER";

// The work folder of one store: the JobCombine folder (ANSI, Windows form,
// as the store gives it) widened with the thread's code page.
class WorkFolder {
 public:
  WorkFolder() = default;
  explicit WorkFolder(const std::string& jobCombineFolder);
  // "<JobCombine>\CMB_FOLDER"
  const std::u16string& Path() const { return folder_; }
  // Creates the folder (and the JobCombine folder) when missing.
  bool Create() const;

 private:
  std::u16string folder_;
};

// name := the work folder + "\" + name (no second backslash when the name
// begins with one); an empty name gives the folder with its final backslash.
void MakeWorkFilePath(const WorkFolder& folder, std::u16string& name);
// name := the part after its last backslash (a name without one stays whole).
void StripFolder(std::u16string& name);

// A new, empty work file "<first three characters of prefix><4 hex digits>.tmp"
// in the folder, made exclusively and owner-only (never through a link or
// over an existing file); its full path. Empty when none can be made.
std::u16string MakeUniqueWorkFile(const std::u16string& folder, const std::u16string& prefix);

// Windows-form path for the store's file calls.
std::string WorkPathAnsi(const std::u16string& path);

}  // namespace zv::arr
