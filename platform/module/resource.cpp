/*
 * Answers the Win32 resource calls from a module's parsed container. The public functions turn
 * their arguments into Keys, FindKeyed picks an entry and hands out a pointer into the module's
 * refs table, and LoadResource and SizeofResource lead that pointer back to its entry through
 * CheckRef. String loading takes the same path and then walks the table block it found. Module
 * tables are read under the loader lock, a plain std::mutex that a thread must not take twice:
 * OwnerOf and CheckRef expect it held, while FindKeyed, FindString and EnumNames take it
 * themselves.
 */
#include "platform/module/resource.h"

#include <algorithm>
#include <functional>

#include "platform/base/endian.h"
#include "platform/base/strings.h"
#include "platform/module/internal.h"
#include "platform/module/module.h"

using zv::res::Key;

namespace {

constexpr LANGID kEnglishUS = 0x0409;

// "#123" is the number 123; other text is a name. False for an empty name.
bool KeyFromText(std::u16string_view text, Key& k) {
  if (text.empty()) return false;
  // At most five digits are read, so v stays below 100000 and cannot overflow. "#123" gives number
  // 123, while "#65536", "#12x" and a lone "#" fall through and become names.
  if (text[0] == u'#' && text.size() > 1 && text.size() <= 6) {
    uint32_t v = 0;
    bool digits = true;
    for (size_t i = 1; i < text.size(); ++i) {
      if (text[i] < u'0' || text[i] > u'9') {
        digits = false;
        break;
      }
      v = v * 10 + (text[i] - u'0');
    }
    if (digits && v <= 0xFFFF) {
      k = Key::Num(static_cast<uint16_t>(v));
      return true;
    }
  }
  // No container can hold a longer name, so the lookup ends here and the callers report it as not
  // found.
  if (text.size() > zv::res::kMaxNameLength) return false;
  k = Key::Name(std::u16string(text));
  return true;
}

// A pointer value that fits in 16 bits is a number, not an address, and has to be recognised
// before any text is read through it. Null would pass as number 0, so callers turn it away first.
bool KeyFromW(LPCWSTR p, Key& k) {
  if (IS_INTRESOURCE(p)) {
    k = Key::Num(LOWORD(reinterpret_cast<uintptr_t>(p)));
    return true;
  }
  return KeyFromText(std::u16string_view(p, zv::StrLen(p)), k);
}

bool KeyFromA(LPCSTR p, Key& k) {
  if (IS_INTRESOURCE(p)) {
    k = Key::Num(LOWORD(reinterpret_cast<uintptr_t>(p)));
    return true;
  }
  return KeyFromText(zv::MbToU16(p, CP_ACP), k);
}

// Finds a resource under the loader lock. `language` < 0 means "any, by the
// default preference".
HRSRC FindKeyed(HMODULE h, const Key& type, const Key& name, int language) {
  if (!h) h = zv::detail::ProgramModuleHandle();
  std::lock_guard<std::mutex> lock(zv::detail::LoaderLock());
  ZvModule* m = zv::detail::CheckModule(h);
  if (!m) return nullptr;
  if (!zv::detail::EnsureResources(m)) {
    SetLastError(m->resError);
    return nullptr;
  }
  const auto& entries = m->res.entries();
  const std::vector<int> langs = m->res.Languages(type, name);
  if (langs.empty()) {
    // Looks for the type only after a miss, to tell an absent type from an absent name in the
    // error code.
    const bool typeThere =
        std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return zv::res::CompareKeys(e.type, type) == 0; });
    SetLastError(typeThere ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  // Takes the first match in directory order, which is the one with the lowest language value.
  auto pick = [&](const std::function<bool(LANGID)>& want) -> int {
    for (int i : langs)
      if (want(entries[i].language)) return i;
    return -1;
  };
  int idx = -1;
  if (language > 0) {
    const LANGID l = static_cast<LANGID>(language);
    // An explicit language falls back only to its bare primary language: a request for 0x0407
    // tries 0x0407, then 0x0007, and fails even if 0x0409 exists.
    idx = pick([&](LANGID x) { return x == l; });
    if (idx < 0) idx = pick([&](LANGID x) { return x == PRIMARYLANGID(l); });
    if (idx < 0) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return nullptr;
    }
  } else {
    // Without a request the order is neutral, US English, other English, then the lowest language
    // present. With 0x0407 and 0x0809 the result is 0x0809, whose primary language is English.
    idx = pick([](LANGID x) { return x == 0; });
    if (idx < 0) idx = pick([](LANGID x) { return x == kEnglishUS; });
    if (idx < 0) idx = pick([](LANGID x) { return PRIMARYLANGID(x) == LANG_ENGLISH; });
    if (idx < 0) idx = langs.front();
  }
  // refs is indexed like the directory, so the entry's index also selects its handle. The handle
  // is an address inside the table and is good only while the module keeps that table in place.
  return &m->refs[static_cast<size_t>(idx)];
}

