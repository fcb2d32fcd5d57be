// The banding loop of printer DCs whose graphics module returned a surface
// marked for banding: the page's drawing calls are kept in a journal as they
// come, and at page end they are played once per band the module asks for,
// moved by the band's origin and cut to the band.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/gdi/ddi_objects.h"

namespace zv::gdi {

struct DriverDc;

// The band being drawn: its origin on the page and its rectangle in page
// pixels (right and bottom exclusive). A call drawn straight onto the page
// gets the zero band (origin 0, no band clip).
struct Band {
  POINTL origin{0, 0};
  RECTL page{0, 0, 0, 0};
  bool active = false;
  // A page rectangle in band pixels.
  RECTL ToBand(RECTL r) const {
    return RECTL{r.left - origin.x, r.top - origin.y, r.right - origin.x, r.bottom - origin.y};
  }
  POINTL ToBand(POINTL p) const { return POINTL{p.x - origin.x, p.y - origin.y}; }
  // The brush origin handed with a band's calls: the DC's, not moved by the
  // band; a banding module aligns its patterns to the band itself.
  POINTL BrushOrigin() const { return POINTL{0, 0}; }
};

// A clip in band pixels: the call's clip moved by the band origin and cut to
// the band (a trivial clip becomes the band's rectangle). The zero band gives
// the clip as it is.
zv::ddi::Clip BandClip(const zv::ddi::Clip& clip, const Band& band);
// The same written over a kept call's clip (`out`, not `clip`): where the
// call's clip is trivial, the band's rectangle is set in place, every field
// as BandClip gives it (whatever a module's enumeration left in it), the
// clip object and its memory kept from band to band.
void SetBandClip(zv::ddi::Clip& out, const zv::ddi::Clip& clip, const Band& band);
// The path moved by the band origin (points in 28.4).
zv::ddi::Path BandPath(const zv::ddi::Path& path, const Band& band);

// A drawing call's path moved to each band it is played into, kept with the
// call: BandPath's for the first band; for the next ones the call's points
// moved to the band and written over that copy, and the path object's
// fields BandPath gave set again, so a band gets what BandPath would give it
// without a new path and its memory.
class BandPathCopy {
 public:
  zv::ddi::Path& For(const zv::ddi::Path& path, const Band& band);

 private:
  std::optional<zv::ddi::Path> moved_;
  FLONG fl_ = 0;
  ULONG curves_ = 0;
};

// One drawing call as kept for the page: it owns copies of everything it
// hands to the module, and draws for the band given.
using JournalCall = std::function<BOOL(const Band&)>;

class Journal {
 public:
  void Add(JournalCall call) { calls_.push_back(std::move(call)); }
  size_t Size() const { return calls_.size(); }
  void Clear() { calls_.clear(); }
  // Every call for the band, in order; false at the first call that fails
  // (the module's error stays the last error).
  bool Play(const Band& band) const;

 private:
  std::vector<JournalCall> calls_;
};

// True when the DC's device surface is marked for banding, so drawing calls
// go to the journal.
bool DriverBanding(const DriverDc& d);
// Runs the drawing call: kept in the DC's journal when the surface is a
// banding one (TRUE), else drawn at once for the zero band.
BOOL DriverDraw(DriverDc& d, JournalCall call);
// The page end of a banding surface: DrvStartBanding, then for every band
// the journal played and DrvNextBand, until the module answers the origin
// (-1, -1). The module sends the page itself with its last band. The journal
// is emptied in every case. False when a hook or a band's drawing failed.
BOOL DriverPlayBands(DriverDc& d);
// Drops the page's journal (an aborted document).
void DriverDropJournal(DriverDc& d);

}  // namespace zv::gdi
