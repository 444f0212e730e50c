/*
 * Edits one budget line of an MS Project plan, kept as a task or assignment under a coded
 * charge-element task. On load the dialog takes the active cell's task, finds its charge element,
 * reads the plan's sub-task and ownership properties, and shows the stored link state, cost type,
 * cost object, quantity and employee. The GotFocus handlers record earlier values, the Click and
 * Validate handlers keep fields enabled and refill lists, and every change passes through
 * CheckInputData to enable OK. OK stores the line as a new subtask, in the shown task's text
 * fields, or as a resource assignment. Along the way SelectedTask and SavedTask name the task
 * being worked on, LoadedLinkValue holds the state as loaded, and FilledCostType records which
 * cost type the lists hold.
 */
#include "integration/budgetdialogs/frmKovabdglines.h"

#include "dataobjects/LibrarySupport.h"
#include "integration/budget/BudgetJournal.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/frmConvertResAssgn.h"
#include "integration/budgetdialogs/BudgetDialogSupport.h"
#include "integration/core/BudgetLineDetailsCommand.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/TaskRows.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace automation = platform::automation;
namespace msp = platform::msproject;
using automation::Err;
using automation::Variant;
using KovaDataObjects::Trim;
using namespace platform::forms;

namespace {

// The three Validate handlers have a title of their own.
constexpr char kValidateTitle[] = "KovaProject - MS Project Integration";

// Names compared against cmbLnkType.Text() to tell the link state from the shown text.
const std::string kLinkExists = LinkStateName(kLinkStateLinkExists);
const std::string kNoLink = LinkStateName(kLinkStateNoLink);

// A new task added by the dialog is indented or outdented into place; a level that cannot be reached
// stops the walk rather than looping for ever.
constexpr int kMaxOutlineSteps = 100;

// Null when no MS Project application is attached, and every caller checks for that first.
msp::Application* App() {
    return MSProjectApplication.get();
}

// Does nothing without an application or with an empty task.
void SelectTaskRow(const msp::Task& task) {
    if (!App() || !task) return;
    Grantry::SelectTaskRow(*App(), task);
}

// Whether an entry of the list equals the text, both without their outer blanks. An empty text
// matches no entry.
bool HasEntry(const ListControl& list, const std::string& text) {
    const std::string wanted = Trim(text);
    if (wanted.empty()) return false;
    for (int i = 0; i < list.ListCount(); ++i)
        if (Trim(list.List(i)) == wanted) return true;
    return false;
}

// The code (Text2) of the employee or trade-group resource of exactly this name; false when the plan
// has none.
bool PersonResourceCode(const std::string& name, std::string& code) {
    // Only names IsPersonResourceName accepts are looked up. The name read back must match in
    // full, and `code` is left unchanged when no match is found.
    if (!App() || !IsPersonResourceName(name)) return false;
    const msp::Resource resource = App()->ActiveProject().Resources().Item(name);
    const bool found = Err().Number == 0 && resource && resource.Name() == name;
    if (found) code = Trim(resource.Text2());
    Err().Clear();
    return found;
}

// A Yes/No plan property that is absent or does not convert counts as false, and the conversion
// error is cleared.
bool ReadFlagProperty(const char* name) {
    Variant value;
    if (!ReadDocumentProperty(name, value)) return false;
    bool flag = automation::CBool(value);
    if (Err().Number != 0) return Err().Clear(), false;
    return flag;
}

} // namespace

