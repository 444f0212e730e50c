#pragma once
// `grantry --mend-journal PLAN.mpp` (the integration's program): the way on from a damaged journal. It shows each line of the plan's
// journal next to what Kova and the plan hold for it now and, once the user agrees, sets the journal aside
// (kept as it is, never deleted) and leaves in its place the records that can be read, which the next
// command finishes as it finishes any run that was not saved: its log names each line, what both sides
// show as made is taken once, and what cannot be told waits on both sides.
#include <iosfwd>

namespace winproj {

// With the plan open in the running planning program: 0 when the journal was set aside or there is none, 1 when the user kept it
// or it could not be set aside (said on `err`).
int MendJournal(std::ostream& out, std::ostream& err);

} // namespace winproj
