// Fuzz target for the configuration tools' interface over a model document
// from outside: the input (after a flag byte) is the model file of the
// fixture's configuration folder, in a copy of the fixture made once in the
// fuzz root; the flag byte decides which of the four model files get it
// (the others keep the sample model).  The harness opens a handle, reads
// and sets a state, reads and sets a version string, sets a default and
// saves into another folder, then closes the handle.
// Invariants: nothing crashes or hangs, every answer is one of the
// interface's codes, and neither the configuration folder nor the INI's
// folder changes; nothing is left in the user's temporary folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/base/files.h"
#include "ui/framework/cfgxsdk.h"

#ifndef ZV_SAMPLE_DIR
#error "ZV_SAMPLE_DIR names the samples folder"
#endif

namespace {

namespace fs = std::filesystem;

using fuzz_check::Require;

// A file's bytes, read at its size (no stream buffer grown by doubling).
std::string Read(const fs::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        std::error_code ec;
        const auto size = fs::file_size(p, ec);
        if (!ec) s.resize(size);
        s.resize(std::fread(s.data(), 1, s.size(), f));
        for (char c; std::fread(&c, 1, 1, f) == 1;) s += c;
        std::fclose(f);
    }
    return s;
}

std::map<std::string, std::string> Listing(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        out[fs::relative(e.path(), folder).string()] = e.is_regular_file() ? Read(e.path()) : "<dir>";
    return out;
}

// Whether a file holds exactly the bytes given, read through one buffer kept
// for the process: the INI's folder holds the resource module (some 2 MB in
// the sanitizer build), compared after every input without making its bytes
// again.
bool Holds(const fs::path& p, const std::string& bytes) {
    static char buffer[1 << 16];
    FILE* f = std::fopen(p.c_str(), "rb");
    if (f == nullptr) return false;
    size_t at = 0;
    bool same = true;
    for (size_t n; same && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0; at += n)
        same = n <= bytes.size() - at && std::memcmp(buffer, bytes.data() + at, n) == 0;
    std::fclose(f);
    return same && at == bytes.size();
}

// Whether a folder is as a listing of it found it: the same names, every
// file with the same bytes.
bool Unchanged(const fs::path& folder, const std::map<std::string, std::string>& before) {
    size_t seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const auto it = before.find(fs::relative(e.path(), folder).string());
        if (it == before.end()) return false;
        ++seen;
        if (e.is_regular_file() ? !Holds(e.path(), it->second) : it->second != "<dir>") return false;
    }
    return seen == before.size();
}

const char* const kNames[] = {"ZVCFGX0.XML", "ZVCFGX20.XML", "ZVCFGX22.XML", "ZVCFGX21.XML"};

struct Fixture {
    fs::path tool, config, out, temp;
    std::string model;
};

const Fixture& Made() {
    static const Fixture f = [] {
        Fixture x;
        const fs::path base = zv::Root() / "c" / "cfgxfuzz";
        std::error_code ec;
        fs::remove_all(base, ec);
        x.tool = base / "tool";
        x.config = base / "config";
        x.out = base / "out";
        for (const fs::path& p : {x.tool, x.config, x.out}) fs::create_directories(p);
        const fs::path samples = ZV_SAMPLE_DIR, here = ZV_CFGX_FIXTURE_DIR;
        fs::copy_file(here / "fixture.ini", x.tool / "fixture.ini");
        fs::copy_file(ZV_UI_RESOURCES, x.tool / "zvbmp.so");
        fs::copy_file(here / "ZVCFGXD.XML", x.config / "ZVCFGXD.XML");
        fs::copy_file(samples / "model/ZVP4500S.XML", x.config / "ZVP4500S.XML");
        fs::copy_file(samples / "model/ZVP4500U.XML", x.config / "ZVP4500U.XML");
        x.model = Read(samples / "model/ZVP4500C.XML");
        WCHAR temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        x.temp = zv::MapPath(std::u16string_view(temp));
        fs::create_directories(x.temp, ec);
        return x;
    }();
    return f;
}

bool Known(int r) {
    switch (r) {
    case 0: case -1: case -2: case -3: case -4: case -5: case -6: case -7: case -8:
    case -101: case -1001: case -1002: case -2000:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Fixture& f = Made();
    const uint8_t flags = size > 0 ? data[0] : 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    for (int i = 0; i < 4; ++i) {
        std::ofstream out(f.config / kNames[i], std::ios::binary | std::ios::trunc);
        out << ((flags >> i) & 1 ? bytes : f.model);
    }
    const auto configBefore = Listing(f.config);
    // The INI's folder (the fixture's INI and the resource module) is the
    // same before every input: listed once.
    static const auto toolBefore = Listing(f.tool);
    const auto tempBefore = Listing(f.temp);

    const std::u16string ini = zv::ToWindowsPath(f.tool / "fixture.ini");
    const std::u16string config = zv::ToWindowsPath(f.config);
    const std::u16string out = zv::ToWindowsPath(f.out);
    void* handle = nullptr;
    const int opened = UIProc::CfgxInitSub(&handle, ini.c_str(), config.c_str());
    Require(Known(opened), "an unknown answer of the start");
    Require((opened == 0) == (handle != nullptr), "a handle without success, or none with it");
    if (handle != nullptr) {
        const int state = UIProc::CfgxGetControlStateSub(handle, 1001, 10201);
        Require(state == 1 || state == 2 || state == 3 || Known(state), "an unknown control state");
        Require(Known(UIProc::CfgxSetControlStateSub(handle, 1001, 10201, 1 + (flags >> 4) % 3)), "state");
        Require(Known(UIProc::CfgxSetFunctionStateSub(handle, 1201, 0, 3)), "function state");
        WCHAR version[40] = {};
        const int length = UIProc::CfgxGetVersionStringSub(handle, version, 40, (flags >> 6) & 1);
        Require(length >= 0 ? length <= 30 : Known(length), "a version answer");
        Require(Known(UIProc::CfgxSetVersionStringSub(handle, u"FUZZ", 0)), "version set");
        Require(Known(UIProc::CfgxSetDefaultSub(handle, 200, 5, 1, 1, (flags >> 7) & 1, 0)), "default");
        const WCHAR text[] = u"fuzzed text";
        Require(Known(UIProc::CfgxSetDefaultSub(handle, 601, INT_PTR(text), 2, 5, 0, 0)), "text default");
        Require(Known(UIProc::CfgxSaveSub(handle, out.c_str())), "save");
        UIProc::CfgxExitSub(handle);
    }
    Require(Unchanged(f.config, configBefore), "the configuration folder changed");
    Require(Unchanged(f.tool, toolBefore), "the INI's folder changed");
    Require(Unchanged(f.temp, tempBefore), "a work folder was left behind");
    return 0;
}
