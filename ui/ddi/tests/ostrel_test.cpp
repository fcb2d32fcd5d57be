// The status utility's launcher: the information block read within its
// bounds, the parameter files byte for byte, and the starts through the
// stand-in utility (its transcript shows the argument vector the program got
// and a copy of its parameter file).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/ddi/ostrel.h"

namespace fs = std::filesystem;
using namespace std::string_literals;
using UIProc::COstrel;

namespace {

// A block as a library makes it: texts after an 80-byte head, pointers into
// the block itself.
std::vector<BYTE> MakeBlock(bool wide, const std::vector<std::pair<size_t, std::u16string>>& texts, uint32_t job,
                            uint32_t flags) {
    std::vector<BYTE> block(80, 0);
    std::vector<std::pair<size_t, size_t>> at;
    for (const auto& [field, text] : texts) {
        at.emplace_back(field, block.size());
        if (wide) {
            for (char16_t c : text) {
                block.push_back(BYTE(c & 0xFF));
                block.push_back(BYTE(c >> 8));
            }
            block.insert(block.end(), {0, 0});
        } else {
            const std::string a = zv::U16ToMb(text);
            block.insert(block.end(), a.begin(), a.end());
            block.push_back(0);
        }
    }
    std::memcpy(block.data() + 68, &job, 4);
    std::memcpy(block.data() + 72, &flags, 4);
    // The pointers are written once the block has its final place: the
    // launcher keeps the vector's buffer when it takes the vector.
    for (const auto& [field, offset] : at) {
        const uint64_t p = reinterpret_cast<uintptr_t>(block.data() + offset);
        std::memcpy(block.data() + field, &p, 8);
    }
    return block;
}

const std::vector<std::pair<size_t, std::u16string>> kTexts = {
    {COstrel::kProgramDialog, u"dlg.exe"},         {COstrel::kProgramFunctions, u"fn.exe"},
    {COstrel::kProgramJob, u"job.exe"},            {COstrel::kBidiLibrary, u"C:\\U\\bidi.dll"},
    {COstrel::kFolder, u"C:\\Util Folder"},
};

fs::path Host(const std::string& windowsPath) { return zv::MapPathUtf8(windowsPath); }

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The parameter files in the user's temporary folder.
std::vector<fs::path> ParameterFiles() {
    WCHAR folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    std::vector<fs::path> out;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(zv::MapPath(std::u16string_view(folder)), ec))
        if (e.path().filename().string().rfind("ZVA", 0) == 0) out.push_back(e.path());
    return out;
}

void RemoveParameterFiles() {
    for (auto& p : ParameterFiles()) fs::remove(p);
}

// A driver folder with the INI naming an interface library, the library and
// the stand-in program beside it.
std::u16string DriverFolder(const std::string& name, const char* library, const char* libraryFile) {
    const std::string folder = "C:\\Drivers\\" + name;
    const fs::path host = Host(folder);
    fs::create_directories(host);
    fs::copy_file(library, host / libraryFile, fs::copy_options::overwrite_existing);
    fs::copy_file(ZV_STATUS_PROGRAM, host / "zvstatusmon", fs::copy_options::overwrite_existing);
    const std::string stem = fs::path(libraryFile).stem().string();
    WriteText(host / "T.INI", "[User Mode Printer Driver Information]\r\nModelName=ZAVRO ZV-T100\r\nRVM7Module=" +
                                  stem + ".dll\r\n");
    return zv::ToU16(folder + "\\T.INI");
}