frmKovabdglines::frmKovabdglines() : Form("frmKovabdglines", "Kova Budget Details") {
    fraBudgetLineInformation.Caption = "Budget Line Information";
    lblLinkedCE.Caption = "Linked Charge Element";
    lblLnkType.Caption = "Link Type ";
    lblBudgetLine.Caption = "Budget Line Number ";
    fraBudgetData.Caption = "Budget Data";
    lblCostType.Caption = "Cost Type";
    lblCostObj.Caption = "Cost Object Code";
    lblBudgetQuantity.Caption = "Quantity";
    lblEmpTrg.Caption = "Employee/Trade Group";
    fraInsertAs.Caption = "Insert As";
    optSubtask.Caption = "Sub Task";
    optResAssgnt.Caption = "Resource Assignment";
    cmdOK.Caption = "&OK";
    cmdCancel.Caption = "&Cancel";
    cmdMore.Caption = "&More...";
    // The linked charge element and the line number are shown, not typed.
    txtLinkedCE.Enabled = false;
    txtBudgetLine.Enabled = false;
    // The list order matches kLinkIndexNoLink, kLinkIndexCreate and kLinkIndexExists, so a stored
    // link value n sits at index n-1.
    for (const char* state : {kLinkStateNoLink, kLinkStateCreate, kLinkStateLinkExists})
        cmbLnkType.AddItem(LinkStateName(state));
    for (const BudgetCostType& type : BudgetCostTypes())
        cmbCostType.AddItem(type.name);

    // The index held on entry lets cmbLnkType_Click put back a choice the user may not make.
    cmbLnkType.GotFocus = [this] { PreviousLinkIndex = static_cast<int16_t>(cmbLnkType.ListIndex()); };
    cmbLnkType.Click = [this] { cmbLnkType_Click(); };
    cmbCostType.Click = [this] { cmbCostType_Click(); };
    cmbCostType.Validate = [this](bool& Cancel) { cmbCostType_Validate(Cancel); };
    // These texts are compared later to tell whether the cost object or the employee changed while
    // the dialog was open.
    cmbCostObj.GotFocus = [this] { PreviousCostObjectText = cmbCostObj.Text(); };
    cmbCostObj.Click = [this] { cmbCostObj_Click(); };
    cmbCostObj.Validate = [this](bool& Cancel) { cmbCostObj_Validate(Cancel); };
    cmbEmpTrg.GotFocus = [this] { PreviousEmpTrgText = cmbEmpTrg.Text(); };
    cmbEmpTrg.Click = [this] { cmbEmpTrg_Click(); };
    cmbEmpTrg.Validate = [this](bool& Cancel) { cmbEmpTrg_Validate(Cancel); };
    // Every edit of the quantity re-checks whether OK may be pressed.
    txtBudgetQuantity.Change = [this] { CheckInputData(); };
    txtBudgetQuantity.KeyPress = [this](int16_t& KeyAscii) { txtBudgetQuantity_KeyPress(KeyAscii); };
    cmdOK.Click = [this] { cmdOK_Click(); };
    cmdCancel.Click = [this] { Unload(); };
    cmdMore.Click = [this] { cmdMore_Click(); };
}

void frmKovabdglines::GetConnectProjectCustomProperties() {
    // One property per cost type, in the order of the kCostIndex constants.
    static constexpr const char* kSubTaskProperties[] = {"KovaMatBudgLnAsSubTask", "KovaLabBudgLnAsSubTask",
                                                         "KovaEqpBudgLnAsSubTask", "KovaSubBudgLnAsSubTask",
                                                         "KovaSunBudgLnAsSubTask"};
    for (size_t i = 0; i < SubTaskDefaults.size(); ++i)
        SubTaskDefaults[i] = ReadFlagProperty(kSubTaskProperties[i]);
    // An unreadable property keeps the Ownership value already held.
    Ownership = ReadOwnership(Ownership);
}

void frmKovabdglines::DetermineLinkedCE() {
    Grantry::DetermineLinkedCE(SelectedTask, LinkedCETask, LinkedCECode);
}

// Counts budget lines among the charge element's outline children and then its assignments,
// stopping at two because the caller only asks whether there are at least two. Without a charge
// element the count is 0.
void frmKovabdglines::count_total_budget_lines(int32_t& count) {
    count = 0;
    if (!LinkedCETask) return;
    for (const msp::Task& child : LinkedCETask.OutlineChildren()) {
        if (IsBudgetLine(child)) ++count;
        if (count > 1) return;
    }
    for (msp::Assignment assignment : LinkedCETask.Assignments()) {
        if (IsBudgetLine(assignment)) ++count;
        if (count >= 2) break;
    }
    Err().Clear();
}

