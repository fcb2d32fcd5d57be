// The configuration-tool fixture, made fresh for each case: an INI folder
// (the INI of this folder and the modules a tool's handle loads) and a
// configuration folder with this folder's dialog templates, the sample's
// strings and dependencies and the sample model under the four names the
// INI gives.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cfgx_test {

namespace fs = std::filesystem;

inline fs::path SourceDir() {
    const char* dir = std::getenv("ZV_SOURCE_DIR");
    return dir != nullptr ? fs::path(dir) : fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

inline std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
inline void Write(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
}

inline const char* const kModelNames[] = {"ZVCFGX0.XML", "ZVCFGX20.XML", "ZVCFGX22.XML", "ZVCFGX21.XML"};

// The sample model: "bg" on the functions a tool may set the defaults of
// (0x1, and 0x8 on 201 and 400) and 0x2 on 587.
inline std::string FixtureModel() { return Read(SourceDir() / "samples/model/ZVP4500C.XML"); }

// Makes tool/ and config/ under base (removed first); modules are copied
// into tool/.
inline void MakeFixture(const fs::path& base, const std::vector<fs::path>& modules) {
    std::error_code ec;
    fs::remove_all(base, ec);
    const fs::path tool = base / "tool", config = base / "config";
    fs::create_directories(tool);
    fs::create_directories(config);
    const fs::path here = SourceDir() / "ui/framework/tests/cfgx";
    fs::copy_file(here / "fixture.ini", tool / "fixture.ini");
    for (const fs::path& m : modules) fs::copy_file(m, tool / m.filename());
    fs::copy_file(here / "ZVCFGXD.XML", config / "ZVCFGXD.XML");
    fs::copy_file(SourceDir() / "samples/model/ZVP4500S.XML", config / "ZVP4500S.XML");
    fs::copy_file(SourceDir() / "samples/model/ZVP4500U.XML", config / "ZVP4500U.XML");
    const std::string model = FixtureModel();
    for (const char* name : kModelNames) Write(config / name, model);
}

}  // namespace cfgx_test
