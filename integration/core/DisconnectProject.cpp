// The disconnect command: the ERP forgets the plan's schedule link, the plan forgets its connection.
#include <memory>

#include "dataobjects/KovaConnection.h"
#include "dataobjects/KovaProjectData.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace automation = platform::automation;
namespace msp = platform::msproject;
using automation::Err;
using namespace platform::forms;

namespace {

constexpr char kDisconnectTitle[] = "Disconnect Microsoft Project from Kova Project...";

// The active plan's property as text, or "" (the error state cleared).
std::string PlanProperty(const char* name) {
    Err().Clear();
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item(name).Value();
    std::string text = Err().Number == 0 ? automation::CStr(value) : std::string();
    Err().Clear();
    return text;
}

std::string PlanFileName() {
    Err().Clear();
    std::string name = MSProjectApplication->ActiveProject().Name();
    Err().Clear();
    return name;
}

// Deletes what is left of the integration's properties, each one on its own. Removal in order stops
// at the first property the plan lacks (a plan of an older release, one edited by hand); after the
// ERP link is gone the plan must not stay connected because of that.
void DeleteRemainingProperties() {
    Err().Clear();
    msp::CustomDocumentProperties properties =
        MSProjectApplication->ActiveProject().CustomDocumentProperties();
    for (const DocumentPropertyDefinition& definition : IntegrationDocumentProperties()) {
        Err().Clear();
        msp::DocumentProperty property = properties.Item(definition.name);
        if (Err().Number == 0) property.Delete();
    }
    Err().Clear();
}

// A property an earlier release kept in the plan beside the integration's own (a recovered baseline's
// mark): a disconnected plan keeps nothing of the integration.
void DeleteLegacyProperties() {
    Err().Clear();
    msp::DocumentProperty mark =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaBaselineRecovered");
    if (Err().Number == 0) mark.Delete();
    Err().Clear();
}

// The company check of the disconnection. A connected plan that names no company (its property lost,
// empty, not a number or 0) is taken for one of the connection's company, as the standard charge
// elements command does, so that it can still be disconnected; a plan naming another company, or one
// never connected, is refused as before.
bool CheckDisconnectCompany() {
    if (KovaDataObjects::Trim(PlanProperty("KovaProject")).empty()) return CheckProjectCompany();
    Err().Clear();
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaCompany").Value();
    automation::Variant number(KovaDataObjects::Trim(Err().Number == 0 ? automation::CStr(value) : ""));
    const bool namesCompany =
        Err().Number == 0 && number.IsNumeric() && automation::CDbl(number) != 0 && Err().Number == 0;
    Err().Clear();
    if (namesCompany) return CheckProjectCompany();
    if (!CheckKovaRelease()) return false;
    BOIConnector = KovaDataObjects::Trim(CurrentConnection->Connector);
    return true;
}

} // namespace

