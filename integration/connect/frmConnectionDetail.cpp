/*
 * A dialog that shows and saves the settings linking a plan to the ERP, kept as document
 * properties of the plan. The constructor sets captions, list rows and event handlers. Form_Load
 * refuses a plan whose link row belongs to another plan or is damaged, fills the availability
 * types from the ERP, then FillFromProperties copies each property into its control and leaves a
 * control untouched when its property is missing or does not convert. cmdOK_Click checks the
 * ownership text, asks for confirmation when ownership moves between the two sides, writes every
 * setting back and unloads. rememberedOwnership_ is set to 0 on load and to the combo's code each
 * time the combo gains focus, and the save compares it with the chosen code.
 */
#include "integration/connect/frmConnectionDetail.h"

#include <array>
#include <string>

#include "dataobjects/KovaProjectData.h"
#include "integration/connect/ProjectDetails.h"
#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

using namespace platform::forms;
using platform::automation::Err;
using platform::automation::ErrObject;
using platform::automation::Variant;

namespace {

// The ownership texts below are both shown in the combo and matched back by OwnershipCode, so a
// change must keep the two uses equal.
constexpr char kCRLF[] = "\r\n";
constexpr char kKova[] = "Kova";
constexpr char kMsP[] = "MsP";
constexpr char kTransferToKova[] = "Transfer to Kova";
constexpr char kTransferToMsP[] = "Transfer to MsP";

struct ResourceEntry {
    const char* caption;
    const char* property;
};
// Row i of lstResourceType is entry i here. Load and save both rely on this index, so reordering
// entries moves which property each row reads and writes.
constexpr std::array<ResourceEntry, 13> kResourceEntries{{
    {"Equipment", "KovaTransferEquipment"},
    {"Trade Groups", "KovaTransferTradegroup"},
    {"Employees", "KovaTransferEmployee"},
    {"Material", "KovaTransferItem"},
    {"Labor", "KovaTransferLabor"},
    {"Subcontracting", "KovaTransferSubContracting"},
    {"Sundry", "KovaTransferSundry"},
    {"Standard Charge Elements", "KovaTransferStandardChargeElement"},
    {"ProjectEquipment", "KovaTransferProjectEquipment"},
    {"ProjectMaterial", "KovaTransferProjectItem"},
    {"ProjectLabor", "KovaTransferProjectLabor"},
    {"ProjectSubcontracting", "KovaTransferProjectSubContracting"},
    {"ProjectSundry", "KovaTransferProjectSundry"},
}};

constexpr char kOwnershipNotInList[] = "Please choose the Ownership from the list";

// The ownership code of a combo text; 0 for any other text.
int32_t OwnershipCode(const std::string& text) {
    // The codes are the ones stored in OwnershipChBSAndBudgQty: 1 and 4 are the Kova-side pair, 2
    // and 3 the MsP-side pair.
    if (text == kKova) return 1;
    if (text == kMsP) return 2;
    if (text == kTransferToKova) return 3;
    if (text == kTransferToMsP) return 4;
    return 0;
}

// The property converted as asked; false (the error state cleared) when it is missing or does not
// convert, so that the control keeps what it shows.
bool ReadText(const char* name, std::string& out) {
    Variant value;
    if (!ReadDocumentProperty(name, value)) return false;
    std::string text = platform::automation::CStr(value);
    // The comma expression clears the error and then yields false, leaving out unchanged.
    if (Err().Number != 0) return Err().Clear(), false;
    out = std::move(text);
    return true;
}
// Same pattern as ReadText, for a whole number through CLng.
bool ReadLong(const char* name, int32_t& out) {
    Variant value;
    if (!ReadDocumentProperty(name, value)) return false;
    int32_t number = platform::automation::CLng(value);
    if (Err().Number != 0) return Err().Clear(), false;
    out = number;
    return true;
}
// Same pattern again, for a flag through CBool.
bool ReadFlag(const char* name, bool& out) {
    Variant value;
    if (!ReadDocumentProperty(name, value)) return false;
    bool flag = platform::automation::CBool(value);
    if (Err().Number != 0) return Err().Clear(), false;
    out = flag;
    return true;
}

void ShowText(TextBox& box, const char* name) {
    std::string text;
    // The box keeps its text when the property cannot be read.
    if (ReadText(name, text)) box.SetText(text);
}

// Emptied first; a date property that is empty or the zero date shows nothing.
void ShowDate(TextBox& box, const char* name) {
    box.SetText({});
    Variant value;
    if (!ReadDocumentProperty(name, value) || value.IsEmpty()) return;
    platform::automation::Date date = platform::automation::CDate(value);
    // A date that does not convert clears the error and leaves the box empty.
    if (Err().Number != 0) return Err().Clear();
    if (date == platform::automation::Date{}) return;
    box.SetText(platform::automation::DateText(date));
}

void ShowCheck(CheckBox& box, const char* name) {
    bool flag = false;
    if (ReadFlag(name, flag)) box.SetValue(flag ? vbChecked : vbUnchecked);
}

// True selects the sub task button and false the resource assignment one. An unreadable property
// changes neither.
void ShowSubTask(OptionButton& subTask, OptionButton& resourceAssignment, const char* name) {
    bool flag = false;
    if (!ReadFlag(name, flag)) return;
    (flag ? subTask : resourceAssignment).SetValue(true);
}

void SaveFlag(const char* name, bool flag) {
    WriteDocumentProperty(name, Variant(flag));
}

} // namespace

