// Fixtures for the model tables: a driver folder with an INI naming the model
// documents, a clean CFGXBIN folder, and an independent reader of the model
// XML through xmllint's shell (one process answers a whole list of XPath
// queries).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>
#include <string>
#include <vector>

#include "common/cfgx.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"

namespace cfgx_test {

inline std::filesystem::path Host(const char* win) { return zv::MapPath(std::string_view(win)); }

inline std::filesystem::path SourceFile(const char* rel) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return std::filesystem::path(src ? src : ".") / rel;
}

inline void Write(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  ASSERT_TRUE(zv::ReplaceFileAtomic(p, std::string_view(text)));
}

inline std::vector<uint8_t> Bytes(const std::filesystem::path& p) {
  auto s = zv::ReadWholeFile(p);
  if (!s) return {};
  return std::vector<uint8_t>(s->begin(), s->end());
}

inline std::string QuoteArg(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Answers of `xmllint --shell file` to "xpath <query>" lines: the text after
// "Object is a string : " or "Object is a number : ", one per query. An
// empty vector when xmllint does not answer every query.
inline std::vector<std::string> XmllintQueries(const std::filesystem::path& file,
                                               const std::vector<std::string>& queries) {
  std::filesystem::path script = std::filesystem::temp_directory_path() /
                                 ("cfgx_xpath_" + std::to_string(::getpid()) + ".txt");
  std::string text;
  for (const std::string& q : queries) text += "xpath " + q + "\n";
  text += "bye\n";
  if (!zv::ReplaceFileAtomic(script, std::string_view(text))) return {};
  std::string cmd = "xmllint --shell " + QuoteArg(file.string()) + " < " + QuoteArg(script.string());
  const std::string out = zv_test::ShellOutput(cmd);
  std::filesystem::remove(script);
  std::vector<std::string> answers;
  const std::string marks[] = {"Object is a string : ", "Object is a number : "};
  size_t pos = 0;
  for (;;) {
    size_t best = std::string::npos, len = 0;
    for (const std::string& m : marks) {
      size_t at = out.find(m, pos);
      if (at < best) {
        best = at;
        len = m.size();
      }
    }
    if (best == std::string::npos) break;
    size_t start = best + len;
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    answers.push_back(out.substr(start, end - start));
    pos = end;
  }
  if (answers.size() != queries.size()) return {};
  return answers;
}

// XPath steps that ignore the document's default namespace.
inline std::string Step(const char* name) { return std::string("*[local-name()='") + name + "']"; }
inline std::string FunctionItems(unsigned fid) {
  return "//" + Step("g") + "/" + Step("F") + "[@a='" + std::to_string(fid) + "']/" + Step("E");
}

// Driver folder C:\CfgxDrv with "model.ini" naming the given documents, and
// an empty CFGXBIN folder of the model "ZVTEST".
class CfgxFolders : public ::testing::Test {
 protected:
  static constexpr char kIni[] = "C:\\CfgxDrv\\model.ini";
  static constexpr char16_t kIniW[] = u"C:\\CfgxDrv\\model.ini";
  static constexpr char kModel[] = "ZVTEST";
  static constexpr char16_t kModelW[] = u"ZVTEST";

  void SetUp() override {
    std::error_code ec;
    std::filesystem::remove_all(Host("C:\\ProgramData\\ZAVRO"), ec);
    std::filesystem::remove_all(Host("C:\\CfgxDrv"), ec);
    std::filesystem::create_directories(BinFolder());
    unsetenv("ZV_USER_LANGID");
  }
  void TearDown() override { unsetenv("ZV_USER_LANGID"); }

  static std::filesystem::path BinFolder() { return Host("C:\\ProgramData\\ZAVRO\\ZVTEST\\CFGXBIN"); }
  static std::filesystem::path TableFile(int index, const char* sub = nullptr) {
    std::filesystem::path p = BinFolder();
    if (sub) p /= sub;
    return p / CfgxTableFileName(index);
  }

  // The INI and the two documents (file names as the INI gives them).
  static void Install(const std::string& general, const std::string& strings) {
    Write(Host("C:\\CfgxDrv\\GEN.XML"), general);
    Write(Host("C:\\CfgxDrv\\STR.XML"), strings);
    Write(Host(kIni),
          "[User Mode Printer Driver Information]\r\nCFGX_GD=GEN.XML\r\nStringData=STR.XML\r\n");
  }
  static void InstallSample() {
    auto g = zv::ReadWholeFile(SourceFile("samples/model/ZVP4500C.XML"));
    auto s = zv::ReadWholeFile(SourceFile("samples/model/ZVP4500S.XML"));
    ASSERT_TRUE(g && s);
    Install(*g, *s);
  }
};

}  // namespace cfgx_test
