// zvhost help-topic: what the help engine finds for a topic number in a
// printer's help file: the file the UI process manager chose for the UI
// language, the topic's path in it, and (with --out) the topic's HTML.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/htmlhelp.h"
#include "tools/zvhost/host.h"
#include "ui/framework/uimgr.h"

namespace zvhost {
namespace {

// Turns a topic number into a path and looks it up in the help file that the UI manager reports
// for the printer. Options are checked before the printer is opened, so a mistyped number or flag
// makes no spooler call. The registrar at the end adds HelpTopic to the shared command table
// during static initialisation.
const char* kHelpTopicUsage =
    "  help-topic PRINTER TOPIC [--out FILE]\n"
    "                      the topic number TOPIC in the printer's help file as the\n"
    "                      help windows ask for it (/html/NNNNN.htm), whether the file\n"
    "                      holds it, and with --out the topic's HTML written to FILE\n";

int HelpTopic(const std::vector<std::string>& args) {
  const std::string usage = std::string("usage: zvhost help-topic PRINTER TOPIC [--out FILE]\n") + kHelpTopicUsage;
  if (args.size() < 2) Fail(1, usage);
  const std::string& number = args[1];
  // Nine digits give at most 999999999, which fits a 32-bit unsigned long, so std::stoul cannot
  // throw. The digit test also refuses the signs and spaces that stoul would accept.
  if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
    Fail(1, "help-topic: the topic must be a decimal number (at most 9 digits), not '" + number + "'");
  const unsigned long topicNumber = std::stoul(number);
  std::string out;
  for (size_t k = 2; k < args.size(); ++k) {
    if (args[k] == "--out" && k + 1 < args.size()) out = args[++k];
    else Fail(1, "help-topic: unknown argument '" + args[k] + "'\n" + usage);
  }

  const std::u16string name = ToU16(args[0]);
  // Declared before the manager so that it is destroyed after it: the manager is built on this
  // handle.
  Printer pr(name);
  UIProc::CUIMgr manager(pr.get());
  if (!manager.Initialize(nullptr, 0))
    Fail(3, "help-topic: the UI of '" + args[0] +
                "' cannot be opened (its model data, string data, dialog templates or dependency data are missing)");
  const std::u16string& help = manager.Help().path;
  if (help.empty()) Fail(3, "help-topic: the driver of '" + args[0] + "' has no help file for its UI language");
  char topic[32];
  // Pads to five digits and never cuts: 42 gives /html/00042.htm, 1234567 gives /html/1234567.htm.
  std::snprintf(topic, sizeof topic, "/html/%05lu.htm", topicNumber);
  std::printf("Help file: %s\nTopic: %s\n", ToUtf8(help).c_str(), topic);

  const fs::path file = zv::MapPath(help);
  std::error_code ec;
  if (file.empty() || !fs::is_regular_file(file, ec))
    Fail(3, "help-topic: the help file " + ToUtf8(help) + " does not exist");
  std::string html;
  if (!zv::ReadHelpTopic(file.string(), topic, &html))
    Fail(3, "help-topic: the help file has no topic " + std::string(topic));
  std::printf("Found: %zu bytes\n", html.size());
  if (!out.empty()) {
    std::ofstream f(out, std::ios::binary | std::ios::trunc);
    f.write(html.data(), std::streamsize(html.size()));
    f.close();
    // Tested after close, so a failed open, write or final flush all end here.
    if (!f) Fail(3, "help-topic: cannot write " + out);
    std::printf("Written to %s\n", out.c_str());
  }
  return 0;
}

CommandRegistrar helpTopicCmd{{"help-topic", kHelpTopicUsage, 64, true, HelpTopic}};

}  // namespace
}  // namespace zvhost
