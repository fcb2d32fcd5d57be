// The sample's form files: sample.ini's [Forms] names a folder of the sample
// whose form files (*.zfp) the install puts into the forms data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zvhost {

// The form files of the sample's forms folder, checked before the install
// changes anything: none when sample.ini has no [Forms]; fails (exit 2) when
// the folder is no folder of the sample or holds a form file that is no
// regular file of it.
std::vector<std::filesystem::path> CheckSampleForms(const std::filesystem::path& samples);

// Copies them into the forms data folder; a form file of that name already
// there (a user's, or one the user edited) is kept.  Paths it creates are
// given to `willCreate` first.  The lines to report.
std::vector<std::string> InstallSampleForms(const std::vector<std::filesystem::path>& files,
                                            const std::function<void(const std::filesystem::path&)>& willCreate);

}  // namespace zvhost
