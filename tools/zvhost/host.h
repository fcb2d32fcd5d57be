// Shared pieces of the host tool: failures with an exit code, the root, INI
// and spooler helpers, and the table of commands that each command's source
// file adds itself to.
#pragma once

#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "platform/spool/spool.h"

namespace zvhost {

namespace fs = std::filesystem;
using zv::ToU16;
using zv::ToUtf8;

inline const char16_t* kSection = u"User Mode Printer Driver Information";
inline const char* kManifest = "zvhost-installed.txt";

// A failure ends the command: its text goes to standard error and its code
// becomes the exit status (1 usage, 2 input files, 3 the machine's state,
// 4 anything unexpected).
struct Failure {
  int code;
  std::string text;
};
[[noreturn]] void Fail(int code, const std::string& text);
std::string Win32Text(DWORD e);

fs::path RootPath();
void RequireRoot();
std::u16string Ini(const fs::path& file, const char16_t* section, const char16_t* key, const char16_t* def = u"");
std::vector<std::u16string> IniKeys(const std::u16string& file, const char16_t* section);
// Calls a sizing spooler query twice; err gets the failure, if any.
std::vector<uint8_t> Query(const std::function<BOOL(LPBYTE, DWORD, LPDWORD)>& call, DWORD& err);

// The DEVMODE an open printer holds (its PRINTER_INFO_2W), empty when it has
// none; a printer that cannot be read, or whose DEVMODE declares more bytes
// than the spooler answered, fails the command (exit 3) naming `name`.
std::vector<uint8_t> StoredPrinterDevmode(HANDLE printer, const std::string& name);

// The DRIVER_INFO_2W bytes of an open printer's driver; err gets the failure,
// if any.
std::vector<uint8_t> QueryDriverInfo2(HANDLE printer, DWORD& err);
// The configuration module of a printer's driver, loaded (exit 3 when the
// driver names none or it cannot be loaded); the caller frees it.
HMODULE ConfigModule(const std::string& printer);

// An input file given on the command line, read whole: fails (exit 2) with
// the reason when it is missing, a folder or longer than `limit` bytes (read
// in pieces, so a device or a pipe costs at most the limit).
std::vector<uint8_t> ReadInputFile(const fs::path& file, uint64_t limit);
// A script of dialog steps given to `cmd`: a missing file or a folder fails
// with exit 3 ("cannot read the script"), a device, a pipe or a file past
// 4 MiB is read no further than that and refused as ReadInputFile does.
std::string ReadScriptFile(const std::string& cmd, const std::string& file);

// Copies a file over `to` (mode 0644 whatever the umask): an empty text, or
// why it failed in words. A full disk or a file-size limit is named as such
// (the standard library's copy reports a copy cut short as an I/O error).
std::string CopyFileText(const fs::path& from, const fs::path& to);
// An errno of a failed write in words.
std::string WriteErrorText(int error);

// Writes an output file the user named: a device or a pipe (/dev/stdout) is
// written into as it stands, a link replaces the file it names, anything
// else is replaced whole (a temporary file renamed over it). Never replaces
// a device, pipe or link itself; a folder fails. False with errno set.
bool WriteOutputFile(const fs::path& file, std::span<const uint8_t> bytes);

// A DEVMODE read from a file: refused (exit 2) unless its sizes fit the file.
std::vector<uint8_t> ReadDevmodeFile(const fs::path& file);

// An open printer handle, closed when it goes.
class Printer {
 public:
  explicit Printer(const std::u16string& name);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// The driver INI (Windows path) of an open printer.
std::u16string DataFileOf(HANDLE h);

// Shown by install/demo and by show.
void ShowPrinter(const std::u16string& name);
bool IsFileKey(const std::u16string& key);
bool IsPrinterDataKey(const std::u16string& key);

// One command of the tool. `usage` holds its lines of the --help text; `order`
// sorts them; a command with `needsRoot` runs only where a root exists.
struct Command {
  const char* name;
  const char* usage;
  int order;
  bool needsRoot;
  std::function<int(const std::vector<std::string>& args)> run;
};
std::vector<Command>& Commands();
struct CommandRegistrar {
  explicit CommandRegistrar(Command c) { Commands().push_back(std::move(c)); }
};
// Gives the window system the dialog scripts of a script file (the steps of
// platform/window/input.h) for this run: exit 3 when the file cannot be read,
// 1 with the line for one the parser refuses. (With the password command,
// which links the window system.)
void LoadDialogScripts(const std::string& cmd, const std::string& file);
// Fails with a usage message unless args has exactly n entries.
void NeedArgs(const std::string& cmd, const std::vector<std::string>& args, size_t n);
// "PRINTER [--user NAME]" of the job exchange store's commands; the user is
// the process's own account (file-safe) when not given. Fails with the usage.
void StorePrinterAndUser(const std::vector<std::string>& args, const char* usage, std::string* printer,
                         std::string* user);

}  // namespace zvhost
