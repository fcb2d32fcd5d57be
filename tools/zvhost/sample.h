// The sample the host tool installs, as its sample.ini describes it, and the
// install manifest's lines: both data from files, checked before use.
#pragma once

#include <optional>
#include <string>

#include "tools/zvhost/host.h"

namespace zvhost {

struct Sample {
  fs::path dir;
  std::u16string driver, dataFile, driverFile, configFile, helpFile, manufacturer, hardwareId, provider;
  std::u16string printer, port, comment, location;
};

// A name read from sample or INI data that becomes a file name: one plain
// name, no folder, nothing that climbs or leaves the folder it is joined to.
bool PlainName(const std::u16string& n);
// Fails (exit 2) naming the file, the key and the name unless n is plain.
void NeedPlainName(const fs::path& from, const std::string& what, const std::u16string& n);

// Reads dir/sample.ini: fails (exit 2) when it is missing, lacks a needed key
// or names a file that is not a plain name.
Sample ReadSample(const fs::path& dir);

// A manifest line as a path relative to the root: only a path strictly below
// the root without any "." or ".." part; nullopt for anything else.
std::optional<fs::path> ManifestEntry(const std::string& line);

}  // namespace zvhost
