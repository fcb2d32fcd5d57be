// Test support for the UI core: a file-path service that answers fixed paths,
// an IFile over a plain host file, and helpers for fixtures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "ui/core/ifile.h"
#include "ui/core/ifilepath.h"

namespace uicore_test {

// Falls back to the current directory when ZV_SOURCE_DIR is unset, so the sample paths then
// resolve only if the tests are run from the source root.
inline std::filesystem::path SourceDir() {
    const char* s = std::getenv("ZV_SOURCE_DIR");
    return s ? std::filesystem::path(s) : std::filesystem::path(".");
}

inline std::filesystem::path SampleModel() { return SourceDir() / "samples/model/ZVP4500C.XML"; }

// A private folder for one test.
inline std::filesystem::path ScratchDir(const std::string& name) {
    // With ZV_ROOT set to /tmp/z and the name "a", the folder is /tmp/z/uicore/a; without it, the
    // system's temporary folder is the base.
    const char* r = std::getenv("ZV_ROOT");
    std::filesystem::path base = r ? std::filesystem::path(r) : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / "uicore" / name;
    // Leftovers of an earlier run go first, so a test starts with an empty folder. A second call
    // with the same name wipes what the first caller wrote, so names must differ between tests
    // that run together.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& text) {
    // Binary mode keeps the bytes as given, with no line-end translation, and an existing file is
    // replaced. The stream closes on return, so the text can be read back at once.
    std::ofstream f(p, std::ios::binary);
    f << text;
}

// A missing file and an empty one both give an empty string, so a test that cares must check for
// existence itself.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Runs a command and returns its standard output.
inline std::string RunCapture(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

class FixedFilePath : public UICore::IFilePath {
public:
    FixedFilePath(std::filesystem::path config, std::filesystem::path user = {})
        : config_(std::move(config)), user_(std::move(user)) {}
    int SetIniFile(const WCHAR*) override { return 1; }
    // Answers 0 for any other kind, for a path left empty and for a null buffer. A service built
    // with one argument therefore has no user items file.
    int GetFilePath(int kind, WCHAR* buffer, int capacity, int, int) override {
        const std::filesystem::path* p = kind == UICore::kFileKindConfiguration ? &config_
                                         : kind == UICore::kFileKindUserItems ? &user_
                                                                              : nullptr;
        if (p == nullptr || p->empty() || buffer == nullptr) return 0;
        return zv::StrCopy(buffer, static_cast<size_t>(capacity), zv::ToU16(p->string())) ? 1 : 0;
    }
    int GetFolder(int, WCHAR*, int) override { return 0; }

private:
    std::filesystem::path config_, user_;
};

// IFile over a plain host file, with the open flags of the user data files.
class PlainFile : public IFile {
public:
    ~PlainFile() override { Close(); }
    // The clone is a new, closed file: it takes over neither the path, the open handle nor the
    // write limit. The caller owns it and can give it back through Destroy, which deletes it.
    IFile* Clone() override { return new PlainFile(); }
    void Destroy(IFile* f) override { delete f; }
    BOOL Open(const WCHAR* path, DWORD flags) override {
        // Closing first keeps a second Open on the same object from leaking the earlier handle.
        Close();
        path_ = zv::ToUtf8(path);
        bool exists = std::filesystem::exists(path_);
        // Create-new refuses a file that is already there, before fopen with "wb" could empty it.
        if ((flags & kFileOpenCreateNew) && exists) return 0;
        if (!(flags & (kFileOpenCreateNew | kFileOpenCreateAlways)) && (flags & kFileOpenExisting) && !exists)
            return 0;
        // Writing with a create flag uses "wb", which makes or empties the file; writing without
        // one uses "r+b", which keeps the content and needs the file to exist. Without the write
        // flag the file is read-only.
        const char* mode = (flags & kFileOpenWrite) ? ((flags & (kFileOpenCreateNew | kFileOpenCreateAlways)) ? "wb" : "r+b")
                                                    : "rb";
        f_ = std::fopen(path_.c_str(), mode);
        return f_ != nullptr;
    }
    DWORD Read(void* buffer, DWORD count) override {
        return f_ ? static_cast<DWORD>(std::fread(buffer, 1, count, f_)) : 0;
    }
    DWORD Write(const void* buffer, DWORD count) override {
        if (!f_) return 0;
        DWORD n = static_cast<DWORD>(std::fwrite(buffer, 1, count, f_));
        // Only the reported count is cut, after fwrite has had the whole buffer. The limit holds
        // for each call, not in total: with a limit of 10, two writes of 8 both report 8, and one
        // of 20 reports 10.
        if (writeLimit_ >= 0 && n > static_cast<DWORD>(writeLimit_)) n = static_cast<DWORD>(writeLimit_);
        return n;
    }
    BOOL Close() override {
        if (!f_) return 0;
        std::fclose(f_);
        f_ = nullptr;
        return 1;
    }
    BOOL Flush() override { return f_ && std::fflush(f_) == 0; }
    // Asks the file system by path, so bytes still in the stdio buffer are not counted until Flush
    // or Close. An error gives 0, the same as an empty file.
    DWORD GetLength() override {
        std::error_code ec;
        auto n = std::filesystem::file_size(path_, ec);
        return ec ? 0 : static_cast<DWORD>(n);
    }
    DWORD Seek(LONG, DWORD) override { return 0; }
    DWORD SeekToBegin() override { return 0; }
    DWORD SeekToEnd() override { return 0; }
    DWORD GetPosition() override { return 0; }
    const WCHAR* GetFilePath() override { return nullptr; }
    BOOL GetStatus(IFileStatus*) override { return 0; }
    BOOL Rename(const WCHAR* from, const WCHAR* to) override {
        std::error_code ec;
        std::filesystem::rename(zv::ToUtf8(from), zv::ToUtf8(to), ec);
        return ec ? 0 : 1;
    }
    BOOL Remove() override {
        if (!f_) return 0;
        // Close leaves path_ set, so the name is still known for the removal; some platforms
        // refuse to delete an open file.
        Close();
        return std::filesystem::remove(path_);
    }
    // Pretends that writes stop after n bytes (to test failure reports).
    void SetWriteLimit(long n) { writeLimit_ = n; }

private:
    std::FILE* f_ = nullptr;
    std::string path_;
    // A negative value means no limit; 0 makes each write report nothing written.
    long writeLimit_ = -1;
};

}  // namespace uicore_test
