// A scratch file for fuzz targets whose code under test reads a file by
// path: one path in a folder of the process's own, made at first use.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace fuzz_scratch {

// `tag` names the folder (a prefix of mkdtemp's template), `name` the file.
inline const std::string& File(const char* tag, const char* name) {
  static const std::string path = [&] {
    std::string t = (std::filesystem::temp_directory_path() / (std::string(tag) + "XXXXXX")).string();
    if (::mkdtemp(t.data()) == nullptr) __builtin_trap();
    return t + "/" + name;
  }();
  return path;
}

}  // namespace fuzz_scratch
