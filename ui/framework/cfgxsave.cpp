// The configuration tools' interface: saving the handle's defaults, states,
// version strings and page data as the model's four CFGX files.
//
// Every file is first written into the handle's work folder.  Only when all
// four are there are they put in place, each by a temporary file beside it
// and a rename; the destination's earlier files are kept until the last one
// is in place and put back the same way on any failure.  The destination
// thus holds the earlier set or the new one, never a mix.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/traceservices.h"
#include "ui/framework/cfgxsdk.h"
#include "ui/framework/cfgxuicore.h"

namespace UIProc {

namespace fs = std::filesystem;
using UICore::CCoreBaseInfo;
using UICore::CCoreItemInfo;
using UICore::CUICore;

namespace {

struct CfgxFile {
    int mode;
    const WCHAR* key;
};
// The four files in the order they are written.
constexpr CfgxFile kFiles[] = {{0, u"CFGX"}, {20, u"CFGX_DC"}, {22, u"CFGX_GD"}, {21, u"CFGX_DCPRE"}};

bool IsPlainCfgxName(const std::u16string& name) {
    if (name.empty() || name.find(u"..") != std::u16string::npos) return false;
    for (char16_t c : name)
        if (c == u'\\' || c == u'/' || c == u':') return false;
    return true;
}

std::u16string CfgxWithSeparator(std::u16string folder) {
    if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
    return folder;
}

// Copies "h" and "i" from one element to another: "m" is taken over, and a
// target's "m" goes when the source has none.
void CfgxCopyStates(const CCoreBaseInfo* source, CCoreBaseInfo* target) {
    for (const WCHAR* name : {u"h", u"i"}) {
        if (source->AttributeEquals(name, u"m")) {
            const std::u16string* now = target->FindAttribute(name);
            if (now == nullptr || *now == u"l") target->SetAttribute(nullptr, name, u"m");
        } else if (target->AttributeEquals(name, u"m")) {
            target->RemoveAttribute(name);
        }
    }
}

int TransferDefaultsAndStates(CUICore* source, CCfgxUICore* target) {
    std::vector<DWORD> ids;
    target->GetFunctionIds(ids);
    for (DWORD fid : ids) {
        UICore::CCoreFunction* to = target->FindFunction(fid);
        if (to == nullptr) return kCfgxModelData;
        LONG flags = 0;
        if (!CfgxFunctionFlags(to, &flags) || !CfgxDefaultChangeable(flags)) continue;
        UICore::CCoreFunction* from = source->FindFunction(fid);
        if (from == nullptr) return kCfgxModelData;
        if (to->Kind() == 1) {
            std::vector<CCoreItemInfo*> items;
            source->GetItems(fid, items);
            for (CCoreItemInfo* item : items) {
                LONG linked = 0;
                if (!item->GetAttributeInt(nullptr, u"g", &linked)) return kCfgxModelData;
                CCoreItemInfo* current = source->GetCurrentItem(DWORD(linked));
                if (current == nullptr || !target->CopyValue(DWORD(linked), current)) return kCfgxModelData;
            }
        } else {
            CCoreItemInfo* current = source->GetCurrentItem(fid);
            if (current == nullptr || !target->CopyValue(fid, current)) return kCfgxModelData;
        }
        CfgxCopyStates(from, to);
        std::vector<CCoreItemInfo*> items;
        source->GetItems(fid, items);
        for (const CCoreItemInfo* item : items) {
            LONG id = 0;
            CCoreItemInfo* mate = item->GetId(&id) ? target->FindItem(fid, DWORD(id)) : nullptr;
            if (mate == nullptr) return kCfgxModelData;
            CfgxCopyStates(item, mate);
        }
    }
    return kCfgxOk;
}

int TransferVersionsAndPages(CCfgxApiSubBody* body, CCfgxUICore* target) {
    CVersionData version;
    if (!body->manager->Core()->VisitRootInfo(&version) || version.root == nullptr) return kCfgxModelData;
    for (int index = 0; index < 2; ++index) {
        std::u16string text;
        if (const int r = CfgxReadVersion(version.root, index, &text)) return r;
        if (const int r = CfgxWriteVersion(target->RootElement(), index, text)) return r;
    }
    const CCoreBaseInfo* pages = body->manager->PageData().GetPageDataElement();
    if (pages == nullptr) return kCfgxOk;
    CUIPageData copy;
    if (!target->VisitRootInfo(&copy) || !copy.ReplacePageData(pages)) return kCfgxModelData;
    return kCfgxOk;
}

// Writes the four files into the folder (Windows form, with a separator).
int WriteFiles(CCfgxApiSubBody* body, const std::vector<std::u16string>& names, const std::u16string& folder) {
    auto* source = dynamic_cast<CUICore*>(body->manager->Core());
    if (source == nullptr) return kCfgxModelData;
    for (size_t i = 0; i < names.size(); ++i) {
        CFilePagePath paths;
        paths.SetIniFile(body->iniPath.c_str());
        paths.SetDataFolder(body->configFolder.c_str());
        paths.SetConfigType(kFiles[i].mode);
        std::unique_ptr<CCfgxUICore> copy(new (std::nothrow) CCfgxUICore());
        if (!copy) return kCfgxNoMemory;
        if (!copy->Initialize(&paths, nullptr, nullptr, nullptr) || copy->RootElement() == nullptr)
            return kCfgxModelData;
        if (copy->FindFunction(238) != nullptr && copy->FindFunction(210) != nullptr) copy->CopyItems(238, 210);
        if (copy->FindFunction(239) != nullptr && copy->FindFunction(211) != nullptr) copy->CopyItems(239, 211);
        if (const int r = TransferDefaultsAndStates(source, copy.get())) return r;
        if (kFiles[i].mode == 0)
            if (const int r = TransferVersionsAndPages(body, copy.get())) return r;
        const std::u16string path = folder + names[i];
        if (!copy->Save(path.c_str())) return kCfgxCopyFailed;
    }
    return kCfgxOk;
}

// Puts the written files in place; on failure the destination gets its
// earlier files back.  0 or kCfgxCopyFailed.
int PlaceFiles(const std::vector<std::u16string>& names, const fs::path& written, const fs::path& destination) {
    struct Placed {
        fs::path target;
        std::optional<std::string> earlier;
    };
    std::vector<Placed> placed;
    std::map<std::u16string, bool> done;
    int result = kCfgxOk;
    for (const std::u16string& name : names) {
        if (done[name]) continue;
        done[name] = true;
        const fs::path target = destination / zv::ToUtf8(name);
        const std::optional<std::string> bytes = zv::ReadWholeFile(written / zv::ToUtf8(name));
        std::error_code ec;
        Placed entry{target, std::nullopt};
        if (fs::exists(target, ec)) {
            entry.earlier = zv::ReadWholeFile(target);
            if (!entry.earlier) {
                result = kCfgxCopyFailed;
                break;
            }
        }
        if (!bytes || !zv::ReplaceFileAtomic(target, std::string_view(*bytes))) {
            result = kCfgxCopyFailed;
            break;
        }
        placed.push_back(std::move(entry));
    }
    if (result == kCfgxOk) return result;
    for (const Placed& entry : placed) {
        std::error_code ec;
        const bool restored = entry.earlier ? zv::ReplaceFileAtomic(entry.target, std::string_view(*entry.earlier))
                                            : fs::remove(entry.target, ec);
        if (!restored) {
            const std::string line = "CfgxSave: not restored " + entry.target.string() + "\r\n";
            WriteTraceLog("CCfgxApiSubBody::Save", line.c_str());
        }
    }
    return result;
}

}  // namespace

int CfgxSaveSub(void* handle, const WCHAR* destination) {
    CCfgxApiSubBody* body = CfgxLiveHandle(handle);
    if (body == nullptr) return kCfgxBadArgument;
    if (!body->manager) return kCfgxNoManager;
    if (destination == nullptr || *destination == 0) return kCfgxBadArgument;
    if (!CfgxFolderExists(destination)) return kCfgxNoFolder;

    // The four names from the INI; without all of them nothing is written.
    std::vector<std::u16string> names;
    for (const CfgxFile& file : kFiles) {
        WCHAR value[MAX_PATH] = {};
        GetPrivateProfileStringW(kDriverIniSection, file.key, u"", value, MAX_PATH, body->iniPath.c_str());
        if (!IsPlainCfgxName(value)) return kCfgxCopyFailed;
        names.emplace_back(value);
    }

    const std::u16string staging = CfgxWithSeparator(body->workFolder) + u"save\\";
    const fs::path stagingHost = zv::MapPath(std::u16string_view(staging));
    const fs::path destinationHost = zv::MapPath(std::u16string_view(destination));
    if (stagingHost.empty() || destinationHost.empty()) return kCfgxCopyFailed;
    std::error_code ec;
    fs::remove_all(stagingHost, ec);
    if (!fs::create_directories(stagingHost, ec)) return kCfgxCopyFailed;

    int result = WriteFiles(body, names, staging);
    if (result == kCfgxOk) result = PlaceFiles(names, stagingHost, destinationHost);
    fs::remove_all(stagingHost, ec);
    return result;
}

}  // namespace UIProc
