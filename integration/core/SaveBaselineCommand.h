#pragma once
// The save-baseline command's dialog, plugged in by the module that owns it.
#include <functional>

namespace Grantry {

inline constexpr char kSaveBaselineTitle[] = "Save Baseline for Kova Project : ";
inline constexpr char kSaveBaselineCompletedLine[] = "Save Baseline completed";
// The end of a save in which a baseline was not saved (in the plan or in Kova) or the plan file was not:
// the line the dialog logs when it gives up, followed by what it means.
inline constexpr char kSaveBaselineAbortedLine[] = "The Process of Saving the Baseline is aborted ....";
inline constexpr char kSaveBaselineNotCompletedTail[] =
    " Save Baseline is not completed: a baseline or the plan could not be saved (see the log)";

// Shows the save-baseline dialog modally; set by the dialog's module. The command has attached the
// planning program, opened the connection, loaded CurrentProjectData from the plan's properties and
// opened the plan's log (file 9) before it calls this; the dialog saves the baselines and the plan.
// A step of the dialog that fails is logged with LogStepFailure, so that the command ends aborted
// instead of completed. Left empty, the command shows nothing and still logs its end.
extern std::function<void()> ShowSaveBaselineDialog;

} // namespace Grantry
