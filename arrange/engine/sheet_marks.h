// Sheet marks of the combined job: which sheet and position each page takes,
// whether it lies on a back side, and whether it must turn to its sheet's
// orientation; and the back-side start mark copied along each sheet.
#pragma once

namespace zv::arr {

class CCombinedJob;

// Walks every page in print order and stores its page flags (position,
// back side), sheet number, orientation, turned mark and layout order; then
// PropagateSheetMarks. Nothing without a combined job.
void RecomputeSheetMarks(CCombinedJob* combined);
// A page without the back-side flag loses the sheet mark; a back-side page
// that opens a side (position 0) sets the running mark from its own; a
// back-side page further on with more than one page a sheet takes it.
void PropagateSheetMarks(CCombinedJob* combined);

}  // namespace zv::arr
