// One call chain's look at the root folder (zv::Root()).
#pragma once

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

}  // namespace zv