void frmKovabdglines::Form_Load() {
    NoteSavedPlanLines();
    // Zero matches no cost type, so the first fill of the lists always runs.
    FilledCostType = 0;
    if (App()) SelectedTask = App()->ActiveCell().Task();
    Err().Clear();
    GetConnectProjectCustomProperties();
    DetermineLinkedCE();
    txtLinkedCE.SetText(LinkedCECode);

    // LoadedLinkValue keeps the stored state (1 to 3). A value of 0 means the selected task is not
    // yet a budget line and the dialog creates one.
    int32_t linkValue = LinkValueOf(SelectedTask ? SelectedTask.Text8() : std::string());
    LoadedLinkValue = linkValue;
    if (linkValue != 0) {
        int32_t rows = 0;
        if (LinkedCETask) rows = LinkedCETask.OutlineChildren().Count() + LinkedCETask.Assignments().Count();
        Err().Clear();
        // When the charge element holds only this one row there is nothing more to browse, so More
        // stays off.
        if (rows == 1) {
            cmdMore.Enabled = false;
        } else {
            int32_t lines = 0;
            count_total_budget_lines(lines);
            cmdMore.Enabled = lines >= 2;
        }
    } else {
        // A new line starts in the Create state: a value of 2 gives list index 1.
        linkValue = 2;
        cmdMore.Enabled = false;
    }

    // For example, a stored "3" selects index 2, Link exists. Setting the index while the dialog
    // is hidden gets past the manual-choice check in cmbLnkType_Click.
    cmbLnkType.SetListIndex(linkValue - 1);
    Err().Clear();

    const int linkIndex = cmbLnkType.ListIndex();
    if (linkIndex == kLinkIndexCreate || linkIndex == kLinkIndexExists) {
        txtBudgetLine.SetText(SelectedTask.Text4());
        int32_t costType = 1;
        // Text2 holds the cost type number from 1 to 5, and a new line starts at Material (1).
        if (LoadedLinkValue != 0) costType = SelectedTask.Text2().empty() ? linkValue : LinkValueOf(SelectedTask.Text2());
        cmbCostType.SetListIndex(costType - 1);
        Err().Clear();
        if (LoadedLinkValue != 0) {
            cmbCostObj.SetText(SelectedTask.Text3() + " " + SelectedTask.Name());
            txtBudgetQuantity.SetText(SelectedTask.Text6());
            txtBudgetUnit.SetText(SelectedTask.Text7());
        }
        // The first employee or trade-group assignment is shown. Its trimmed name is kept so that
        // SaveDataToTaskInformation can remove it if the line stops being labour.
        for (msp::Assignment assignment : SelectedTask.Assignments()) {
            const std::string name = assignment.ResourceName();
            if (IsPersonResourceName(name)) {
                cmbEmpTrg.SetText(name);
                LoadedEmpTrgName = Trim(name);
                break;
            }
        }
        Err().Clear();
        cmbEmpTrg.Enabled = cmbCostType.ListIndex() == kCostIndexLabor && !Trim(cmbEmpTrg.Text()).empty();
    } else {
        cmbCostType.SetListIndex(kCostIndexMaterial);
        Err().Clear();
    }

    if (cmbLnkType.ListIndex() == kLinkIndexExists) {
        if (!SelectedTask.Text8().empty())
            optSubtask.SetValue(true);
        else
            optResAssgnt.SetValue(true);
    }

    const int costIndex = cmbCostType.ListIndex();
    // Labour and equipment quantities are never typed. Other quantities can be edited for a new
    // line, a Create line, or a linked line when the plan owns the quantities.
    if (costIndex == kCostIndexLabor || costIndex == kCostIndexEquipment)
        txtBudgetQuantity.Enabled = false;
    else
        txtBudgetQuantity.Enabled =
            LoadedLinkValue == 0 || LoadedLinkValue == 2 || (LoadedLinkValue == 3 && PlanOwnsQuantities());
    // Ownership 1 or 3 lets a linked line take a different cost object.
    if (LoadedLinkValue == 3 && (Ownership == 1 || Ownership == 3)) cmbCostObj.Enabled = true;
    Err().Clear();
}

void frmKovabdglines::cmbLnkType_Click() {
    // Link exists is only ever set by loading a linked line. A user's pick of it is undone to the
    // index held at GotFocus, while the Visible() check lets Form_Load set it.
    if (cmbLnkType.ListIndex() == kLinkIndexExists && Visible()) {
        MsgBox("This Value can not be set manually", vbInformation, kMessageTitle);
        cmbLnkType.SetListIndex(PreviousLinkIndex);
        Err().Clear();
    }
    ControlInputBasedOnLinkValue();
}

