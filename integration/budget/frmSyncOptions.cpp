/*
 * Shows the options dialog that starts a synchronization run, with one box for the charge
 * structure and one for budget quantities and schedule. Synchronize runs the structure step,
 * settles charge-structure ownership and then calls the budget-and-schedule step held in
 * BudgetScheduleRun. On load the dialog reads the plan's SendActualDates property into its box,
 * creating the property when it is absent, and each click on that box writes the property back.
 * InstallSyncOptionsDialog connects the dialog and its progress label to the global hooks, and a
 * process-state reset empties BudgetScheduleRun.
 */
#include "integration/budget/frmSyncOptions.h"

#include "integration/budget/BudgetJournal.h"
#include "integration/budget/BudgetScheduleRun.h"
#include "integration/chargestructure/ChargeStructureOwnership.h"
#include "integration/chargestructure/ChargeStructureSync.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/SynchronizeBudgetSchedule.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

using namespace platform::forms;
using platform::automation::Err;
using platform::automation::ErrObject;
using platform::automation::Variant;

namespace {

constexpr char kSendActualDates[] = "SendActualDates";

// Reads a Yes/No plan property. `present` tells whether it exists, and the result is false when it
// is absent or does not convert to a bool. The conversion error is cleared so that it does not
// reach the caller.
bool PlanFlag(const char* name, bool& present) {
    Variant value;
    present = ReadDocumentProperty(name, value);
    if (!present) return false;
    bool on = platform::automation::CBool(value);
    if (Err().Number != 0) on = false;
    Err().Clear();
    return on;
}

} // namespace

// The budget-and-schedule step stays empty until a host assigns it, and cmdSync_Click calls it
// only when it is set. As a function-local static it is built on first use.
std::function<void()>& BudgetScheduleRun() {
    static std::function<void()> run;
    return run;
}

frmSyncOptions::frmSyncOptions() : Form("frmSyncOptions", "Synchronize ChBS / Budget / Schedule") {
    Frame1.Caption = "Synchronization Options";
    chkSynCHBS.Caption = "Synchronize Charge Breakdown Structure";
    // Both synchronization steps start ticked.
    chkSynCHBS.SetValue(vbChecked);
    chkSynBudgetSchedule.Caption = "Synchronize Budget Quantity and Schedule";
    chkSynBudgetSchedule.SetValue(vbChecked);
    chkNetChange.Caption = "Net Change";
    chkNetChange.ToolTipText = "Handle Changed Dates and Structure";
    chkSendActDt.Caption = "Send Actual Dates to Kova";
    Frame2.Caption = "Progress";
    cmdSync.Caption = "&Synchronize";
    cmdCancel.Caption = "&Cancel";

    chkNetChange.Click = [this] { chkNetChange_Click(); };
    chkSendActDt.Click = [this] { chkSendActDt_Click(); };
    cmdSync.Click = [this] { cmdSync_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmSyncOptions::ShowProgress(const std::string& text) {
    lblProgress.Caption = text;
    // Refresh repaints the label at once, not when the dialog next paints, so progress shows while
    // a run is still going.
    lblProgress.Refresh();
}

void frmSyncOptions::Form_Load() {
    NoteSavedPlanLines();
    // Pushes the box's current state into NetChangeOption, as a click would.
    chkNetChange_Click();
    bool present = false;
    const bool send = PlanFlag(kSendActualDates, present);
    // The box starts unchecked and is ticked only when the property exists and reads true.
    chkSendActDt.SetValue(vbUnchecked);
    if (!present) {
        // A plan without the property gets it as a Yes/No false, so later reads find it present.
        if (MSProjectApplication)
            MSProjectApplication->ActiveProject().CustomDocumentProperties().Add(kSendActualDates, false,
                                                                                 kPropertyYesNo, Variant(false));
        Err().Clear();
    } else if (send) {
        chkSendActDt.SetValue(vbChecked);
    }
}

void frmSyncOptions::chkNetChange_Click() {
    NetChangeOption = chkNetChange.Value() == vbChecked;
}

void frmSyncOptions::chkSendActDt_Click() {
    WriteDocumentProperty(kSendActualDates, Variant(chkSendActDt.Value() == vbChecked));
    Err().Clear();
}

void frmSyncOptions::cmdSync_Click() {
    if (chkSynCHBS.Value() != vbChecked && chkSynBudgetSchedule.Value() != vbChecked) {
        MsgBox(kNothingSynchronizedMessage, vbOKOnly);
        return;
    }
    ShowProgress("Synchronization started...");
    const bool structure = chkSynCHBS.Value() == vbChecked;
    const bool budget = chkSynBudgetSchedule.Value() == vbChecked;
    // When the structure step is not chosen, ownership is settled at once. Otherwise ok starts
    // false and is passed to the structure step, or set by the branch below.
    bool ok = structure ? false : DetermineChargeStructureOwnership();
    Err().Clear();
    if (structure) {
        bool present = false;
        // The structure step runs only when KovaTransferChargeStructure exists and reads true. An
        // absent property counts as off.
        if (PlanFlag("KovaTransferChargeStructure", present)) {
            SynchronizeChargeStructure(ok);
        } else {
            // The budget step must not be skipped without a word: it still runs once the ownership is
            // settled, as when only the budget box is ticked.
            PrintLog(kStructureOptionOffLine);
            if (budget) ok = DetermineChargeStructureOwnership();
        }
        Err().Clear();
    }
    // The budget step runs only when its box is ticked, ownership came out true and a host has set
    // BudgetScheduleRun.
    if (budget && ok) {
        if (BudgetScheduleRun()) BudgetScheduleRun()();
        Err().Clear();
    }
    // The dialog closes after every run. Only the nothing-ticked case above keeps it open.
    Unload();
}

void frmSyncOptions::cmdCancel_Click() {
    Unload();
}

void InstallSyncOptionsDialog() {
    // Progress text reaches the dialog only while it is loaded, so text sent with no dialog open
    // goes nowhere.
    SyncProgressLabel() = [](const std::string& text) {
        if (IsFormLoaded<frmSyncOptions>()) DefaultInstance<frmSyncOptions>().ShowProgress(text);
    };
    ShowSyncOptionsDialog = [] {
        DefaultInstance<frmSyncOptions>().Show(vbModal);
        // The error state left by the modal run is kept across the unload and then restored, so
        // the caller sees the run's error and not one raised by unloading.
        ErrObject before = Err();
        if (IsFormLoaded<frmSyncOptions>()) UnloadForm<frmSyncOptions>();
        Err() = before;
    };
}

namespace {
// Wired in by the host that installs the integration; a fresh process has none.
const bool stateReset = AddProcessStateReset([] {
    BudgetScheduleRun() = nullptr;
});
} // namespace

} // namespace Grantry
