/*
 * Sets up what the printer tests run against: a folder with the library's copy and its INI, and
 * one fake printer process. WriteIni starts a scenario by replacing the INI and removing the old
 * transcript; the test then drives the library, and Count reads from the transcript which calls
 * were made. Folder and process are made on first use and kept in static objects, so the tests of
 * a program share them.
 */
#include "ui/printer/tests/fixture.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/base/files.h"

extern char** environ;

namespace printertest {

fs::path QkapiFolder() {
    static const fs::path folder = [] {
        fs::path f = zv::Root() / "qkapi";
        fs::create_directories(f);
        fs::copy_file(ZV_QKAPI_LIBRARY, f / "zvqkapi.so", fs::copy_options::overwrite_existing);
        return f;
    }();
    return folder;
}

fs::path QkapiModule() { return QkapiFolder() / "zvqkapi.so"; }

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A missing file reads as an empty string, so Count gives 0 while there is no transcript.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteIni(const std::string& text) {
    WriteFile(QkapiFolder() / "ZVQKAPI.INI", text);
    std::error_code ec;
    fs::remove(QkapiFolder() / "transcript.txt", ec);
    fs::remove(QkapiFolder() / "snmp.pcap", ec);
}

std::string Transcript() { return ReadFile(QkapiFolder() / "transcript.txt"); }

int Count(const std::string& call) {
    std::istringstream lines(Transcript());
    std::string line;
    int n = 0;
    // The space keeps a longer name that begins with the same letters from being counted.
    while (std::getline(lines, line))
        if (line == call || line.rfind(call + " ", 0) == 0) ++n;
    return n;
}

FakePrinter& FakePrinter::Get() {
    static FakePrinter printer;
    static const bool started = [] {
        FakePrinter& p = printer;
        p.dir = zv::Root() / "fakeprinter";
        p.replies = p.dir / "replies";
        fs::create_directories(p.replies);
        std::error_code ec;
        // Ports left by an earlier run would otherwise be taken for this printer's.
        fs::remove(p.dir / "ports", ec);
        const std::string python = ZV_PYTHON3;
        if (python.empty()) return false;
        std::vector<std::string> args = {python, ZV_FAKE_PRINTER, "--dir", p.dir.string(), "--idle", "120"};
        std::vector<char*> argv;
        // argv points into args, which must stay unchanged until the process is started.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&p.pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            p.pid = -1;
            return false;
        }
        // Ready when it has written its ports (bounded wait).
        for (int i = 0; i < 200 && p.rkpPort == 0; ++i) {
            std::ifstream f(p.dir / "ports");
            std::string line;
            while (std::getline(f, line)) {
                if (line.rfind("raw=", 0) == 0) p.rawPort = std::stoi(line.substr(4));
                if (line.rfind("rkp=", 0) == 0) p.rkpPort = std::stoi(line.substr(4));
            }
            // 200 rounds of 25 ms: about five seconds of sleeping at most.
            if (p.rkpPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return p.rkpPort != 0;
    }();
    (void)started;
    return printer;
}

FakePrinter::~FakePrinter() {
    // kill with the pid -1 would signal every process the program may signal.
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

}  // namespace printertest
