/*
 * Makes font files available to a print in two steps. ConfigureBarcodeFonts writes or reuses a
 * fontconfig file and points FONTCONFIG_FILE at it. Its result then goes to AddDocumentFonts,
 * which adds the barcode files singly only when that step returned false. The environment variable
 * is the only state they share, so the first step must run before fontconfig is used.
 */
#include "tools/zvhost/print_fonts.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/base/files.h"
#include "platform/gdi/text.h"

namespace fs = std::filesystem;

namespace zvhost {
namespace {

// Folder names may hold characters XML reserves: "a&b" becomes "a&amp;b", and without this the
// configuration would not parse.
std::string XmlText(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

bool ConfigureBarcodeFonts() {
  for (const char* named : {"FONTCONFIG_FILE", "FONTCONFIG_PATH", "FONTCONFIG_SYSROOT"})
    if (std::getenv(named)) return false;
  const fs::path system = ZV_SYSTEM_FONTCONFIG_FILE;
  const fs::path fonts = ZV_BARCODE_FONTS_DIR;
  std::error_code ec;
  struct stat stamp {};
  if (system.empty() || !fs::is_regular_file(system, ec) ||
      ::stat((fonts / "fonts.stamp").c_str(), &stamp) != 0)
    return false;
  // Both parts of the stamp's time are used, so two builds within one second still get different
  // folders.
  const std::string built = std::to_string(stamp.st_mtim.tv_sec) + "." + std::to_string(stamp.st_mtim.tv_nsec);
  const fs::path folder = fs::path(ZV_FONT_CONFIG_DIR) / built;
  const fs::path file = folder / "fonts.conf";
  // An existing file is reused unread.
  if (!fs::is_regular_file(file, ec)) {
    const std::string text = "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
                             "<fontconfig>\n  <cachedir>" + XmlText((folder / "cache").string()) +
                             "</cachedir>\n  <include ignore_missing=\"no\">" + XmlText(system.string()) +
                             "</include>\n  <dir>" + XmlText(fonts.string()) + "</dir>\n</fontconfig>\n";
    // An error here is not tested: without the folder the write below fails.
    fs::create_directories(folder, ec);
    if (!zv::ReplaceFileAtomic(file, std::string_view(text), 0644)) return false;
  }
  return ::setenv("FONTCONFIG_FILE", file.c_str(), 1) == 0;
}

void AddDocumentFonts(const fs::path& documentFolder, bool barcodeConfigured) {
  for (const fs::path& folder : {documentFolder / "fonts", fs::path(ZV_BARCODE_FONTS_DIR)}) {
    if (barcodeConfigured && folder == fs::path(ZV_BARCODE_FONTS_DIR)) continue;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code fontsEc;
    for (const auto& e : fs::directory_iterator(folder, fontsEc))
      if (e.path().extension() == ".ttf") zv::AddPrivateFontFile(e.path().c_str());
  }
}

}  // namespace zvhost
