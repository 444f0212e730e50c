// The master-data command: the connected plan's calendars, resources, cost objects, standard charge
// elements and OBS elements brought again from the ERP, each kind behind the plan's own switch.
#include "integration/core/SynchronizeMasterData.h"

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/ProcessState.h"
#include "integration/core/StandardCECommand.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/automation/Error.h"
#include "platform/forms/Form.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace automation = platform::automation;
using automation::Err;
using namespace platform::forms;

// Each hook is set by the installing host, and each step below is skipped while its hook is empty.
std::function<void(const std::string&, bool)> TransferBaseCalendarsStep;
// The ten flags arrive in the order of the plan switches read at the call: equipment, trade group,
// employee, item, subcontracting and sundry, then the project-level equipment, item,
// subcontracting and sundry.
std::function<void(const std::string&, bool, bool, bool, bool, bool, bool, bool, bool, bool, bool)>
    TransferResourcesAndCostObjectsStep;
// The general labour switch comes first, then the project labour switch.
std::function<void(bool, bool)> WriteLaborCostObjectsFileStep;

namespace {
// Wired in by the host that installs the integration; a fresh process has none.
const bool hooksReset = AddProcessStateReset([] {
    // A process-state reset empties all three hooks, so a later run transfers none of these kinds
    // until a host sets them again.
    TransferBaseCalendarsStep = nullptr;
    TransferResourcesAndCostObjectsStep = nullptr;
    WriteLaborCostObjectsFileStep = nullptr;
});
} // namespace

namespace {

// The active plan's property, or an empty value when the plan lacks it (the error state cleared).
automation::Variant PlanValue(const char* name) {
    // Cleared first, so only this read's error decides whether the value is discarded.
    Err().Clear();
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(name).Value();
    // A missing or unreadable property becomes an empty Variant, so the converters below always
    // start from a value rather than from an error.
    if (Err().Number != 0) value = automation::Variant();
    Err().Clear();
    return value;
}

std::string PlanText(const char* name) {
    // Any conversion error is cleared here as well, so reading a text property never leaves the
    // error state set for the next step.
    std::string text = KovaDataObjects::Trim(automation::CStr(PlanValue(name)));
    Err().Clear();
    return text;
}

bool PlanSwitch(const char* name) {
    // The switch is whatever CBool makes of the stored value. A conversion failure is cleared and
    // does not stop the command.
    bool on = automation::CBool(PlanValue(name));
    Err().Clear();
    return on;
}

int32_t PlanNumber(const char* name) {
    // Unlike the standard charge element command, no number is looked up on the connection here.
    // The plan's property alone decides the company.
    int32_t number = automation::CLng(PlanValue(name));
    Err().Clear();
    return number;
}

void SetStatus(const std::string& text) {
    frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
    status.lblStatus.Caption = text;
    status.lblStatus.Refresh();
    Err().Clear();
}

} // namespace

void KovaMSP::SynchronizeMasterData() {
    AttachMSProject();
    if (!MSProjectApplication) return ReleaseCommandObjects();
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    if (!OpenKovaConnection()) return ReleaseCommandObjects();
    if (!RequireOpenPlan()) return ReleaseCommandObjects();
    if (!CheckProjectCompany()) return ReleaseCommandObjects();
    LoadProjectDataFromProperties();
    Err().Clear();

    // Read once and reused as text for the standard charge element hook.
    const int32_t company = PlanNumber("KovaCompany");
    const std::string project = PlanText("KovaProject");
    const std::string availabilityType = PlanText("KovaAvailabilityType");
    OpenCommandLog("Synchronize Master Data with Kova Project " + project + "...");
    Err().Clear();
    // When an earlier run cannot be finished, the log is closed and the command ends before any
    // transfer starts.
    if (!FinishEarlierRun()) {
        CloseCommandLog();
        return ReleaseCommandObjects();
    }

    frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
    status.Show(vbModeless);
    Err().Clear();

    SetStatus("Transferring Base Calendars ...");
    // Base calendars are transferred first, with the plan's availability type.
    if (TransferBaseCalendarsStep) TransferBaseCalendarsStep(availabilityType, true);
    Err().Clear();

    SetStatus("Transferring Cost Objects/Resources ...");
    if (TransferResourcesAndCostObjectsStep)
        TransferResourcesAndCostObjectsStep(
            availabilityType, PlanSwitch("KovaTransferEquipment"), PlanSwitch("KovaTransferTradegroup"),
            PlanSwitch("KovaTransferEmployee"), PlanSwitch("KovaTransferItem"),
            PlanSwitch("KovaTransferSubcontracting"), PlanSwitch("KovaTransferSundry"),
            PlanSwitch("KovaTransferProjectEquipment"), PlanSwitch("KovaTransferProjectItem"),
            PlanSwitch("KovaTransferProjectSubcontracting"), PlanSwitch("KovaTransferProjectSundry"));
    Err().Clear();

    // The labour file knows no availability type.
    SetStatus("Transferring Labor Cost Objects ...");
    if (WriteLaborCostObjectsFileStep)
        WriteLaborCostObjectsFileStep(PlanSwitch("KovaTransferLabor"),
                                      PlanSwitch("KovaTransferProjectLabor"));
    Err().Clear();

    SetStatus("Transferring Standard Charge Elements");
    PrintLog("Transferring Standard Charge Elements ...");
    // Runs only when the plan's switch is on and a host has installed the file hook. The company
    // goes as decimal text, for example 12 becomes "12".
    if (PlanSwitch("KovaTransferStandardChargeElement") && TransferStandardCEFile)
        TransferStandardCEFile(std::to_string(company));
    Err().Clear();

    // Fills OBSCode from the connector. An empty code skips both the OBS file and the property
    // write.
    CurrentProjectData->getProjectInfo(BOIConnector);
    Err().Clear();
    if (!CurrentProjectData->OBSCode.empty()) {
        SetStatus("Transferring OBS Elements");
        PrintLog("Transferring OBS Elements ...");
        WriteObsElementsFile();
        Err().Clear();
        // Overwrites the plan's OBSCode property with the code just read, after the OBS file has
        // been written.
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("OBSCode").SetValue(
            CurrentProjectData->OBSCode);
        Err().Clear();
    }

    // The plan is saved and logged whatever the steps did; its result is not looked at here.
    SavePlanAndLog();
    Err().Clear();
    CloseCommandLog();
    Err().Clear();
    UnloadForm<frmIntegrationStatus>();
    Err().Clear();
    ReleaseCommandObjects();
}

} // namespace Grantry
