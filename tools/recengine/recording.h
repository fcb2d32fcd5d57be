// The recording engine's log and scripted statuses, shared by its sources.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/immd_api.h"

struct ImmdEngine {
  ImmdHostCallback callback;
  void* user;
  int32_t width, height;
  bool mono;
};

namespace recengine {

// Appends one line to $ZV_RECENGINE_LOG.
void Line(const std::string& text);
// The status scripted for the ordinal in $ZV_RECENGINE_STATUS.
bool Scripted(uint32_t ordinal, long* status);
// Appends " -> status" when one is scripted, writes the line and returns the
// status (0 otherwise).
ImmdStatus Finish(uint32_t ordinal, std::string line);

// The entries that log the data their pointer arguments point at (points,
// matrices, dash arrays, colours, screens, tone records), or null for an
// ordinal that logs its arguments as they are.
void* DataEntry(uint32_t ordinal);

// The ordinals this variant leaves out, ended by 0 (constant data of the
// variant's own source).
extern const uint32_t kOmitted[];

}  // namespace recengine
