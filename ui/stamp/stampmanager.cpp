// Stamp::CStampManager.
#include "ui/stamp/stampmanager.h"

#include <algorithm>
#include <cstring>

#include "platform/base/endian.h"
#include "ui/core/inireader.h"
#include "ui/stamp/stampstore.h"

namespace Stamp {

using StampRecord::kSize;

// Edits one current record against a list of stamps and keeps the preview image in step with it.
// The wrapper base works directly on current_, and changes go through SetValueAndForward or
// SetRecord so that the image sees them too. EnsureList makes the list and loads the stores on
// first use. Selecting a stamp copies its record out of the list, CommitCurrent puts the edited
// record back, and the list stays in memory until SaveStores writes it to the store file.
CStampManager::CStampManager(UICore::IFilePath* paths, IFile* files, IUIResource* source, int kind)
    : paths_(paths), files_(files), source_(source), kind_(kind == 0 ? 0 : 1) {
    // Base classes are constructed before members, so current_ can be attached only here in the
    // body.
    Attach(current_.data(), kSize);
}

CStampManager::~CStampManager() = default;

int CStampManager::CreateImage(void** image) {
    if (image != nullptr) *image = nullptr;
    if (image == nullptr) return 0;
    // The previous image is destroyed by this assignment, so a pointer handed out by an earlier
    // call must no longer be used.
    image_ = std::make_unique<CStampImage>(current_.data(), kSize, source_, kPreviewMode, 0);
    *image = image_.get();
    return 1;
}

int CStampManager::SetValueAndForward(const CStampDataValue& value, int attribute) {
    if (!CStampWrapper::SetValue(value, attribute)) return 0;
    // The record has already changed at this point; a failure of the image is reported but does
    // not undo it.
    return image_ ? image_->SetValue(value, attribute) : 1;
}

int CStampManager::SetRecord(const BYTE* record) {
    CopyRecord(current_.data(), record, record != nullptr ? kSize : 0);
    // The image gets the copy in current_, not the caller's bytes, so both hold what CopyRecord
    // produced, also for a null record.
    if (image_) return image_->SetRecord(current_.data());
    return 1;
}

int CStampManager::Select(int id) {
    if (!EnsureList(1)) return 0;
    int index = -1, cls = 0;
    list_->Find(&index, &cls, id);
    if (index < 0) return 0;
    // For the custom slot only the id is written, so the settings being edited survive; loading
    // the listed record would replace them.
    if (id == kCustomStamp) return SetValueAndForward(CStampDataValue(int32_t(kCustomStamp)), 1);
    BYTE record[kSize];
    if (!list_->GetAt(record, nullptr, index, cls)) return 0;
    return SetRecord(record);
}

int CStampManager::SetValue(const CStampDataValue& value, int attribute) {
    switch (attribute) {
        case 0: {
            if (!SetValueAndForward(value, 0)) return 0;
            // GetStampInfo prefers a non-zero name string id to the stored name, so attribute 4 is
            // cleared to let the new name show.
            if (!SetValueAndForward(CStampDataValue(0), 4)) return 0;
            int position = -1, id = -1;
            if (!FindUserStampByName(&position, &id, value.StringValue())) return 0;
            // A matching user stamp replaces the whole current record; without a match the
            // settings stay and only the id becomes the custom one.
            return Select(id >= 0 ? id : kCustomStamp);
        }
        case 1: return Select(value.IntValue());
        case 12: return SetPreset(value);
        default: return SetValueAndForward(value, attribute);
    }
}

int CStampManager::SetPreset(const CStampDataValue& value) {
    if (!SetValueAndForward(value, 12)) return 0;
    // The preset's position from the image's placement box; without an
    // image of a size there is no box, and only the preset changes.
    if (!image_ || !image_->HasImageSize()) return 1;
    int64_t position = 0;
    if (!image_->PositionFromPreset(&position, value.IntValue())) return 0;
    // The low half of position is the first value and the high half the second: 0x0000000200000001
    // becomes the pair 1, 2. Going through uint32_t keeps the bits of negative halves.
    return SetValueAndForward(CStampDataValue::Pair(int32_t(uint32_t(position)), int32_t(uint32_t(position >> 32))), 13);
}

int CStampManager::ListIds(std::vector<int>& ids, int idClass) {
    ids.clear();
    if (idClass < 1 || idClass > 3 || !EnsureList(1)) return 0;
    for (const auto& r : list_->List(idClass)) {
        const int id = zv::le::geti16(r.data(), StampRecord::kId);
        // Negative ids are backup copies and are left out, so positions here can differ from list
        // indexes: for 769, -769, 770 the id 770 has position 1 but index 2.
        if (id >= 0) ids.push_back(id);
    }
    return 1;
}

int CStampManager::GetStampInfo(DWORD* bitmap, DWORD* nameStringId, std::u16string* name, int id, int position,
                                int idClass) {
    if (!EnsureList(1)) return 0;
    // A position of 0 or more overrides the id passed in; idClass matters only in that case.
    if (position >= 0) {
        std::vector<int> ids;
        if (!ListIds(ids, idClass) || size_t(position) >= ids.size()) return 0;
        id = ids[size_t(position)];
    }
    int index = -1, cls = 0;
    list_->Find(&index, &cls, id);
    if (index < 0) return 0;
    COwnedStamp r;
    if (!list_->GetAt(r.data(), nullptr, index, cls)) return 0;
    const DWORD stringId = DWORD(r.GetValue(4).IntValue());
    if (bitmap != nullptr) *bitmap = DWORD(r.GetValue(7).IntValue());
    if (nameStringId != nullptr) *nameStringId = stringId;
    if (name != nullptr) {
        // A string id takes precedence over the name in the record and needs the source. The
        // bitmap and string id outputs are already written when this fails.
        if (stringId != 0) {
            if (source_ == nullptr) return 0;
            std::u16string text;
            source_->GetString(stringId, &text);
            *name = text;
        } else {
            *name = r.GetValue(0).StringValue();
        }
    }
    return 1;
}

int CStampManager::FindUserStampByName(int* position, int* id, const std::u16string& name) {
    if (position != nullptr) *position = -1;
    if (id != nullptr) *id = -1;
    std::vector<int> ids;
    if (!ListIds(ids, 3)) return 0;
    for (size_t p = 0; p < ids.size(); ++p) {
        std::u16string n;
        // The comparison uses the display name, so a name that comes from a string resource
        // matches as well.
        if (!GetStampInfo(nullptr, nullptr, &n, ids[p], -1, 3)) return 0;
        if (n == name) {
            if (position != nullptr) *position = int(p);
            if (id != nullptr) *id = ids[p];
            break;
        }
    }
    // Finding nothing still returns 1, so callers have to look at the id.
    return 1;
}

int CStampManager::NextFreeUserId(int* id) {
    std::vector<int> ids;
    if (id == nullptr || !ListIds(ids, 3)) return 0;
    // The list is in insertion order, and the gap search below needs ascending ids: 769, 770, 772
    // gives 771.
    std::sort(ids.begin(), ids.end());
    int next = kFirstUserStamp;
    for (int used : ids) {
        if (used == next) ++next;
        else if (used > next) break;
    }
    // Ids are 16-bit in the record.
    if (next > 0x7FFF) return 0;
    *id = next;
    return 1;
}

int CStampManager::CommitCurrent() {
    if (!EnsureList(1)) return 0;
    int id = CurrentId();
    if (id == kNoStamp) return 1;
    if (id == kCustomStamp) {
        if (!NextFreeUserId(&id)) return 0;
        // Put files a record under the id in its bytes, so the new id must be set first. The
        // current record is then that user stamp, and committing again replaces it instead of
        // adding another.
        if (!SetValueAndForward(CStampDataValue(int32_t(id)), 1)) return 0;
    }
    return list_->Put(current_.data());
}

int CStampManager::AddCurrentAs(const std::u16string& name) {
    if (!SetValue(CStampDataValue(name), 0)) return 0;
    // Setting the name selects a stamp that already bears it, so any other id here means the name
    // is taken. That stamp is then current and nothing is added.
    if (CurrentId() != kCustomStamp) return 0;
    return CommitCurrent();
}

int CStampManager::DeleteUserStamp(int id) {
    if (ListClassOfId(id) != 3 || !EnsureList(1)) return 0;
    // The backup copy goes first and its result is ignored, because a stamp need not have one.
    list_->Remove(-id);
    if (!list_->Remove(id)) return 0;
    // If the deleted stamp was current, the listed custom record takes its place; otherwise a
    // later commit would put the deleted stamp back.
    if (CurrentId() == id) {
        int index = -1, cls = 0;
        list_->Find(&index, &cls, kCustomStamp);
        BYTE record[kSize];
        if (index < 0 || !list_->GetAt(record, nullptr, index, cls)) return 0;
        SetRecord(record);
    }
    return 1;
}

int CStampManager::BackupUserStamp(int id) {
    if (!EnsureList(1)) return 0;
    if (id == -1) {
        id = CurrentId();
        if (ListClassOfId(id) != 3 || id < 0) return 0;
        // Pending edits are stored first, so the copy taken below from the list includes them.
        if (!CommitCurrent()) return 0;
        id = CurrentId();
    }
    if (ListClassOfId(id) != 3 || id < 0) return 0;
    int index = -1, cls = 0;
    list_->Find(&index, &cls, id);
    COwnedStamp copy;
    if (index < 0 || !list_->GetAt(copy.data(), nullptr, index, cls)) return 0;
    // The copy of 770 is stored as -770; Put replaces an earlier copy with the same negated id.
    copy.SetValue(CStampDataValue(int32_t(-id)), 1);
    return list_->Put(copy.data());
}

int CStampManager::HasBackup(int id) {
    if (id == -1) id = CurrentId();
    if (ListClassOfId(id) != 3 || !EnsureList(1)) return 0;
    int index = -1, cls = 0;
    list_->Find(&index, &cls, -id);
    return index >= 0 ? 1 : 0;
}

int CStampManager::GetOriginalRecord(BYTE* record, int id) {
    if (record == nullptr || !EnsureList(1)) return 0;
    int index = -1, cls = 0;
    list_->Find(&index, &cls, id);
    auto fromSource = [&](DWORD position) {
        if (source_ == nullptr) return 0;
        BYTE r[kSize];
        if (!source_->GetBuiltinStamp(r, position, kind_, 0)) return 0;
        // The source fills a local buffer, so the caller's record is written only on success.
        CopyRecord(record, r, kSize);
        return 1;
    };
    // The list index is turned into a source position, index 0 asking for position 1, so list 2
    // must keep the order of the source. Position 0 supplies the record for a user stamp without a
    // backup.
    if (cls == 2) return index >= 0 ? fromSource(DWORD(index) + 1) : 0;
    int saved = -1, savedClass = 0;
    list_->Find(&saved, &savedClass, -id);
    if (cls == 3) return saved >= 0 ? list_->GetAt(record, nullptr, saved, savedClass) : fromSource(0);
    if (index < 0) return fromSource(0);
    // For id 0 the negated id is 0 too, so a listed entry is its own original.
    return saved >= 0 ? list_->GetAt(record, nullptr, saved, savedClass) : 0;
}

int CStampManager::GetStoreFileNames(std::vector<std::u16string>& paths, int kind) {
    if (paths_ == nullptr) return 0;
    WCHAR buffer[260] = {};
    if (!paths_->GetFilePath(kind == 0 ? kFileKindWatermarkStore : kFileKindSecurityTextStore, buffer, 260, 1, 0))
        return 0;
    paths.push_back(buffer);
    return 1;
}

int CStampManager::ReadStore(BYTE* buffer, size_t* size, const std::u16string& path, int idClass) {
    if (size == nullptr) return 0;
    std::unique_ptr<IStampReader> reader;
    if (!path.empty()) reader = std::make_unique<CStampFileReader>(files_, path.c_str());
    else if (source_ != nullptr) reader = std::make_unique<CStampResourceReader>(source_, idClass, kind_);
    else return 0;
    BYTE header[kStoreHeaderSize];
    if (!reader->ReadHeader(header)) return 0;
    // The size is taken from the header as stated; the version and the exact total are checked
    // later by Load.
    const uint64_t needed = StoreSize(ReadStoreHeader(header, sizeof header));
    if (needed > 0xFFFFFFFFull) return 0;
    if (buffer == nullptr) {
        *size = size_t(needed);
        return 1;
    }
    if (*size < needed) return 0;
    const int ok = reader->Read(buffer, size_t(needed));
    reader->Close();
    return ok;
}

int CStampManager::WriteStore(const BYTE* data, size_t size, const std::u16string& path) {
    CStampFileWriter writer(files_, path.c_str());
    const int ok = writer.Write(data, size);
    writer.Close();
    return ok;
}

int CStampManager::LoadStores() {
    if (!list_) return 0;
    list_->Clear();
    keptAside_.clear();
    auto loadOne = [&](const std::u16string& path, int idClass) {
        size_t size = 0;
        std::vector<BYTE> image;
        // The first call only asks for the size, the second fills a buffer of that size.
        bool read = ReadStore(nullptr, &size, path, idClass) != 0;
        if (read) {
            image.resize(size);
            read = ReadStore(image.data(), &size, path, idClass) != 0;
        }
        if (read && list_->Load(image.data(), image.size())) return;
        if (path.empty()) return;
        // A missing store is skipped; one that is there but unreadable, or
        // that the list refuses, is kept aside so that no save replaces it.
        CStampFileReader probe(files_, path.c_str());
        BYTE header[kStoreHeaderSize];
        // Only a failed read can mean a missing store, so one that was read but refused by the
        // list goes straight to being kept aside.
        if (!read && !probe.ReadHeader(header) && probe.Missing()) return;
        std::u16string kept;
        // Only CFilePagePath offers a printer name; with any other path service it stays empty.
        auto* printerPaths = dynamic_cast<CFilePagePath*>(paths_);
        const std::u16string printer = printerPaths != nullptr ? printerPaths->PrinterName() : std::u16string();
        if (KeepStoreAside(files_, path, printer, &kept)) keptAside_.push_back(kept);
    };
    // Built-in stores load before the printer's file, because Put lets the later record win: a
    // built-in stamp saved in the file replaces the original at the same index, which
    // GetOriginalRecord relies on.
    loadOne(u"", 1);
    loadOne(u"", 2);
    std::vector<std::u16string> paths;
    if (GetStoreFileNames(paths, kind_))
        for (const auto& p : paths) loadOne(p, 3);
    return 1;
}

int CStampManager::SaveStores() {
    // Loading first matters, since the file is written from the list alone.
    if (!EnsureList(1)) return 0;
    std::vector<std::u16string> paths;
    if (!GetStoreFileNames(paths, kind_) || paths.empty()) return 0;
    size_t size = 0;
    // Value 4 writes the built-in and user lists; class 1 entries are not saved.
    if (!list_->Serialize(nullptr, &size, 4)) return 0;
    std::vector<BYTE> image(size);
    if (!list_->Serialize(image.data(), &size, 4)) return 0;
    // Only the first path is written, although LoadStores reads every path given.
    return WriteStore(image.data(), size, paths.front());
}

int CStampManager::EnsureList(int load) {
    // An existing list counts as ready whatever load says, so after EnsureList(0) the caller has
    // to run LoadStores itself.
    if (list_) return 1;
    // The list must exist before LoadStores, which refuses to run without one; it is dropped on
    // failure so that the next call tries again.
    list_ = std::make_unique<CStampList>();
    if (load && !LoadStores()) {
        list_.reset();
        return 0;
    }
    return 1;
}

}  // namespace Stamp
