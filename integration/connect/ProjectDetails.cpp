#include "integration/connect/ProjectDetails.h"
#include "integration/core/CommandFrame.h"

#include <array>

#include "dataobjects/KovaCalendarData.h"
#include "dataobjects/KovaConnection.h"
#include "dataobjects/KovaProjectData.h"
#include "integration/chargestructure/ChargeElements.h"
#include "integration/connect/ConnectRun.h"
#include "integration/connect/frmConnectProject.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/TaskRows.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

namespace msp = platform::msproject;
using KovaDataObjects::Trim;
using platform::automation::Err;
using platform::automation::ErrObject;

namespace {

// The properties that connecting fills in and that cancelling takes out again. OBSCode,
// SendActualDates and DeleteMSPCETask are kept on purpose.
constexpr std::array<const char*, 36> kConnectionProperties = {
    "KovaCompany",
    "KovaProject",
    "KovaProjectDescription",
    "KovaProjectBudgetCombination",
    "KovaProjectStartDate",
    "KovaProjectFinishDate",
    "KovaProjectPlan",
    "KovaConnectionNode",
    "KovaTransferChargeStructure",
    "KovaScheduleBase",
    "KovaTransferEquipment",
    "KovaTransferEmployee",
    "KovaTransferTradegroup",
    "KovaTransferItem",
    "KovaTransferLabor",
    "KovaTransferSubContracting",
    "KovaTransferSundry",
    "KovaTransferStandardChargeElement",
    "OwnershipChBSAndBudgQty",
    "KovaMatBudgLnAsSubTask",
    "KovaLabBudgLnAsSubTask",
    "KovaEqpBudgLnAsSubTask",
    "KovaSubBudgLnAsSubTask",
    "KovaSunBudgLnAsSubTask",
    "KovaBaseline",
    "KovaAvailabilityType",
    "DeleteKovaBudgetLine",
    "DeleteKovaMSPTask",
    "SortTasksOnCECode",
    "MilestoneAsSubtask",
    "StandaloneMilestoneOnTop",
    "KovaTransferProjectEquipment",
    "KovaTransferProjectItem",
    "KovaTransferProjectLabor",
    "KovaTransferProjectSubContracting",
    "KovaTransferProjectSundry",
};

// The command's objects are set up by the command; a procedure called outside one fails as a call
// on an unset object would.
bool HaveConnection() {
    if (CurrentConnection) return true;
    Err().Raise(platform::automation::errors::ObjectNotSet);
    return false;
}
bool HaveProjectData() {
    if (CurrentProjectData) return true;
    Err().Raise(platform::automation::errors::ObjectNotSet);
    return false;
}
bool HaveApplication() {
    if (MSProjectApplication) return true;
    Err().Raise(platform::automation::errors::ObjectNotSet);
    return false;
}

} // namespace

void FetchConnectorProperties(int32_t& company, std::string& hostName) {
    Err().Clear();
    if (!HaveConnection()) return;
    CurrentConnection->getConnectorProperties(BOIConnector);
    company = CurrentConnection->CompanyNumber;
    hostName = CurrentConnection->Hostname();
}

KovaDataList FetchProjectList() {
    Err().Clear();
    if (!HaveConnection()) return std::nullopt;
    return CurrentConnection->getKovaProjectList(BOIConnector);
}

std::shared_ptr<KovaDataObjects::PlanParam> FetchPlanningParameters() {
    Err().Clear();
    auto parameters = std::make_shared<KovaDataObjects::PlanParam>();
    parameters->getPlanningParameters(BOIConnector);
    return parameters;
}

KovaDataList FetchAvailabilityTypes() {
    Err().Clear();
    auto calendarData = std::make_shared<KovaDataObjects::KovaCalendarData>();
    return calendarData->getAvailabilityType(BOIConnector);
}

KovaDataList FetchProjectPlans() {
    Err().Clear();
    if (!HaveProjectData()) return std::nullopt;
    return CurrentProjectData->getProjectPlans(BOIConnector);
}