void frmKovabdglines::ControlInputBasedOnLinkValue() {
    const std::string link = cmbLnkType.Text();
    // With nothing selected, the fields keep their current state.
    if (link.empty()) return;
    if (link == kNoLink) {
        cmbCostType.Enabled = cmbCostObj.Enabled = txtBudgetQuantity.Enabled = cmbEmpTrg.Enabled = false;
    } else if (link == kLinkExists) {
        // A linked line also locks the link box, so its state cannot be changed away.
        cmbLnkType.Enabled = false;
        cmbCostType.Enabled = cmbCostObj.Enabled = txtBudgetQuantity.Enabled = cmbEmpTrg.Enabled = false;
    } else {
        cmbCostType.Enabled = cmbCostObj.Enabled = txtBudgetQuantity.Enabled = true;
        cmbEmpTrg.Enabled = cmbCostType.ListIndex() == kCostIndexLabor;
    }
}

void frmKovabdglines::CheckInputData() {
    const int linkIndex = cmbLnkType.ListIndex();
    // OK needs a cost type, a cost object and a Create or Link exists state. A labour line also
    // needs an employee or trade group.
    bool ready = !cmbCostType.Text().empty() && !cmbCostObj.Text().empty() &&
                 (linkIndex == kLinkIndexCreate || linkIndex == kLinkIndexExists);
    if (ready && cmbCostType.ListIndex() == kCostIndexLabor) ready = !Trim(cmbEmpTrg.Text()).empty();
    cmdOK.Enabled = ready;
}

void frmKovabdglines::cmbCostType_Click() {
    // The employee list belongs to labour only and is emptied for every other cost type.
    if (cmbCostType.Text() != cmbCostType.List(kCostIndexLabor)) cmbEmpTrg.Clear();
    const int linkIndex = cmbLnkType.ListIndex();
    // While a linked line loads, its lists are filled below and its quantity stays as the plan has it.
    if (!cmbCostType.Text().empty() &&
        (linkIndex == kLinkIndexNoLink || linkIndex == kLinkIndexCreate || Visible())) {
        const int32_t costType = CostType();
        // CostType() is one above the list index, so 2 is labour and 3 is equipment.
        cmbEmpTrg.Enabled = costType == 2;
        if (costType == 2 || costType == 3)
            txtBudgetQuantity.Enabled = false;
        else
            txtBudgetQuantity.Enabled =
                linkIndex == kLinkIndexCreate || (cmbLnkType.Text() == kLinkExists && PlanOwnsQuantities());
        GetKovaCostObjectsFromResourceList();
        // The quantity and unit belonged to the cost object picked before, so both are cleared.
        txtBudgetQuantity.SetText("");
        txtBudgetUnit.SetText("");
        const bool newLine = !SelectedTask || SelectedTask.Text8().empty();
        Err().Clear();
        // A line already stored stays a subtask. A new one follows the plan's per-type default;
        // for example, a new Labour line reads SubTaskDefaults[1], from KovaLabBudgLnAsSubTask.
        // The 1 to 5 check keeps the index inside the array.
        const bool asSubTask = !newLine || (costType >= 1 && costType <= 5 &&
                                            SubTaskDefaults[static_cast<size_t>(costType - 1)]);
        if (asSubTask)
            optSubtask.SetValue(true);
        else
            optResAssgnt.SetValue(true);
    }
    // A linked line gets its lists even while loading. The fill is skipped if this cost type is
    // already listed.
    if (linkIndex == kLinkIndexExists) GetKovaCostObjectsFromResourceList();
    CheckInputData();
}

void frmKovabdglines::cmbCostType_Validate(bool& /*Cancel*/) {
    if (cmbCostType.Text() != cmbCostType.List(kCostIndexLabor)) cmbEmpTrg.Clear();
    // An empty cost type falls back to Material. Cancel is never set, so focus moves on after the
    // message.
    if (Trim(cmbCostType.Text()).empty()) {
        MsgBox("Please Select a Cost Type.", vbOKOnly, kValidateTitle);
        cmbCostType.SetListIndex(kCostIndexMaterial);
        cmbCostObj.Clear();
        cmbEmpTrg.Clear();
        // The lists were just emptied: they are filled again even when the cost type stayed the same.
        FilledCostType = 0;
        GetKovaCostObjectsFromResourceList();
    }
    if (!HasEntry(cmbCostType, cmbCostType.Text())) MsgBox("Please Select a Valid Cost Type.", vbOKOnly, kValidateTitle);
    Err().Clear();
    CheckInputData();
}

