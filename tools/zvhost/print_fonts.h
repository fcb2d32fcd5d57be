// The fonts a document printed by the host tool can use beyond the system's:
// font files beside the document (fonts/*.ttf) and the package's barcode
// fonts (tools/barcodefonts).
#pragma once

#include <filesystem>

namespace zvhost {

// Hands fontconfig the barcode fonts' folder through a configuration of the
// run's own, before anything in the process uses fontconfig: the system's
// configuration (included whole), the folder as one more font folder, and a
// cache folder of the build's where fontconfig keeps what it read of the
// folder's faces. fontconfig then reads the faces from that cache when a font
// is first needed (a print without text needs none), where making each file
// known by itself had fontconfig read its configuration and every face of
// the 28 files at the start of every print (about 10 ms a print). The cache
// folder is named by the time of the fonts' last build (their stamp file), so
// fonts made again get a cache of their own. False, with nothing changed,
// when the run cannot do so: fontconfig's configuration named otherwise
// (FONTCONFIG_FILE, FONTCONFIG_PATH or FONTCONFIG_SYSROOT set), no system
// configuration, no stamp beside the fonts, or the configuration file not
// written. Call it once, at the command's start.
bool ConfigureBarcodeFonts();

// Makes the font files known to this run: those beside the document, and the
// barcode fonts one file at a time unless ConfigureBarcodeFonts did it.
void AddDocumentFonts(const std::filesystem::path& documentFolder, bool barcodeConfigured);

}  // namespace zvhost