void FetchProjectInfo() {
    Err().Clear();
    if (!HaveProjectData()) return;
    CurrentProjectData->getProjectInfo(BOIConnector);
}

std::string FetchTopCEForPlan() {
    Err().Clear();
    std::string top;
    if (HaveProjectData()) top = Trim(CurrentProjectData->getTopCEForPlan(BOIConnector));
    if (Err().Number == 0) return top;
    std::string line = FormatErrorForLog(Err().Description);
    Err().Clear();
    PrintLog(line);
    Err().Clear();
    return {};
}

KovaDataList FetchBaselines(int16_t baselineStatus) {
    Err().Clear();
    if (!HaveProjectData()) return std::nullopt;
    return CurrentProjectData->getKovaBaselines(BOIConnector, static_cast<int32_t>(baselineStatus));
}

bool FetchPlanIsLeading() {
    Err().Clear();
    if (!HaveProjectData()) return false;
    return CurrentProjectData->checkPlanIsLeading(BOIConnector);
}

void RecordConnectionInKova(std::string& connectionNode) {
    Err().Clear();
    if (!HaveProjectData() || !HaveApplication()) return;
    std::string project = CurrentProjectData->ProjectCode;
    std::string plan = CurrentProjectData->Plan;
    int32_t ownership = CurrentProjectData->Ownership;
    std::string planName = MSProjectApplication->ActiveProject().Name();
    // A connect of this plan cut off after Kova took it left its link, which the finishing found standing
    // as the journal left it: connected as asked before, the plan takes that link (with the ownership
    // asked now); connected elsewhere now, that link goes first, as it is this plan's.
    const JournalRecord* taken = CutConnectTaken();
    // A command found the plan file saved since that connect: it may be another plan saved over the file
    // (a new plan), which does not take Kova's connection without the planner's word.
    if (taken && taken->Get("savedsince") == "1") {
        const std::string connection = "Kova Project " + taken->Get("project") + " (plan " + taken->Get("plan") +
                                       ", charge element " + taken->Get("node") + ")";
        const std::string question =
            "Kova holds a connection of the plan file " + planName + " to " + connection + " that a connect cut off "
            "before its plan was saved made, and the plan file was saved since, before this connect: another plan "
            "may have been saved over it.\r\n\r\nYes: this plan takes that connection, with the choices made now, "
            "and the budget lines linked to " + planName + " come into it.\r\nNo: Kova keeps it as it is, with its "
            "budget lines, and this connect is refused as for any plan file Kova holds a connection of.";
        Err().Clear();
        if (platform::forms::MsgBox(question, platform::forms::vbYesNo + platform::forms::vbQuestion, kMessageTitle) !=
            platform::forms::vbYes) {
            Err().Clear();
            PrintLog("   The connection to " + connection + " made by a run of this plan that was not saved stays as "
                     "Kova holds it: the plan was never saved connected, its file was saved since, and the planner "
                     "answered that this plan does not take it. Neither the link nor the budget lines linked to " +
                     planName + " are undone; the next Connect Project on this plan asks again.");
            ForgetCutConnectTaken();
            taken = nullptr;
        }
        Err().Clear();
    }
    if (taken && (taken->Get("project") != Trim(project) || taken->Get("plan") != Trim(plan) ||
                  taken->Get("node") != Trim(connectionNode))) {
        auto earlier = std::make_shared<KovaDataObjects::KovaProjectData>();
        earlier->ProjectCode = taken->Get("project");
        earlier->Plan = taken->Get("plan");
        earlier->ConnectedCE = taken->Get("node");
        earlier->disconnectKovaProject(BOIConnector, planName);
        ForgetCutConnectTaken();
        taken = nullptr;
        if (Err().Number != 0) return;
    }
    // The link is recorded in the plan's journal first, with what the run was asked for: a connect cut
    // off before the plan is saved connected is completed by the next command on the plan.
    JournalRecord intent(kJournalConnect);
    intent.Set("project", Trim(project))
        .Set("plan", Trim(plan))
        .Set("node", Trim(connectionNode))
        .Set("ownership", ownership)
        .Set("file", Trim(planName))
        .Set("path", MSProjectApplication->ActiveProject().FullName());
    if (const ConnectChoices* choices = RunningConnectChoices()) AddConnectChoices(intent, *choices);
    // The plan's file as the connect found it (saved just before): a plan saved since holds the planner's
    // later work, and the connect is then completed only by Connect Project.
    intent.Set("planfile", PlanFileStamp(MSProjectApplication->ActiveProject().FullName()));
    if (!JournalStep(intent)) {
        Err().Raise(1004, "", "The connection could not be recorded in the plan's journal.");
        return;
    }
    if (taken) {
        ForgetCutConnectTaken();
        CurrentProjectData->ProjectCode = Trim(project);
        CurrentProjectData->Plan = Trim(plan);
        CurrentProjectData->ConnectedCE = Trim(connectionNode);
        CurrentProjectData->ESProject = planName;
        const int32_t held = CurrentProjectData->determineCHBSOwnership(BOIConnector);
        if (Err().Number == 0 && held <= 0)
            Err().Raise(1004, "", "The connection Kova held for this plan is gone.");
        if (Err().Number == 0 && held != ownership)
            CurrentProjectData->updateCHBSOwnershipInKova(BOIConnector, ownership);
        CurrentProjectData->Ownership = ownership;
    } else {
        CurrentProjectData->updateConnectionInfoInKova(BOIConnector, project, plan, connectionNode, ownership,
                                                       planName);
    }
    {
        // Kova's answer either way: a refused connect made no link, and nothing of it is undone later.
        ErrObject answer = Err();
        // The link as Kova answered it: the next command undoes it only while Kova still shows it so.
        JournalStep(answer.Number == 0 ? JournalRecord(kJournalConnected).Set("ownership", CurrentProjectData->Ownership)
                                       : JournalRecord(kJournalConnectRefused));
        Err() = answer;
    }
    if (!connectionNode.empty()) return;

    // The plan's own structure is the connection: its top task names the connected element. The
    // recording's failure stays the one the caller sees unless a later step fails.
    ErrObject recorded = Err();
    // A connection that fails after its link was made takes the link back: the link alone would
    // refuse every later connect of the plan.
    const bool linked = recorded.Number == 0;
    auto failed = [&] {
        if (!linked) return;
        ErrObject failure = Err();
        const std::string connected = CurrentProjectData->ConnectedCE;
        CurrentProjectData->ConnectedCE = connectionNode;
        CurrentProjectData->disconnectKovaProject(BOIConnector, planName);
        CurrentProjectData->ConnectedCE = connected;
        Err() = failure;
    };
    int32_t topId = GetTopChargeElementTaskId();
    if (Err().Number != 0) return failed();
    // A failed selection leaves another row active: its code must not become the connected element.
    if (!SelectTaskRowById(*MSProjectApplication, topId)) {
        Err().Raise(1004, "", "The top charge-element task could not be selected.");
        return failed();
    }
    msp::Task top = MSProjectApplication->ActiveCell().Task();
    std::string code = top.Text1();
    if (Err().Number != 0) return failed();
    CurrentProjectData->ConnectedCE = Trim(code);
    Err() = recorded;
}

void DeleteConnectionProperties() {
    Err().Clear();
    if (!HaveApplication()) return;
    msp::Project plan = MSProjectApplication->ActiveProject();
    if (Err().Number != 0) return;
    msp::CustomDocumentProperties properties = plan.CustomDocumentProperties();
    for (const char* name : kConnectionProperties) {
        msp::DocumentProperty property = properties.Item(name);
        if (Err().Number == 0) property.Delete();
        Err().Clear();
    }
}

} // namespace Grantry
