/*
 * Exports the dialogs and strings of resource modules as XML text, and turns such a dialog file
 * into one table per language. For the export, modules come either from the caller or from a walk
 * below a folder the user picks; the name of each module's folder decides its language, and both
 * output files go beside the module. The conversion takes a dialog file, derives the name of the
 * string file next to it, reads the languages from that file and builds a table for each. The two
 * directions therefore depend on the same file naming.
 */
#include "ui/module/resourceexports.h"

#include <algorithm>
#include <cwctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "ui/ddi/convdlgtmpl.h"
#include "ui/ddi/dlgexport.h"
#include "ui/ddi/uipageresource.h"
#include "ui/module/standalonesheets.h"

namespace DDI {

namespace {

namespace fs = std::filesystem;

// The code must be two lower-case letters, because the lookup lowers only the folder's name before
// comparing.
struct LanguageCode {
    const char* code;
    LANGID language;
};
// The codes are folder names and not strict ISO codes: "us" is 1033 (US English) while "en" is
// 2057 (UK English), and "pt" is 2070 while "bp" is 1046 (Brazilian Portuguese).
constexpr LanguageCode kLanguageCodes[] = {
    {"ar", 1025}, {"hr", 1050}, {"pt", 2070}, {"bg", 1026}, {"hu", 1038}, {"bp", 1046},  {"ca", 1027}, {"id", 1057},
    {"ro", 1048}, {"cs", 1029}, {"it", 1040}, {"ru", 1049}, {"da", 1030}, {"ja", 1041},  {"sk", 1051}, {"de", 1031},
    {"kk", 1087}, {"sl", 1060}, {"el", 1032}, {"ko", 1042}, {"sr", 3098}, {"en", 2057},  {"lt", 1063}, {"sv", 1053},
    {"us", 1033}, {"lv", 1062}, {"th", 1054}, {"es", 3082}, {"mk", 1071}, {"tr", 1055},  {"as", 11274}, {"ms", 1086},
    {"uk", 1058}, {"et", 1061}, {"nl", 1043}, {"vi", 1066}, {"fa", 1065}, {"no", 1044},  {"sc", 2052}, {"fi", 1035},
    {"pl", 1045}, {"tc", 3076}, {"fr", 1036}, {"he", 1037}, {"hi", 1081},
};

constexpr char16_t kDeclaration[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n";

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t LastSeparator(const std::u16string& path) { return path.find_last_of(u"\\/"); }

bool EndsWithNoCase(const std::u16string& s, const std::u16string& end) {
    if (s.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::towlower(wint_t(s[s.size() - end.size() + i])) != std::towlower(wint_t(end[i]))) return false;
    return true;
}

// Collects modules depth first. folder is the path as the caller wrote it, ending in a backslash,
// and host is the same place in the file system; both must advance together.
void Walk(const fs::path& host, const std::u16string& folder, int depth,
          std::vector<std::pair<std::u16string, std::u16string>>* out) {
    // The starting folder has depth 0, so folders are read down to and including depth
    // kMaxFolderDepth.
    if (depth > kMaxFolderDepth) return;
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    // A read error ends the listing without an exception; the entries gathered so far are still
    // used.
    for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
    // Directory iteration has no defined order; sorting makes the result the same on each run.
    std::sort(entries.begin(), entries.end(),
              [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
    for (const fs::directory_entry& e : entries) {
        const std::u16string name = zv::ToU16(e.path().filename().string());
        // This test must precede the next two, because is_directory and is_regular_file look
        // through a link at its target.
        if (e.is_symlink(ec)) continue;  // no link is followed
        if (e.is_directory(ec)) {
            if (!name.empty() && name[0] == u'.') continue;
            Walk(e.path(), folder + name + u"\\", depth + 1, out);
        } else if (e.is_regular_file(ec) && EndsWithNoCase(name, u"bc.dll")) {
            out->emplace_back(folder, name);
        }
    }
}

std::u16string Root(const char16_t* root) { return std::u16string(u"<") + root + u">\r\n"; }
std::u16string EndRoot(const char16_t* root) { return std::u16string(u"</") + root + u">\r\n"; }

}  // namespace

// For "C:\Res\DE\" the trailing separator is dropped, the last part "DE" is taken and matched
// without case to "de", giving 1031. A name that is not exactly two characters long, or not in the
// table, gives 0.
LANGID LanguageOfFolder(const std::u16string& folder) {
    std::u16string f = folder;
    while (!f.empty() && IsSeparator(f.back())) f.pop_back();
    const size_t sep = LastSeparator(f);
    const std::u16string name = sep == std::u16string::npos ? f : f.substr(sep + 1);
    if (name.size() != 2) return 0;
    for (const LanguageCode& c : kLanguageCodes)
        if (std::towlower(wint_t(name[0])) == wint_t(c.code[0]) && std::towlower(wint_t(name[1])) == wint_t(c.code[1]))
            return c.language;
    return 0;
}

std::vector<std::pair<std::u16string, std::u16string>> FindResourceModules(const std::u16string& folder) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // Trailing separators are cut because Walk gets one appended. The first character is kept, so
    // a path made only of separators does not become empty.
    std::u16string f = folder;
    while (f.size() > 1 && IsSeparator(f.back())) f.pop_back();
    const fs::path host = zv::MapPath(std::u16string_view(f));
    std::error_code ec;
    // The starting folder is held to the same rule as those below it: a link is not entered. An
    // unusable folder gives an empty list, not an error.
    if (host.empty() || fs::is_symlink(host, ec) || !fs::is_directory(host, ec)) return out;
    Walk(host, f + u"\\", 0, &out);
    return out;
}

// Both files are attempted even if the first cannot be written; 1 means that both were. folder
// must end with its separator, since file names are appended directly.
int ExportResourceModule(const std::u16string& folder, const std::u16string& file, LANGID language) {
    UIProc::CConvDlgTmpl converter;
    converter.SetSource(nullptr, nullptr, nullptr, language);
    const std::u16string module = folder + file;

    std::u16string text = kDeclaration + Root(u"T");
    {
        UIProc::CUIPageResource resource;
        resource.Load(module.c_str(), 1);  // a data file: the module's code never runs
        // Every id from 1000 to 1999 is tried and the result is not tested, so gaps in the
        // numbering do not stop the export.
        for (DWORD id = 1000; id < 2000; ++id)
            UIProc::ExportDialog(converter, resource, id, nullptr, nullptr, text, false);
    }
    text += EndRoot(u"T");
    const int dialogs = UIProc::WriteTextFile(folder + u"ZV0000X4.E.CFX", text, true);

    text = kDeclaration + Root(u"y");
    {
        UIProc::CUIPageResource resource;
        resource.Load(module.c_str(), 1);
        UIProc::ExportStrings(converter, resource, text, false);
    }
    text += EndRoot(u"y");
    const int strings = UIProc::WriteTextFile(folder + u"ZV0000XS.CFX", text, true);
    return dialogs && strings ? 1 : 0;
}

// Uses the two names only when both are given; if either is null, the user is asked for a folder
// and all modules below it are taken.
int CreateXMLFromUIResourceModule(const char* moduleFile, const char* folder) {
    std::vector<std::pair<std::u16string, std::u16string>> modules;
    if (moduleFile != nullptr && folder != nullptr) {
        const std::u16string f = zv::MbToU16(folder), m = zv::MbToU16(moduleFile);
        // The folder ends with its separator; the module is a bare file name.
        if (f.empty() || !IsSeparator(f.back()) || m.empty() || LastSeparator(m) != std::u16string::npos ||
            m == u"." || m == u"..")
            return 0;
        modules.emplace_back(f, m);
    } else {
        // The shell allocates the chosen item list, so it has to be freed with the shell's
        // allocator. That is obtained first, so nothing is shown if it is not available.
        LPMALLOC malloc = nullptr;
        if (FAILED(SHGetMalloc(&malloc)) || malloc == nullptr) return 0;
        BROWSEINFOW bi{};
        WCHAR name[MAX_PATH] = {};
        bi.pszDisplayName = name;
        bi.lpszTitle = u"Select Folder";
        PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&bi);
        WCHAR path[MAX_PATH] = {};
        const bool got = chosen != nullptr && SHGetPathFromIDListW(chosen, path);
        if (chosen) malloc->Free(chosen);
        malloc->Release();
        if (!got) return 0;
        modules = FindResourceModules(path);
    }
    int exported = 0;
    for (const auto& [folderPath, file] : modules) {
        const LANGID language = LanguageOfFolder(folderPath);
        if (language == 0) continue;
        // The result is not used: the answer 1 means that at least one module had a known language
        // folder and was attempted.
        ExportResourceModule(folderPath, file, language);
        exported = 1;
    }
    return exported;
}

int ConvertXML2CSV(const char* templatePath) {
    std::u16string path;
    if (templatePath != nullptr) path = zv::MbToU16(templatePath);
    else if (!AskForTemplateFile(u"cfx file(*x4.cfx)\0*x4.cfx\0xml file(*.xml)\0*.xml\0all file(*.*)\0*.*\0", &path))
        return 0;
    const size_t sep = LastSeparator(path);
    if (sep == std::u16string::npos) return 0;
    const std::u16string folder = path.substr(0, sep + 1), name = path.substr(sep + 1);
    // The tables go beside the input: the dot must be in the file's name.
    const size_t dot = path.find_last_of(u'.');
    // A dot at or before the last separator belongs to a folder, as in "C:\v1.0\file". The five
    // characters are what substr(2, 3) below needs to yield three.
    if (dot == std::u16string::npos || dot <= sep || name.size() < 5) return 0;
    // For "ZV0000X4.E.CFX" the characters 2 to 4 are "000", which gives "ZV0000XS.CFX", the string
    // file that ExportResourceModule writes.
    const std::u16string stringData = folder + u"ZV" + name.substr(2, 3) + u"0XS.CFX";
    std::vector<DWORD> languages;
    {
        UIProc::CUIPageResource resource;
        if (!resource.GetLanguages(stringData.c_str(), languages, 1)) return 0;
    }
    for (DWORD language : languages) {
        UIProc::CConvDlgTmpl converter;
        converter.SetSource(nullptr, nullptr, nullptr, LANGID(language));
        char number[16];
        std::snprintf(number, sizeof number, "0x%X", unsigned(language));
        // Only the last extension is replaced: "ZV0000X4.E.CFX" with language 1031 becomes
        // "ZV0000X4.E.0x407.txt".
        converter.SetExportPath(path.substr(0, dot + 1) + zv::ToU16(number) + u".txt");
        // The first language that fails ends the run; nothing here removes the output of earlier
        // ones.
        if (!converter.BuildFromXML(nullptr, 0, UIProc::CConvDlgTmpl::kModeCsv, path.c_str())) return 0;
    }
    return 1;
}

}  // namespace DDI