frmConnectionDetail::frmConnectionDetail() : Form("frmConnectionDetail", "Kova Connection Details") {
    // Tabs are added in this order, which ShowFrameOfTab maps to 1, 2 and 3.
    tsrConnectionDetails.Tabs().Add("&Connection");
    tsrConnectionDetails.Tabs().Add("&Resources");
    tsrConnectionDetails.Tabs().Add("&Budget/Schedule");

    lblCompanyNumber.Caption = "Company";
    lblKovaProject.Caption = "Kova Project";
    lblBudgetCombination.Caption = "Budget Combination";
    lblDescription.Caption = "Description";
    lblStartDate.Caption = "Start Date";
    lblFinishDate.Caption = "Finish Date";
    lblPlan.Caption = "Plan";
    lblConnectionNode.Caption = "Connection Node";
    lblKovaBaseline.Caption = "Kova Baseline";
    lblOwnership.Caption = "Ownership of ChBS and Budget Quantities in";

    lblResourceType.Caption = "Transfer Resources / Cost Objects to Project";
    // Simple multi-select lets each row be toggled on its own, one per transfer flag.
    lstResourceType.MultiSelect = vbMultiSelectSimple;
    for (const ResourceEntry& entry : kResourceEntries)
        lstResourceType.AddItem(entry.caption);
    fraCalendars.Caption = "Resource Calendars";
    lblAvailabilityType.Caption = "Availability Type";

    lblDateType.Caption = "Schedule based on";
    // Row 0 is scheduled dates and row 1 early dates; the save stores ListIndex + 1, so
    // KovaScheduleBase 1 means scheduled and 2 means early.
    cboDateType.AddItem("Scheduled Dates");
    cboDateType.AddItem("Early Dates");
    fraBudgetLines.Caption = "Create Budget Lines as";
    lblSubTask.Caption = "Sub Task";
    lblResAssgn.Caption = "Resource Assignment";
    lblMat.Caption = "Material";
    lblLab.Caption = "Labor";
    lblEqp.Caption = "Equipment";
    lblSub.Caption = "Subcontracting";
    lblSun.Caption = "Sundry";
    fraProcessOptions.Caption = "Process Options";
    chkCreateTask.Caption = "Create tasks from Charge Breakdown Structure and Budget Lines";
    chkDeleteBudgetLines.Caption = "Delete Budget Line when Task is deleted in MS Project";
    chkDeleteTask.Caption = "Delete Task when Budget Line is deleted in Kova ";
    ChkDeleteKovaCETask.Caption = "Delete Task when ChargeElement is  deleted in Kova";
    chkSort.Caption = "Sort Activities based on Charge Element Code";

    cmdOK.Caption = "&Save";
    cmdCancel.Caption = "Cancel";
    // Leaving the dialog must not wait for a valid availability type.
    cmdCancel.Cancel = true;

    // Each handler captures this and forwards to the member of the same name.
    tsrConnectionDetails.Click = [this] { tsrConnectionDetails_Click(); };
    cmbOwnership.GotFocus = [this] { cmbOwnership_GotFocus(); };
    cboAvailabilityType.Validate = [this](bool& Cancel) { cboAvailabilityType_Validate(Cancel); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmConnectionDetail::Form_Load() {
    ShowFrameOfTab(1);
    // A save without the combo ever gaining focus compares from 0, which matches no change of
    // side, so no question is asked.
    rememberedOwnership_ = 0;

    Err().Clear();
    // The link is checked only when project data and the application both exist; otherwise loading
    // goes straight on.
    if (CurrentProjectData && MSProjectApplication) {
        // The active plan's name is stored before the link row is read, and the row is judged
        // against it.
        CurrentProjectData->ESProject = MSProjectApplication->ActiveProject().Name();
        Err().Clear();
        const LinkRow row = ReadLinkRow(*CurrentProjectData);
        if (row.kind == LinkRowKind::OtherPlan || row.kind == LinkRowKind::Damaged) {
            // A link of another plan or a damaged link is refused with a message, and the form
            // unloads before any control is filled.
            MsgBox(LinkRowRefusal(*CurrentProjectData, row), vbOKOnly + vbCritical, kMessageTitle);
            Unload();
            return;
        }
    }

    KovaDataList types = FetchAvailabilityTypes();
    if (Err().Number != 0) {
        // The command opens no log: without one the line is dropped.
        ErrObject failure = Err();
        platform::os::PrintLine(platform::os::LogFileNumber, LogText(failure.Description));
        Err().Clear();
    } else if (types) {
        for (const auto& type : *types)
            cboAvailabilityType.AddItem(type->Code);
    }

    FillFromProperties();
    // Errors left by filling are cleared so they do not reach the caller.
    Err().Clear();
}

void frmConnectionDetail::FillFromProperties() {
    ShowText(txtCompanyNumber, "KovaCompany");
    ShowText(txtKovaProject, "KovaProject");
    int32_t combination = 0;
    if (ReadLong("KovaProjectBudgetCombination", combination)) {
        static constexpr const char* kCombinations[] = {"Element / Element", "Element / Activity",
                                                        "Activity / Activity"};
        // Only 1 to 3 have a text, e.g. 2 shows "Element / Activity"; any other value leaves the
        // box as it was.
        if (combination >= 1 && combination <= 3)
            txtBudgetCombination.SetText(kCombinations[combination - 1]);
    }
    for (size_t i = 0; i < kResourceEntries.size(); ++i) {
        bool flag = false;
        // A row whose flag property is missing keeps its current selection.
        if (ReadFlag(kResourceEntries[i].property, flag))
            lstResourceType.SetSelected(static_cast<int>(i), flag);
    }
    int32_t scheduleBase = 0;
    if (ReadLong("KovaScheduleBase", scheduleBase)) {
        // Property 1 selects row 0. The read helpers treat any nonzero error as their own failure,
        // so an error left by this index would make the next property read be dropped, hence the
        // clear.
        cboDateType.SetListIndex(scheduleBase - 1);
        Err().Clear();
    }
    std::string availabilityType;
    if (ReadText("KovaAvailabilityType", availabilityType)) cboAvailabilityType.SetText(availabilityType);
    ShowSubTask(optMatSubTask, optMatResAssgn, "KovaMatBudgLnAsSubTask");
    ShowSubTask(optLabSubTask, optLabResAssgn, "KovaLabBudgLnAsSubTask");
    ShowSubTask(optEqpSubTask, optEqpResAssgn, "KovaEqpBudgLnAsSubTask");
    ShowSubTask(optSubSubTask, optSubResAssgn, "KovaSubBudgLnAsSubTask");
    ShowSubTask(optSunSubTask, optSunResAssgn, "KovaSunBudgLnAsSubTask");
    ShowCheck(chkCreateTask, "KovaTransferChargeStructure");
    ShowCheck(chkDeleteBudgetLines, "DeleteKovaBudgetLine");
    ShowCheck(chkDeleteTask, "DeleteKovaMSPTask");
    ShowCheck(ChkDeleteKovaCETask, "DeleteMSPCETask");
    // The sort flag comes from GetSortTasksOnCECode, not a direct property read, though the save
    // writes SortTasksOnCECode.
    chkSort.SetValue(GetSortTasksOnCECode() ? vbChecked : vbUnchecked);
    // Cleared for the same reason as after the schedule base, before ownership is read.
    Err().Clear();

    int32_t ownership = 0;
    if (ReadLong("OwnershipChBSAndBudgQty", ownership)) {
        // The combo offers only the two texts of the current side. For example, 4 gives Kova and
        // Transfer to MsP with the second chosen. A value outside 1 to 4 leaves it empty.
        cmbOwnership.Clear();
        if (ownership == 1 || ownership == 4) {
            cmbOwnership.AddItem(kKova);
            cmbOwnership.AddItem(kTransferToMsP);
            cmbOwnership.SetListIndex(ownership == 1 ? 0 : 1);
        } else if (ownership == 2 || ownership == 3) {
            cmbOwnership.AddItem(kMsP);
            cmbOwnership.AddItem(kTransferToKova);
            cmbOwnership.SetListIndex(ownership == 2 ? 0 : 1);
        }
    }
    ShowText(txtDescription, "KovaProjectDescription");
    ShowDate(txtStartDate, "KovaProjectStartDate");
    ShowDate(txtFinishDate, "KovaProjectFinishDate");
    ShowText(txtPlan, "KovaProjectPlan");
    ShowText(txtConnectionNode, "KovaConnectionNode");
    ShowText(txtKovaBaseline, "KovaBaseline");
}

void frmConnectionDetail::ShowFrameOfTab(int tab) {
    // Any value other than 2 or 3 falls back to the first tab, so exactly one frame is ever
    // visible.
    if (tab != 2 && tab != 3) tab = 1;
    fraConnection.Visible = tab == 1;
    fraResource.Visible = tab == 2;
    fraBudgetSchedule.Visible = tab == 3;
}

void frmConnectionDetail::tsrConnectionDetails_Click() {
    ShowFrameOfTab(tsrConnectionDetails.SelectedIndex());
}

void frmConnectionDetail::cmbOwnership_GotFocus() {
    // Text that names no ownership keeps the code remembered before.
    if (int32_t code = OwnershipCode(cmbOwnership.Text())) rememberedOwnership_ = code;
}

void frmConnectionDetail::cboAvailabilityType_Validate(bool& Cancel) {
    if (cboAvailabilityType.ListIndex() == -1) {
        // Typed text is matched against the list entries so a valid type typed by hand counts as
        // chosen.
        int match = cboAvailabilityType.FindEntry(cboAvailabilityType.Text());
        if (match >= 0) cboAvailabilityType.SetListIndex(match);
    }
    // Empty text passes; text naming no listed type is refused, and Cancel keeps the focus in the
    // combo.
    if (cboAvailabilityType.ListIndex() == -1 && !cboAvailabilityType.Text().empty()) {
        MsgBox("Select an existing Availability Type", vbOKOnly, kProgramTitle);
        Cancel = true;
    }
}

void frmConnectionDetail::cmdOK_Click() {
    // The ownership is read from the text alone; a typed text that names none is refused rather than
    // taken for the ERP's, which would record a transfer nobody was asked about.
    const int32_t chosen = OwnershipCode(cmbOwnership.Text());
    if (chosen == 0) {
        MsgBox(kOwnershipNotInList, vbOKOnly + vbExclamation, kMessageTitle);
        return;
    }

    // from is the code the combo showed when it last gained focus, or 0 if it never did.
    const int32_t from = rememberedOwnership_;
    std::string question;
    // Kova to Transfer to MsP (1 to 4) or Transfer to Kova to MsP (3 to 2) moves ownership to MsP.
    // For example, from 1 with 4 chosen asks this question, while 1 with 1 chosen asks nothing.
    if ((from == 1 && chosen == 4) || (from == 3 && chosen == 2)) {
        question = std::string("Changes to ChBS and Budget Line quantities in Kova ") +
                   "will be lost upon synchronization since the ownership is being " + "transferred to MsP " +
                   kCRLF + kCRLF + "This action will cause buttons for insertion and modification of " +
                   "ChBS to be enabled " + kCRLF + kCRLF + "Continue with Save ?";
    } else if ((from == 2 && chosen == 3) || (from == 4 && chosen == 1)) {
        question = std::string("Changes to ChBS and Budget Line quantities in MsP ") +
                   "will be lost upon synchronization since the ownership is being " +
                   "transferred to Kova " + kCRLF + kCRLF +
                   "This action will cause buttons for insertion and modification of " +
                   "ChBS to be disabled " + kCRLF + kCRLF + "Continue with Save ?";
    }
    // Cancel returns before any property is written, so the dialog stays open with nothing saved.
    if (!question.empty() && MsgBox(question, vbOKCancel, kMessageTitle) == vbCancel) return;

    for (size_t i = 0; i < kResourceEntries.size(); ++i) {
        SaveFlag(kResourceEntries[i].property, lstResourceType.Selected(static_cast<int>(i)));
        // An error from one write is cleared so it does not stay set for the writes after it.
        Err().Clear();
    }
    // Early Dates (row 1) is stored as 2; with no row chosen, ListIndex -1 stores 0.
    WriteDocumentProperty("KovaScheduleBase", Variant(static_cast<int32_t>(cboDateType.ListIndex() + 1)));
    // The text is stored as it stands, which the validation has left empty or naming a listed
    // type.
    WriteDocumentProperty("KovaAvailabilityType", Variant(cboAvailabilityType.Text()));
    SaveFlag("KovaMatBudgLnAsSubTask", optMatSubTask.Value());
    SaveFlag("KovaLabBudgLnAsSubTask", optLabSubTask.Value());
    SaveFlag("KovaEqpBudgLnAsSubTask", optEqpSubTask.Value());
    SaveFlag("KovaSubBudgLnAsSubTask", optSubSubTask.Value());
    SaveFlag("KovaSunBudgLnAsSubTask", optSunSubTask.Value());
    SaveFlag("KovaTransferChargeStructure", chkCreateTask.Value() == vbChecked);
    SaveFlag("DeleteKovaBudgetLine", chkDeleteBudgetLines.Value() == vbChecked);
    SaveFlag("DeleteKovaMSPTask", chkDeleteTask.Value() == vbChecked);
    SaveFlag("DeleteMSPCETask", ChkDeleteKovaCETask.Value() == vbChecked);
    SaveFlag("SortTasksOnCECode", chkSort.Value() == vbChecked);
    // Writes the same code checked at the top, which is nonzero here.
    if (int32_t code = OwnershipCode(cmbOwnership.Text()))
        WriteDocumentProperty("OwnershipChBSAndBudgQty", Variant(code));

    // The command bar state is refreshed from the newly written settings before the dialog closes.
    UpdateCommandBarState();
    Err().Clear();
    Unload();
}

void frmConnectionDetail::cmdCancel_Click() {
    Unload();
}

} // namespace Grantry
