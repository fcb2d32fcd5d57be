// zvhost password, job-password, status-utility and default-property: the
// exports of the module the driver INI names as UserIFModule that the
// spooler hook and the renderer call, bound by name as they bind them (the
// password dialog with no parent window), and the installation's default
// job password that the dialog uses when it cannot ask.  No password is ever
// printed: only its length in asterisks.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "common/job_password_block.h"
#include "common/module_table.h"
#include "platform/base/strings.h"
#include "platform/base/files.h"
#include "platform/module/module.h"
#include "platform/window/input.h"
#include "tools/zvhost/host.h"
#include "tools/zvhost/ui_export.h"
#include "ui/module/printexports.h"
#include "ui/framework/installservices.h"
#include "ui/framework/jobpassword.h"

namespace zvhost {

// Reads a script file of up to 1 MiB and hands each parsed dialog script to the window platform,
// which plays it when a dialog opens. It must therefore run before the dialog is called. An
// unreadable file ends with code 3, a script that does not parse with code 1.
void LoadDialogScripts(const std::string& cmd, const std::string& file) {
  std::error_code ec;
  auto text = fs::is_regular_file(file, ec) ? zv::ReadWholeFile(file, size_t(1) << 20) : std::nullopt;
  if (!text) Fail(3, cmd + ": cannot read the script " + file);
  std::vector<zv::InputScript> scripts;
  std::string error;
  if (!zv::ParseInputScripts(*text, &scripts, &error)) Fail(1, cmd + ": " + file + ": " + error);
  for (auto& s : scripts) zv::SetDialogInput(s);
}

namespace {

namespace jpb = zv::jpb;

constexpr const char* kPasswordUsage =
    "usage: zvhost password PRINTER [--user U] [--job J] [--password P] [--script FILE]";

std::string Stars(size_t n) { return std::string(n, '*'); }


// Fills a job password block from the options, lets the module's dialog work on it and prints what
// the block holds afterwards. The exit code is 0 for whatever the dialog answers, a cancel
// included, so a caller has to read the Result line.
int Password(const std::vector<std::string>& a) {
  if (a.empty() || a[0].empty() || a[0][0] == '-') Fail(1, kPasswordUsage);
  std::string user, job, password, script;
  for (size_t i = 1; i < a.size(); ++i) {
    // The word after an option is taken as its value even if it looks like an option: "--user
    // --job x" sets the user to "--job", and then "x" is unknown and ends in the usage text.
    std::string* into = a[i] == "--user" ? &user : a[i] == "--job" ? &job : a[i] == "--password" ? &password
                                                   : a[i] == "--script" ? &script : nullptr;
    // The second test catches an option at the very end, which has no value to take.
    if (into == nullptr || i + 1 >= a.size()) Fail(1, kPasswordUsage);
    *into = a[++i];
  }
  if (!script.empty()) LoadDialogScripts("password", script);

  Printer pr(zv::ToU16(a[0]));
  UiExport<PFN_DispPasswordDialog> dialog(pr.get(), "DispPasswordDialog");
  uint8_t block[jpb::kSize] = {};
  // An option that was not given is written as an empty text. The same block is read back after
  // the call, so the printed names are those the dialog left there, not the ones from the command
  // line.
  jpb::WriteField(block, jpb::kPasswordField, password);
  jpb::WriteField(block, jpb::kUserNameField, user);
  jpb::WriteField(block, jpb::kJobNameField, job);
  // The block holds the password from here on, so this string is wiped before the dialog runs.
  jpb::Wipe(password);
  const int answer = dialog.fn(pr.get(), block, nullptr);
  const char* meaning = answer == 1 ? "use the texts" : answer == 2 ? "cancel the job" : answer == 0 ? "no dialog" : "other";
  std::printf("Result: %d (%s)\n", answer, meaning);
  std::string p = jpb::ReadField(block, jpb::kPasswordField);
  std::printf("User name: %s\nJob name: %s\nPassword: %s\n", jpb::ReadField(block, jpb::kUserNameField).c_str(),
              jpb::ReadField(block, jpb::kJobNameField).c_str(), Stars(p.size()).c_str());
  // Both the text read back and the block are wiped, and only after the last line that needs them;
  // p was used for its length alone.
  jpb::Wipe(p);
  jpb::Wipe(block, sizeof block);
  return 0;
}

// Stores the default under the installation's name from the driver INI, not under the printer's,
// so PRINTER serves only to find that name.
int JobPassword(const std::vector<std::string>& a) {
  NeedArgs("job-password", a, 2);
  // "none" turns into an empty text, which skips the digit check below and is what
  // WriteDefaultJobPassword gets for a removal.
  const std::u16string digits = a[1] == "none" ? std::u16string() : zv::ToU16(a[1]);
  if (!digits.empty() && !UIProc::IsDefaultJobPasswordText(digits))
    Fail(1, "job-password: the default must be exactly four digits (or \"none\")");
  Printer pr(zv::ToU16(a[0]));
  const std::u16string printer = zv::ToU16(a[0]);
  const std::u16string install = DDI::DriverNameForInstall(printer.c_str(), DataFileOf(pr.get()).c_str());
  if (install.empty()) Fail(3, "the driver INI names no DriverNameForInstall");
  if (!UIProc::WriteDefaultJobPassword(install.c_str(), digits)) Fail(4, "cannot write the settings store");
  // The confirmation prints a fixed four asterisks, which matches the one length accepted above.
  if (digits.empty())
    std::printf("No default job password for %s\n", zv::ToUtf8(install).c_str());
  else
    std::printf("Default job password of %s set (%s)\n", zv::ToUtf8(install).c_str(), Stars(4).c_str());
  return 0;
}

// The status utility told of a job as the spooler hook tells it for a job
// that asks for it (the export's answer is always 1).
int StatusUtility(const std::vector<std::string>& a) {
  NeedArgs("status-utility", a, 2);
  // A double holds every 32-bit number exactly and does not wrap on long input: 4294967295 passes,
  // 4294967296 is refused. The digit test is needed as well, because strtod also accepts forms
  // such as "1e5" or "-3".
  const double id = std::strtod(a[1].c_str(), nullptr);
  if (a[1].empty() || a[1].find_first_not_of("0123456789") != std::string::npos || id > 4294967295.0)
    Fail(1, "status-utility: JOBID is a job number (0 to 4294967295)");
  Printer pr(zv::ToU16(a[0]));
  UiExport<PFN_ExecuteOstrel> ostrel(pr.get(), "ExecuteOstrel");
  const WORD answer = ostrel.fn(pr.get(), static_cast<DWORD>(id));
  std::printf("Status utility told of job %s: %u\n", a[1].c_str(), unsigned(answer));
  return 0;
}

// The model's default device properties as the renderer takes them for a
// printer without stored ones.
int DefaultProperty(const std::vector<std::string>& a) {
  // The form is fixed at three words with --out in the middle, so nothing may be left out or
  // reordered.
  if (a.size() != 3 || a[0].empty() || a[0][0] == '-' || a[1] != "--out")
    Fail(1, "usage: zvhost default-property PRINTER --out FILE");
  Printer pr(zv::ToU16(a[0]));
  UiExport<PFN_ZVGetDefaultProperty> defaults(pr.get(), "ZVGetDefaultProperty");
  // The export gets no buffer size, so the block must already have the full 953 bytes when it is
  // called.
  std::vector<uint8_t> block(953, 0);
  if (!defaults.fn(pr.get(), block.data())) Fail(4, "the driver UI library gave no default device properties");
  if (!WriteOutputFile(fs::path(a[2]), block)) Fail(4, "cannot write " + a[2]);
  std::printf("Wrote %zu bytes of default device properties to %s\n", block.size(), a[2].c_str());
  return 0;
}

// A namespace-scope object: its constructor runs at program start, so the command is registered
// without a call from elsewhere.
CommandRegistrar passwordCmd{
    {"password",
     "  password PRINTER [--user U] [--job J] [--password P] [--script FILE]\n"
     "                      the confidential job's password dialog as the spooler hook\n"
     "                      calls it: prints the answer and the names, the password\n"
     "                      as asterisks (without --script no dialog can be shown)\n",
     28, true, Password}};
CommandRegistrar jobPasswordCmd{
    {"job-password",
     "  job-password PRINTER NNNN|none\n"
     "                      set (or remove) the installation's default job password,\n"
     "                      used when the password dialog cannot ask\n",
     28, true, JobPassword}};

CommandRegistrar statusUtilityCmd{
    {"status-utility",
     "  status-utility PRINTER JOBID\n"
     "                      tell the status utility of a job as the spooler hook does\n"
     "                      for a job that asks for it (ExecuteOstrel)\n",
     28, true, StatusUtility}};
CommandRegistrar defaultPropertyCmd{
    {"default-property",
     "  default-property PRINTER --out FILE\n"
     "                      the model's default device properties (953 bytes), as the\n"
     "                      renderer takes them for a printer without stored ones\n",
     28, true, DefaultProperty}};

}  // namespace
}  // namespace zvhost
