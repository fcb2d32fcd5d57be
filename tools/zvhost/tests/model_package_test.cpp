// The sample model as the host tool installs it: the package (the CFGX file
// with its check key, the configuration cabinet) is sound, and the printer's
// first use installs the model while later uses do not.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/tests/host_tool_util.h"
#include "ui/core/cfgxinstall.h"
#include "ui/manager/uicoremgr.h"

// POSIX leaves it to the program to declare this variable; Spawn hands it on so that the child
// gets the test's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;

constexpr char16_t kDriver[] = u"ZAVRO ZV-P4500 VKX";
constexpr char16_t kPrinter[] = u"ZV-P4500";

// Runs a program without a shell, so paths need no quoting, and waits for it. The result is its
// exit code, -1 when it could not be started, or 128 when it did not exit normally. The arguments
// are taken by value because argv needs writable strings that outlive the call.
int Spawn(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Nanoseconds are kept so that a file rewritten within the same second can still show a change. A
// missing file gives 0.
long long MTime(const fs::path& p) {
    struct stat st{};
    if (stat(p.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

class ModelPackage : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        // Each test must begin without an installation, or tables left by another test could hide
        // a first use. The error code overload keeps a failed removal from throwing.
        for (const char* d : {"spool", "registry", "c", "run"}) fs::remove_all(zv::Root() / d, ec);
        ASSERT_EQ(Spawn({std::getenv("ZVHOST"), "--root", zv::Root().string(), "install", "--modules",
                         fs::path(ZV_PACKAGE_TEST_UIRES).parent_path().string()}),
                  0);
        driverFolder = zv::spool::DriverFolder(kDriver);
        binFolder = zv::MapPath(std::u16string_view(u"C:\\ProgramData\\ZAVRO\\ZAVRO ZV-P4500 VKX\\CFGXBIN"));
    }
    // OpenPrinterW takes a writable name, hence the copy. The caller checks for null and closes
    // the handle.
    HANDLE Open() {
        PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
        HANDLE h = nullptr;
        std::u16string n = kPrinter;
        EXPECT_TRUE(OpenPrinterW(n.data(), &h, &d));
        return h;
    }
    fs::path driverFolder, binFolder;
};

}  // namespace

TEST_F(ModelPackage, ThePackageIsSound) {
    std::string out = Shell("cabextract -t '" + (driverFolder / "ZVP4500.CAB").string() + "' 2>&1");
    EXPECT_NE(out.find("All done, no errors"), std::string::npos) << out;
    for (const char* name : {"ZVP45001.XML", "ZVP45002.XML", "ZVP45003.XML", "ZVP45004.XML", "ZVP45009.XML",
                             "ZVP4500C.XML", "ZVP4500S.XML"})
        EXPECT_NE(out.find(name), std::string::npos) << name;
    // The installed CFGX file passes its own check key, computed by a script.
    fs::path cfgx = driverFolder / "ZVP4500C.XML";
    // The script skips the first 256 bytes and adds up every sixteenth byte from each of 16
    // starting points, so bytes 256, 272 and 288 all count towards the first sum. Each sum modulo
    // 256 becomes two hex digits, 32 in all.
    std::string key = Shell("/usr/bin/python3 -c \"import sys\nd=open(sys.argv[1],'rb').read()[256:]\n"
                            "print(''.join('%02X'%(sum(d[k::16])%256) for k in range(16)))\" '" + cfgx.string() + "'");
    CfgxFileState f;
    ASSERT_TRUE(CfgxFileOpen(&f, zv::ToWindowsPath(cfgx).c_str()));
    char header[48];
    ASSERT_EQ(ReadCfgxHeaderKey(&f, header), 1);
    // Python's print ends the key with a newline, which the header's key lacks.
    EXPECT_EQ(std::string(header) + "\n", key);
    EXPECT_EQ(CheckCfgxKey(&f, header), 1);
}

TEST_F(ModelPackage, FirstUseInstallsLaterUsesDoNot) {
    HANDLE printer = Open();
    ASSERT_NE(printer, nullptr);
    {
        // The inner scope destroys this manager before the file times are taken and the next ones
        // open.
        UserIF::CUICoreManager m;
        ASSERT_EQ(m.Open(printer, nullptr, 23, 0), 1);
        EXPECT_EQ(m.Creator().LastInstall(), 1);
        EXPECT_EQ(m.Creator().Core2Mode(), 1);
    }
    const long long tables = MTime(binFolder / "PAPERSOURCE.bin");
    const long long cache = MTime(binFolder / "FuncInfo.bin");
    // Without these two checks, files that were never written would give 0 both times and pass the
    // comparison further down.
    EXPECT_NE(tables, 0);
    EXPECT_NE(cache, 0);
    // Each pass uses a new manager, so the 0 expected from LastInstall cannot be left over from an
    // earlier object.
    for (int type : {23, 21}) {
        UserIF::CUICoreManager m;
        ASSERT_EQ(m.Open(printer, nullptr, type, 0), 1);
        EXPECT_EQ(m.Creator().LastInstall(), 0) << type;
        EXPECT_EQ(m.Creator().Core2Mode(), 1) << type;
        DWORD iid = 0;
        EXPECT_EQ(m.Core()->GetCurrentItemId(200, &iid), 1) << type;
    }
    // Unchanged times show on disk, independently of LastInstall, that the later uses did not
    // rewrite the files.
    EXPECT_EQ(MTime(binFolder / "PAPERSOURCE.bin"), tables);
    EXPECT_EQ(MTime(binFolder / "FuncInfo.bin"), cache);
    ClosePrinter(printer);
    // Installing the package again makes a newer CFGX file: the next use
    // installs again.
    ASSERT_EQ(Spawn({std::getenv("ZVHOST"), "--root", zv::Root().string(), "install", "--modules",
                     fs::path(ZV_PACKAGE_TEST_UIRES).parent_path().string()}),
              0);
    // Unlike SetUp, the test cleared no folders before this second install, so the install
    // expected below does not rest on the test having emptied them.
    printer = Open();
    UserIF::CUICoreManager m;
    ASSERT_EQ(m.Open(printer, nullptr, 23, 0), 1);
    EXPECT_EQ(m.Creator().LastInstall(), 1);
    ClosePrinter(printer);
}