// The module that owns `r` (caller holds the lock); null when none does.
ZvModule* OwnerOf(HRSRC r) {
  if (!r) return nullptr;
  // Only a pointer into some live module's table counts.
  for (ZvModule* m : zv::detail::LiveModules()) {
    // An empty table has no address range to compare with.
    if (m->refs.empty()) continue;
    const ZvResourceRef* first = m->refs.data();
    const ZvResourceRef* last = first + m->refs.size();
    // std::less orders pointers from unrelated arrays reliably, which the plain operators do not
    // promise. r is only compared here, not read through, so a stale or made-up handle does no
    // harm.
    if (std::less_equal<const ZvResourceRef*>()(first, r) && std::less<const ZvResourceRef*>()(r, last)) return m;
  }
  return nullptr;
}

// Checks hModule (NULL allowed) against the resource; the entry or null.
const zv::res::Entry* CheckRef(HMODULE h, HRSRC r, ZvModule** owner) {
  // A null h accepts whichever module owns r; otherwise the two must agree. r->index is read only
  // after an owner is found, and the returned entry pointer is meant for use under the caller's
  // lock.
  ZvModule* m = OwnerOf(r);
  if (!m || (h && h != m)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *owner = m;
  return &m->res.entries()[r->index];
}

// The text of string `id` inside its table block: pointer and length.
bool FindString(HMODULE h, UINT uID, const WCHAR** text, size_t* len) {
  // Strings are stored in blocks of 16, numbered from 1: id 100 is in block (100 >> 4) + 1 = 7, at
  // position 100 & 15 = 4. Only the low 16 bits of uID count.
  const WORD id = LOWORD(uID);
  HRSRC r = FindKeyed(h, Key::Num(6), Key::Num(static_cast<uint16_t>((id >> 4) + 1)), -1);
  if (!r) return false;
  // FindKeyed released the lock on return, so the module may have gone meanwhile; the handle is
  // checked again under the new lock.
  std::lock_guard<std::mutex> lock(zv::detail::LoaderLock());
  ZvModule* m = nullptr;
  const zv::res::Entry* e = CheckRef(nullptr, r, &m);
  if (!e) return false;
  auto data = m->res.Data(*e);
  zv::ByteReader rd(data);
  // Each string is a 16-bit length followed by that many units, with no terminator, so the ones
  // before the wanted position must be stepped over. An unused position is just a length of 0.
  for (unsigned i = 0; i < (id & 15u); ++i) {
    const uint16_t n = rd.u16le();
    rd.skip(size_t(n) * 2);
  }
  const uint16_t n = rd.u16le();
  const size_t at = rd.pos();
  if (!rd.skip(size_t(n) * 2) || rd.overrun()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // a damaged string block
    return false;
  }
  // A length of 0 marks an id without text, so an empty string and a missing one are reported
  // alike.
  if (n == 0) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return false;
  }
  *text = reinterpret_cast<const WCHAR*>(data.data() + at);
  *len = n;
  return true;
}

}  // namespace

// The Ex calls take type before name, the reverse of this one, so the arguments change places.
// Language 0 selects the default preference.
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType) {
  return FindResourceExA(hModule, lpType, lpName, 0);
}

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
  return FindResourceExW(hModule, lpType, lpName, 0);
}

HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage) {
  Key type, name;
  // Type is checked before name, so when both are unusable the error speaks of the type.
  if (!lpType || !KeyFromA(lpType, type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!lpName || !KeyFromA(lpName, name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // 0 becomes -1, the mark for the default preference, so a caller cannot demand the neutral
  // language alone; it is merely tried first.
  return FindKeyed(hModule, type, name, wLanguage ? wLanguage : -1);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
  Key type, name;
  if (!lpType || !KeyFromW(lpType, type)) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!lpName || !KeyFromW(lpName, name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return FindKeyed(hModule, type, name, wLanguage ? wLanguage : -1);
}

// Gives the address of the bytes inside the module's container. Nothing is copied or allocated:
// the bytes belong to the module, and the const_cast only fits them to the return type.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
  std::lock_guard<std::mutex> lock(zv::detail::LoaderLock());
  ZvModule* m = nullptr;
  const zv::res::Entry* e = CheckRef(hModule, hResInfo, &m);
  if (!e) return nullptr;
  return const_cast<uint8_t*>(m->res.Data(*e).data());
}

// LoadResource already returned an address, so there is nothing left to translate.
LPVOID LockResource(HGLOBAL hResData) { return hResData; }

// 0 is also the size of an empty resource; the last error is set only when the handle is refused.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
  std::lock_guard<std::mutex> lock(zv::detail::LoaderLock());
  ZvModule* m = nullptr;
  const zv::res::Entry* e = CheckRef(hModule, hResInfo, &m);
  return e ? e->size : 0;
}

// Nothing was allocated by LoadResource, and FALSE is this call's success value in Windows.
BOOL FreeResource(HGLOBAL) { return FALSE; }

int LoadStringW(HMODULE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  size_t len = 0;
  // With size 0, lpBuffer is the address of a pointer variable, not a character buffer. It
  // receives a pointer into the resource itself, and since that text has no terminator the caller
  // must use the returned length.
  if (cchBufferMax == 0) {
    if (!FindString(hInstance, uID, &text, &len)) {
      *reinterpret_cast<const WCHAR**>(lpBuffer) = nullptr;
      return 0;
    }
    *reinterpret_cast<const WCHAR**>(lpBuffer) = text;
    return static_cast<int>(len);
  }
  if (!FindString(hInstance, uID, &text, &len)) {
    lpBuffer[0] = 0;
    return 0;
  }
  // One place is kept for the terminator: a buffer of 5 receives 4 units of a 12-unit string, and
  // 4 is returned.
  const size_t n = std::min(len, static_cast<size_t>(cchBufferMax) - 1);
  std::copy(text, text + n, lpBuffer);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

// There is no size 0 form here: the converted text exists only during the call, so no lasting
// pointer could be given out.
int LoadStringA(HMODULE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax) {
  if (!lpBuffer || cchBufferMax <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const WCHAR* text = nullptr;
  size_t len = 0;
  if (!FindString(hInstance, uID, &text, &len)) {
    lpBuffer[0] = 0;
    return 0;
  }
  const std::string mb = zv::U16ToMb(std::u16string_view(text, len), CP_ACP);
  const size_t room = static_cast<size_t>(cchBufferMax) - 1;
  size_t n = 0;
  // Advances by whole characters so the cut cannot split a double-byte one: with room for 3 bytes
  // and two such characters, 2 bytes are copied. A lead byte at the very end counts as a single
  // byte.
  while (n < mb.size()) {
    const size_t step = (IsDBCSLeadByte(static_cast<BYTE>(mb[n])) && n + 1 < mb.size()) ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  std::copy(mb.begin(), mb.begin() + static_cast<std::ptrdiff_t>(n), lpBuffer);
  lpBuffer[n] = 0;
  return static_cast<int>(n);
}

namespace {

// Collects the distinct names of one type (under the lock), then calls back
// (without it, so the callback may use the resource calls).
template <class Fn>
BOOL EnumNames(HMODULE h, const Key& type, Fn call) {
  if (!h) h = zv::detail::ProgramModuleHandle();
  std::vector<Key> names;
  {
    std::lock_guard<std::mutex> lock(zv::detail::LoaderLock());
    ZvModule* m = zv::detail::CheckModule(h);
    if (!m) return FALSE;
    if (!zv::detail::EnsureResources(m)) {
      SetLastError(m->resError);
      return FALSE;
    }
    // The directory is sorted, so the languages of one name stand together and comparing with the
    // last collected name is enough to drop repeats. Keys are copied because the entries may
    // disappear once the lock is released.
    for (const auto& e : m->res.entries())
      if (zv::res::CompareKeys(e.type, type) == 0 && (names.empty() || !(names.back() == e.name)))
        names.push_back(e.name);
  }
  if (names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
  }
  // The callback gets the resolved handle, even when the caller passed NULL. Its first false
  // result ends the enumeration, and the call then returns FALSE.
  for (const auto& n : names)
    if (!call(h, n)) {
      SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
      return FALSE;
    }
  return TRUE;
}

}  // namespace

BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam) {
  Key type;
  if (!lpEnumFunc || !lpType || !KeyFromW(lpType, type)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EnumNames(hModule, type, [&](HMODULE h, const Key& n) {
    // A number goes back in its pointer-shaped form, so the callback has to test for that before
    // reading it as text.
    if (!n.isName) return lpEnumFunc(h, lpType, const_cast<LPWSTR>(MAKEINTRESOURCEW(n.number)), lParam) != FALSE;
    // The callback takes a writable string, so it gets its own copy, which lasts only until it
    // returns.
    std::u16string copy = n.name;
    return lpEnumFunc(h, lpType, copy.data(), lParam) != FALSE;
  });
}

BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam) {
  Key type;
  if (!lpEnumFunc || !lpType || !KeyFromA(lpType, type)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return EnumNames(hModule, type, [&](HMODULE h, const Key& n) {
    if (!n.isName) return lpEnumFunc(h, lpType, const_cast<LPSTR>(MAKEINTRESOURCEA(n.number)), lParam) != FALSE;
    // Converted afresh for each name; as in the wide form, the callback must copy the text if it
    // wants to keep it.
    std::string copy = zv::U16ToMb(n.name, CP_ACP);
    return lpEnumFunc(h, lpType, copy.data(), lParam) != FALSE;
  });
}
