// What the host tool's tests share: the output of a shell command (the tool
// itself, or a public tool reading back what it wrote) and whole files as
// bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zvhost_test {

// The standard output of a shell command (empty when it cannot be started).
inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The same without its closing line ends.
inline std::string ShellLine(const std::string& cmd) {
    std::string out = Shell(cmd);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

using Bytes = std::vector<uint8_t>;

inline Bytes Read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}
inline void Write(const std::filesystem::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

}  // namespace zvhost_test