void frmKovabdglines::GetKovaCostObjectsFromResourceList() {
    const int32_t costType = CostType();
    // The lists are refilled only when the cost type differs from the one they hold; Form_Load and
    // the empty-type branch above reset FilledCostType to force a refill.
    if (costType == FilledCostType) return;
    FilledCostType = costType;
    ListCostObjects(costType, cmbCostObj, cmbEmpTrg, laborRecords_);
}

void frmKovabdglines::LookUpCostObjectUnit() {
    SavedTask = SelectedTask;
    // The details are cleared first, so no selection leaves them empty rather than stale.
    CostObjectCode.clear();
    CostObjectDescription.clear();
    CostObjectUnit.clear();
    CostObjectProject.clear();
    // ListIndex -1, meaning text typed rather than picked, gives position 0 and stops before any
    // lookup.
    const int position = cmbCostObj.ListIndex() + 1;
    const int32_t costType = cmbCostType.Text().empty() ? 0 : CostType();
    if (position == 0) return;
    CostObjectDetails details = LookUpCostObject(costType, position - 1, cmbCostObj.Text(), laborRecords_);
    CostObjectCode = details.Code;
    CostObjectDescription = details.Description;
    CostObjectUnit = details.Unit;
    CostObjectProject = details.Project;
    txtBudgetUnit.SetText(CostObjectUnit);
    if (!SavedTask) return;
    // The resource lookup leaves the resource view active; the line is stored from the Gantt view.
    if (App() && App()->ActiveProject().CurrentView() != kKovaGanttView) App()->ViewApply(kKovaGanttView, true);
    Err().Clear();
    SelectedTask = SavedTask;
    SelectTaskRow(SelectedTask);
    Err().Clear();
}

void frmKovabdglines::cmbCostObj_Click() {
    LookUpCostObjectUnit();
    // On a linked labour line, picking a cost object opens the employee box again.
    if (cmbLnkType.Text() == kLinkExists && cmbCostType.ListIndex() == kCostIndexLabor) cmbEmpTrg.Enabled = true;
    CheckInputData();
}

void frmKovabdglines::cmbCostObj_Validate(bool& /*Cancel*/) {
    if (!HasEntry(cmbCostObj, cmbCostObj.Text()))
        MsgBox("Please Select a Valid Cost Object.", vbOKOnly, kValidateTitle);
    CheckInputData();
}

void frmKovabdglines::cmbEmpTrg_Click() {
    SavedTask = SelectedTask;
    // The resource of exactly the chosen name, not the first whose name contains it.
    if (cmbEmpTrg.ListIndex() >= 0) PersonResourceCode(Trim(cmbEmpTrg.Text()), EmpTrgCode);
    Err().Clear();
    CheckInputData();
}

void frmKovabdglines::cmbEmpTrg_Validate(bool& /*Cancel*/) {
    if (Trim(cmbEmpTrg.Text()).empty()) {
        MsgBox("Please Select an Employee/TradeGroup Resource.", vbOKOnly, kValidateTitle);
        // An empty choice falls back to the list's first entry.
        cmbEmpTrg.SetListIndex(0);
        Err().Clear();
    }
    if (!HasEntry(cmbEmpTrg, cmbEmpTrg.Text()))
        MsgBox("Please Select a Valid Employee/TradeGroup.", vbOKOnly, kValidateTitle);
    CheckInputData();
}

void frmKovabdglines::txtBudgetQuantity_KeyPress(int16_t& KeyAscii) {
    KeepQuantityKey(KeyAscii);
}

