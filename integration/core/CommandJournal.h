#pragma once
// The running command's use of the plan's journal (PlanJournal.h): each step that writes to Kova is
// recorded before it is taken and its answer after Kova gave it; the first thing a command does on a
// plan, after its checks, is to finish what an earlier run of the plan left in its journal; the
// journal goes once the plan is saved.
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "integration/core/PlanJournal.h"

namespace Grantry {

// The kinds of record the commands write.
inline constexpr char kJournalCreateLine[] = "create-line";
inline constexpr char kJournalCreatedLine[] = "created-line";
inline constexpr char kJournalCreateRefused[] = "create-refused";
inline constexpr char kJournalReadLine[] = "read-line";
// The run itself put a line it read back to waiting (it could not place it): nothing to finish.
inline constexpr char kJournalReturnedLine[] = "returned-line";
// What a door concluded of a line of Kova's when it changed Kova for it (it put a line back to waiting),
// and its plan was not saved after: the next door reads it instead of finishing that line again.
inline constexpr char kJournalConcludedLine[] = "concluded-line";
inline constexpr char kConcludedWaiting[] = "waiting";
// What a door concluded of a cut connect Kova took: the plan beside the journal was saved since the connect
// (the planner's later work, or another plan saved over the file), so that Connect Project asks the
// planner before this plan takes Kova's connection.
inline constexpr char kJournalConcludedConnect[] = "concluded-connect";
inline constexpr char kConcludedPlanSavedSince[] = "plan-saved-since";
inline constexpr char kJournalConnect[] = "connect";
inline constexpr char kJournalConnected[] = "connected";
inline constexpr char kJournalConnectRefused[] = "connect-refused";
inline constexpr char kJournalOwnership[] = "ownership";
inline constexpr char kJournalOwnershipSet[] = "ownership-set";
inline constexpr char kJournalSaveBaseline[] = "save-baseline";
inline constexpr char kJournalSavedBaseline[] = "saved-baseline";
inline constexpr char kJournalBaselineRefused[] = "baseline-refused";
inline constexpr char kJournalRecoveredBaseline[] = "recovered-baseline";
inline constexpr char kJournalSendStructure[] = "send-structure";
inline constexpr char kJournalNewElement[] = "new-element";
inline constexpr char kJournalElementCode[] = "element-code";
inline constexpr char kJournalStructureSent[] = "structure-sent";
inline constexpr char kJournalDisconnect[] = "disconnect";
inline constexpr char kJournalDisconnected[] = "disconnected";
// A budget-line assignment the planner turned into a subtask while a run's journal waits beside the
// plan: the line the journal's records name by the assignment is now the subtask.
inline constexpr char kJournalMovedLine[] = "moved-line";
// Left by the mend of a damaged journal in place of records it could not read: a run of this plan wrote
// to Kova, and what it wrote is lost. The next command then names every line Kova links to the plan that
// no line of the plan holds (FinishLostRecords).
inline constexpr char kJournalRecordsLost[] = "records-lost";

inline constexpr char kRecoveredPhrase[] = "recovered from a run of this plan that was not saved";


// A connect record of a plan never saved connected names another Kova plan than the one Kova links the
// plan file `planName` to (Kova holds no link of the file to the recorded plan, and one to another plan of
// the recorded project): that other plan; "" where Kova shows none or cannot be asked. Such a journal is
// not this plan's whole one.
std::string PlanLinkedUnderAnotherPlan(const JournalRecord& connect, const std::string& planName);

// Whether the records are as this version writes them: each of a kind it writes, each answer after its
// request. "" when they are; else why not, with the record's line in the journal (the header is line 1,
// the first record line 2). A journal that is not is damaged: nothing is taken from it.
std::string UnverifiedJournalRecord(const std::vector<JournalRecord>& records, int& line);
// The same check one record at a time, for a reader that goes on past a record that fails it (the mend
// of a damaged journal): Next gives "" when the record may follow those it was given before, else why
// not; a record that fails is not counted as asked.
class JournalRecordCheck {
public:
    std::string Next(const JournalRecord& record);
    // Why a record of this kind is none this version writes; "" when it is one.
    static std::string UnknownKind(const std::string& kind);

private:
    std::set<std::pair<std::string, std::string>> asked_; // (request kind, identity)
};

// Records one step, or several, in the active plan's journal. True when the records are on disk, or
// when the plan has no file yet to keep a journal beside. False after logging why as a failed step:
// the caller then does not take the step.
bool JournalStep(const JournalRecord& record);
bool JournalSteps(const std::vector<JournalRecord>& records);
// The host's watch on a command's writes to Kova: the hook runs before each step is recorded (a host
// that was asked to end may end there), and the count of steps recorded so far in this process (read
// from a signal handler, hence its type).
std::function<void()>& BeforeJournalStep();
int JournalStepsRecorded();
// Records Kova's answer to a step recorded before. It is in the file at once, so a killed run loses
// nothing; answers go to the disk together, at most once a second and at JournalSync, as a database
// groups its commits. An answer a stopped system lost leaves its step unanswered, which the next run
// looks up in Kova. False when the records could not be written, or the sync this call made failed
// (logged as a failed step): a caller whose next step needs them in the file does not take it.
bool JournalAnswer(const JournalRecord& record);
bool JournalAnswers(const std::vector<JournalRecord>& records);
// False when the answers could not be synced (logged as a failed step).
bool JournalSync();

// Keeps what the finishing of an earlier run concluded, in the journal it is finishing (never in a new
// one), on the disk before it returns. False when it could not be written (logged as a failed step).
bool JournalConclusion(const JournalRecord& record);

// The command saved the plan: the journal it wrote or finished is done with and removed.
void JournalPlanSaved();

// Finishes the records an earlier run left: installed by the module that knows the steps.
std::function<void(const std::vector<JournalRecord>&)>& JournalRecovery();

// Finishes an earlier run's journal of the active plan, logging what it finished. False when the
// journal is damaged: the user has been told (naming the file) and the command ends without sending
// anything to Kova. `command` is the method about to run ("" where none is known): a connect Kova took
// for the plan is completed here (CompleteCutConnect), but for connectProject, whose own run takes it.
bool FinishEarlierRun(const std::string& command = {});

// A connect of an earlier run that Kova took, while the plan was never saved connected, and that is this
// plan's as far as Kova shows (its link stands as the journal left it, or the planner said so): its
// record. The lines that connect linked wait in Kova again. Either the connect run of the command takes
// the link as its own (RecordConnectionInKova), or the finishing completes the connect with the choices
// its record holds. Null when there is none; forgotten when a command starts finishing an earlier run.
const JournalRecord* CutConnectTaken();
void NoteCutConnectTaken(const JournalRecord& connect);
void ForgetCutConnectTaken();
// Completes the noted connect: installed by the module that runs connects. False when it could not be
// completed (logged).
std::function<bool(const JournalRecord&)>& CompleteCutConnect();

// The Kova project of a connect of an earlier run that the finishing left waiting (Kova never took it,
// the planner answered that Kova's link is not this plan's, the plan was saved since, or completing it
// failed: the log says which); "" when none waits. The journal is then what tells the link Kova holds,
// so the plan is not saved over it where nothing else would keep it (the opening). Cleared when a
// command starts finishing an earlier run.
const std::string& CutConnectWaits();
void NoteCutConnectWaits(const std::string& project);

// What the running command finished of an earlier run, as the recovery notes it (for instance a
// "recovered-baseline" with its number and description), so that the command does not ask Kova
// for it again. Emptied when a command starts finishing an earlier run.
std::vector<JournalRecord>& FinishedThisCommand();

// The earlier run's journal was finished by the command frame before the command began (the one door,
// CommandFrame.h): the command's own FinishEarlierRun then has nothing left to do. Cleared when the
// command ends.
void NoteEarlierRunFinishedFirst(bool finished);

// A disconnect of an earlier run that Kova took while the plan is still connected here: the plan is
// disconnected in Kova, so no command but Disconnect may act on it. Set by the recovery.
bool EarlierDisconnectTaken();
void NoteEarlierDisconnectTaken();
// A disconnect of an earlier run without Kova's answer, and Kova could not be asked whether it took it
// (`failure`, the read's error): no command but Disconnect may act on the plan either, and none may say
// that Kova took it. Set by the recovery; "" when Kova was asked or nothing was left to ask.
const std::string& EarlierDisconnectUnknown();
void NoteEarlierDisconnectUnknown(const std::string& failure);

// A disconnect whose plan was not saved without its connection. Without Kova's answer, Kova is asked
// whether it still holds the plan's link, and the log says what was found. Taken by Kova, the plan is
// still connected here: the log says so and that Disconnect finishes it, and no other command acts on
// the plan (EarlierDisconnectTaken). Nothing is changed on either side.
void FinishDisconnectRecords(const std::vector<JournalRecord>& records);

// A test switch: with KOVA_CRASH_AT naming `point`, the process ends at once, as a killed run does; with
// it naming "readonly:" and `point`, the plan's file is made read-only there, so that a save after it
// fails as a read-only plan's does; with "stop:" and `point`, the process stops there (SIGSTOP) until it
// is continued, so that a signal sent from outside reaches it at that point.
void CrashPoint(const std::string& point);

} // namespace Grantry