struct Transcript {
    // Waits until the transcript holds `entries` entries (each ends "end\n").
    static std::string Wait(size_t entries) {
        const fs::path p = Host("C:\\ZVStatus\\transcript.txt");
        for (int i = 0; i < 1000; ++i) {
            std::string t = ReadAll(p);
            size_t n = 0;
            for (size_t at = t.find("\nend\n"); at != std::string::npos; at = t.find("\nend\n", at + 1)) ++n;
            if (t.rfind("end\n", 0) == 0) ++n;
            if (n >= entries) return t;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return ReadAll(p);
    }
    static void Clear() {
        std::error_code ec;
        fs::remove(Host("C:\\ZVStatus\\transcript.txt"), ec);
        fs::remove(Host("C:\\ZVStatus\\control.ini"), ec);
    }
    static void Control(const std::string& text) { WriteText(Host("C:\\ZVStatus\\control.ini"), text); }
};

class Launcher : public ::testing::Test {
protected:
    void SetUp() override {
        Transcript::Clear();
        RemoveParameterFiles();
        zv::SetAnsiCodePage(1252);
    }
    void TearDown() override {
        zv::SetWriteFaultHook(nullptr);
        zv::SetAnsiCodePage(1252);
        Transcript::Clear();
        RemoveParameterFiles();
    }
};

}  // namespace

