#include "integration/connect/ConnectRun.h"

#include <cmath>
#include <filesystem>
#include <optional>

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/chargestructure/ConnectStructureStep.h"
#include "integration/chargestructure/SendChargeStructure.h"
#include "integration/chargestructure/SortOnChargeElementCode.h"
#include "integration/chargestructure/StandardChargeElements.h"
#include "integration/chargestructure/frmChargeElement.h"
#include "integration/connect/Calendars.h"
#include "integration/connect/LaborCostObjectsFile.h"
#include "integration/connect/ProjectDetails.h"
#include "integration/connect/ResourcesAndCostObjects.h"
#include "integration/connect/frmConnectProject.h"
#include "integration/connect/frmConnectionDetail.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/ConnectionDetailsCommand.h"
#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/StandardCECommand.h"
#include "integration/core/SynchronizeMasterData.h"
#include "integration/core/frmIntegrationStatus.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"
#include "platform/msproject/Model.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

using namespace platform::forms;
using KovaDataObjects::Trim;
using platform::automation::Err;
using platform::automation::ErrObject;
using platform::automation::Variant;

namespace {

constexpr char kCRLF[] = "\r\n";

// The progress window's label, repainted, and the same text in the log.
void Progress(const std::string& text) {
    ErrObject before = Err();
    frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
    status.lblStatus.Caption = text;
    status.lblStatus.Refresh();
    Err() = before;
    PrintLog(text);
}

platform::msproject::Application* App() {
    if (!MSProjectApplication) {
        Err().Raise(platform::automation::errors::ObjectNotSet);
        return nullptr;
    }
    return MSProjectApplication.get();
}

// The company the dialog shows into the plan's company property; a text that is no number is
// refused by the property and ignored, as the connection properties write the company again.
void WriteCompanyProperty(const std::string& company) {
    if (platform::msproject::Application* app = App()) {
        app->ActiveProject().CustomDocumentProperties().Item("KovaCompany").SetValue(Variant(company));
    }
}

void WriteProperties(ConnectChoices& c) {
    std::array<bool, 13>& t = c.transfer;
    Variant unused1, unused2, unused3;
    WriteConnectionProperties(t[0], t[1], t[2], t[3], t[4], t[5], t[6], c.matSubTask, c.labSubTask,
                              c.eqpSubTask, c.subSubTask, c.sunSubTask, c.scheduleBase, c.availabilityType,
                              c.createStructure, t[7], unused1, unused2, unused3, c.sort, t[8], t[9], t[10],
                              t[11], t[12]);
}

// The windows of the run go; the failure state stays as the run left it.
void CloseRunWindows(frmConnectProject* dialog) {
    ErrObject before = Err();
    // The node chooser goes first.
    UnloadForm<frmChargeElement>();
    if (dialog) dialog->Unload();
    UnloadForm<frmIntegrationStatus>();
    Err() = before;
}

const ConnectChoices* runningChoices = nullptr; // RunningConnectChoices

std::string Flags(std::initializer_list<bool> flags) {
    std::string text;
    for (bool flag : flags) text += flag ? '1' : '0';
    return text;
}

// A field of 0s and 1s of exactly `n` flags; false when it is not one.
bool FlagsOf(const JournalRecord& record, const char* name, size_t n, std::vector<bool>& flags) {
    const std::string text = record.Get(name);
    if (text.size() != n || text.find_first_not_of("01") != std::string::npos) return false;
    flags.clear();
    for (char c : text) flags.push_back(c == '1');
    return true;
}

// The plan is scheduled from the ERP project's start, as the planning program schedules a project
// from its start date: the tasks that bring no dates of their own take it, and the plan's start
// agrees with its tasks instead of staying the day the plan was made. A start without a time of day
// (the data library reads midnight as 00:00:01) begins at 08:00, as a new plan's does. Nothing when
// the ERP gives no start (the data library reads a start of 1901 or earlier, the ERP's empty date, as
// none), and a logged line either way when the plan cannot be scheduled from it.
std::optional<platform::automation::Date> ScheduleStart() {
    if (!CurrentProjectData) return std::nullopt;
    const platform::automation::Date given = CurrentProjectData->StartDate;
    if (given.IsZero()) {
        PrintLog("Kova Project " + CurrentProjectData->ProjectCode + " gives no start date (one of 1901 or earlier "
                 "reads as none); the plan keeps its own start.");
        return std::nullopt;
    }
    platform::automation::Date start = given;
    if (start.TimePart() * 86400.0 < 59.5)
        start = platform::automation::Date(std::floor(start.Serial()) + 8.0 / 24.0);
    if (!platform::msproject::detail::IsScheduleDate(start)) {
        PrintLog("The start " + platform::msproject::detail::ShownDate(given) + " of Kova Project " +
                 CurrentProjectData->ProjectCode + " is outside the dates Microsoft Project schedules " +
                 platform::msproject::detail::kScheduleDatesText + "; the plan keeps its own start.");
        return std::nullopt;
    }
    return start;
}

} // namespace

