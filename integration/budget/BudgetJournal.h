#pragma once
// What the budget-line steps, the connect and the baseline record in the plan's journal, and how the
// first command after a run that was not saved finishes it: answers Kova gave are written into the
// plan by the unique id of the task or assignment that asked; lines Kova linked in the plan's name and
// the plan never recorded are put back to waiting, so that the next synchronization brings them in; a
// connect whose plan was never saved is undone; a baseline Kova made is recorded in the plan. Where an
// answer never came, Kova is looked up for exactly the recorded values. Each thing finished is logged.
#include <cstdint>
#include <string>
#include <vector>

#include "integration/core/CommandJournal.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

// The record of a line about to be created in Kova: the plan's identity of the line (the task's unique
// id, and the assignment's for an assignment line), the ERP project and plan, and what is sent.
JournalRecord CreateLineRecord(const platform::msproject::Task& task, const platform::msproject::Task& line,
                               const std::string& chargeElement, int32_t costType, const std::string& costObject,
                               double quantity, const std::string& startStamp, const std::string& finishStamp,
                               const std::string& employee, const std::string& tradeGroup);
JournalRecord CreateLineRecord(const platform::msproject::Task& task, const platform::msproject::Assignment& line,
                               const std::string& chargeElement, int32_t costType, const std::string& costObject,
                               double quantity, const std::string& startStamp, const std::string& finishStamp,
                               const std::string& employee, const std::string& tradeGroup);
// An answer to `intent`: a record of `kind` with the intent's identity of the line.
JournalRecord LineAnswerRecord(const char* kind, const JournalRecord& intent);

// Notes the unique ids the plan's file holds, as the plan stands when a command that may ask Kova for
// new lines begins (the budget-line dialog and browser, Convert Assignments, a synchronisation): a
// create record then tells whether its line is one of the saved plan, or one made since that a plan
// reopened after a cut-off run never had (its unique id is given again to the next line typed).
void NoteSavedPlanLines();
// Records in a journal left beside the plan that budget-line assignment `from` of `task` is now the
// subtask `to`; nothing when the plan has no journal.
void NoteLineMoved(const platform::msproject::Task& task, const platform::msproject::Assignment& from,
                   const platform::msproject::Task& to);

// Finishes the records of an earlier run (JournalRecovery), with the active plan and the command's
// CurrentProjectData.
void FinishBudgetJournal(const std::vector<JournalRecord>& records);

// Before the synchronization sends the plan's lines: a line Kova links to this plan that no line of the
// plan holds, where the plan asks for a new line of its element, is named in the log, and taken by the
// plan's line that asks for exactly it where both sides show the same line (a run cut off made it and
// its journal was lost: removed, or the plan moved without it), rather than let go of and made twice.
void TakeLinesOfLostJournal();

// Installs the recovery and the recording of the lines a read links in the plan's name.
void InstallBudgetJournal();

} // namespace Grantry
