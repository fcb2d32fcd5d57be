// Resources of a module, with the Windows resource calls.
//
// Resources live in the module's resource container (platform/module/rescontainer.h),
// linked into its ELF section ".zvres" by zv_add_resources() of
// cmake/zv-resources.cmake. They are found on any module handle: one loaded
// normally, one loaded as a data file (LoadLibraryEx with
// LOAD_LIBRARY_AS_DATAFILE: nothing of the module runs), or NULL for the
// program itself.
//
// Types and names are numbers (MAKEINTRESOURCE(n), or the text "#n") or names
// (text, compared without regard to case). Without a language (FindResource,
// LoadString, or FindResourceEx with language 0), the neutral language is
// preferred, then English (United States, 1033), then another English, then
// the first language the module has. FindResourceEx with a language takes that
// language, else that primary language with the neutral sub-language, else
// fails with ERROR_RESOURCE_LANG_NOT_FOUND.
//
// LoadResource/LockResource give a pointer to the resource's bytes, 8-byte
// aligned, valid and read-only until the module is freed. FreeResource does
// nothing.
//
// String tables are stored as Windows stores them: RT_STRING resource
// (id / 16 + 1) holds the 16 strings id & ~15 .. id | 15, each a u16 length
// and that many UTF-16 units, without terminator.
//
// Errors: ERROR_INVALID_HANDLE (not a module), ERROR_RESOURCE_DATA_NOT_FOUND
// (the module has no resources), ERROR_RESOURCE_TYPE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND.
#pragma once

#include "platform/base/types.h"

constexpr DWORD ERROR_RESOURCE_LANG_NOT_FOUND = 1815;

// Standard resource types: numbers in a name pointer, usable where either a
// narrow or a wide type is expected (FindResourceA and FindResourceW alike).
struct ZvIntResource {
  uintptr_t id;
  operator LPCSTR() const { return MAKEINTRESOURCEA(id); }
  operator LPCWSTR() const { return MAKEINTRESOURCEW(id); }
};
inline constexpr ZvIntResource RT_CURSOR{1};
inline constexpr ZvIntResource RT_BITMAP{2};
inline constexpr ZvIntResource RT_ICON{3};
inline constexpr ZvIntResource RT_MENU{4};
inline constexpr ZvIntResource RT_DIALOG{5};
inline constexpr ZvIntResource RT_STRING{6};
inline constexpr ZvIntResource RT_FONTDIR{7};
inline constexpr ZvIntResource RT_FONT{8};
inline constexpr ZvIntResource RT_ACCELERATOR{9};
inline constexpr ZvIntResource RT_RCDATA{10};
inline constexpr ZvIntResource RT_MESSAGETABLE{11};
inline constexpr ZvIntResource RT_GROUP_CURSOR{12};
inline constexpr ZvIntResource RT_GROUP_ICON{14};
inline constexpr ZvIntResource RT_VERSION{16};
inline constexpr ZvIntResource RT_DLGINCLUDE{17};
inline constexpr ZvIntResource RT_PLUGPLAY{19};
inline constexpr ZvIntResource RT_VXD{20};
inline constexpr ZvIntResource RT_ANICURSOR{21};
inline constexpr ZvIntResource RT_ANIICON{22};
inline constexpr ZvIntResource RT_HTML{23};
inline constexpr ZvIntResource RT_MANIFEST{24};

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD LANG_JAPANESE = 0x11;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
constexpr WORD PRIMARYLANGID(LANGID lang) { return static_cast<WORD>(lang & 0x3FF); }
constexpr WORD SUBLANGID(LANGID lang) { return static_cast<WORD>(lang >> 10); }

HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
HRSRC FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage);
// hModule may be NULL: the module that hResInfo belongs to is used.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
BOOL FreeResource(HGLOBAL hResData);

// Copies string `uID` into lpBuffer, cut to cchBufferMax - 1 characters and
// terminated; returns the characters copied (0 when the string is absent or
// empty). LoadStringW with cchBufferMax 0 stores in *(LPCWSTR*)lpBuffer a
// read-only pointer to the string inside the resource (not terminated) and
// returns its length. LoadStringA converts to the ANSI code page and never
// splits a double-byte character.
int LoadStringA(HMODULE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
int LoadStringW(HMODULE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Enumeration of the names of one type, in directory order (names first, then
// numbers ascending). The callback returns FALSE to stop; EnumResourceNames then
// returns FALSE with ERROR_RESOURCE_ENUM_USER_STOP.
constexpr DWORD ERROR_RESOURCE_ENUM_USER_STOP = 15106;
using ENUMRESNAMEPROCA = BOOL (*)(HMODULE hModule, LPCSTR lpType, LPSTR lpName, LONG_PTR lParam);
using ENUMRESNAMEPROCW = BOOL (*)(HMODULE hModule, LPCWSTR lpType, LPWSTR lpName, LONG_PTR lParam);
BOOL EnumResourceNamesA(HMODULE hModule, LPCSTR lpType, ENUMRESNAMEPROCA lpEnumFunc, LONG_PTR lParam);
BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam);