ConnectRunSteps& ConnectRunHooks() {
    static ConnectRunSteps steps;
    return steps;
}

std::string AvailabilityCalendarName(const std::string& availabilityType) {
    // The calendar transfer names the calendar of an empty type "CAVAILABLE"; "C" alone would name
    // a calendar that never exists, and setting it would fail the whole connection.
    const std::string type = Trim(availabilityType);
    return "C" + (type.empty() ? std::string("AVAILABLE") : type);
}

namespace {

// Kova refused the connection, and holds a link of this plan file to the very project, plan and node, which
// the plan records no connection to: a connect of a plan file of this name made it (this plan's cut off,
// whose journal is lost or was set aside, or another plan file's of the same name). Named, with what the
// plan asks for instead; nothing tells it for this plan's, so it is left as Kova holds it.
void NameLinkNotRecorded(const std::string& node) {
    if (!CurrentProjectData || !App()) return;
    ErrObject before = Err();
    KovaDataObjects::KovaProjectData data;
    data.ProjectCode = KovaDataObjects::Trim(CurrentProjectData->ProjectCode);
    data.Plan = KovaDataObjects::Trim(CurrentProjectData->Plan);
    data.ConnectedCE = KovaDataObjects::Trim(node);
    Err().Clear();
    data.ESProject = App()->ActiveProject().Name();
    Err().Clear();
    const LinkRow row = ReadLinkRow(data);
    if (row.kind == LinkRowKind::ThisPlan || row.kind == LinkRowKind::Damaged)
        PrintLog("   Kova holds an External Schedule link of " + data.ESProject + " to Kova Project " + data.ProjectCode +
                 " (plan " + data.Plan + ", charge element " + data.ConnectedCE + "), and this plan records no "
                 "connection: a connect of a plan file of this name made it, a run of this plan that was not saved "
                 "and whose journal is gone, or another plan file's. The link stays as Kova holds it: the plan was never "
                 "saved connected, and nothing tells the link for this plan's. The plan asks for a new connection, "
                 "which Kova refuses while it holds that link: an ERP administrator removes it (kova-erp unlink) where "
                 "it is not another plan file's.");
    Err() = before;
}

// The run after the dialog, for the dialog's choices or a cut connect's recorded ones (no dialog).
void RunConnectSteps(ConnectChoices choices, frmConnectProject* dialog) {
    const ConnectRunSteps& steps = ConnectRunHooks();
    struct Running {
        explicit Running(const ConnectChoices& c) { runningChoices = &c; }
        ~Running() { runningChoices = nullptr; }
    } running(choices);

    DefaultInstance<frmIntegrationStatus>().Show(vbModeless);
    Progress("Establishing Connection between Kova and Microsoft Project ...");

    Progress("Transferring OBS Elements ...");
    WriteObsElementsFile();

    Progress("Transferring Base Calendars ...");
    TransferBaseCalendars(choices.availabilityType, false);

    if (platform::msproject::Application* app = App())
        app->ActiveProject().SetCurrencySymbol(choices.currency);

    Progress("Transferring Resources/Cost Objects...");
    const std::array<bool, 13>& t = choices.transfer;
    if (steps.transferResourcesAndCostObjects)
        steps.transferResourcesAndCostObjects(choices.availabilityType,
                                              {t[0], t[1], t[2], t[3], t[5], t[6], t[8], t[9], t[11], t[12]});
    if (steps.writeLaborCostObjectsFile) steps.writeLaborCostObjectsFile(t[4], t[10]);

    WriteCompanyProperty(choices.company);

    if (t[7]) {
        Progress("Transferring Standard Charge Elements ...");
        if (steps.transferStandardChargeElements) steps.transferStandardChargeElements(choices.company);
    }

    std::string node = choices.node;
    RecordConnectionInKova(node);
    if (Err().Number != 0) {
        PrintLog(FormatErrorForLog(Err().Description));
        ErrObject failure = Err();
        NameLinkNotRecorded(node);
        MsgBox("Connection not established with Kova Project", vbOKOnly + vbCritical, kMessageTitle);
        MsgBox("A Connection can not be made to the selected Charge Element : " + node + kCRLF + kCRLF +
                   "Please check if any External Schedule links already exist for this project",
               vbOKOnly + vbCritical, kMessageTitle);
        Err() = failure;
        return CloseRunWindows(dialog);
    }

    WriteProperties(choices);
    UpdateCommandBarState();

    if (platform::msproject::Application* app = App()) {
        platform::msproject::ProjectSummaryInfoArgs args;
        args.Calendar = AvailabilityCalendarName(choices.availabilityType);
        args.Start = ScheduleStart();
        app->ProjectSummaryInfo(args);
    }

    if (choices.createStructure && steps.buildStructure) steps.buildStructure(choices);

    CloseRunWindows(dialog);
}

} // namespace

