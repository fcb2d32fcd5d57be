// What the host tool's tests share: the output of a shell command (the tool
// itself, or a public tool reading back what it wrote) and whole files as
// bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/tests/shell_output.h"

namespace zvhost_test {

// The standard output of a shell command (empty when it cannot be started).
inline std::string Shell(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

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
