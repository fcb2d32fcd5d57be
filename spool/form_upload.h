// Registration of a resident form on the printer: a job whose save-to-file
// block asks for the file-name line (kind 3) and names a form file (.zfp)
// carries that form to the printer. In place of the job's own page (the
// registration prints an empty one) the job sends the form as a storage form
// of the page language: the language line by the form's colour, the storage
// start with the form's name, its information record (kind 3) built from the
// form file's header, the form's page data and the storage end. The header's
// FILE item names the form as well.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zv::spl {

// The largest form file a registration sends.
constexpr uint64_t kMaxUploadedForm = 64ull << 20;

// The Windows path of the form file the settings name for registration, or
// nothing when they ask for none (language 1041, a job-language condition
// word other than 0, bit 0 of the save-to-file block off, kind other than 3,
// or a name that does not end in ".zfp").
std::optional<std::string> SplFormUploadPath(std::span<const uint8_t> settings);

// The page-language bytes that store the form file's form on the printer.
// False, with the reason, when the file is no usable form file: a path with a
// ".." component, a link, not a regular file, larger than kMaxUploadedForm, a
// header length other than 319 or below 959, or past the file's end, a name
// outside the form-name rule.
bool SplBuildFormUpload(const std::string& windowsPath, std::string* bytes, std::string* reason);

// The storage-form bytes for a form file already read (the whole file).
bool SplFormUploadBytes(std::span<const uint8_t> file, std::string* bytes, std::string* reason);

}  // namespace zv::spl