void RunConnect(frmConnectProject& dialog) {
    Err().Clear();
    ConnectChoices choices = dialog.GatherChoices();
    dialog.Hide();
    RunConnectSteps(choices, &dialog);
}

const ConnectChoices* RunningConnectChoices() {
    return runningChoices;
}

void AddConnectChoices(JournalRecord& record, const ConnectChoices& c) {
    const std::array<bool, 13>& t = c.transfer;
    record.Set("shown", c.node)
        .Set("ownershiptext", c.ownershipText)
        .Set("availability", c.availabilityType)
        .Set("transfer", Flags({t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12]}))
        .Set("subtasks", Flags({c.matSubTask, c.labSubTask, c.eqpSubTask, c.subSubTask, c.sunSubTask}))
        .Set("structure", Flags({c.createStructure}))
        .Set("sort", Flags({c.sort}))
        .Set("schedulebase", c.scheduleBase)
        .Set("currency", c.currency)
        .Set("kovastructure", Flags({c.defaultKovaStructure}))
        .Set("company", c.company);
}

bool ConnectChoicesOf(const JournalRecord& record, ConnectChoices& c) {
    std::vector<bool> transfer, subTasks, structure, sort, kovaStructure;
    if (!record.Has("shown") || !record.Has("ownershiptext") || !record.Has("schedulebase") ||
        !FlagsOf(record, "transfer", 13, transfer) || !FlagsOf(record, "subtasks", 5, subTasks) ||
        !FlagsOf(record, "structure", 1, structure) || !FlagsOf(record, "sort", 1, sort) ||
        !FlagsOf(record, "kovastructure", 1, kovaStructure))
        return false;
    c = ConnectChoices();
    c.node = record.Get("shown");
    c.ownershipText = record.Get("ownershiptext");
    c.ownership = platform::automation::CLng(Variant(record.Get("ownership")));
    if (Err().Number != 0 || (c.ownership != 1 && c.ownership != 2)) return Err().Clear(), false;
    c.availabilityType = record.Get("availability");
    for (size_t i = 0; i < 13; ++i) c.transfer[i] = transfer[i];
    c.matSubTask = subTasks[0], c.labSubTask = subTasks[1], c.eqpSubTask = subTasks[2];
    c.subSubTask = subTasks[3], c.sunSubTask = subTasks[4];
    c.createStructure = structure[0];
    c.sort = sort[0];
    c.scheduleBase = platform::automation::CLng(Variant(record.Get("schedulebase")));
    if (Err().Number != 0) return Err().Clear(), false;
    c.currency = record.Get("currency");
    c.defaultKovaStructure = kovaStructure[0];
    c.company = record.Get("company");
    return true;
}

std::string PlanFileStamp(const std::string& path) {
    std::error_code ec;
    const auto written = std::filesystem::last_write_time(path, ec);
    if (ec) return {};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    return std::to_string(written.time_since_epoch().count()) + ":" + std::to_string(size);
}

