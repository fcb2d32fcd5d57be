/*
 * Turns an allowed web address into a running opener process. The arguments are checked first,
 * then the opener is looked up afresh in the settings store, spawned, and left to a detached
 * thread that collects its exit status. The caller learns only whether the process could be
 * started, not whether a page was shown.
 */
#include "platform/inet/shellopen.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace {

HINSTANCE Result(uintptr_t v) { return reinterpret_cast<HINSTANCE>(v); }

bool IsWebUrl(const char* s) {
    if (!s || (strncasecmp(s, "https://", 8) != 0 && strncasecmp(s, "http://", 7) != 0)) return false;
    const size_t n = std::strlen(s);
    if (n > 2048) return false;
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) <= 0x20 || static_cast<unsigned char>(s[i]) >= 0x7f) return false;
    return true;
}

// The opener's host path, or empty for the default.
std::string Opener() {
    HKEY k = nullptr;
    std::string v;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZV\\Shell", 0, KEY_READ, &k) != ERROR_SUCCESS) return v;
    DWORD type = 0, cb = 0;
    // A null buffer asks for the size alone. The size counts the terminator, so 1 means an empty
    // text, which is taken as no setting.
    if (RegQueryValueExA(k, "UrlOpener", nullptr, &type, nullptr, &cb) == ERROR_SUCCESS && type == REG_SZ && cb > 1 &&
        cb <= 4096) {
        v.assign(cb, '\0');
        if (RegQueryValueExA(k, "UrlOpener", nullptr, &type, reinterpret_cast<BYTE*>(v.data()), &cb) == ERROR_SUCCESS)
            v.resize(std::strlen(v.c_str()));
        else
            v.clear();
    }
    RegCloseKey(k);
    return v.empty() ? v : zv::MapPath(std::string_view(v)).string();
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
    if ((operation && operation[0] && std::strcmp(operation, "open") != 0) || (parameters && parameters[0]) ||
        !IsWebUrl(file))
        return Result(SE_ERR_NOASSOC);
    const std::string opener = Opener();
    std::string program = opener.empty() ? "xdg-open" : opener, url = file;
    std::vector<char*> argv = {program.data(), url.data(), nullptr};
    pid_t pid = 0;
    // Only the default is searched for on the PATH; a configured opener is used as the path it is.
    const int rc = opener.empty() ? posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ)
                                  : posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    if (rc != 0) return Result(SE_ERR_FNF);
    // The child has to be waited for, or it stays a zombie until this process ends. The pid is
    // captured by value because this function may return before the thread is done.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return Result(42);
}
