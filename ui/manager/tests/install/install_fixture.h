// Test support for the model install and the UI core manager: a fresh machine
// root with the sample driver, its printer and the model package (the CFGX
// file with its check key, the configuration cabinet, a UI resource module).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/cab/cab.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/tests/settings_fixture.h"

namespace install_test {

namespace fs = std::filesystem;
using settings_test::kDriver;
using settings_test::kPrinter;

// Standard output of a shell command.
inline std::string RunShell(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

inline std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// The check key of a file, worked out by an independent script.
inline std::string ScriptKey(const fs::path& file) {
    const char* python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    std::string out = RunShell(std::string(python) + " -c \"import sys\nd=open(sys.argv[1],'rb').read()[256:]\n"
                          "print(''.join('%02X'%(sum(d[k::16])%256) for k in range(16)))\" " + Quote(file));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The column sums of the bytes from offset 256 on, by columns.
inline std::string SumKey(const std::string& bytes) {
    std::string key;
    for (size_t column = 0; column < 16; ++column) {
        unsigned sum = 0;
        for (size_t i = 256 + column; i < bytes.size(); i += 16) sum += static_cast<unsigned char>(bytes[i]);
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02X", sum % 256);
        key += hex;
    }
    return key;
}

// Writes the file's key into its "<ar a=" marker.
inline void StampKey(const fs::path& file) {
    std::string text = settings_test::ReadText(file);
    size_t at = text.find("<ar a=\"");
    ASSERT_NE(at, std::string::npos);
    ASSERT_LT(at + 7 + 32, 256u);
    std::string key = SumKey(text);
    ASSERT_EQ(key.size(), 32u);
    text.replace(at + 7, 32, key);
    settings_test::WriteText(file, text);
}

// Nanosecond modification time (0 when missing).
inline long long MTime(const fs::path& p) {
    struct stat st{};
    if (stat(p.c_str(), &st) != 0) return 0;
    return static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

inline void SetMTime(const fs::path& p, std::chrono::seconds later) {
    std::error_code ec;
    fs::last_write_time(p, fs::last_write_time(p) + later, ec);
}

// The host folder of a Windows folder path that ends with a backslash.
inline fs::path HostFolder(const std::u16string& folder) {
    fs::path p = zv::MapPath(std::u16string_view(folder));
    return p.filename().empty() ? p.parent_path() : p;
}

// Changes one digit of the model number: the file no longer fits its key.
inline void DamageModelNumber(const fs::path& file) {
    std::string text = settings_test::ReadText(file);
    size_t at = text.find("<am a=\"1");
    ASSERT_NE(at, std::string::npos);
    char& c = text[at + 8];
    c = c == '5' ? '6' : '5';
    settings_test::WriteText(file, text);
}

inline const std::vector<std::string>& TableNames() {
    static const std::vector<std::string> names = {
        "FONTSKL.bin", "PAPERDEST.bin", "PAPERSOURCE.bin", "PAPERKIND.bin", "PAPERKINDTBL.bin", "PRTMEMORY.bin",
        "PPI4MM.bin", "PPI5MM.bin", "PAPERORI.bin", "CMDLEVEL.bin", "SYSTEMHEAPSIZE.bin", "FREEPAPERSIZE.bin"};
    return names;
}

class InstallTest : public settings_test::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        std::error_code ec;
        fs::remove_all(AppData() / "ZAVRO", ec);
    }

    // The sample driver, its printer and the model package.
    void InstallPackage(bool withCabinet = true) {
        InstallSample();
        if (HasFatalFailure()) return;
        StampKey(DriverFile("ZVP4500C.XML"));
        if (withCabinet) MakeCabinet(DriverFile("ZVP4500.CAB"), {'1', '2', '3', '4', '9', 'C'});
        // The settings store exists on an installed machine (the host tool's
        // tests start from a root without one); a missing store makes every
        // read wait for it.
        DDI::CIFAUDF().ProbeStore();
        std::error_code ec;
        fs::copy_file(ZV_INSTALL_TEST_UIRES, DriverFile("zvbmp.so"), fs::copy_options::overwrite_existing, ec);
        ASSERT_FALSE(ec) << ec.message();
    }

    // The sample model's dialog templates and dependency data beside its
    // installed configuration.
    void InstallDialogData() {
        for (const char* f : {"ZVP4500D.XML", "ZVP4500U.XML"})
            settings_test::WriteText(DriverFile(f),
                                     settings_test::ReadText(settings_test::SourceDir() / "samples/model" / f));
    }

    // The sample printer again, with forms of its own (after the spooler's
    // standard forms in its form list).
    static void ReplacePrinterForms(const std::vector<zv::spool::FormSpec>& forms) {
        zv::spool::DeletePrinter(kPrinter);
        zv::spool::PrinterSpec p;
        p.name = kPrinter;
        p.driver = kDriver;
        p.port = u"NulPort";
        p.forms = forms;
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
    }

    // A cabinet of lettered copies of the installed configuration (the given
    // letters) and of the strings ("S").
    void MakeCabinet(const fs::path& cab, const std::vector<char>& letters, bool withStrings = true) {
        std::vector<std::pair<std::u16string, fs::path>> files;
        for (char c : letters) {
            std::u16string name = u"ZVP4500C.XML";
            name[7] = static_cast<char16_t>(c);
            files.emplace_back(name, DriverFile("ZVP4500C.XML"));
        }
        if (withStrings) files.emplace_back(u"ZVP4500S.XML", DriverFile("ZVP4500S.XML"));
        std::string message;
        ASSERT_TRUE(zv::cab::Create(cab, files, zv::cab::Compression::MSZIP, &message)) << message;
    }

    static fs::path DriverFile(const std::string& name) { return zv::spool::DriverFolder(kDriver) / name; }
    static fs::path BinFolder() { return AppData() / "ZAVRO" / zv::ToUtf8(kDriver) / "CFGXBIN"; }
    static fs::path CabFolder() { return AppData() / "ZAVRO" / zv::ToUtf8(kDriver) / "CFGXCAB"; }

    // "FileTime" of the model (8 bytes) or empty.
    static std::vector<uint8_t> StoredFileTime() {
        std::vector<uint8_t> d;
        if (!StoreGet(std::u16string(settings_test::kModelKey) + u"\\CFGXBIN", u"FileTime", &d)) d.clear();
        return d;
    }
    // The CFGX file's last-write time as the store keeps it.
    static std::vector<uint8_t> FileTimeBytes(const fs::path& p) {
        struct stat st{};
        if (stat(p.c_str(), &st) != 0) return {};
        FILETIME ft = zv::UnixToFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        std::vector<uint8_t> out(8);
        for (int i = 0; i < 4; ++i) {
            out[i] = static_cast<uint8_t>(ft.dwLowDateTime >> (8 * i));
            out[4 + i] = static_cast<uint8_t>(ft.dwHighDateTime >> (8 * i));
        }
        return out;
    }
};

}  // namespace install_test
