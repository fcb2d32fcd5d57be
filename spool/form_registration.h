// Form registration: a job whose settings mark it as a form job (word 702 = 2)
// is written, one page only, into a form file that the form module makes
// (ordinal 10); at the end the form is registered (ordinal 20) or the file's
// side bit is patched, and the document end or the abort ends the form file
// (ordinal 9). The module is loaded for each call and freed after it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "render/spoolstream/job_settings.h"
#include "spool/form_abi.h"

namespace zv::spl {

struct SplJob;

// One paper of the form parameter block. ppi5mm is the model's paper-size
// table image (count, then 42-byte records; empty when the model has none):
// a paper code below 1000 other than 256 that it lists with a size takes the
// model's sizes, any other paper the settings' user sizes.
form::FormPaper SplFormPaper(const spoolstream::jsr::View& v, uint16_t paperCode, std::span<const uint8_t> ppi5mm);
// The whole block from the settings.
form::FormParams SplFormParams(const spoolstream::jsr::View& v, std::span<const uint8_t> ppi5mm);

// The form file's data offset: its first u32, when the file is at least 4
// bytes long and the offset lies within it at or after the offset word.
std::optional<uint32_t> SplFormDataOffset(int fd);

// Makes the form file (ordinal 10) and opens it as the job's output at its
// data offset (file output on). false, with the job failed, when the module,
// the export or the file fails or the offset is out of bounds.
bool SplRegisterForm(SplJob& job, std::span<const uint8_t> settings);
// At the end of a played form job, for a form job not in colour mode 1 with
// an analyser level below 100: ordinal 20 with the form number, the block,
// the model's command-level table and the side value.
void SplRegisterFormFile(SplJob& job);
// Ordinal 9 with 0 and the form file path, once per form job.
void SplEndFormFile(SplJob& job);

}  // namespace zv::spl
