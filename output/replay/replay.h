// Replays a spooled page (a page work file: the 968-byte page head and the
// stream, or a bare stream that starts with the job settings record) into a
// display-list player: the job record is built from the settings record and
// the caller's tail, the player is started, and each record goes to the
// player's slot in the order the job-control module calls them. Records are
// bounded by the stream's length rules before a slot sees them. A record kind
// without a bridge to a slot is reported with its offset, never guessed; a
// slot that answers 0 aborts the job and the record's offset is named.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/output_stream.h"
#include "platform/base/types.h"

namespace zv::replay {

struct Input {
  std::span<const uint8_t> stream;
  bool pageHead = false;
  int32_t pageNumber = 0;  // from the page head
  // A page file's job settings (7,420 bytes) from the settings file its head
  // names; empty for a stream that carries its own settings record.
  std::vector<uint8_t> settings;
  std::string settingsFile;  // the name in the page head
};

// Finds the stream of a page file or a bare stream; false with `error` set.
// A page file whose stream does not start with a settings record needs its
// settings file: `folder` is where it is looked for (the page file's folder).
bool OpenInput(std::span<const uint8_t> file, Input* in, std::string* error, const std::string& folder = {});

// The entry points of a started player: its context table (24 slots).
using Slot = int32_t (*)(uint8_t* record);
struct PlayerTable {
  Slot slots[24] = {};
};

// How a player is started: fills the table from the job record (DsplStartDoc
// and the context the record's tail then holds); false when it fails.
class PlayerStarter {
 public:
  virtual ~PlayerStarter() = default;
  virtual bool Start(uint8_t* jobRecord, PlayerTable* table) = 0;
};

struct ReplayOptions {
  OutputStream* out = nullptr;       // the job's printer data
  HMODULE resources = nullptr;       // the driver's resource module
  uint32_t jobFlags = 0;             // tail +7496
  bool zvoutm = false;               // slot 5 steps the bands before the page ends
  // zvoutf in preview: each page's bitmap goes to this folder as
  // "pageNNN.bmp" (the page number counted from 1); empty: none named.
  std::string previewDir;
};

struct ReplayReport {
  bool ok = false;
  uint32_t pages = 0;
  size_t failedOffset = 0;  // the record whose slot answered 0, or the bad byte
  std::string error;        // empty when ok
  // Records that were not replayed: "offset kind why".
  std::vector<std::string> notReplayed;
};

ReplayReport Replay(const Input& in, PlayerStarter& starter, const ReplayOptions& options);

// A job replayed page file by page file, as the job-control module gets
// them: started from the job settings, one stream per page, then ended. A job
// that is not finished is aborted when the object goes.
class JobReplay {
 public:
  JobReplay(PlayerStarter& starter, const ReplayOptions& options);
  ~JobReplay();
  JobReplay(const JobReplay&) = delete;
  JobReplay& operator=(const JobReplay&) = delete;

  bool Start(std::span<const uint8_t> settings);  // the 7,420-byte record
  bool Page(const Input& page);  // starts the job from the page's settings when not started yet
  // An empty page: the player's page start and page end with nothing drawn
  // between them (a blank side of the job-control module's page call).
  bool BlankPage();
  bool Finish();
  const ReplayReport& report() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zv::replay
