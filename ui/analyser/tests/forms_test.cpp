// Forms and macros: recording, storage forms, overlays, the set-up from a
// form's header, form deletion and the macro queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/form_fixture.h"

namespace zv::analyser::forms_test {
namespace {

using analyser::CPrintDataAnalyzer;
using test::Frame;
using test::Gs;
using test::RunBytes;
namespace fs = std::filesystem;

const std::u16string kFolder = u"C:\\analyser-forms";

fs::path Host(const std::u16string& p) { return zv::MapPath(std::u16string_view(p)); }

// A state whose form folder is the tests' own, emptied.
struct Forms {
  CPrintDataAnalyzer a;
  Forms() {
    fs::remove_all(Host(kFolder));
    fs::create_directories(Host(kFolder));
    a.formFolder = kFolder;
  }
  std::string Run(const std::string& body) {
    RunBytes(a, Frame(body));
    return "";
  }
};

// A name block of a form command.
std::string Named(const char* mnemonic, const std::string& name, const std::string& more = "") {
  return Gs(std::to_string(name.size()) + more + mnemonic) + name;
}

// The attribute block of "M{ofi" kind 3: the name at 10, the header's 34
// bytes at 35 (orientation, resolution, colour, width and height among them
// at 51, 52, 54, 57 and 59), two 16-bit values at 6 and 69.
std::string Attributes(const std::string& name, int dpi, bool colour, bool portrait, int w, int h) {
  std::string b(80, '\0');
  auto* p = reinterpret_cast<uint8_t*>(b.data());
  le::put16(p, 6, 0x1234);
  b.replace(10, name.size(), name);
  p[51] = portrait ? 1 : 0;
  le::put16(p, 52, static_cast<uint16_t>(dpi));
  p[54] = colour ? 1 : 0;
  le::put16(p, 57, static_cast<uint16_t>(w));
  le::put16(p, 59, static_cast<uint16_t>(h));
  le::put16(p, 69, 0x5678);
  return Gs(std::to_string(b.size()) + ";3ifo{M") + b;
}

TEST(AnalyserMacros, RecordingKeepsExactlyItsBytesAndTheFirstOfANumber) {
  CPrintDataAnalyzer a;
  RunBytes(a, Frame(Gs("5bmM") + Gs("7X") + "\x1B\x01" + Gs("3;4rG") + Gs("emM") + Gs("5bmM") + Gs("9X") + Gs("emM") +
                    Gs("5smM")));
  ASSERT_EQ(a.macros.count(5), 1u);
  EXPECT_EQ(*a.macros[5], Gs("7X") + "\x1B\x01" + Gs("3;4rG"));
  EXPECT_EQ(a.recordingMacro, 0u);
  // The data commands inside were not acted on; the replay was.
  EXPECT_EQ(a.currentX, 7);
  // "Mme" without "Mmb" stores nothing.
  CPrintDataAnalyzer b;
  RunBytes(b, Frame(Gs("9X") + Gs("emM")));
  EXPECT_EQ(b.macros.size(), 0u);
  // A recording that starts in a replay and would end outside it is
  // cancelled when the replay ends.
  CPrintDataAnalyzer c;
  c.macros[3] = std::make_shared<const std::string>(Gs("6bmM") + Gs("1X"));
  RunBytes(c, Frame(Gs("3smM") + Gs("2X") + Gs("emM") + Gs("4X")));
  EXPECT_EQ(c.macros.count(6), 0u);
  EXPECT_EQ(c.currentX, 4);
}

TEST(AnalyserForms, StorageFormsAreWrittenWithTheirHeader) {
  Forms f;
  const std::string body = Gs("11X") + Gs("12Y");
  f.Run(Named("bfo{M", "IGNORED:x") + Gs("1X") + Attributes("FORM7", 600, true, false, 2100, 2970) + body +
        Gs("efoM"));
  const std::string file = test::GetFile(kFolder + u"\\FORM7.zfp");
  ASSERT_EQ(file.size(), 960 + body.size());
  const auto* b = reinterpret_cast<const uint8_t*>(file.data());
  EXPECT_EQ(le::get32(b, 0), 960u);
  EXPECT_EQ(std::string(file.data() + 4), "FORM7");
  EXPECT_EQ(le::get16(b, 279), 0x1234);
  EXPECT_EQ(le::get16(b, 283), 0x5678);
  EXPECT_EQ(b[301], 0);
  EXPECT_EQ(le::get16(b, 302), 600);
  EXPECT_EQ(b[304], 1);
  EXPECT_EQ(le::get16(b, 307), 2100);
  EXPECT_EQ(le::get16(b, 309), 2970);
  EXPECT_EQ(b[319], 1);
  EXPECT_EQ(le::get16(b, 321), u'F');
  EXPECT_EQ(le::get16(b, 329), u'7');
  EXPECT_EQ(le::get16(b, 331), 0);
  // The body: what follows the attribute block, without "Mofe".
  EXPECT_EQ(file.substr(960), body);
  EXPECT_EQ(f.a.formName, "IGNORED");
  EXPECT_EQ(f.a.recordingMacro, 0u);
  EXPECT_EQ(f.a.currentX, 0);  // recorded, not acted on

  // Without "M{ofi" kind 3 the form has no name: ".zfp".
  Forms g;
  g.Run(Named("bfo{M", "X") + Gs("5X") + Gs("efoM"));
  EXPECT_EQ(test::GetFile(kFolder + u"\\.zfp").substr(960), Gs("5X"));
  // "Mofe" without "M{ofb" writes nothing.
  Forms h;
  h.Run(Gs("5X") + Gs("efoM"));
  EXPECT_TRUE(fs::is_empty(Host(kFolder)));
}

TEST(AnalyserForms, RecordedFormsAreAnalysedAndViewed) {
  Forms f;
  f.Run(Named("bfo{M", "F") + Attributes("PAGEFORM", 100, true, true, 500, 400) + Gs("3;3;60;40;0rG") + Gs("efoM"));
  const std::u16string path = kFolder + u"\\PAGEFORM.zfp";
  ASSERT_EQ(test::GetFile(path).size(), 960 + Gs("3;3;60;40;0rG").size());
  // The form file is print data the analyser reads; its page image goes
  // into it.
  CPrintDataAnalyzer b;
  EXPECT_EQ(b.AnalyzeFile(nullptr, reinterpret_cast<const WCHAR*>(path.c_str()), 1), 1);
  const std::string after = test::GetFile(path);
  const std::string body = Gs("3;3;60;40;0rG");
  ASSERT_GT(after.size(), 960 + body.size());
  EXPECT_EQ(after[319], 1);
  // The print data stays behind the page image, where the header says.
  const uint32_t data = le::get32(reinterpret_cast<const uint8_t*>(after.data()), 0);
  EXPECT_EQ(after.substr(data), body);
  EXPECT_GT(data, 960u);
}

TEST(AnalyserForms, OverlaysReplayTheFormsCommands) {
  Forms f;
  test::PutFile(kFolder + u"\\OVER.zfp", std::string("\x08\0\0\0abcd", 8) + Gs("77X"));
  // By its own name, and with size 0 by the last "M{ofa" name.
  f.Run(Named("pfo{M", "OVER") + Gs("5Y"));
  EXPECT_EQ(f.a.currentX, 77);
  EXPECT_EQ(f.a.currentY, 5);
  Forms g;
  test::PutFile(kFolder + u"\\OVER.zfp", std::string("\x08\0\0\0abcd", 8) + Gs("77X"));
  g.Run(Named("afo{M", "OVER") + Gs("0pfo{M"));
  EXPECT_EQ(g.a.currentX, 77);
  Forms s;
  test::PutFile(kFolder + u"\\OVER.zfp", std::string("\x08\0\0\0abcd", 8) + Gs("77X"));
  s.Run(Named("sfo{M", "OVER:ignored"));
  EXPECT_EQ(s.a.currentX, 77);
  // A form replayed from a form: the second runs when the first ends.
  Forms n;
  test::PutFile(kFolder + u"\\A.zfp", std::string("\x04\0\0\0", 4) + Gs("1X") + Named("pfo{M", "B") + Gs("3Y"));
  test::PutFile(kFolder + u"\\B.zfp", std::string("\x04\0\0\0", 4) + Gs("2X"));
  n.Run(Named("pfo{M", "A"));
  EXPECT_EQ(n.a.currentX, 2);
  EXPECT_EQ(n.a.currentY, 3);
}

TEST(AnalyserForms, SetUpFromAFormsHeader) {
  Forms f;
  test::FormSpec s;
  s.dpi = 600;
  s.colour = true;
  s.portrait = false;
  s.widthTenths = 2100;
  s.heightTenths = 2970;
  s.data = Gs("99X");
  test::PutFile(kFolder + u"\\SETUP.zfp", test::FormFile(s));
  f.Run(Named("rfo{M", "SETUP"));
  ASSERT_EQ(f.a.macros.count(0), 1u);
  EXPECT_EQ(*f.a.macros[0], std::string("\x1B\x01@RKP EN LA=VKX/PAGE-COLOR\n") + Gs("0.12muE") + Gs("-1;4992;7040psE") +
                                Gs("1poE") + Gs("120;120loE") + Gs("2pcsO"));
  // The form's own commands are not run; the prologue set the page up.
  EXPECT_EQ(f.a.currentX, 0);
  // A monochrome portrait form of 300 dpi.
  Forms g;
  s.dpi = 300;
  s.colour = false;
  s.portrait = true;
  test::PutFile(kFolder + u"\\SETUP.zfp", test::FormFile(s));
  g.Run(Named("rfo{M", "SETUP"));
  EXPECT_EQ(*g.a.macros[0], std::string("\x1B\x01@RKP EN LA=VKX/PAGE\n") + Gs("0.24muE") + Gs("-1;2496;3520psE") +
                                Gs("0poE") + Gs("120;120loE"));
}

TEST(AnalyserForms, DeletionNeedsItsMarker) {
  struct Case {
    const char* name;
    std::string marker;
    bool deleted;
  } cases[] = {{"01 02 03 04", std::string("\x01\x02\x03\x04", 4), true},
               {"FC FD FE FF", std::string("\xFC\xFD\xFE\xFF", 4), false},
               {"04 03 02 01", std::string("\x04\x03\x02\x01", 4), false}};
  for (const Case& c : cases) {
    Forms f;
    test::PutFile(kFolder + u"\\GONE.zfp", "x");
    test::PutFile(kFolder + u"\\KEPT.zfp", "x");
    f.Run(Gs("12dfo{M") + c.marker + "GONE:abc" + Gs("0dfo{M"));
    EXPECT_EQ(fs::exists(Host(kFolder + u"\\GONE.zfp")), !c.deleted) << c.name;
    EXPECT_TRUE(fs::exists(Host(kFolder + u"\\KEPT.zfp"))) << c.name;
  }
}

TEST(AnalyserForms, TheDriversFormDeleteJob) {
  // The form-delete job the driver's form dialogs send, byte for byte: a
  // named form goes with its marker, the all-forms job deletes nothing.
  auto job = [](const std::string& language, const std::string& marker, const std::string& name) {
    return std::string("\x1B\x01@RKP \n") + language + "\n" + Gs("10pmE") + Gs("0mmE") +
           Gs(std::to_string(4 + name.size()) + "dfo{M") + marker + name + std::string("\x1B\x01@RKP \n");
  };
  struct Case {
    const char* name;
    std::string bytes;
    bool deleted;
  } cases[] = {
      {"one form, colour", job("@RKP EN LA=VKX/PAGE-COLOR", std::string("\x01\x02\x03\x04", 4), "FORM5"), true},
      {"one form, monochrome", job("@RKP EN LA=VKX/PAGE", std::string("\x01\x02\x03\x04", 4), "FORM5"), true},
      {"all forms", job("@RKP EN LA=VKX/PAGE-COLOR", std::string("\xFC\xFD\xFE\xFF", 4), "ALL"), false},
  };
  for (const Case& c : cases) {
    Forms f;
    test::PutFile(kFolder + u"\\FORM5.zfp", "x");
    test::PutFile(kFolder + u"\\ALL.zfp", "x");
    RunBytes(f.a, c.bytes);
    EXPECT_EQ(fs::exists(Host(kFolder + u"\\FORM5.zfp")), !c.deleted) << c.name;
    EXPECT_TRUE(fs::exists(Host(kFolder + u"\\ALL.zfp"))) << c.name;
  }
}

TEST(AnalyserForms, NamesThatAreNoFormNamesReachNoFile) {
  // Outside files that a name could reach.
  test::PutFile(u"C:\\analyser-outside\\victim.zfp", std::string("\x04\0\0\0", 4) + Gs("66X"));
  for (const std::string& name :
       {std::string("..\\analyser-outside\\victim"), std::string("../analyser-outside/victim"),
        std::string("C:\\analyser-outside\\victim"), std::string("a\x01") + "b", std::string(25, 'N')}) {
    Forms f;
    f.Run(Gs(std::to_string(name.size()) + "pfo{M") + name);
    EXPECT_EQ(f.a.currentX, 0) << name;
    Forms d;
    d.Run(Gs(std::to_string(name.size() + 4) + "dfo{M") + std::string("\x01\x02\x03\x04", 4) + name);
    Forms w;
    w.Run(Named("bfo{M", "F") + Attributes(name.substr(0, 24), 100, true, true, 500, 400) + Gs("efoM"));
  }
  EXPECT_TRUE(fs::exists(Host(u"C:\\analyser-outside\\victim.zfp")));
  EXPECT_FALSE(fs::exists(Host(u"C:\\analyser-outside\\NNNNNNNNNNNNNNNNNNNNNNNN.zfp")));
  // A link in the form folder is not followed, written through or removed.
  Forms l;
  fs::create_symlink(Host(u"C:\\analyser-outside\\victim.zfp"), Host(kFolder + u"\\LINK.zfp"));
  l.Run(Named("pfo{M", "LINK") + Gs("12dfo{M") + std::string("\x01\x02\x03\x04", 4) + "LINK" +
        Named("bfo{M", "F") + Attributes("LINK", 100, true, true, 500, 400) + Gs("5X") + Gs("efoM"));
  EXPECT_EQ(l.a.currentX, 0);
  EXPECT_TRUE(fs::is_symlink(Host(kFolder + u"\\LINK.zfp")));
  EXPECT_EQ(test::GetFile(u"C:\\analyser-outside\\victim.zfp"), std::string("\x04\0\0\0", 4) + Gs("66X"));
  // A missing form asks nobody and does nothing; header lengths beyond the
  // file and short headers do nothing either.
  Forms m;
  test::PutFile(kFolder + u"\\LONG.zfp", std::string("\xFF\0\0\0", 4) + Gs("3X"));
  test::PutFile(kFolder + u"\\SHORT.zfp", std::string(100, '\0'));
  m.Run(Named("pfo{M", "MISSING") + Named("pfo{M", "LONG") + Named("rfo{M", "SHORT") + Named("rfo{M", "MISSING"));
  EXPECT_EQ(m.a.currentX, 0);
  EXPECT_EQ(m.a.macros.count(0), 0u);
  // A short attribute block leaves the header as it was.
  Forms s;
  s.Run(Named("bfo{M", "F") + Gs("20;3ifo{M") + std::string(20, 'A') + Gs("efoM"));
  EXPECT_EQ(test::GetFile(kFolder + u"\\.zfp").size(), 960u);
}

}  // namespace
}  // namespace zv::analyser::forms_test