TEST_F(Launcher, BlockTextsAreTakenOnlyFromInsideTheBlock) {
    COstrel wide;
    ASSERT_EQ(wide.AdoptInformation(MakeBlock(true, kTexts, 1, 0), 4), 1);
    EXPECT_TRUE(wide.Available());
    struct {
        int request;
        const char16_t* program;
    } const programs[] = {{0, u"C:\\Util Folder\\dlg.exe"}, {1, u"C:\\Util Folder\\fn.exe"},
                          {2, u"C:\\Util Folder\\dlg.exe"}, {3, u"C:\\Util Folder\\job.exe"},
                          {4, u"C:\\Util Folder\\fn.exe"},  {5, nullptr}, {-1, nullptr}};
    for (const auto& c : programs) {
        std::u16string path = u"untouched";
        EXPECT_EQ(wide.GetProgramPath(c.request, path), c.program ? 1 : 0) << c.request;
        EXPECT_EQ(path, c.program ? c.program : u"untouched") << c.request;
    }
    std::string bidi;
    EXPECT_EQ(wide.GetBidiLibraryPath(bidi), 1);
    EXPECT_EQ(bidi, "C:\\U\\bidi.dll");

    COstrel ansi;
    ASSERT_EQ(ansi.AdoptInformation(MakeBlock(false, kTexts, 1, 1), 3), 1);
    std::u16string path;
    EXPECT_EQ(ansi.GetProgramPath(3, path), 1);
    EXPECT_EQ(path, u"C:\\Util Folder\\job.exe");

    // Blocks a library should not give: each counts as no utility.
    struct Bad {
        const char* what;
        std::vector<BYTE> block;
    };
    std::vector<Bad> bad;
    {
        auto b = MakeBlock(true, kTexts, 1, 0);
        const uint64_t outside = reinterpret_cast<uintptr_t>(b.data()) + b.size();
        std::memcpy(b.data() + COstrel::kFolder, &outside, 8);
        bad.push_back({"a pointer just past the block", std::move(b)});
    }
    {
        auto b = MakeBlock(true, kTexts, 1, 0);
        const uint64_t before = reinterpret_cast<uintptr_t>(b.data()) - 2;
        std::memcpy(b.data() + COstrel::kProgramJob, &before, 8);
        bad.push_back({"a pointer before the block", std::move(b)});
    }
    {
        auto b = MakeBlock(false, kTexts, 1, 0);
        b.back() = 'x';  // the last text runs to the end without its zero
        bad.push_back({"a text that does not end inside", std::move(b)});
    }
    {
        auto b = MakeBlock(true, kTexts, 1, 0);
        b.pop_back();  // the wide zero of the last text is cut in half
        bad.push_back({"a wide text cut in half", std::move(b)});
    }
    bad.push_back({"a block shorter than its head", std::vector<BYTE>(75, 0)});
    for (auto& c : bad) {
        COstrel launcher;
        EXPECT_EQ(launcher.AdoptInformation(std::move(c.block), 4), 0) << c.what;
        EXPECT_EQ(launcher.Kind(), 0) << c.what;
        EXPECT_FALSE(launcher.Available()) << c.what;
        EXPECT_EQ(launcher.Execute(2, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << c.what;
    }
}

TEST_F(Launcher, ParameterFilesLineByLine) {
    const fs::path ini = Host("C:\\Drivers\\Texts\\T.INI");
    WriteText(ini, "[User Mode Printer Driver Information]\r\nModelName=ZAVRO ZV-T100\r\n");
    COstrel launcher;
    launcher.Initialize(u"P1", u"ZAVRO Driver", u"LPT1:", u"C:\\Drivers\\Texts\\T.INI");
    ASSERT_EQ(launcher.AdoptInformation(MakeBlock(false, kTexts, 1, 1), 3), 1);
    const std::string head = "/P \"P1\"\n/D \"ZAVRO Driver\"\n/O \"LPT1:\"\n/M \"ZAVRO ZV-T100\"\n";
    EXPECT_EQ(launcher.ParameterText(0, nullptr, nullptr, nullptr, nullptr, nullptr), head + "/DLG\n");
    EXPECT_EQ(launcher.ParameterText(1, nullptr, nullptr, nullptr, nullptr, nullptr), head + "/E\n");
    EXPECT_EQ(launcher.ParameterText(4, nullptr, nullptr, nullptr, nullptr, nullptr),
              "/P \"P1\"\n/D \"ZAVRO Driver\"\n/M \"ZAVRO ZV-T100\"\n/COU\n")
        << "request 4 has no port line";
    // A job: the values the application gave, a quote and line breaks made
    // blanks; the texts not given are empty pairs of quotes. ANSI although
    // bit 0 asks for UTF-16: the block came from QSM_GetInfo.
    EXPECT_EQ(launcher.ParameterText(3, u"\\\\PC1", u"anne", u"Re\"port\r\n/BX \"x\"", u"42", nullptr),
              head + "/BE\n/BH \"\\\\PC1\"\n/BU \"anne\"\n/BD \"Re port  /BX  x \"\n/BI \"42\"\n/BTM \"\"\n/MON\n");

    // UTF-16 with FF FE only for a block of QSM_GetInfoW with bit 0.
    ASSERT_EQ(launcher.AdoptInformation(MakeBlock(true, kTexts, 1, 1), 4), 1);
    const std::u16string text = u"/P \"P1\"\n/D \"ZAVRO Driver\"\n/O \"LPT1:\"\n/M \"ZAVRO ZV-T100\"\n/DLG\n";
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : text) utf16 += {char(c & 0xFF), char(c >> 8)};
    EXPECT_EQ(launcher.ParameterText(0, nullptr, nullptr, nullptr, nullptr, nullptr), utf16);
    ASSERT_EQ(launcher.AdoptInformation(MakeBlock(true, kTexts, 1, 0), 4), 1);
    EXPECT_EQ(launcher.ParameterText(0, nullptr, nullptr, nullptr, nullptr, nullptr), head + "/DLG\n");
}

TEST_F(Launcher, DocumentNamesAreCutAt259BytesWithoutHalfACharacter) {
    EXPECT_EQ(COstrel::CutDocumentName(std::u16string(300, u'd')), std::u16string(259, u'd'));
    EXPECT_EQ(COstrel::CutDocumentName(u"short"), u"short");
    // Double-byte code page: 200 characters of two bytes each keep 129 (258
    // bytes); one single-byte character first makes exactly 259 fit.
    zv::SetAnsiCodePage(932);
    const std::u16string wide(200, u'\u3042');
    EXPECT_EQ(COstrel::CutDocumentName(wide), std::u16string(129, u'\u3042'));
    EXPECT_EQ(COstrel::CutDocumentName(u"a" + wide), u"a" + std::u16string(129, u'\u3042'));
    EXPECT_EQ(zv::U16ToMb(COstrel::CutDocumentName(u"a" + wide)).size(), 259u);
}

TEST_F(Launcher, StartsTheUtilityWithWholeArguments) {
    const std::u16string ini = DriverFolder("Full", ZV_STATUS_LIBRARY, "zvstatus.so");
    COstrel launcher;
    ASSERT_EQ(launcher.Initialize(u"P \"1\" \\", u"ZAVRO Driver", u"LPT1:", ini.c_str()), 1);
    EXPECT_EQ(launcher.Kind(), 4);
    std::u16string program;
    ASSERT_EQ(launcher.GetProgramPath(2, program), 1);
    EXPECT_EQ(program, u"C:\\Drivers\\Full\\zvstatusmon.exe");

    // Request 2: the program, /P, the name and /V as four whole arguments
    // (the name holds quotes and ends in a backslash); no file.
    ASSERT_EQ(launcher.Execute(2, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    std::string t = Transcript::Wait(1);
    EXPECT_NE(t.find("start 4\narg 0 "), std::string::npos) << t;
    EXPECT_NE(t.find("arg 1 /P\narg 2 P \"1\" \\\narg 3 /V\nend\n"), std::string::npos) << t;
    EXPECT_TRUE(ParameterFiles().empty());

    // Request 3: /F and the parameter file, owner-only while the program
    // reads it; the launcher leaves it to the utility, which removes it.
    ASSERT_EQ(launcher.Execute(3, u"\\\\PC1", u"anne", u"Report", u"42", u"20250101005959999+0100"), 1);
    t = Transcript::Wait(2);
    const std::string expected =
        "/P \"P  1  \\\"\n/D \"ZAVRO Driver\"\n/O \"LPT1:\"\n/M \"ZAVRO ZV-T100\"\n/BE\n/BH \"\\\\PC1\"\n"
        "/BU \"anne\"\n/BD \"Report\"\n/BI \"42\"\n/BTM \"20250101005959999+0100\"\n/MON\n";
    EXPECT_NE(t.find("start 3\n"), std::string::npos) << t;
    EXPECT_NE(t.find("arg 1 /F\narg 2 C:\\Users\\"), std::string::npos) << t;
    EXPECT_NE(t.find("file 600 " + std::to_string(expected.size()) + "\n" + expected + "\nend\n"), std::string::npos)
        << t;
    EXPECT_TRUE(ParameterFiles().empty());

    // Requests outside 0-4 start nothing and write nothing.
    RemoveParameterFiles();
    EXPECT_EQ(launcher.Execute(5, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(launcher.Execute(-1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    std::u16string name;
    EXPECT_EQ(launcher.WriteParameterFile(2, nullptr, nullptr, nullptr, nullptr, nullptr, name), 0);
    EXPECT_TRUE(ParameterFiles().empty());
}

TEST_F(Launcher, WhatTheUtilityOffersAndWhereItLies) {
    // A utility that does not offer request 3, with a folder holding a blank.
    const std::u16string ini = DriverFolder("With Blank", ZV_STATUS_LIBRARY, "zvstatus.so");
    Transcript::Control("job=0\nunicode=1\nfolder=C:\\Drivers\\With Blank\n");
    COstrel launcher;
    ASSERT_EQ(launcher.Initialize(u"P1", u"D", u"LPT1:", ini.c_str()), 1);
    EXPECT_EQ(launcher.Execute(3, u"h", u"u", u"d", u"1", u"t"), 0);
    EXPECT_TRUE(ParameterFiles().empty());
    ASSERT_EQ(launcher.Execute(4, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    std::string t = Transcript::Wait(1);
    EXPECT_NE(t.find("arg 0 C:\\Drivers\\With Blank\\zvstatusmon.exe\narg 1 /F\n"), std::string::npos) << t;
    EXPECT_NE(t.find("file 600 "), std::string::npos) << t;
    EXPECT_NE(t.find("\xFF\xFE/\0P\0"s), std::string::npos) << "a UTF-16 file: " << t;
    EXPECT_TRUE(ParameterFiles().empty()) << "the utility removes the file it was handed";

    // QSM_GetInfo only: ANSI texts and files, whatever bit 0 says.
    Transcript::Clear();
    Transcript::Control("unicode=1\n");
    const std::u16string ansiIni = DriverFolder("Ansi", ZV_STATUS_LIBRARY_ANSI, "zvstatusa.so");
    COstrel ansi;
    ASSERT_EQ(ansi.Initialize(u"P1", u"D", u"LPT1:", ansiIni.c_str()), 1);
    EXPECT_EQ(ansi.Kind(), 3);
    ASSERT_EQ(ansi.Execute(0, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    t = Transcript::Wait(1);
    EXPECT_NE(t.find("\n/P \"P1\"\n/D \"D\"\n/O \"LPT1:\"\n/M \"ZAVRO ZV-T100\"\n/DLG\n\nend\n"), std::string::npos)
        << t;

    // A library without either export, or none at all: no utility.
    const std::u16string noneIni = DriverFolder("None", ZV_STATUS_LIBRARY_NONE, "zvstatusn.so");
    COstrel none;
    EXPECT_EQ(none.Initialize(u"P1", u"D", u"LPT1:", noneIni.c_str()), 0);
    EXPECT_FALSE(none.Available());
    WriteText(Host("C:\\Drivers\\Missing\\T.INI"), "[User Mode Printer Driver Information]\r\nRVM7Module=x.dll\r\n");
    EXPECT_EQ(none.Initialize(u"P1", u"D", u"LPT1:", u"C:\\Drivers\\Missing\\T.INI"), 0);
    WriteText(Host("C:\\Drivers\\Missing\\T.INI"),
              "[User Mode Printer Driver Information]\r\nRVM7Module=..\\Full\\zvstatus.dll\r\n");
    EXPECT_EQ(none.Initialize(u"P1", u"D", u"LPT1:", u"C:\\Drivers\\Missing\\T.INI"), 0)
        << "a module named with a folder is not loaded";
}

TEST_F(Launcher, AFailedStartOrWriteLeavesNoParameterFile) {
    const std::u16string ini = DriverFolder("Fail", ZV_STATUS_LIBRARY, "zvstatus.so");
    COstrel launcher;
    // A program that does not exist.
    Transcript::Control("program=absent.exe\n");
    ASSERT_EQ(launcher.Initialize(u"P1", u"D", u"LPT1:", ini.c_str()), 1);
    EXPECT_EQ(launcher.Execute(3, u"h", u"u", u"d", u"1", u"t"), 0);
    EXPECT_TRUE(ParameterFiles().empty());
    // A program whose path cannot be quoted starts nothing and writes nothing.
    Transcript::Control("program=a\"b.exe\n");
    ASSERT_EQ(launcher.LoadInformation(), 1);
    EXPECT_EQ(launcher.Execute(0, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(ParameterFiles().empty());
    // A write that fails (a full disk).
    Transcript::Control("");
    ASSERT_EQ(launcher.LoadInformation(), 1);
    zv::SetWriteFaultHook([](const fs::path& p, size_t) {
        return p.filename().string().rfind("ZVA", 0) == 0 ? ENOSPC : 0;
    });
    EXPECT_EQ(launcher.Execute(1, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_TRUE(ParameterFiles().empty());
    zv::SetWriteFaultHook(nullptr);
    EXPECT_EQ(launcher.Execute(1, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    const std::string t = Transcript::Wait(1);
    EXPECT_NE(t.find("file 600 "), std::string::npos) << t;
    EXPECT_TRUE(ParameterFiles().empty()) << "read and removed by the utility";
}
