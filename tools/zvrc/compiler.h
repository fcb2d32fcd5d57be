// The resource compiler: turns a resource script into a resource container
// (platform/module/rescontainer.h).
//
// Script, one statement per line (keywords in any case; '#' or '//' at the
// start of a line makes it a comment; tokens are separated by blanks, and a
// token in double quotes may hold blanks and the escapes \\ \" \n \r \t \0 and
// \uXXXX; text is UTF-8, with or without a byte order mark; lines may end in
// CR LF):
//
//   LANGUAGE <langid>                 language of the statements that follow
//                                     (1033 until the first LANGUAGE)
//   STRING <id> "<text>"              one string of a string table
//   BITMAP <id> <file.bmp>            RT_BITMAP: the BMP file without its file header
//   ICON <id> <file.ico>              RT_GROUP_ICON <id> and one RT_ICON per image,
//                                     numbered 1, 2, ... across the script
//   DIALOG <id> <file>                RT_DIALOG: the file's bytes (a dialog template)
//   RCDATA <id> <file>                RT_RCDATA: the file's bytes
//   FILE <type> <id> <file>           any type: the file's bytes
//   RCDATA <type> <id> <file>         the same as FILE
//   TOOLBAR <id> <w> <h> <item>...    RT_TOOLBAR (241): version 1, the image size,
//                                     the items (a command, or SEPARATOR: 0)
//   MENU <id> <item>...               RT_MENU: the standard menu template; an
//                                     item is <command> "<text>", SEPARATOR, or
//                                     POPUP "<text>" <item>... END
//   VERSION <id> <a.b.c.d> <a.b.c.d> <table> ["<key>" "<value>"]...
//                                     RT_VERSION: file and product version,
//                                     one string table (8 hex digits, e.g.
//                                     040904b0) of the key/value texts, and
//                                     its translation
//
// Types and ids are numbers (decimal or 0x hexadecimal, 0 to 65535) or names
// (letters, digits and '_', or a quoted text; stored in capitals). File names
// are relative to the script's folder. Every error names the script, the line
// and what is wrong.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/module/rescontainer.h"

namespace zvrc {

struct Result {
  std::vector<uint8_t> container;
  std::vector<std::filesystem::path> inputs;  // the script and every file it names
  std::vector<std::string> errors;            // "script:line: message"
};

// Compiles `script`; on success errors is empty and container holds the blob.
Result Compile(const std::filesystem::path& script);

// Compiles script text as if read from `scriptPath` (files relative to its folder).
Result CompileText(const std::string& text, const std::filesystem::path& scriptPath);

}  // namespace zvrc