void frmKovabdglines::cmdOK_Click() {
    // Shows the message and moves focus to the field at fault. Returning its void result leaves
    // the handler with the dialog still open.
    auto refuse = [](const char* message, Control& focus) {
        MsgBox(message, vbExclamation, kMessageTitle);
        focus.SetFocus();
        Err().Clear();
    };
    if (cmbLnkType.Text().empty()) return refuse("Please select a link type", cmbLnkType);
    const int linkIndex = cmbLnkType.ListIndex();
    // A line is stored when it is new (Create), when it is linked and the plan owns quantities, or
    // when it is linked and its employee changed since that box got focus.
    const bool store = linkIndex == kLinkIndexCreate ||
                       (linkIndex == kLinkIndexExists && PlanOwnsQuantities()) ||
                       (linkIndex == kLinkIndexExists && cmbEmpTrg.Text() != PreviousEmpTrgText);
    if (store) {
        // A cost type typed rather than picked names none.
        if (cmbCostType.Text().empty() || !HasEntry(cmbCostType, cmbCostType.Text()) || cmbCostType.ListIndex() < 0)
            return refuse("Please select a Cost Type for creating a Kova budget line", cmbCostType);
        // A new line needs a cost object from the list whoever owns the quantities: without one there
        // is nothing to name the line by and no charge-element task remembered to place it under.
        if (cmbCostObj.ListIndex() == -1 && LoadedLinkValue == 0)
            return refuse("Please select a Cost Object for creating a Kova budget line", cmbCostObj);
        const int costIndex = cmbCostType.ListIndex();
        // An employee or trade group typed must be one of the plan's, by its whole name.
        const std::string person = Trim(cmbEmpTrg.Text());
        if (costIndex == kCostIndexLabor && !person.empty() && !PersonResourceCode(person, EmpTrgCode))
            return refuse("Please Select a Valid Employee/TradeGroup.", cmbEmpTrg);
        const bool quantityLine = costIndex != kCostIndexLabor && costIndex != kCostIndexEquipment;
        if (txtBudgetQuantity.Text().empty() && quantityLine)
            return refuse("Please enter a quantity for creating the Kova budget line", txtBudgetQuantity);
        // The quantity is stored in the user's own number form, whichever separator was typed.
        double quantity = 0;
        // Only an enabled quantity box is parsed and rewritten, and a disabled one is stored as
        // shown. The check keeps the quantity within the bounds stated in kInvalidQuantityMessage.
        if (quantityLine && txtBudgetQuantity.Enabled) {
            if (!ParseBudgetQuantity(txtBudgetQuantity.Text(), quantity))
                return refuse(kInvalidQuantityMessage, txtBudgetQuantity);
            txtBudgetQuantity.SetText(BudgetNumberText(quantity));
        }
        // Only a new line can become an assignment; a line shown is stored where it is.
        if (optResAssgnt.Value() && LoadedLinkValue == 0)
            InsertAsResourceAssignment();
        else
            SaveDataToTaskInformation();
        Err().Clear();
        return Unload();
    }
    // "No Link" detaches a line shown; a new line that is not to be linked is simply not stored.
    if (cmbLnkType.Text() == kNoLink && LoadedLinkValue != 0) SaveDataToTaskInformation();
    Err().Clear();
    Unload();
}

void frmKovabdglines::cmdMore_Click() {
    // Until a browser is plugged in the button does nothing, and the dialog stays.
    if (!ShowBudgetLineBrowser) return;
    // The dialog closes before the browser opens.
    Unload();
    ShowBudgetLineBrowser();
}

// ---- storing the line ---------------------------------------------------------------------------

msp::Task frmKovabdglines::AddBudgetLineSubtask() {
    // Called only from SaveDataToTaskInformation, after it has checked that an application exists.
    msp::Application& app = *App();
    if (SavedTask) SelectedTask = SavedTask;
    if (!SelectedTask) return {};
    SelectTaskRow(SelectedTask);
    // Shows all outline levels before the insert position is worked out.
    SelectedTask.OutlineShowAllTasks();
    Err().Clear();
    // A 32-bit position: a plan may hold more rows than a 16-bit number can count.
    const int32_t position = BudgetLineSubtaskPosition(SelectedTask);
    Err().Clear();
    msp::Task target = app.ActiveProject().Tasks().Add(CostObjectDescription, position);
    if (Err().Number != 0 || !target) return {};
    SelectTaskRow(target);
    const int32_t wanted = SelectedTask.OutlineLevel() + 1;
    // Indents while the new task sits at or above its parent's level and outdents when it is
    // deeper. For example, with the parent at level 2 and the task added at 2, one indent reaches
    // the wanted level 3. A failed step ends the walk.
    for (int step = 0; step < kMaxOutlineSteps && target.OutlineLevel() != wanted; ++step) {
        if (target.OutlineLevel() <= SelectedTask.OutlineLevel())
            target.OutlineIndent();
        else
            target.OutlineOutdent();
        if (Err().Number != 0) break;
    }
    Err().Clear();
    if (cmbCostType.ListIndex() == kCostIndexLabor) {
        // Assigns the employee or trade group to the selected row, which is the new task.
        app.ResourceAssignment(cmbEmpTrg.Text(), msp::pjAssign);
        Err().Clear();
    }
    return target;
}

