// The page-control stream of a job: the control file the playback worker
// plays and the group file in which page entries wait when they must be
// reordered; sheet grouping, blank pages, booklet imposition, reverse order,
// the manual-duplex sequence, collated copies, and the validation and
// deletion passes over a control file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::spl {

struct SplJob;

enum ControlTarget { kTargetAuto = 0, kTargetControl = 1, kTargetGroup = 2 };

// The built-in manual-duplex order table (5 records of 32 int16 words).
void SetDefaultDuplexOrder(SplJob& job);

// True when page entries go to the group file first.
bool UsesGroupFile(const SplJob& job);
bool CreateControlFiles(SplJob& job);

bool SplAppendControl(SplJob& job, const void* bytes, size_t length, int target);
bool SplPadPages(SplJob& job, uint32_t n, int target);
bool SplEndGroup(SplJob& job);
bool SplPadGroup(SplJob& job);
bool SplFlushSheetGroup(SplJob& job);
bool SplFinishManualDuplex(SplJob& job);
bool SplWriteReverseOrder(SplJob& job);
bool SplCopyGroupFile(SplJob& job);
bool SplAppendCollatedCopies(SplJob& job);
bool SplWriteSettingsEntry(SplJob& job);

// The control entries of a page just ended (DrvSplEndPage, normal mode).
bool SplPageEntry(SplJob& job);
// The document end's control work: pad and close the groups, then exactly
// one of manual duplex, booklet, reverse order or the group copy, then the
// collated copies. False when the group padding failed.
bool SplDocumentEnd(SplJob& job);

// Checks the opcodes written so far (after the signature) before the worker
// starts; takes over the first page's stamp.
bool SplCheckControlFile(SplJob& job, std::span<const uint8_t> ops);
// Deletes the files a control or group file names (not with keep-files).
void SplDeleteListedFiles(SplJob& job, std::span<const uint8_t> ops);

// The opcodes of a control file as written so far (after the signature).
std::span<const uint8_t> PublishedOps(const std::vector<uint8_t>& file, uint32_t length);

}  // namespace zv::spl
