// Save to file: a job whose settings ask for it is written into a file named
// by its settings (folder and name) instead of the printer. The path is
// refused when it names a ".." component, a link, or a folder that is not the
// user's to write; the file is created anew and never through a link. Every
// page of the document goes into the file. At the end the file's form side
// bit is patched and the print-data analyser is run over it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::spl {

struct SplJob;

// True when a component of the Windows path is "..".
bool SplPathHasDotDot(const std::string& path);
// The Windows path of the save file the settings ask for, or nothing when
// they ask for none (language 1041, texts over their limits, bit 0 of the
// block off, kind other than 2).
std::optional<std::string> SplSaveFilePath(std::span<const uint8_t> settings);
// Opens the save file the settings ask for as the job's output (file output
// on); false, with the job failed, when the path is refused or the file cannot
// be made. Nothing (true) when no save file is asked for or one is open.
bool SplOpenSaveFile(SplJob& job, std::span<const uint8_t> settings);
// Writes to the save file (the playback worker's output).
bool SplWriteSaveFile(SplJob& job, const void* bytes, size_t length);
// The form side value from a finished page file: 0x8000 when the page end
// record's flags have bit 1 and not bit 2, else 0 (0 for colour mode 1).
uint16_t SplFormSideValue(const std::string& pageFileHostPath, int colourMode);
// Closes the output file (save file or form file), writes the dummy comment
// to a WSD port, patches the file's form side bit at offset 285 of its page
// data (analyser level 100 or more, not colour mode 1, not language 1041;
// only when the file holds the word) and runs the analyser over it (level 100
// or more). A form job with a lower level is registered when it was played.
void SplFinishSaveFile(SplJob& job, bool played);
// The files SplFinishSaveFile handed to the analyser in this process, in
// order (what the analyser does with a save file leaves nothing to look at).
std::vector<std::string> AnalysedFiles();

}  // namespace zv::spl