void frmKovabdglines::SaveDataToTaskInformation() {
    if (!App()) return;
    msp::Task target;
    // A loaded line is stored in place, and a new one gets a new subtask. An empty target means
    // nothing is written.
    if (LoadedLinkValue != 0)
        target = SavedTask ? SavedTask : SelectedTask;
    else
        target = AddBudgetLineSubtask();
    if (!target) return Err().Clear();

    // The link value is one above the list index, and an empty link text counts as No Link (1).
    LinkValue = cmbLnkType.Text().empty() ? 1 : cmbLnkType.ListIndex() + 1;
    const int costIndex = cmbCostType.ListIndex();
    const bool writeData = (cmbEmpTrg.Text() != PreviousEmpTrgText && LinkValue == 3) || LinkValue == 2 ||
                           (LinkValue == 3 && PlanOwnsQuantities());
    if (writeData) {
        // The name, cost type, code and unit change only when a cost object was picked from the
        // list.
        if (cmbCostObj.ListIndex() >= 0) {
            target.SetName(CostObjectDescription);
            target.SetText2(std::to_string(costIndex + 1));
            target.SetText3(CostObjectCode);
            target.SetText7(txtBudgetUnit.Text());
        }
        target.SetText6(txtBudgetQuantity.Text());
        Err().Clear();
        if (costIndex == kCostIndexLabor && LoadedLinkValue != 0) {
            const std::string previous = Trim(PreviousEmpTrgText);
            const std::string chosen = Trim(cmbEmpTrg.Text());
            // A vector taken before the loop, because replacing an assignment changes the task's
            // collection.
            std::vector<msp::Assignment> assignments = target.Assignments().Snapshot();
            if (!assignments.empty()) {
                for (msp::Assignment& assignment : assignments) {
                    if (Trim(assignment.ResourceName()) != previous) continue;
                    SelectTaskRow(SelectedTask);
                    // pjReplace acts on the selected row, so that row is selected first.
                    App()->ResourceAssignment(previous, msp::pjReplace, chosen);
                    Err().Clear();
                }
            } else {
                // A labour line without assignments gets the chosen resource by its id, and a
                // failed lookup adds nothing.
                int32_t id = App()->ActiveProject().Resources().Item(cmbEmpTrg.Text()).Id();
                if (Err().Number == 0) target.Assignments().Add(id);
            }
        } else if (costIndex != kCostIndexLabor) {
            // A line that is no longer labour loses the employee or trade group it had; a new labour
            // line keeps the one just assigned to it.
            for (msp::Assignment assignment : target.Assignments()) {
                if (Trim(assignment.ResourceName()) != LoadedEmpTrgName) continue;
                assignment.Delete();
                break;
            }
        }
        Err().Clear();
    } else if (LinkValue == 1) {
        target.SetText2("");
        target.SetText3("");
        target.SetText6("");
        target.SetText7("");
        // A detached line also gives up its key, so that no later line from the ERP takes it for its own.
        DetachBudgetLine(target);
        // Removes every assignment of the selected task.
        for (msp::Assignment assignment : SelectedTask.Assignments().Snapshot())
            assignment.Delete();
        Err().Clear();
    }

    // A linked line whose cost object changed while the plan owns quantities goes back to Create
    // (2) and gives up its line number, so it is treated as a new line.
    if (!Trim(PreviousCostObjectText).empty() && cmbLnkType.ListIndex() == kLinkIndexExists &&
        PlanOwnsQuantities() && Trim(cmbCostObj.Text()) != Trim(PreviousCostObjectText)) {
        target.SetText8("2");
        target.SetText4("");
    } else {
        target.SetText8(std::to_string(LinkValue));
    }
    Err().Clear();
}

