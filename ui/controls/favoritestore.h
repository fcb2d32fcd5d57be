// The favourites of the favourites page: the list is the items of UI
// function 912 (names, comments, icons, order; kept with the UI core's user
// data), the settings of each user favourite a 7,000-byte DEVMODE in the
// settings store under the favourites key, one binary value per favourite
// named by its number.  These operations number, find, read, write, delete
// and apply favourites for the dialog that owns the calling control.
//
// A favourite's stored DEVMODE never carries the confidential-job password:
// it is zeroed before the value is written, and applying a favourite keeps
// the password the UI core holds.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UICore {
class CCoreItemInfo;
class CUICore;
}  // namespace UICore

namespace UIProc {

class CPsDlgObj;
class CUIData;

inline constexpr DWORD kFavoritesFunction = 912;
inline constexpr DWORD kFavoriteIconsFunction = 914;
inline constexpr DWORD kDevmodeLoadingFunction = 562;
inline constexpr DWORD kJobPasswordFunction = 602;
// Item 100: the favourite the list falls back to after a delete; 101: the
// current, unsaved settings; 1000 and up: the user's favourites.
inline constexpr DWORD kFallbackFavorite = 100;
inline constexpr DWORD kCurrentSettingsFavorite = 101;
inline constexpr DWORD kFirstUserFavorite = 1000;
inline constexpr int kMaxUserFavorites = 10;
inline constexpr size_t kFavoriteNameChars = 32;
inline constexpr size_t kFavoriteCommentChars = 255;

// Which favourites FindFavoriteByName looks at.
enum FavoriteKind { kAnyFavorite = 0, kUserFavorite = 1, kBuiltinFavorite = 2 };

// The dialog's XML UI core (null without one).
UICore::CUICore* FavoritesCore(CPsDlgObj* dialog);

// The favourites key of the dialog's printer and user; 0 without printer or
// driver information.
int GetFavoriteDataKey(CPsDlgObj* dialog, std::u16string* key);
// The value name of a favourite: "%4d" of its number ("1000").
std::u16string FavoriteValueName(DWORD number);

// The smallest number from 1000 that no item of 912 uses; 0 without a UI core.
DWORD NextFavoriteNumber(CPsDlgObj* dialog);
// The items of 912 numbered 1000 or more; 0 without a UI core.
int CountUserFavorites(CPsDlgObj* dialog);
// The display text of an item of 912 (UI string "j" when nonzero, else "y").
std::u16string FavoriteDisplayText(CPsDlgObj* dialog, UICore::CCoreItemInfo* item);
// The comment of an item of 912 (UI string "aq" when nonzero, else "ai").
std::u16string FavoriteComment(CPsDlgObj* dialog, UICore::CCoreItemInfo* item);
// Walks the items of 912 in list order for the first whose display text is
// exactly the name; 1 with its number stored.
int FindFavoriteByName(CPsDlgObj* dialog, CUIData* binding, const std::u16string& name, DWORD* number,
                       FavoriteKind kind);
inline int FindUserFavoriteByName(CPsDlgObj* d, CUIData* b, const std::u16string& n, DWORD* out) {
    return FindFavoriteByName(d, b, n, out, kUserFavorite);
}
inline int FindBuiltinFavoriteByName(CPsDlgObj* d, CUIData* b, const std::u16string& n, DWORD* out) {
    return FindFavoriteByName(d, b, n, out, kBuiltinFavorite);
}
inline bool IsFavoriteNameEmpty(const std::u16string& name) { return name.empty(); }

// Stores the 7,000 bytes under the favourite's value (replacing an old
// one), the password field zeroed; the key is created when missing.  1, or 0
// when the key cannot be made or the write fails.
int WriteFavoriteDevmode(CPsDlgObj* dialog, DWORD number, const BYTE* devmode);
// The value's data as stored (any size); nullopt when the key or value is
// missing or cannot be read.
std::optional<std::vector<BYTE>> ReadFavoriteDevmode(DWORD number, CPsDlgObj* dialog);
// The favourite's DEVMODE when the value is one: exactly 7,000 bytes that
// pass IsValidDEVMODE; nullopt for any other value.
std::optional<std::vector<BYTE>> ReadStoredFavorite(DWORD number, CPsDlgObj* dialog);
// Removes the favourite's value.
void DeleteFavoriteDevmode(DWORD number, CPsDlgObj* dialog);
// The read and the delete of the two above on a favourites key the caller
// has opened (reading, or reading and writing for the delete), for work on
// several values through one open; the key stays open.
std::optional<std::vector<BYTE>> ReadFavoriteValue(HKEY key, DWORD number);
void DeleteFavoriteValue(HKEY key, DWORD number);
// "SHOWFIRST" as true/false: a REG_DWORD of 4 bytes, nonzero; false when the
// key or value is missing or of another type or size.
bool ReadShowFirst(CPsDlgObj* dialog);
// Loads a 7,000-byte DEVMODE into the dialog's UI core: the functions the
// model marks for reset back at their defaults, then the DEVMODE through a
// converter of its own (562 at item 2 meanwhile).  The password the UI core
// holds stays.  Nothing happens for a DEVMODE that fails IsValidDEVMODE.
void ApplyFavoriteDevmode(CPsDlgObj* dialog, const BYTE* devmode);

// Adds a favourite to 912: a new item numbered as given with the name
// ("y", "j" 0), the comment ("ai", "aq" 0) and the icon ("x"), inserted in
// front of item 101 and moved one place later (an item with the number is
// replaced where it stands), then made current.  1, or 0 when the item
// cannot be made or inserted (nothing of it stays then).
int InsertFavoriteItem(CPsDlgObj* dialog, DWORD number, const std::u16string& name, const std::u16string& comment,
                       LONG icon);
// Keeps the items of 912 with the UI core's user data; 1 when written.
int StoreFavoriteItems(CPsDlgObj* dialog);
// The "x" of the favourite (or icon item) of the function; 0 when none.
LONG FavoriteIcon(CPsDlgObj* dialog, DWORD function, DWORD item);

// Zeroes the password field of a 7,000-byte DEVMODE.
void ClearFavoritePassword(BYTE* devmode);

}  // namespace UIProc
