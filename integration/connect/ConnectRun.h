#pragma once
// The connect run: what the connect dialog's confirm button does once the chosen node passed the
// dialog's check. It hides the dialog, brings the ERP's master data into the plan (OBS elements,
// calendars, currency, resources and cost objects, standard charge elements), records the connection
// in the ERP, writes it into the plan's document properties, refreshes the menu and toolbar, sets the
// project calendar, builds or sends the structure, and unloads the dialog and the progress window.
//
// Every step resumes after a failure; the run tests the error state only after the recording in the
// ERP. It never clears the error state at its end: a failure left by its last steps is what
// connectProject finds when the dialog has closed.
#include <array>
#include <functional>
#include <string>

namespace Grantry {

class frmConnectProject;
struct ConnectChoices;
struct JournalRecord;

// Steps of the run that other units provide. An empty one is skipped and the run goes on, as it
// does after a failed master-data step.
struct ConnectRunSteps {
    // Resources and cost objects: the availability type and the transfer switches 0, 1, 2, 3, 5, 6, 8,
    // 9, 11 and 12 of the dialog's list, in this order.
    std::function<void(const std::string& availabilityType, const std::array<bool, 10>& switches)>
        transferResourcesAndCostObjects;
    // The labour cost-object file: switches 4 (Labor) and 10 (ProjectLabor).
    std::function<void(bool labor, bool projectLabor)> writeLaborCostObjectsFile;
    // The company's standard charge elements, given the company number as the dialog shows it; only
    // run when switch 7 is set.
    std::function<void(const std::string& company)> transferStandardChargeElements;
    // The structure step, only run when the dialog's create-structure box is ticked: it brings the
    // ERP's structure and budget lines into the plan or sends the plan's structure, by ownership.
    std::function<void(const ConnectChoices& choices)> buildStructure;
};

// The provided steps; the units that build them install themselves here.
ConnectRunSteps& ConnectRunHooks();

// The name of the availability calendar of `availabilityType` as the calendar transfer makes it:
// "C" + the trimmed type, "CAVAILABLE" for an empty one.
std::string AvailabilityCalendarName(const std::string& availabilityType);

// The run, on the dialog that is shown and whose node passed its check.
void RunConnect(frmConnectProject& dialog);

// The choices of the connect run that is running; null outside one. Its connect record in the plan's
// journal carries them (AddConnectChoices), so that a connect cut off after Kova took it can be
// completed as it was chosen.
const ConnectChoices* RunningConnectChoices();
void AddConnectChoices(JournalRecord& record, const ConnectChoices& choices);
// The choices a connect record carries; false for a record that carries none.
bool ConnectChoicesOf(const JournalRecord& record, ConnectChoices& choices);

// The plan file at `path` as its time and size ("" when there is none), as a connect record keeps it.
std::string PlanFileStamp(const std::string& path);

// Completes the connect of `connect`, a record of the plan's journal, that Kova took for a run of this
// plan that was not saved (CutConnectTaken): the run goes as the dialog's confirm would with the
// recorded choices, the link Kova holds taken as the plan's, and the plan is saved. The command's
// objects (Kova connection, project data, the open log) are set up. False, logged, when it could not be,
// or when the plan's file was saved since that connect: the planner's later work stands, and Connect
// Project completes the connect with the choices wanted now.
bool CompleteConnectTaken(const JournalRecord& connect);

// Plugs the run into the dialog's confirm button.
void InstallConnectRun();

// Makes connectProject show the connect dialog modally, with the run plugged in, and ConnectionDetails
// its dialog. Called once at the program's start, by every program that serves the integration's
// commands.
void InstallConnectDialog();

} // namespace Grantry
