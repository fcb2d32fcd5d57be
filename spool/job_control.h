// Binding of the job-control module: the driver INI key `JobConModule` (found
// through the printer's own INI), loaded as code, its ordinals 1 to 5 all
// present. What the calls do is the playback worker's part.
#pragma once

namespace zv::spl {

struct SplJob;

enum JobControlOrdinal { kJcBegin = 1, kJcEnd = 2, kJcBound = 3, kJcPage = 4, kJcReBegin = 5 };

// Loads the module into job.jobControlModule and its entries into
// job.jobControlEntries (index = ordinal - 1). False, and nothing kept, when
// the INI names no module or an ordinal is missing. A module already bound
// is kept.
bool SplBindJobControl(SplJob& job);
void SplUnbindJobControl(SplJob& job);

}  // namespace zv::spl
