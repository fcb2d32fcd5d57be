// zvhost analyse: runs the print-data analyser on a file as the spooler hook
// runs it after a form registration (Init, AnalyzeFile without a window,
// Terminate) and prints the result; --items lists every item with its
// mnemonic, its parameters and the handler row that took it. A form file is
// analysed as a copy (the run may store page images in it) unless
// --in-place is given.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/strings.h"
#include "tools/zvhost/host.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/files.h"

namespace zvhost {
namespace {

// An item with its control and non-ASCII bytes as \xNN.
std::string Shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      out += b;
    }
  }
  return out;
}

const char* KindName(int kind, bool form) {
  if (form) return "form file";
  switch (kind) {
    case 1: return "print data";
    case 2: return "text lines";
    case 3: return "analyser log";
    default: return "not recognised";
  }
}

int Analyse(const std::vector<std::string>& args) {
  bool items = false, inPlace = false;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a == "--items")
      items = true;
    else if (a == "--in-place")
      inPlace = true;
    else if (a.rfind("--", 0) == 0)
      Fail(1, "analyse: unknown option '" + a + "' (see zvhost analyse --help)");
    else
      files.push_back(a);
  }
  if (files.size() != 1) Fail(1, "analyse: give one FILE (see zvhost analyse --help)");
  const fs::path input = fs::absolute(files[0]);
  std::error_code ec;
  if (!fs::is_regular_file(input, ec)) Fail(2, "analyse: no such file: " + files[0]);

  std::u16string ext;
  const bool formFile = zv::analyser::LowerExtension(ToU16(input.string()), ext) && ext == u".zfp";
  fs::path work;
  fs::path target = input;
  if (formFile && !inPlace) {
    work = fs::temp_directory_path() / ("zvhost-analyse-" + std::to_string(::getpid()));
    fs::create_directories(work, ec);
    target = work / input.filename();
    if (ec || !fs::copy_file(input, target, fs::copy_options::overwrite_existing, ec))
      Fail(3, "analyse: cannot copy the form file to " + work.string());
  }

  int result = 0, kind = 0;
  bool form = false;
  size_t count = 0;
  uint32_t pages = 0;
  {
    zv::analyser::CPrintDataAnalyzer a;
    a.Init();
    a.itemObserver = [&](const zv::analyser::ItemTrace& t) {
      ++count;
      if (!items) return;
      std::string line = Shown(t.item);
      if (t.command) line += "  mnemonic=" + Shown(t.mnemonic);
      if (!t.params.empty()) {
        line += "  params=";
        for (size_t i = 0; i < t.params.size(); ++i) line += (i ? "," : "") + std::to_string(t.params[i]);
      }
      line += t.row ? "  row=" + std::to_string(t.row) : "  row=-";
      std::printf("%s\n", line.c_str());
    };
    const std::u16string path = ToU16(target.string());
    result = a.AnalyzeFile(nullptr, reinterpret_cast<const WCHAR*>(path.c_str()), 1);
    kind = a.inputKind;
    form = a.formFile != 0;
    pages = a.pageNumber - 1;
    a.Terminate();
  }
  if (!work.empty()) fs::remove_all(work, ec);
  if (!result) Fail(2, "analyse: " + files[0] + ": not analysed (not a known input, or unreadable)");
  std::printf("%s: %s, %zu items, %u pages ended\n", files[0].c_str(), KindName(kind, form), count, pages);
  return 0;
}

CommandRegistrar analyseCmd{{"analyse",
                             "  analyse FILE [--items] [--in-place]\n"
                             "                      run the print-data analyser on FILE as the spooler hook\n"
                             "                      does and print the result; --items lists each item with\n"
                             "                      its mnemonic, parameters and handler row; a form file\n"
                             "                      (.zfp) is analysed as a copy unless --in-place is given\n",
                             92, false, Analyse}};

}  // namespace
}  // namespace zvhost
