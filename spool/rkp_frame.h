// The RKP job frame: the job-language lines that frame every printer job the
// hook writes (header before the first page data, trailer after the last),
// the WSD comment filler and the dummy comment. Written by hand through the
// common library's output stream; the frame writer knows nothing of the job
// context beyond the values it is given in RkpFrame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/files.h"
#include "platform/base/types.h"

namespace zv::spl {

// The 36-byte print-setting comment (18 signed 16-bit values), one per
// ZVSetRKPComment call; the same layout the job arranger reads.
struct SplCommentNode {
  int16_t values[18];
};
static_assert(sizeof(SplCommentNode) == 36);

// Frame flags.
constexpr uint32_t kRkpStorageLine = 0x1;
constexpr uint32_t kRkpManualDuplexFirstPass = 0x2;
constexpr uint32_t kRkpPreview = 0x4;
constexpr uint32_t kRkpFlipMarker = 0x8;

// Everything the frame is written from.
struct RkpFrame {
  OutputStream* stream = nullptr;
  std::vector<uint8_t> header;  // header settings (JobSettingsRecord)
  uint32_t caps5386 = 0;        // model capability words of the section settings
  uint32_t caps5390 = 0;
  uint32_t jobId = 0;
  uint32_t flags = 0;
  std::string printerName, machineName, userName, documentName, driverName, portName, osText, comment;
  uint32_t priority = 0;
  uint32_t jobInfoFound = 0;
  SYSTEMTIME localSubmitted{};
  int32_t biasMinutes = 0;
  uint32_t totalPages = 0;
  uint32_t storageMode = 0;
  char password[8] = {};
  char userId[16] = {};
  char jobName[16] = {};
  uint32_t turnValue = 0;
  std::vector<SplCommentNode> comments;
  // The file this job itself handles (full Windows path): the form file a
  // registration job sends; FILE is written only from that file. Empty: none.
  std::string ownSaveFile;
};

// The file the FILE item of the header settings names: the folder of the
// save-to-file block (3540, trailing separators dropped) and the name at 4120
// joined by a backslash; empty when longer than 259 characters or unnamed.
std::string RkpFileInfoPath(std::span<const uint8_t> header);

// Capability bits.
constexpr uint32_t kCapBlankAfterValue = 1u << 3;   // 5386
constexpr uint32_t kCapPreviewItem = 1u << 8;       // 5386
constexpr uint32_t kCapSubmission = 1u << 0;        // 5390
constexpr uint32_t kCapJobControlLine = 1u << 13;   // 5390

// True when the header settings ask for no frame (form registration, save to file).
bool RkpNoFrame(std::span<const uint8_t> header);

// Escapes a value by the frame's rules: at most the first 256 bytes, bytes
// 1-31 become blanks, '"' becomes %22 and '%' %25; the value ends where such
// a replacement would start at output position 252 or later; at most 255 bytes.
std::string RkpEscape(std::string_view value);

// Writes one escaped item into the current JI line. `format` holds one "%s";
// *counter is the line's length plus one. Starts a new JI line when the item
// does not fit, cuts it so that no line passes 255 characters, drops a lone
// DBCS lead byte at its end and ends the line after a value ending in a
// backslash (unless `customNoBlank`).
void WriteRkpValue(OutputStream* s, std::string_view value, const char* format, int* counter,
                   bool customNoBlank = false);

// The 93-character submission id.
std::string BuildSubmissionId(const RkpFrame& f);

void WriteRkpJobStart(const RkpFrame& f);
void WriteRkpJobInfo(const RkpFrame& f);
void WriteRkpFileInfo(const RkpFrame& f, int* counter);
void WriteRkpJobEnd(const RkpFrame& f);
// Header (start) or trailer; nothing when the header settings ask for no frame.
void SplWriteJobFrame(const RkpFrame& f, bool start);

// The 65,536-byte WSD comment block.
std::vector<uint8_t> WsdCommentFiller();
// The dummy comment, one WritePrinter call per piece on the handle.
void WriteRkpDummyComment(HANDLE printer);

}  // namespace zv::spl
