// CUIDependData: the dependency maps from the dependency XML.
#include "ui/ddi/dependdata.h"

#include <string>

#include "platform/base/strings.h"

CUIDependData::~CUIDependData() {
    followersOf.clear();
    leadersOf.clear();
    followersByDialog.clear();
    kinds.clear();
}

// Returns 0 for a null path source or when no file path is found, before any reader is made, so
// the maps then stay as they were.
int CUIDependData::Load(UICore::IFilePath* paths) {
    if (paths == nullptr) return 0;
    WCHAR path[MAX_PATH] = {};
    if (!paths->GetFilePath(kFileKindUIDepend, path, MAX_PATH, 1, 0)) return 0;
    return LoadFile(path);
}

int CUIDependData::LoadFile(const WCHAR* path) {
    reader_ = std::make_unique<CXmlToSTL>();
    if (!reader_->Load(path)) return 0;
    reader_->SetChildFilter(u"F");
    if (reader_->SetQuery(u"//Z/f") && reader_->SelectNodes()) {
        reader_->CollectIds(&followersByDialog, nullptr, nullptr);
        reader_->ReleaseList();
    }
    reader_->SetChildFilter(u"E");
    for (const auto& dialog : followersByDialog) {
        // For dialog 120 the query is //Z/f[@a='120']/F. It selects that dialog's followers, whose
        // E children are their leaders, so the first pass must have filled followersByDialog.
        const std::u16string query = u"//Z/f[@a='" + zv::ToU16(std::to_string(dialog.first)) + u"']/F";
        // A dialog that matches nothing is passed over and the others still load.
        if (!reader_->SetQuery(query) || !reader_->SelectNodes()) continue;
        reader_->CollectIds(&leadersOf, &followersOf, &kinds);
        reader_->ReleaseList();
    }
    return 1;
}
