// The UI resource export tools: compiled UI resource modules (one per
// language, each in a folder named by its language code) written as the
// dialog-template XML ("ZV0000X4.E.CFX", dialogs 1000-1999) and the string
// XML ("ZV0000XS.CFX", strings 10000-19999) beside each module; and a
// dialog-template XML written as one UTF-16 CSV table per language of its
// string data ("<path up to its last dot>0x<LANG>.txt").
//
// Modules are only ever loaded as data files: no code of a module runs. The
// folder walk follows no symbolic link, skips folders whose names begin with
// a dot and goes at most kMaxFolderDepth folders deep. Every file is
// written inside the folder of its module or of its input, through a
// temporary file.
#pragma once

#include <string>
#include <vector>

#include "platform/base/types.h"

namespace DDI {

inline constexpr int kMaxFolderDepth = 16;

// The language of a folder path from the code of its last component (case
// does not matter); 0 when the name is not a language code.
LANGID LanguageOfFolder(const std::u16string& folder);

// The modules ("*bc.dll", case ignored) below a folder, as (folder with its
// trailing backslash, file name) pairs, in name order.
std::vector<std::pair<std::u16string, std::u16string>> FindResourceModules(const std::u16string& folder);

// Writes the two XML files of one module into its folder (which ends with a
// separator); a module that cannot be loaded still gives both files, empty
// of dialogs and strings. 1 when both were written.
int ExportResourceModule(const std::u16string& folder, const std::u16string& file, LANGID language);

// The exports (paths in the ANSI code page; null asks the user).
int CreateXMLFromUIResourceModule(const char* moduleFile, const char* folder);
int ConvertXML2CSV(const char* templatePath);

}  // namespace DDI
