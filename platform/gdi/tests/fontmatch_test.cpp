// The file a logical font is realised from, against fontconfig's own command
// line tool asked for the same family, weight and slant: a face name that is
// installed, one that is substituted, one that is not installed, an empty
// one, bold and italic requests, and the same request at other sizes and
// angles (answered from the realisations' kept matches).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/gdi/fontface.h"

namespace {

// fc-match's file and face index for the pattern, "" when the tool is absent.
std::string FcMatchTool(const std::string& pattern) {
  if (::access("/usr/bin/fc-match", X_OK) != 0) return "";
  const std::string command = "/usr/bin/fc-match -f '%{file}:%{index}' '" + pattern + "' 2>/dev/null";
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return "";
  std::string out;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  ::pclose(p);
  return out;
}

LOGFONTW FontMatchLogical(const char16_t* face, LONG height, LONG weight, bool italic, LONG escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfEscapement = escapement;
  for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
  return lf;
}

TEST(FontMatch, TheFileIsFontconfigsAnswerForEveryKindOfName) {
  struct Case {
    const char16_t* face;
    const char* family;  // as fontconfig is asked (an alias's family); "" none
    LONG weight;
    bool italic;
  };
  // fontconfig's weights: 80 regular (OpenType 400), 200 bold (700), 50 light
  // (300); slants 0 roman, 100 italic.
  const Case cases[] = {
      {u"DejaVu Sans", "DejaVu Sans", 400, false},
      {u"DejaVu Sans", "DejaVu Sans", 700, false},
      {u"DejaVu Sans", "DejaVu Sans", 0, true},
      {u"DejaVu Sans", "DejaVu Sans", 700, true},
      {u"DejaVu Serif", "DejaVu Serif", 300, false},
      {u"DejaVu Sans Mono", "DejaVu Sans Mono", 400, false},
      {u"Arial", "Arial", 400, false},                      // substituted by the configuration's rules
      {u"Times New Roman", "Times New Roman", 700, true},   // substituted, bold italic
      {u"Courier New", "Courier New", 400, false},
      {u"MS Gothic", "IPAGothic", 400, false},              // an alias of this library
      {u"No Such Face Zq", "No Such Face Zq", 400, false},  // not installed: the fallback
      {u"No Such Face Zq", "No Such Face Zq", 700, true},
      {u"", "", 400, false},                                // no name at all
  };
  if (FcMatchTool("DejaVu Sans").empty()) GTEST_SKIP() << "fc-match is not installed";
  if (!zv::gdi::RealizeFont(FontMatchLogical(u"DejaVu Sans", -50, 400, false), 600))
    GTEST_SKIP() << "this build realises no fonts";
  for (const Case& c : cases) {
    const int weight = c.weight > 0 ? c.weight : 400;
    const int fcWeight = weight == 700 ? 200 : weight == 300 ? 50 : 80;
    const std::string pattern = std::string(c.family) + ":weight=" + std::to_string(fcWeight) +
                                ":slant=" + (c.italic ? "100" : "0") + ":outline=True";
    const std::string expected = FcMatchTool(pattern);
    ASSERT_FALSE(expected.empty()) << pattern;
    const std::string file = expected.substr(0, expected.rfind(':'));
    const int index = std::stoi(expected.substr(expected.rfind(':') + 1));
    // Several sizes and an angle: the first asks fontconfig, the others are
    // answered by the kept match and must name the same file.
    for (auto [height, escapement] : {std::pair{-50L, 0L}, {-150L, 0L}, {90L, 0L}, {-50L, 900L}}) {
      const LOGFONTW lf = FontMatchLogical(c.face, height, c.weight, c.italic, escapement);
      auto rf = zv::gdi::RealizeFont(lf, 600);
      ASSERT_NE(nullptr, rf) << pattern;
      EXPECT_EQ(file, rf->file) << pattern << " at " << height << ", " << escapement;
      // The same face of the file: the face fontconfig names, realised from
      // the file directly, has the same cell and widths.
      auto direct = zv::gdi::RealizeFontFile(file, index, lf, 600);
      ASSERT_NE(nullptr, direct) << file;
      EXPECT_EQ(direct->ascentPixels, rf->ascentPixels) << pattern;
      EXPECT_EQ(direct->descentPixels, rf->descentPixels) << pattern;
      EXPECT_EQ(direct->averageCharWidth, rf->averageCharWidth) << pattern;
      EXPECT_EQ(direct->Advance(direct->GlyphIndex(U'W')), rf->Advance(rf->GlyphIndex(U'W'))) << pattern;
    }
  }
}

#ifdef ZV_BOX_FONT
// A font file added to the process answers a request that another file
// answered before, also for a request already matched once.
TEST(FontMatch, AFileAddedLaterAnswersTheRequestsItMatches) {
  const LOGFONTW before = FontMatchLogical(u"ZV Box Test", -40, 400, false);
  auto first = zv::gdi::RealizeFont(before, 600);
  ASSERT_NE(nullptr, first);
  ASSERT_TRUE(zv::gdi::AddPrivateFontFile(ZV_BOX_FONT));
  const LOGFONTW after = FontMatchLogical(u"ZV Box Test", -41, 400, false);  // not a kept realisation
  auto second = zv::gdi::RealizeFont(after, 600);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(std::string(ZV_BOX_FONT), second->file) << "before the file was added: " << first->file;
}
#endif

}  // namespace
