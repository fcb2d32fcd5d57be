// Test support for the UI library's settings pieces: a fresh machine root for
// every test (settings store, spooler, registry), the sample driver installed
// with its driver INI, and one printer of that driver.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/audf.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"

namespace settings_test {

// Gives a test a machine state it can change freely: SetUp deletes the state folders under
// zv::Root(), InstallSample puts driver folder, driver, port and printer in place, and the static
// helpers write and read the settings store through the ZVAUDF calls. SetUp installs nothing, so a
// test that needs the spooler calls InstallSample first. Paths come in two forms: Windows strings
// for the code under test, host paths for direct file access. A failed ASSERT inside a helper ends
// just that helper; the calling test runs on.
inline constexpr char16_t kDriver[] = u"ZAVRO ZV-P4500 VKX";
inline constexpr char16_t kPrinter[] = u"ZV-P4500";
inline constexpr char16_t kNetPrinter[] = u"\\\\server\\queue";
inline constexpr char16_t kModelKey[] = u"SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX";

// Falls back to the working folder, so without ZV_SOURCE_DIR the tests must be started from the
// source root to find samples/.
inline std::filesystem::path SourceDir() {
    const char* s = std::getenv("ZV_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::path(".");
}

// Binary mode keeps CR LF pairs as they are, which the byte comparisons rely on. A file that
// cannot be opened reads as empty text, not as an error.
inline std::string ReadText(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces an existing file and makes missing parent folders first, so callers can name a path in
// a folder that does not exist yet.
inline void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << text;
}

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        // The error code overload keeps a failed removal from throwing. Anything a test puts under
        // the root outside these four folders survives and has to be removed by that test.
        for (const char* d : {"spool", "registry", "c", "run"}) std::filesystem::remove_all(zv::Root() / d, ec);
    }

    // Installs the sample driver (its INI, with extra lines appended when
    // given) and the printer(s).
    void InstallSample(const std::string& extraIni = "", bool withNetPrinter = false) {
        auto folder = zv::spool::DriverFolder(kDriver);
        ASSERT_TRUE(zv::CreateDirectories(folder));
        // The extra lines go to the very end of the INI, so they belong to whatever section comes
        // last there unless they open one themselves.
        WriteText(folder / "ZVP4500.INI", ReadText(SourceDir() / "samples/driver/ZVP4500.INI") + extraIni);
        // The two modules are text files holding their own names; they exist as files but cannot
        // be loaded as libraries.
        for (const char* f : {"zvrender.dll", "zvui.dll"}) WriteText(folder / f, f);
        for (const char* f : {"ZVP4500C.XML", "ZVP4500S.XML"}) {
            WriteText(folder / f, ReadText(SourceDir() / "samples/model" / f));
        }
        zv::spool::DriverSpec d;
        d.name = kDriver;
        d.driverFile = u"zvrender.dll";
        d.dataFile = u"ZVP4500.INI";
        d.configFile = u"zvui.dll";
        ASSERT_EQ(ERROR_SUCCESS, zv::spool::InstallDriver(d));
        ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPort({u"NulPort", zv::spool::PortKind::Nul, u"", 0}));
        zv::spool::PrinterSpec p;
        p.name = kPrinter;
        p.driver = kDriver;
        p.port = u"NulPort";
        ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
        if (withNetPrinter) {
            // The specification is used again with just the name changed, so both printers share
            // one driver and one port.
            p.name = kNetPrinter;
            ASSERT_EQ(ERROR_SUCCESS, zv::spool::AddPrinter(p));
        }
    }

    // The driver INI in Windows form, as the spooler names it.
    static std::u16string IniPath() { return zv::spool::DriverFolderWindows(kDriver) + u"\\ZVP4500.INI"; }
    static std::filesystem::path IniHostPath() { return zv::spool::DriverFolder(kDriver) / "ZVP4500.INI"; }
    // Ends in a backslash, as the folder getters under test do, so a file name can be appended
    // directly.
    static std::u16string DriverFolderW() { return zv::spool::DriverFolderWindows(kDriver) + u"\\"; }

    static HANDLE OpenPrinterHandle(const char16_t* name = kPrinter, DWORD access = PRINTER_ACCESS_USE) {
        PRINTER_DEFAULTSW d{nullptr, nullptr, access};
        HANDLE h = nullptr;
        // OpenPrinterW takes a writable string, hence the copy of the constant name. The caller
        // closes the returned handle with ClosePrinter.
        std::u16string n = name;
        EXPECT_TRUE(OpenPrinterW(n.data(), &h, &d)) << GetLastError();
        return h;
    }

    static std::filesystem::path AppData() { return zv::MapPath(std::u16string_view(u"C:\\ProgramData")); }

    // Store helpers (wide interface).
    static void StoreCreate(const std::u16string& path) {
        HKEY key = nullptr;
        ASSERT_EQ(0u, ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr));
        ASSERT_EQ(0u, ZVAUDFCloseKey(key));
    }
    // Creates the key when it is missing, so a test can seed a value without calling StoreCreate
    // first.
    static void StoreSet(const std::u16string& path, const std::u16string& name, DWORD type,
                         const std::vector<uint8_t>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(0u, ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr));
        ASSERT_EQ(0u, ZVAUDFSetValueEx(key, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
        ASSERT_EQ(0u, ZVAUDFCloseKey(key));
    }
    static void StoreSetText(const std::u16string& path, const std::u16string& name, const std::u16string& text) {
        StoreSet(path, name, REG_SZ, Utf16(text));
    }
    // The value's bytes; false when the key or value is missing.
    static bool StoreGet(const std::u16string& path, const std::u16string& name, std::vector<uint8_t>* data,
                         DWORD* type = nullptr) {
        HKEY key = nullptr;
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return false;
        DWORD t = 0, size = 0;
        // The first query passes no buffer and yields the size; the second fills a buffer of that
        // size. When the key or the value is missing, the caller's data stays as it was.
        bool ok = ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &t, nullptr, &size) == 0;
        if (ok) {
            data->assign(size, 0);
            ok = ZVAUDFQueryValueEx(key, name.c_str(), nullptr, &t, data->data(), &size) == 0;
        }
        ZVAUDFCloseKey(key);
        if (type != nullptr) *type = t;
        return ok;
    }
    static bool StoreKeyExists(const std::u16string& path) {
        HKEY key = nullptr;
        if (ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, &key, nullptr) != 0) return false;
        ZVAUDFCloseKey(key);
        return true;
    }
    // The text of a string value up to its terminator.
    static std::u16string StoreText(const std::u16string& path, const std::u16string& name) {
        std::vector<uint8_t> d;
        if (!StoreGet(path, name, &d)) return u"<missing>";
        std::u16string s;
        // Joins two bytes, low byte first; an odd last byte is left out. Bytes 31 00 00 00 give
        // "1", since the second unit is the terminator.
        for (size_t i = 0; i + 1 < d.size(); i += 2) {
            char16_t c = static_cast<char16_t>(d[i] | (d[i + 1] << 8));
            if (c == 0) break;
            s.push_back(c);
        }
        return s;
    }

    // Appends a two-byte terminator that counts in the stored size: "ab" becomes 61 00 62 00 00
    // 00, six bytes.
    static std::vector<uint8_t> Utf16(const std::u16string& s) {
        std::vector<uint8_t> b;
        for (char16_t c : s) {
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
        }
        b.insert(b.end(), {0, 0});
        return b;
    }
    // Low byte first: 1041 is 0x0411 and becomes 11 04 00 00.
    static std::vector<uint8_t> Dword(DWORD v) {
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }
};

}  // namespace settings_test
