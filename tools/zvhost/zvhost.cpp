// zvhost: plays the machine around the driver package in a root folder (the
// simulated machine under $ZV_ROOT). Each command lives in a source file of
// its own and adds itself to the command table; this file reads the options
// and runs the command.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zvhost/host.h"

using namespace zvhost;

namespace {

// Joins the usage lines that each command carries, sorted by its order field, so the text does not
// depend on how the table happens to be arranged.
std::string Usage() {
  std::vector<Command> cmds = Commands();
  std::sort(cmds.begin(), cmds.end(), [](const Command& a, const Command& b) { return a.order < b.order; });
  std::string s =
      "usage: zvhost [--root DIR] COMMAND [ARGS]\n"
      "\n"
      "Plays the machine around the driver package, in the root folder DIR\n"
      "(default: $ZV_ROOT, else ./var).\n"
      "\n"
      "commands:\n";
  for (auto& c : cmds) s += c.usage;
  s +=
      "  --help              this text\n"
      "\n"
      "The sample is read from --samples (default: the source tree's samples/);\n"
      "the modules copied into the driver folder from --modules (default: the\n"
      "build's modules/ folder).\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    size_t i = 0;
    std::string rootGiven;
    // Reads only the options in front of the command. The first word without a leading "--" ends
    // the loop, and whatever follows it is passed to the command untouched.
    while (i < args.size() && args[i].rfind("--", 0) == 0) {
      if (args[i] == "--help" || args[i] == "-h") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
      }
      if (args[i] == "--root") {
        // A following option is refused as the folder, so "--root --help" is an error and not a
        // root named "--help".
        if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0)
          Fail(1, "--root needs a folder: zvhost --root DIR COMMAND (see zvhost --help)");
        rootGiven = args[i + 1];
        // Made absolute so that the root stays the same folder if the working directory changes;
        // the final 1 replaces a ZV_ROOT already set.
        setenv("ZV_ROOT", fs::absolute(args[i + 1]).c_str(), 1);
        i += 2;
        continue;
      }
      Fail(1, "unknown option '" + args[i] + "' (see zvhost --help)");
    }
    if (i >= args.size()) {
      // If the word after --root is itself a command name, the folder was probably left out, and
      // the message says how the word was taken.
      for (auto& c : Commands())
        if (rootGiven == c.name)
          Fail(1, "no command given: '--root " + rootGiven + "' took '" + rootGiven +
                      "' as the root folder (zvhost --root DIR COMMAND)");
      Fail(1, "no command given (see zvhost --help)");
    }
    std::string cmd = args[i++];
    std::vector<std::string> rest(args.begin() + long(i), args.end());
    if (cmd == "help" && rest.empty()) {
      std::fputs(Usage().c_str(), stdout);
      return 0;
    }
    // "zvhost COMMAND --help" and "zvhost help COMMAND": that command's lines.
    const bool helpAsked = std::find(rest.begin(), rest.end(), "--help") != rest.end() ||
                           std::find(rest.begin(), rest.end(), "-h") != rest.end();
    if (helpAsked || cmd == "help") {
      // A bare "help" has returned above, so rest[0] exists here.
      const std::string name = cmd == "help" ? rest[0] : cmd;
      std::string lines;
      // Appends on every match, so a name with several table entries shows the lines of each.
      for (auto& c : Commands())
        if (name == c.name) lines += c.usage;
      if (lines.empty()) Fail(1, "unknown command '" + name + "' (see zvhost --help)");
      std::fputs(("usage: zvhost [--root DIR] " + name + " ...\n\n" + lines).c_str(), stdout);
      return 0;
    }
    for (auto& c : Commands()) {
      if (cmd != c.name) continue;
      if (c.needsRoot) RequireRoot();
      return c.run(rest);
    }
    Fail(1, "unknown command '" + cmd + "' (see zvhost --help)");
  } catch (const Failure& f) {
    // Flushed first so that earlier output comes before the error when both streams go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "zvhost: %s\n", f.text.c_str());
    return f.code;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "zvhost: %s\n", e.what());
    // Exceptions other than Failure carry no exit code of their own and end with 4.
    return 4;
  }
}
