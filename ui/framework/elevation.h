// The job arranger's entry in the platform's list of programs that a
// low-integrity process (a browser printing a page) may start without asking
// the user: one sub-key "{GUID}" of kElevationPolicyKey (real registry,
// HKEY_LOCAL_MACHINE) with "AppName", "AppPath" and "Policy" 3.  The entry's
// GUID is kept in the settings store as "GUID" of the marker key
// "Software\ZAVRO\PRINTER\<install name>\REGISTAPP1"; the marker makes the
// registration happen once per model.  The printer events register, the
// driver's removal removes.
//
// Only the driver's own folder is registered: a "ModuleFolder" of the INI
// that is not the INI's folder or below it, or that climbs with "..", is
// refused, and so is an arranger name that is not a plain file name.  A
// registration that fails half-way removes what it wrote, the marker
// included, so a later event tries again.  Removal deletes only a sub-key
// named by a well-formed GUID text; with any other "GUID" only the marker
// goes.
#pragma once

#include <string>

#include "platform/base/types.h"

namespace UIProc {

inline constexpr WCHAR kElevationPolicyKey[] =
    u"SOFTWARE\\Microsoft\\Internet Explorer\\Low Rights\\ElevationPolicy\\";
inline constexpr WCHAR kElevationMarkerName[] = u"REGISTAPP1";
// The GUID text with its terminator, in bytes.
inline constexpr DWORD kElevationGuidBytes = 74;
inline constexpr DWORD kElevationPolicy = 3;

// The marker key's path in the settings store.
std::u16string ElevationMarkerKey(const WCHAR* installName);

// Whether a text is a GUID's 36 characters (8-4-4-4-12 hexadecimal digits).
bool IsGuidText(const std::u16string& text);

// Registers the arranger (INI index 8) of the driver's module folder.  The
// INI index and policy that the printer events pass are not read: it is
// always the arranger with policy 3.  1 when registered now or already; 0
// when the platform key is missing (nothing is written then), a name or
// folder is missing or refused, or a step fails.
BOOL RegisterElevationPolicy(const WCHAR* printerName, const WCHAR* dataFile, const WCHAR* installName,
                             int iniIndex, DWORD policy);

// Removes the entry and the marker: 1 when done or there was no marker; 0
// when the entry could not be deleted (the marker stays then).
BOOL RemoveElevationPolicy(const WCHAR* installName);

}  // namespace UIProc
