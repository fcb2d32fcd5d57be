// Stamp::CStampManager: the stamps of one kind (0 watermarks, 1 security
// texts) for the stamp dialogs: the list of every stamp (the model's built-in
// stores, then the printer's store file), one current record being edited,
// user stamps added, named, backed up, deleted, and the list saved back.
// It draws nothing; the stamp image comes with the drawing code.
//
// Stamp ids: 0 no stamp and 768 the custom slot (the current settings not
// stored as a user stamp), 1-767 built-in stamps, 769 and above user stamps;
// a negated user id holds the copy a stamp had before it was edited.
//
// A store file that is there but cannot be read, or whose header the list
// refuses, is moved aside (KeepStoreAside) and skipped, so the built-in
// stamps stay listed and the next save writes a fresh store; a missing store
// is skipped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "ui/core/ifile.h"
#include "ui/core/ifilepath.h"
#include "ui/ddi/iuiresource.h"
#include "ui/stamp/stampdata.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stamplist.h"

namespace Stamp {

inline constexpr int kWatermarkManager = 0;
inline constexpr int kSecurityTextManager = 1;
// File kinds of the store files (driver INI keys "WAT" and "TINT").
inline constexpr int kFileKindWatermarkStore = 4;
inline constexpr int kFileKindSecurityTextStore = 7;

class CStampManager : public CStampWrapper {
public:
    // The path service answers the store file's path, the file service reads
    // and writes it, the stamp source gives names and built-in records; all
    // are borrowed.
    CStampManager(UICore::IFilePath* paths, IFile* files, IUIResource* source, int kind);
    ~CStampManager() override;
    CStampManager(const CStampManager&) = delete;
    CStampManager& operator=(const CStampManager&) = delete;

    int Kind() const { return kind_; }

    // A new stamp image over the current record (preview mode, the
    // default bit count, the stamp source), kept by the manager in place of
    // the one it had and handed out in *image (owned by the manager).  From
    // then on every change of the current record reaches the image.
    virtual int CreateImage(void** image);
    CStampImage* Image() const { return image_.get(); }

    // 0 name (then selects the user stamp of that name, else 768), 1 id
    // (selects that stamp), 12 preset; anything else on the current record.
    int SetValue(const CStampDataValue& value, int attribute) override;
    int SetValueAndForward(const CStampDataValue& value, int attribute);
    // Current := a copy of the record (null: the empty record).
    int SetRecord(const BYTE* record);
    // The ids >= 0 of the list's records of the class, in list order.
    int ListIds(std::vector<int>& ids, int idClass);
    // The stamp given by id (position -1), or by position among ListIds of
    // the class: bitmap number, name string id and display name.
    int GetStampInfo(DWORD* bitmap, DWORD* nameStringId, std::u16string* name, int id, int position, int idClass);
    // The user stamp whose display name equals name: its position among the
    // user stamps and its id; -1, -1 when none.
    int FindUserStampByName(int* position, int* id, const std::u16string& name);
    int CommitCurrent();
    int AddCurrentAs(const std::u16string& name);
    int DeleteUserStamp(int id);
    int BackupUserStamp(int id);
    int HasBackup(int id);
    int GetOriginalRecord(BYTE* record, int id);
    int SetPreset(const CStampDataValue& value);
    int LoadStores();
    int SaveStores();
    virtual int GetStoreFileNames(std::vector<std::u16string>& paths, int kind);
    // A null buffer asks the store's size into *size; else reads it.  An
    // empty path reads the built-in store of the id class (1 or 2).
    int ReadStore(BYTE* buffer, size_t* size, const std::u16string& path, int idClass);
    int WriteStore(const BYTE* data, size_t size, const std::u16string& path);
    int NextFreeUserId(int* id);
    int EnsureList(int load);

    // The list (null until made) and the stores the last load moved aside.
    const CStampList* List() const { return list_.get(); }
    const std::vector<std::u16string>& KeptAside() const { return keptAside_; }

private:
    int Select(int id);
    int CurrentId() { return CStampWrapper::GetValue(1).IntValue(); }

    UICore::IFilePath* paths_;
    IFile* files_;
    IUIResource* source_;
    int kind_;
    COwnedStamp current_;
    std::unique_ptr<CStampList> list_;
    std::vector<std::u16string> keptAside_;
    std::unique_ptr<CStampImage> image_;
};

}  // namespace Stamp
