// The printer communication tests' world: the library's stand-in copied into
// a folder of its own with the ZVQKAPI.INI the test writes, its transcript,
// and the fake printer started once per test program.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace printertest {

namespace fs = std::filesystem;

// The folder of the stand-in and its INI (made on first use).
fs::path QkapiFolder();
// The stand-in's full path in that folder.
fs::path QkapiModule();
// Replaces ZVQKAPI.INI and empties the transcript and the capture file.
void WriteIni(const std::string& text);
std::string Transcript();
// The transcript's lines that start with `call`.
int Count(const std::string& call);
void WriteFile(const fs::path& path, const std::string& bytes);
std::string ReadFile(const fs::path& path);

// The fake printer (python3), started on first use and stopped by its pid
// when the program ends.  Port 0 when it could not be started.
struct FakePrinter {
    static FakePrinter& Get();
    ~FakePrinter();
    fs::path dir;
    fs::path replies;  // its reply files TOTALSTATUS and FORMLIST
    int rawPort = 0;
    int rkpPort = 0;
    pid_t pid = -1;
};

}  // namespace printertest
