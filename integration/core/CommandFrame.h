#pragma once
// The steps every command of the command class is built from: the checks of the active plan and its
// view, the plan log (file 9) with its header, saving the plan, and the offer to view the log. Each
// command strings them together in its own order; every step resumes after its own failures and
// reports only by message, log and result.
#include <cstdint>
#include <functional>
#include <string>

namespace Grantry {

// The integration's task view; every command that works on tasks needs it.
inline constexpr char kKovaGanttView[] = "Kova Proj Gantt";

inline constexpr char kNoPlanMessage[] =
    "No active project found\r\n\r\nPlease open a new/existing project before selecting this button";
inline constexpr char kViewMissingMessage[] =
    "The \"Kova Proj Gantt\"-view is missing. Please reinstall the Orbel.";
inline constexpr char kViewMissingTitle[] = "View missing";
inline constexpr char kLogOfferMessage[] =
    "Messages have been added to the log file... Would you like to view it now?";

inline constexpr char kLogHeaderPrefix[] = "*** Process *** ";
inline constexpr char kPlanSavedLine[] = "The Microsoft Project file is saved";
inline constexpr char kPlanNotSavedLine[] = "The Microsoft Project file is not saved";

// connectProject's own texts.
inline constexpr char kConnectTitle[] = "Connect Microsoft Project to Kova Project";
inline constexpr char kSaveFirstMessage[] = "The Project must be saved first for this operation.";
inline constexpr char kConnectFailedLine[] = "Connection to Kova Project failed.........";
inline constexpr char kConnectCancelledLine[] = "Process Cancelled";
inline constexpr char kConnectEstablishedLine[] = "Connection Established with Kova Project : ";

// The connect dialog, shown modally by connectProject once the log is open. The dialog's module sets
// it; it runs the whole connection, prints its progress to file 9 and writes the plan's connection
// properties. Left empty, connectProject shows nothing and logs the run as cancelled.
extern std::function<void()> ShowConnectDialog;

// Whether the active plan offers the view "Kova Proj Gantt". No error handling of its own: when the
// plan or its views cannot be read the answer is false and the failure stays in Err().
bool HasKovaGanttView();

// False, after the no-plan message, when the planning program has no plan open.
bool RequireOpenPlan();
// False, after a message that says why, when the active plan cannot be saved where it is (it is open
// read-only, or its file cannot be written): a command that changes the ERP asks this before it sends
// anything, so that the ERP never holds what the plan cannot record.
bool RequireSavablePlan();
inline constexpr char kPlanNotSavableMessage[] = "This plan cannot be saved: ";
inline constexpr char kPlanNotSavableTail[] =
    ".\r\n\r\nNothing is sent to Kova, so that Kova holds nothing the plan could not record. Open the plan "
    "where it can be saved and run the command again.";
inline constexpr char kPlanReadOnlyReason[] = "it is open read-only, another program has it open";
inline constexpr char kPlanFileNotWritableReason[] = "its file cannot be written: ";

// The one door: a command that reads or changes Kova or the plan's Kova data calls this before it acts
// (KovaMSP's command entries do). When the active plan has the journal of an earlier run that was not
// saved, it is finished first, its lines written to the plan's log (which the command's own log then
// continues). False when the command must not act: the journal is damaged, finishing it needs Kova and
// Kova cannot be reached (the user is told and nothing is changed), or the earlier run's disconnect was
// taken by Kova and the command is not Disconnect. `command` is the method's name.
bool FinishEarlierRunFirst(const std::string& command);
// The command has ended: the next one starts without what the door noted.
void LeaveCommand();
inline constexpr char kEarlierRunNeedsKovaMessage[] =
    "A run of this plan that was not saved left its journal beside the plan, and finishing it needs Kova, "
    "which cannot be reached now. This command changes nothing; run it again once Kova can be reached.";
inline constexpr char kEarlierRunTitle[] = "Finishing a run of this plan that was not saved";

// First access: a plan has been opened (or activated) with the journal of an earlier run that was not
// saved beside it. The run is finished before the planner can act on the plan, as the door does it:
// Kova reached, the finishing written to the plan's log, the plan saved (which removes the journal),
// and the planner told in one box, naming the log. Where that cannot be done (the plan cannot be saved
// where it is, Kova cannot be reached, the journal is damaged) the planner is told once, with what
// waits, and the first command's door finishes it as before. Nothing is done while a command runs (the
// command opened the plan; its own door or the next one finishes it). Called by KovaProjectOpen.
void FinishEarlierRunAtOpen();
// Whether a command of the command class is running in this process: a plan it activates is left to
// the doors.
void NoteCommandRunning(bool running);
inline constexpr char kFinishedAtOpenTitle[] = "A run of this plan that was cut off was finished";
inline constexpr char kWaitsAtOpenTitle[] = "A run of this plan that was cut off waits";
inline constexpr char kFinishedAtOpenMessage[] =
    "A run of this plan that was cut off before the plan was saved has been finished now that the plan is "
    "open: what that run wrote to Kova is in the plan, and the plan is saved. The log says what was finished: ";
inline constexpr char kFinishedNotSavedAtOpenMessage[] =
    "A run of this plan that was cut off before the plan was saved has been finished now that the plan is "
    "open, but the plan could not be saved";
inline constexpr char kConnectWaitsAtOpenMessage[] =
    "A run of this plan that was cut off was finished as far as it can be now that the plan is open, but it "
    "asked Kova to connect the plan to Kova Project ";
inline constexpr char kConnectWaitsAtOpenTail[] =
    ", and the plan was never saved connected: its journal stays beside the plan for the next connect, and the "
    "plan is not saved. The log says what Kova holds and what completes the connect: ";
inline constexpr char kWaitsAtOpenMessage[] =
    "A run of this plan that was cut off before the plan was saved left its journal ";
inline constexpr char kWaitsAtOpenCannot[] = " beside the plan, and it cannot be finished now: ";
inline constexpr char kWaitsAtOpenTail[] =
    ". The plan is not saved now; the first command run on this plan finishes it once that is mended.";

// False, after the view-missing message, when the plan lacks the integration's view; otherwise
// makes it the current view (single pane).
bool RequireKovaGanttView();

// Opens the active plan's log as file 9 (an existing log is truncated), keeps its path in LogFilePath
// and writes the header "*** Process *** " + `title`.
void OpenCommandLog(const std::string& title);
// Opens `path` as the command's log, file 9, truncating an existing log. A log that cannot be written
// (its path is a folder, the file cannot be changed, its folder is missing) is said at once, naming the
// file and the reason; the command goes on without it, the log is not offered at its end, and the
// command counts as failed. False in that case.
bool OpenLogFile(const std::string& path);
inline constexpr char kLogNotWritableMessage[] = "The log file ";
inline constexpr char kLogNotWritableTail[] =
    " cannot be written. The command goes on, but none of its messages can be kept.";
// One line to the command's log; a log that is not open is no reason to stop.
void PrintLog(const std::string& text);
// Saves the active plan and logs whether the planning program now calls it saved; true when it does.
bool SavePlanAndLog();
// Closes file 9 and offers the log at LogFilePath to the user; a `lead` text comes before the offer.
void CloseCommandLog(const std::string& lead = {});

// Asks whether the user wants to read the log at `logPath`; on Yes starts the log viewer with it and
// brings the viewer to the front without waiting for it. Failures are ignored. A `lead` text (what
// went wrong) comes first in the same message. A log that this command could not write is not
// offered: only the `lead`, if any, is shown.
void OfferLogView(const std::string& logPath, const std::string& lead = {});

// Commands of this process that ended failed: a failure ending was logged and told, or the command's
// log could not be written. A host that runs commands for a script compares the count before and after
// a command; the text of the latest failure says what failed.
void NoteCommandFailed(const std::string& what);
int32_t FailedCommands();
const std::string& LastCommandFailure();

// A step of the running command that failed: the text is logged at once and the failure remembered,
// so that the command ends saying it failed instead of completed. The command resets it when it starts.
void LogStepFailure(const std::string& text);
bool StepFailed();
void ResetStepFailures();

} // namespace Grantry
