// The save-baseline command: a baseline of the plan and, optionally, of the ERP project, saved through
// the baseline dialog with the plan's log written and offered.
#include "integration/core/SaveBaselineCommand.h"

#include <memory>

#include "dataobjects/KovaProjectData.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"

namespace Grantry {

namespace automation = platform::automation;
using automation::Err;

std::function<void()> ShowSaveBaselineDialog;

namespace {
// Wired in by the host that installs the integration; a fresh process has none.
const bool hooksReset = AddProcessStateReset([] {
    ShowSaveBaselineDialog = nullptr;
});
} // namespace

void KovaMSP::SaveBaseline() {
    AttachMSProject();
    if (!MSProjectApplication) return ReleaseCommandObjects();
    // As for the connection details: without a plan the company check would refuse with its own
    // message, and the user would never learn that a plan is missing.
    if (!RequireOpenPlan() || !RequireSavablePlan()) return ReleaseCommandObjects();
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    if (!OpenKovaConnection() || !CheckProjectCompany()) return ReleaseCommandObjects();
    LoadProjectDataFromProperties();
    Err().Clear();

    automation::Variant project;
    std::string projectCode;
    if (ReadDocumentProperty("KovaProject", project)) projectCode = automation::CStr(project);
    Err().Clear();
    OpenCommandLog(kSaveBaselineTitle + projectCode);
    Err().Clear();
    ResetStepFailures();
    if (!FinishEarlierRun()) {
        CloseCommandLog();
        return ReleaseCommandObjects();
    }

    if (ShowSaveBaselineDialog) ShowSaveBaselineDialog();
    Err().Clear();

    // Whatever the dialog did, a cancel included, unless a baseline the user asked for or the plan
    // could not be saved: that is no completed save.
    if (!StepFailed()) {
        PrintLog(kSaveBaselineCompletedLine);
        CloseCommandLog();
    } else {
        const std::string failure = std::string(kSaveBaselineAbortedLine) + kSaveBaselineNotCompletedTail;
        PrintLog(failure);
        NoteCommandFailed(failure);
        CloseCommandLog(failure);
    }
    Err().Clear();
    ReleaseCommandObjects();
}

} // namespace Grantry
