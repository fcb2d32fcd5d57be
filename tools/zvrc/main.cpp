// zvrc: the resource compiler.
//   zvrc -o <container> [--depfile <file.d>] <script>
// Writes the resource container built from the script (see compiler.h), and
// with --depfile the list of files it read, for the build's dependency tracking.
// Exit status 0 on success, 1 on script errors, 2 on wrong usage.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/zvrc/compiler.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
  std::fprintf(stderr, "usage: zvrc -o <container> [--depfile <file.d>] <script>\n");
  return 2;
}

std::string DepEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

bool WriteAtomically(const fs::path& path, const void* data, size_t size) {
  fs::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  std::string out, dep, script;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "-o" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--depfile" && i + 1 < argc)
      dep = argv[++i];
    else if (!a.empty() && a[0] == '-')
      return Usage();
    else if (script.empty())
      script = a;
    else
      return Usage();
  }
  if (out.empty() || script.empty()) return Usage();

  zvrc::Result r = zvrc::Compile(script);
  if (!r.errors.empty()) {
    for (const auto& e : r.errors) std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  if (!WriteAtomically(out, r.container.data(), r.container.size())) {
    std::fprintf(stderr, "zvrc: cannot write %s\n", out.c_str());
    return 1;
  }
  if (!dep.empty()) {
    std::string text = DepEscape(out) + ":";
    for (const auto& p : r.inputs) {
      std::error_code ec;
      fs::path abs = fs::absolute(p, ec);
      text += " \\\n  " + DepEscape((ec ? p : abs.lexically_normal()).string());
    }
    text += "\n";
    if (!WriteAtomically(dep, text.data(), text.size())) {
      std::fprintf(stderr, "zvrc: cannot write %s\n", dep.c_str());
      return 1;
    }
  }
  return 0;
}
