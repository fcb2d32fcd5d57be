// The driver's help files.
#include "ui/framework/helpfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/core/cfgxinstall.h"

namespace fs = std::filesystem;

namespace UIProc {

namespace {

// The name becomes one component of a path, so separators, a colon and the two dot names are
// refused; with them the path could leave the folder it is appended to.
bool OneLevelName(const WCHAR* name) {
    if (name == nullptr || *name == 0) return false;
    const std::u16string n(name);
    return n != u"." && n != u".." && n.find_first_of(u"\\/:") == std::u16string::npos;
}

// A folder that this account may rely on: a real folder (no link), owned by
// it or by the system, and not writable by other accounts.
bool SafeFolder(const fs::path& host) {
    struct stat st {};
    // lstat looks at the link itself, so a link fails S_ISDIR. The mask 022 covers the group and
    // other write bits: mode 0755 passes, 0775 does not.
    return ::lstat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 022) == 0 &&
           (st.st_uid == ::geteuid() || st.st_uid == 0);
}

}  // namespace

// A cabinet name shorter than five characters is used whole, and the extension counts: "AB.CAB"
// with 0x409 gives "AB.CA0409.chm". Cabinets that share their first five characters share one help
// file per language.
std::u16string HelpFileName(const std::u16string& cabinetName, LANGID language) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", unsigned(language));
    return cabinetName.substr(0, 5) + zv::ToU16(hex) + u".chm";
}

std::u16string HelpFolder(const WCHAR* driverName) {
    if (!OneLevelName(driverName)) return {};
    WCHAR base[MAX_PATH] = {};
    if (!SHGetSpecialFolderPathW(nullptr, base, CSIDL_COMMON_APPDATA, FALSE)) return {};
    const std::u16string driverFolder = std::u16string(base) + u"\\ZAVRO\\" + driverName;
    const std::u16string help = driverFolder + u"\\HELP";
    const fs::path host = zv::MapPath(std::u16string_view(help));
    if (host.empty()) return {};
    // The levels above are shared with the driver's other stored files; the
    // HELP folder itself is made writable by its owner only.
    if (!zv::CreateDirectories(host.parent_path()) || !zv::CreateDirectories(host, 0755)) return {};
    // Checked after the creation step, because a HELP folder that was already there can have
    // another owner or mode.
    if (!SafeFolder(host)) return {};
    struct stat st {};
    // The driver folder directly above must be a real directory too, not a link.
    if (::lstat(host.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return help;
}

int ExtractHelpFile(const WCHAR* driverName, const WCHAR* cabinetFolder, const WCHAR* cabinetName, LANGID language,
                    int reuse, std::u16string* path) {
    if (path == nullptr || cabinetFolder == nullptr || !OneLevelName(cabinetName)) return 0;
    const std::u16string folder = HelpFolder(driverName);
    if (folder.empty()) return 0;
    const std::u16string name = HelpFileName(cabinetName, language);
    const std::u16string target = folder + u"\\" + name;
    const fs::path targetHost = zv::MapPath(std::u16string_view(target));
    struct stat st {};
    // lstat keeps a link under the help file's name from being reused, even when it leads to a
    // regular file.
    if (reuse && ::lstat(targetHost.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        *path = target;
        return 1;
    }
    // Into a fresh private folder below HELP, then renamed into place.
    const std::u16string fresh = MakeExtractionFolder(driverName, u"HELP");
    if (fresh.empty()) return 0;
    const fs::path freshHost = zv::MapPath(std::u16string_view(fresh));
    UserIF::CCab state;
    // Goes in as the cabinet's name and is read back below as the path of the extracted file.
    std::u16string wanted = cabinetName;
    int ok = ExtractCfgxCabinet(&state, cabinetFolder, driverName, &wanted, name.c_str(), fresh.c_str(), 0);
    if (ok) {
        const fs::path extracted = zv::MapPath(std::u16string_view(wanted));
        // The rename comes last in the chain, so the target changes only once a regular file has
        // been extracted.
        ok = ::lstat(extracted.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
             std::rename(extracted.c_str(), targetHost.c_str()) == 0;
    }
    // Runs after success and failure alike; the error_code overload does not throw, and a folder
    // that cannot be removed does not change the result.
    std::error_code ec;
    fs::remove_all(freshHost, ec);
    if (!ok) return 0;
    *path = target;
    return 1;
}

int ExtractHelpFiles(const WCHAR* driverName, const WCHAR* cabinetFolder, const WCHAR* cabinetName,
                     const std::vector<DWORD>& languages) {
    int made = 0;
    std::u16string path;
    // A language that fails adds 0 and the loop goes on. The cast keeps the low 16 bits of each
    // list entry.
    for (DWORD language : languages)
        made += ExtractHelpFile(driverName, cabinetFolder, cabinetName, LANGID(language), 0, &path);
    return made;
}

}  // namespace UIProc
