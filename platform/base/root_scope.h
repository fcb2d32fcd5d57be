// One call chain's look at the root folder (zv::Root()), and what the chain
// keeps of its other looks while its scope is open.
#pragma once

#include <memory>

namespace zv {

// One call chain's look at the root: while one is open on a thread, the root
// that thread found or made (by Root(), or a mapping that found its path)
// stands for the later calls of the thread, which look at it no more. The
// root is still the one ZV_ROOT names at every call: a root of another text
// is looked at as before, and so is every root outside a scope, where a root
// removed in between is made again by the next mapping. Opened by an
// interface call that maps many paths (a PrintTicket provider call), around
// the whole call; scopes nest.
class RootCheckScope {
public:
  RootCheckScope();
  ~RootCheckScope();
  RootCheckScope(const RootCheckScope&) = delete;
  RootCheckScope& operator=(const RootCheckScope&) = delete;
};

// What the base layer keeps for the rest of the outermost scope open on the
// calling thread (a profile's parse, the known folders found there), so that
// the chain maps and looks at them once: each value has a slot of its own,
// and every slot is emptied when that scope ends, so nothing of it reaches
// a later call chain or another thread.
struct ScopeKept {
  virtual ~ScopeKept() = default;
};
enum class ScopeSlot { kProfiles, kKnownFolders, kCount };
// The thread's slot, or null when no scope is open on the thread.
std::unique_ptr<ScopeKept>* ScopeKeptSlot(ScopeSlot slot);

// The ZV_ROOT text where it names an absolute path (a root that follows from
// its text alone, for which what is found may be kept by that text); null for
// a root worked out from the current folder, for which nothing is kept.
const char* AbsoluteRootText();

}  // namespace zv
