// The help files of a driver: each is one file of a help cabinet that the
// driver INI names, extracted per language into the folder
// ZAVRO\<driver>\HELP of the common application data.
//
// The HELP folder is the driver's and no other account may write it: it is
// made owner-writable, and a HELP folder (or a level above it) that is a link
// or that others may write is not used.  A file is extracted into a fresh
// private folder first and then renamed into place, so a link planted under
// the help file's name is replaced, never followed; a help file that is
// already there is reused only when it is a regular file.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace UIProc {

// The help file's name for a cabinet and a language: the first five
// characters of the cabinet's file name, the language as four lower-case
// hexadecimal digits, ".chm" ("ABCDE0409.chm" for "ABCDEFGH.CAB" and 0x409).
std::u16string HelpFileName(const std::u16string& cabinetName, LANGID language);

// The HELP folder of a driver (Windows form, no trailing backslash), made
// when missing; empty when the driver name is not one folder level or the
// folder cannot be made or is not safe to use.
std::u16string HelpFolder(const WCHAR* driverName);

// Extracts the help file of a language from the cabinet (its folder and file
// name as the INI gives them) into the driver's HELP folder.  With reuse a
// regular file already there is taken as it is.  1 with the file's full path
// (Windows form), else 0 (path untouched).
int ExtractHelpFile(const WCHAR* driverName, const WCHAR* cabinetFolder, const WCHAR* cabinetName, LANGID language,
                    int reuse, std::u16string* path);

// The driver installation's extraction: one help file per language of the
// list, always extracted again.  The number of files extracted.
int ExtractHelpFiles(const WCHAR* driverName, const WCHAR* cabinetFolder, const WCHAR* cabinetName,
                     const std::vector<DWORD>& languages);

}  // namespace UIProc