void frmKovabdglines::InsertAsResourceAssignment() {
    if (!App()) return;
    msp::Application& app = *App();
    // Without a remembered task, the active cell's task is used.
    if (SavedTask) SelectedTask = SavedTask;
    else SelectedTask = app.ActiveCell().Task();
    Err().Clear();
    if (!SelectedTask) return;
    LinkValue = cmbLnkType.Text().empty() ? 1 : cmbLnkType.ListIndex() + 1;
    SelectTaskRow(SelectedTask);
    Err().Clear();
    const int costIndex = cmbCostType.ListIndex();
    const std::string costType = std::to_string(costIndex + 1);

    // One task cannot carry two assignments of one resource: when the charge-element task has the
    // resource already, that line and the new one both become subtasks.
    for (msp::Assignment existing : SelectedTask.Assignments().Snapshot()) {
        const std::string name = existing.ResourceName();
        // A match is an assignment of the chosen cost object or, for labour, of the chosen
        // employee.
        if (name != cmbCostObj.Text() && !(costIndex == kCostIndexLabor && name == cmbEmpTrg.Text())) continue;
        BudgetLineSubtaskSource moved = SubtaskSourceOf(existing);
        Err().Clear();
        msp::Task subtask;
        // The assignment goes only once its subtask stands: otherwise it stays the line's one holder.
        if (CreateSubtaskFromAssignment(SelectedTask, moved, subtask)) {
            NoteLineMoved(SelectedTask, existing, subtask);
            existing.Delete();
        }
        Err().Clear();

        BudgetLineSubtaskSource line;
        line.name = CostObjectDescription;
        line.costType = costType;
        line.code = CostObjectCode;
        line.resourceName = costIndex == kCostIndexLabor && !cmbEmpTrg.Text().empty() ? cmbEmpTrg.Text()
                                                                                      : cmbCostObj.Text();
        line.lineNumber = txtBudgetLine.Text();
        line.quantity = txtBudgetQuantity.Text();
        line.unit = txtBudgetUnit.Text();
        line.actualStart = SelectedTask.ActualStart();
        line.actualFinish = SelectedTask.ActualFinish();
        line.linkState = kLinkStateCreate;
        line.assignResource = IsConvertibleAssignment(line.resourceName, CostObjectCode, costType);
        line.start = SelectedTask.Start();
        line.finish = SelectedTask.Finish();
        Err().Clear();
        // The new line becomes a sibling subtask, and the dialog adds no assignment of its own.
        CreateSubtaskFromAssignment(SelectedTask, line, subtask);
        Err().Clear();
        return;
    }
    Err().Clear();

    // A task with no subtasks has its type, work and milestone flag set before it takes the
    // assignment.
    if (SelectedTask.OutlineChildren().Count() == 0) {
        SelectedTask.SetType(2);
        SelectedTask.SetWork(1.0);
        SelectedTask.SetMilestone(false);
    }
    Err().Clear();
    const std::string resourceName = !cmbEmpTrg.Text().empty() ? cmbEmpTrg.Text() : cmbCostObj.Text();
    int32_t resourceId = app.ActiveProject().Resources().Item(resourceName).Id();
    // A resource name the plan does not hold ends the call with nothing assigned.
    if (Err().Number != 0) return Err().Clear();
    SelectedTask.Assignments().Add(resourceId, 0.0);
    Err().Clear();
    // The assignment just added is found by its resource name and then filled in.
    for (msp::Assignment assignment : SelectedTask.Assignments()) {
        if (assignment.ResourceName() != resourceName) continue;
        assignment.SetText2(costType);
        assignment.SetText3(CostObjectCode);
        assignment.SetText4(txtBudgetLine.Text());
        assignment.SetText6(txtBudgetQuantity.Text());
        // Material, subcontracting and sundry lines carry their quantity as units, while labour
        // and equipment lines get a fixed work value.
        if (costIndex == kCostIndexMaterial || costIndex == kCostIndexSubcontracting || costIndex == kCostIndexSundry)
            assignment.SetUnits(Variant(BudgetNumberOfText(txtBudgetQuantity.Text())));
        else
            assignment.SetWork(240.0);
        assignment.SetText7(txtBudgetUnit.Text());
        assignment.SetText8(std::to_string(LinkValue));
        assignment.SetText11(CostObjectDescription);
        if (costIndex == kCostIndexLabor) assignment.SetText13(EmpTrgCode);
        break;
    }
    Err().Clear();
}

void InstallBudgetLineDialog() {
    ShowBudgetLineDialog = [](const std::string& tag) {
        frmKovabdglines& dialog = DefaultInstance<frmKovabdglines>();
        // The tag is set and the form loaded before it is shown modally. Unloading afterwards
        // makes the next call load it fresh.
        dialog.Tag = tag;
        dialog.Load();
        dialog.Show(vbModal);
        if (IsFormLoaded<frmKovabdglines>()) UnloadForm<frmKovabdglines>();
    };
}

} // namespace Grantry