bool CompleteConnectTaken(const JournalRecord& connect) {
    const std::string project = connect.Get("project"), plan = connect.Get("plan"), node = connect.Get("node");
    const std::string what = "The connect of this plan to Kova Project " + project + " (plan " + plan +
                             ", charge element " + node + ") that Kova took for a run of this plan that was not saved";
    ConnectChoices choices;
    if (!CurrentProjectData || !App() || !ConnectChoicesOf(connect, choices)) {
        Err().Clear();
        LogStepFailure("   " + what + " cannot be completed here: its journal does not hold the choices it was "
                       "made with. Choose Connect Project: it takes the connection Kova holds for this plan.");
        return false;
    }
    if (connect.Has("planfile") && connect.Get("planfile") != PlanFileStamp(App()->ActiveProject().FullName())) {
        Err().Clear();
        // Kept for Connect Project, which then asks whether this plan takes Kova's connection.
        if (!connect.Has("savedsince"))
            JournalConclusion(JournalRecord(kJournalConcludedConnect).Set("as", kConcludedPlanSavedSince));
        Err().Clear();
        PrintLog("   " + what + " is not completed here: the plan was saved since, and what the planner did then "
                 "stands. Choose Connect Project to complete it with the choices wanted now; Kova keeps the "
                 "connection for this plan until then.");
        return false;
    }
    Err().Clear();
    PrintLog("   " + what + " is completed now, with the choices it was made with.");
    KovaDataObjects::KovaProjectData& data = *CurrentProjectData;
    // What the dialog read of the company and the project when the planner chose them.
    int32_t company = 0;
    std::string host;
    FetchConnectorProperties(company, host);
    Err().Clear();
    data.ProjectCode = project;
    FetchProjectInfo();
    if (Err().Number != 0) PrintLog(FormatErrorForLog(Err().Description));
    Err().Clear();
    data.ProjectCode = project;
    data.Plan = plan;
    data.TopCE = choices.node;
    data.Ownership = choices.ownership;
    if (!Trim(choices.node).empty()) data.getChBSFromKova(BOIConnector, choices.node);
    Err().Clear();
    // The properties a connect adds to the plan before its dialog.
    if (platform::msproject::Application* app = App()) {
        platform::msproject::CustomDocumentProperties properties = app->ActiveProject().CustomDocumentProperties();
        for (const DocumentPropertyDefinition& definition : IntegrationDocumentProperties()) {
            properties.Add(definition.name, false, definition.type, definition.initial);
            Err().Clear();
        }
    }
    Err().Clear();
    RunConnectSteps(choices, nullptr);
    if (Err().Number != 0) {
        PrintLog(std::string(kConnectFailedLine) + kCRLF);
        NoteCommandFailed(kConnectFailedLine);
        Err().Clear();
        return false;
    }
    Variant connected;
    std::string code;
    if (ReadDocumentProperty("KovaProject", connected)) code = platform::automation::CStr(connected);
    Err().Clear();
    PrintLog(kConnectEstablishedLine + code);
    SavePlanAndLog();
    return true;
}

void InstallConnectRun() {
    frmConnectProject::ConnectRun = [](frmConnectProject& dialog) { RunConnect(dialog); };
    ConnectRunHooks().writeLaborCostObjectsFile = WriteLaborCostObjectsFile;
    ConnectRunHooks().transferStandardChargeElements = TransferStandardChargeElements;
    ConnectRunHooks().buildStructure = [](const ConnectChoices& c) {
        BuildChargeStructureOnConnect(
            {c.ownershipText,
             c.defaultKovaStructure,
             c.node,
             {c.matSubTask, c.labSubTask, c.eqpSubTask, c.subSubTask, c.sunSubTask}});
    };
    InstallResourcesAndCostObjectsStep();
    InstallSortTasksOnChargeElementCode();
    ConnectStructureHooks().sendChargeStructureToKova = SendChargeStructureToKova;
    CompleteCutConnect() = CompleteConnectTaken;
}

void InstallConnectDialog() {
    InstallConnectRun();
    TransferStandardCEFile = TransferStandardChargeElements;
    TransferBaseCalendarsStep = TransferBaseCalendars;
    TransferResourcesAndCostObjectsStep = TransferResourcesAndCostObjects;
    WriteLaborCostObjectsFileStep = WriteLaborCostObjectsFile;
    ShowConnectionDetailsDialog = [] {
        DefaultInstance<frmConnectionDetail>().Show(vbModal);
        if (IsFormLoaded<frmConnectionDetail>()) UnloadForm<frmConnectionDetail>();
    };
    ShowConnectDialog = [] {
        DefaultInstance<frmConnectProject>().Show(vbModal);
        // A run that ended early (a task the structure step could not delete) leaves its windows
        // hidden or open; they go with the dialog's end, and its failure stays for connectProject.
        ErrObject before = Err();
        if (IsFormLoaded<frmConnectProject>()) UnloadForm<frmConnectProject>();
        UnloadForm<frmIntegrationStatus>();
        Err() = before;
    };
}

namespace {
// Wired in by the host that installs the integration; a fresh process has none.
const bool stateReset = AddProcessStateReset([] {
    ConnectRunHooks() = {};
});
} // namespace

} // namespace Grantry
