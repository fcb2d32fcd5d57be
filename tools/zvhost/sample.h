// The sample the host tool installs, as its sample.ini describes it, and the
// install manifest's lines: both data from files, checked before use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/spool/spool.h"

#include "tools/zvhost/host.h"

namespace zvhost {

struct Sample {
  fs::path dir;
  std::u16string driver, dataFile, driverFile, configFile, helpFile, manufacturer, hardwareId, provider;
  std::u16string printer, port, comment, location;
  // The printer's own form ([Printer] Form: "name,width,height,left,top,
  // right,bottom" in micrometres, the last four its imageable area); none
  // when the key is missing.
  std::vector<zv::spool::FormSpec> forms;
};

// Reads a form line: nullopt unless it has a name of 1 to 63 characters
// without a comma, a positive size of at most 10 m by 10 m and an imageable
// area inside the paper.
std::optional<zv::spool::FormSpec> ParseFormLine(const std::u16string& line);

// A name read from sample or INI data that becomes a file name: one plain
// name, no folder, nothing that climbs or leaves the folder it is joined to.
bool PlainName(const std::u16string& n);
// Fails (exit 2) naming the file, the key and the name unless n is plain.
void NeedPlainName(const fs::path& from, const std::string& what, const std::u16string& n);

// Reads dir/sample.ini: fails (exit 2) when it is missing, lacks a needed key
// or names a file that is not a plain name.
Sample ReadSample(const fs::path& dir);

// The sample printer's DEVMODE and printer data that sample.ini names
// (sampledata.cpp): read and checked (exit 2) before the install changes
// anything, then stored on the installed printer; what was stored, in words.
struct SamplePrinterData {
  std::u16string devmodeName;
  std::vector<uint8_t> devmode;  // empty: none named
  std::vector<std::pair<std::u16string, std::vector<uint8_t>>> values;
};
SamplePrinterData ReadSamplePrinterData(const fs::path& samples);
std::vector<std::string> StoreSamplePrinterData(const SamplePrinterData& data, const std::u16string& printer);

// A manifest line as a path relative to the root: only a path strictly below
// the root without any "." or ".." part; nullopt for anything else.
std::optional<fs::path> ManifestEntry(const std::string& line);

}  // namespace zvhost