void KovaMSP::disconnectProject() {
    AttachMSProject();
    if (!MSProjectApplication) return ReleaseCommandObjects();
    if (!RequireOpenPlan() || !RequireSavablePlan()) return ReleaseCommandObjects();

    if (MsgBox("Disconnect the active MsP Project from Kova ?",
               vbYesNo + vbQuestion + vbDefaultButton2 + vbMsgBoxSetForeground, kMessageTitle) == vbYes &&
        OpenKovaConnection() && CheckDisconnectCompany()) {
        frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
        status.Show(vbModeless);
        Err().Clear();

        CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
        LoadProjectDataFromProperties();
        const std::string project = PlanProperty("KovaProject");

        status.lblStatus.Caption = "Disconnecting from Kova Project " + project + "...";
        status.lblStatus.Refresh();
        Err().Clear();

        OpenCommandLog(kDisconnectTitle);
        Err().Clear();
        if (!FinishEarlierRun()) {
            CloseCommandLog();
            UnloadForm<frmIntegrationStatus>();
            Err().Clear();
            return ReleaseCommandObjects();
        }
        // Recorded first: a disconnect Kova takes whose plan is then not saved leaves the plan connected
        // and Kova without its link, which the next command names.
        const std::string erpPlan = PlanProperty("KovaProjectPlan");
        if (!JournalStep(JournalRecord(kJournalDisconnect)
                             .Set("project", KovaDataObjects::Trim(project))
                             .Set("plan", KovaDataObjects::Trim(erpPlan))
                             .Set("file", PlanFileName()))) {
            NoteCommandFailed("Disconnect from KovaProject : " + project + " Aborted... ");
            CloseCommandLog();
            UnloadForm<frmIntegrationStatus>();
            Err().Clear();
            return ReleaseCommandObjects();
        }
        // Kova took the earlier run's disconnect: the link it holds for this plan file now, if any, was
        // made since (another file of that name connected) and is not this plan's to remove.
        bool takenBefore = false;
        for (const JournalRecord& r : FinishedThisCommand()) takenBefore = takenBefore || r.kind == kJournalDisconnected;
        if (takenBefore) {
            CurrentProjectData->Valid_Project = true;
            Err().Clear();
            PrintLog("   Kova is not asked again: it removed the plan's link in the earlier run.");
        } else {
            CurrentProjectData->disconnectKovaProject(BOIConnector, PlanFileName());
        }
        // The ERP call's own failure, kept before the message and the log touch the error state.
        const automation::ErrObject failure = Err();
        if (CurrentProjectData->Valid_Project && failure.Number == 0)
            JournalStep(JournalRecord(kJournalDisconnected).Set("project", KovaDataObjects::Trim(project)));
        Err() = failure;
        if (!CurrentProjectData->Valid_Project) {
            MsgBox(NotThisPlansLinkText(*CurrentProjectData), vbOKOnly + vbCritical, kMessageTitle);
            PrintLog("Disconnect from KovaProject : " + project + " Aborted... ");
            NoteCommandFailed("Disconnect from KovaProject : " + project + " Aborted... ");
        } else if (failure.Number == 0) {
            PrintLog("Disconnected from KovaProject : " + project);
            RemoveCustomDocumentProperties();
            if (Err().Number != 0) DeleteRemainingProperties();
            DeleteLegacyProperties();
            Err().Clear();
            UpdateCommandBarState();
            SavePlanAndLog();
        } else {
            PrintLog(FormatErrorForLog(failure.Description));
            NoteCommandFailed(FormatErrorForLog(failure.Description));
        }
        Err().Clear();
        CloseCommandLog();
        UnloadForm<frmIntegrationStatus>();
        Err().Clear();
    }
    Err().Clear();

    if (IsServerProject()) DeleteProjectSideFiles();
    Err().Clear();
    ReleaseCommandObjects();
}

void FinishDisconnectRecords(const std::vector<JournalRecord>& records) {
    const JournalRecord* intent = nullptr;
    bool answered = false;
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalDisconnect) intent = &r, answered = false;
        if (r.kind == kJournalDisconnected) answered = true;
    }
    if (!intent || !MSProjectApplication) return;
    const std::string project = KovaDataObjects::Trim(PlanProperty("KovaProject"));
    if (project.empty()) return; // the plan was saved disconnected
    const std::string run = "The disconnect from Kova Project " + project + " of a run of this plan that was not saved";
    if (!answered) {
        // Kova's answer was not recorded: Kova is asked whether it still holds the plan's link.
        auto data = std::make_shared<KovaDataObjects::KovaProjectData>();
        data->ProjectCode = project;
        data->Plan = KovaDataObjects::Trim(PlanProperty("KovaProjectPlan"));
        data->ConnectedCE = KovaDataObjects::Trim(PlanProperty("KovaConnectionNode"));
        data->ESProject = PlanFileName();
        const LinkRow row = ReadLinkRow(*data);
        if (row.kind == LinkRowKind::ReadFailed) {
            LogStepFailure("   A run of this plan that was not saved could not be finished: " +
                           FormatErrorForLog(row.failure));
            // Not known: nothing may act on the plan as if it were connected, nor say that Kova took it.
            NoteEarlierDisconnectUnknown(row.failure);
            return;
        }
        // This plan file's link is held whatever ownership it records, a damaged one too.
        if (row.kind == LinkRowKind::ThisPlan || row.kind == LinkRowKind::Damaged) {
            PrintLog("   " + run + " has no answer from Kova, and Kova still holds the External Schedule link of " +
                     data->ESProject + " to project " + project + ", plan " + data->Plan + ", charge element " +
                     data->ConnectedCE + ": Kova did not take it, and the plan stays connected.");
            return;
        }
        PrintLog("   " + run + " has no answer from Kova, and Kova holds no External Schedule link of " +
                 data->ESProject + " to project " + project + ", plan " + data->Plan + ", charge element " +
                 data->ConnectedCE + ": Kova took it.");
    }
    NoteEarlierDisconnectTaken();
    FinishedThisCommand().push_back(JournalRecord(kJournalDisconnected).Set("project", project));
    PrintLog("   " + run + " was taken by Kova: Kova no longer holds the plan's link, and the plan is still "
             "connected here. Choose Disconnect again to finish it; the plan is then saved without its connection.");
    Err().Clear();
}

} // namespace Grantry
