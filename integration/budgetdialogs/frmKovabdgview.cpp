/*
 * Shows the budget lines found under the linked charge element one at a time, lets the user edit a
 * line's link type, cost type, cost object, employee or trade group and quantity, and writes the
 * edits back to the plan. Loading fills Records from the charge element's direct subtasks and then
 * its own assignments. The navigation buttons call ShowRecord, which clears per-line state, sets
 * which controls are enabled and displays the record. The focus handlers capture the values before
 * an edit, the lookups fill CostObjectCode, CostObjectDescription and EmpTrgCode, and
 * save_current_details reads all of these. When a saved assignment is moved to a resource the task
 * already holds, both lines are turned into subtasks, because a task holds each resource only
 * once.
 */
#include "integration/budgetdialogs/frmKovabdgview.h"

#include "dataobjects/LibrarySupport.h"
#include "integration/budget/BudgetJournal.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/frmConvertResAssgn.h"
#include "integration/budgetdialogs/BudgetDialogSupport.h"
#include "integration/core/BudgetLineDetailsCommand.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/TaskRows.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace automation = platform::automation;
namespace msp = platform::msproject;
using automation::Err;
using automation::Val;
using KovaDataObjects::Trim;
using namespace platform::forms;

namespace {

// Shown on load when Records comes out empty, after which the form unloads itself.
constexpr char kNoLinesMessage[] = "No budget lines are present for the linked Charge Element";
// Display names of link states 2 and 3, compared with cmbLnkType.Text() in the save path.
const std::string kCreate = LinkStateName(kLinkStateCreate);
const std::string kLinkExists = LinkStateName(kLinkStateLinkExists);
// Cost-type numbers, which equal cmbCostType.ListIndex() + 1 and the value parsed from Text2.
constexpr int32_t kLabor = 2;
constexpr int32_t kEquipment = 3;
// Kind tags: a record held by a subtask under the charge element, or by one of its assignments.
constexpr char kSubtask[] = "ST";
constexpr char kAssignment[] = "RA";

// May return null; every caller checks it before touching the plan.
msp::Application* App() {
    return MSProjectApplication.get();
}

// Labour and equipment lines take their quantity from the work of the plan.
bool FollowsWork(int32_t costType) {
    return costType == kLabor || costType == kEquipment;
}

} // namespace

// The link list is filled in state order, so ListIndex + 1 equals the link value 1 to 3, and the
// cost list follows BudgetCostTypes(), so ListIndex + 1 is the cost-type number.
frmKovabdgview::frmKovabdgview() : Form("frmKovabdgview", "Kova Budget Details") {
    fraBudgetLineDetails.Caption = "Budget Line Details";
    lblLinkedCE.Caption = "Linked Charge Element";
    FrameAddInfo.Caption = "Budget Line Information";
    lblLnkType.Caption = "Link Type ";
    lblBudgetLine.Caption = "Budget Line Number ";
    frmBdgln.Caption = "Budget Data";
    lblCostType.Caption = "Cost Type";
    lblCostObj.Caption = "Cost Object Code";
    lblEmpTrg.Caption = "Employee/Trade Group";
    lblBudgetQuantity.Caption = "Quantity";
    fraInsertedAs.Caption = "Inserted As";
    optSubtask.Caption = "Sub Task";
    optResAssgnt.Caption = "Resource Assignment";
    TopBL.Caption = "&Top";
    PreviousBL.Caption = "< &Previous";
    NextBL.Caption = "&Next >";
    BottomBL.Caption = "&Bottom";
    cmdSave.Caption = "&Save";
    cmdclose.Caption = "&Close";
    txtLinkedCE.Enabled = false;
    txtBudgetLine.Enabled = false;
    txtBudgetUnit.Enabled = false;
    // The first record is displayed first, so there is nothing before it.
    PreviousBL.Enabled = false;
    for (const char* state : {kLinkStateNoLink, kLinkStateCreate, kLinkStateLinkExists})
        cmbLnkType.AddItem(LinkStateName(state));
    for (const BudgetCostType& type : BudgetCostTypes())
        cmbCostType.AddItem(type.name);

    // PreviousLinkIndex is what cmbLnkType_Click restores when the user picks "Link Exists".
    cmbLnkType.GotFocus = [this] { PreviousLinkIndex = static_cast<int16_t>(cmbLnkType.ListIndex()); };
    cmbLnkType.Click = [this] { cmbLnkType_Click(); };
    cmbCostType.Click = [this] { cmbCostType_Click(); };
    // These focus captures are the "before" values that save_current_details and
    // SaveAssignmentLine compare with the new text to detect a changed resource or cost object.
    cmbCostObj.GotFocus = [this] { PreviousCostObjectText = cmbCostObj.Text(); };
    cmbCostObj.Click = [this] { cmbCostObj_Click(); };
    cmbEmpTrg.GotFocus = [this] { PreviousEmpTrgText = cmbEmpTrg.Text(); };
    cmbEmpTrg.Click = [this] { cmbEmpTrg_Click(); };
    txtBudgetQuantity.Change = [this] { cmdSave.Enabled = true; };
    // KeepQuantityKey takes the key by reference, so it can change or cancel the keystroke.
    txtBudgetQuantity.KeyPress = [](int16_t& KeyAscii) { KeepQuantityKey(KeyAscii); };
    TopBL.Click = [this] { TopBL_Click(); };
    PreviousBL.Click = [this] { PreviousBL_Click(); };
    NextBL.Click = [this] { NextBL_Click(); };
    BottomBL.Click = [this] { BottomBL_Click(); };
    cmdSave.Click = [this] { cmdSave_Click(); };
    cmdclose.Click = [this] { Unload(); };
}

// ---- opening -------------------------------------------------------------------------------------

void frmKovabdgview::Form_Load() {
    NoteSavedPlanLines();
    // Zero means no cost-object list is filled yet, so the first real cost type fills one; an
    // unselected cost type (ListIndex -1 gives 0) is skipped.
    FilledCostType = 0;
    CurrentIndex = 0;
    // Stays true when there is no application or reading the view fails, so the lookups then
    // restore the Gantt view.
    OpenedFromGantt = true;
    if (App()) {
        SelectedTask = App()->ActiveCell().Task();
        // Cleared so that Err().Number reflects only the CurrentView call.
        Err().Clear();
        const std::string view = App()->ActiveProject().CurrentView();
        if (Err().Number == 0) OpenedFromGantt = view == kKovaGanttView;
    }
    Err().Clear();
    // Fills LinkedCETask and LinkedCECode by reference from the selected task.
    DetermineLinkedCE(SelectedTask, LinkedCETask, LinkedCECode);
    Ownership = ReadOwnership(Ownership);
    fill_array_budget_details();
    cmdSave.Enabled = false;
    // A task with no charge element above it has no lines either.
    if (RecordCount == 0) {
        MsgBox(kNoLinesMessage, vbInformation);
        Err().Clear();
        return Unload();
    }

    const BudgetLineRecord& first = Records[0];
    // Chosen as a user would choose them: the handlers fill the lists and enable &Save.
    cmbLnkType.SetListIndex(first.LinkType - 1);
    cmbCostType.SetListIndex(first.CostType - 1);
    Err().Clear();
    // Displayed after the handlers, because cmbCostType_Click can blank the quantity, unit and
    // employee boxes.
    display_from_array(0);
    TopBL.Enabled = false;
    const int32_t costType = first.CostType;
    // Example: a cost type 4 line is editable with link 2, and with link 3 only if the plan owns
    // the quantities.
    if (FollowsWork(costType))
        txtBudgetQuantity.Enabled = false;
    else
        txtBudgetQuantity.Enabled =
            first.LinkType == 2 || (first.LinkType == 3 && PlanOwnsQuantities());
    if (first.LinkType == 3) {
        cmbEmpTrg.Enabled = costType == kLabor;
        cmbCostObj.Enabled = ErpOwnsQuantities();
    }
}

void frmKovabdgview::fill_array_budget_details() {
    // Rebuilt from scratch, so a second call never duplicates records.
    Records.clear();
    RecordCount = 0;
    if (LinkedCETask) {
        // Upper bound: children without a link type are skipped below.
        Records.reserve(static_cast<size_t>(LinkedCETask.OutlineChildren().Count() +
                                            LinkedCETask.Assignments().Count()));
        Err().Clear();
        const std::string ceCode = Trim(LinkedCECode);
        // Only the direct children: tasks further down belong to those children.
        for (msp::Task child : LinkedCETask.OutlineChildren()) {
            // A child with an empty Text8 carries no link type and is not a budget line.
            if (!child || child.Text8().empty()) continue;
            BudgetLineRecord r;
            r.CECode = ceCode;
            r.LinkType = static_cast<int32_t>(Val(child.Text8()));
            r.BudgetLine = Trim(child.Text4());
            r.CostType = static_cast<int32_t>(Val(child.Text2()));
            // Code and task name joined by one space, e.g. "A1" and "Pipe" give "A1 Pipe".
            r.CostObject = Trim(child.Text3()) + " " + Trim(child.Name());
            if (r.CostType == kLabor) {
                // A labour subtask takes as its employee the first assigned resource that
                // IsPersonResourceName accepts.
                for (msp::Assignment a : child.Assignments()) {
                    const std::string name = a.ResourceName();
                    if (IsPersonResourceName(name)) {
                        r.EmpTrg = name;
                        break;
                    }
                }
            }
            r.Quantity = BudgetNumberOfText(child.Text6());
            r.Unit = Trim(child.Text7());
            r.Kind = kSubtask;
            // The handle lets save_current_details write back to this same task.
            r.Task = child;
            Records.push_back(std::move(r));
            ++RecordCount;
            Err().Clear();
        }
        // Assignments follow the subtasks, so their records always come after every subtask
        // record.
        for (msp::Assignment a : LinkedCETask.Assignments()) {
            if (!a || a.Text8().empty()) continue;
            BudgetLineRecord r;
            r.CECode = ceCode;
            r.LinkType = static_cast<int32_t>(Val(a.Text8()));
            r.BudgetLine = Trim(a.Text4());
            r.CostType = static_cast<int32_t>(Val(a.Text2()));
            // For labour, the resource is the employee and the cost object is built from Text3 and
            // Text11; otherwise the resource itself is the cost object.
            if (r.CostType == kLabor) {
                r.CostObject = Trim(a.Text3()) + " " + Trim(a.Text11());
                r.EmpTrg = Trim(a.ResourceName());
            } else {
                r.CostObject = Trim(a.ResourceName());
            }
            // The work is held in minutes; the user reads it in the plan's work unit.
            r.Quantity = FollowsWork(r.CostType) ? MinutesToWorkUnits(a.Work()) : a.Units();
            r.Unit = a.Text7();
            r.Kind = kAssignment;
            r.Assignment = a;
            Records.push_back(std::move(r));
            ++RecordCount;
            Err().Clear();
        }
    }
    // With no records LastIndex is -1, so every range check below rejects any index.
    LastIndex = RecordCount - 1;
    // A single record disables all four navigation buttons.
    if (RecordCount > 0 && LastIndex == 0) TopBL.Enabled = PreviousBL.Enabled = NextBL.Enabled = BottomBL.Enabled = false;
    Err().Clear();
}

void frmKovabdgview::display_from_array(int32_t index) {
    // Also covers an empty Records, where LastIndex is -1.
    if (index < 0 || index > LastIndex) return;
    const BudgetLineRecord& r = Records[static_cast<size_t>(index)];
    txtLinkedCE.SetText(r.CECode);
    // Relies on the list order set in the constructor: link value 2 shows list entry 1.
    cmbLnkType.SetText(cmbLnkType.List(r.LinkType - 1));
    txtBudgetLine.SetText(r.BudgetLine);
    cmbCostType.SetText(cmbCostType.List(r.CostType - 1));
    cmbCostObj.SetText(r.CostObject);
    cmbEmpTrg.SetText(r.EmpTrg);
    txtBudgetQuantity.SetText(BudgetNumberText(r.Quantity));
    txtBudgetUnit.SetText(r.Unit);
    // The option buttons only report where the line is held; save reads Kind, not these.
    if (r.Kind == kSubtask)
        optSubtask.SetValue(true);
    else
        optResAssgnt.SetValue(true);
    Err().Clear();
}

void frmKovabdgview::DisplayLinkType() {
    if (CurrentIndex < 0 || CurrentIndex > LastIndex) return;
    // Setting the list indexes fires the Click handlers, which fill the cost-object lists and set
    // enablement.
    const BudgetLineRecord& r = Records[static_cast<size_t>(CurrentIndex)];
    // A linked line leaves the link box alone, so that its handler does not refuse "Link Exists".
    if (r.LinkType == 1) {
        cmbLnkType.SetListIndex(kLinkIndexNoLink);
    } else if (r.LinkType == 2) {
        cmbLnkType.SetListIndex(kLinkIndexCreate);
        cmbCostType.SetListIndex(r.CostType - 1);
    } else if (r.LinkType == 3) {
        cmbCostType.SetListIndex(r.CostType - 1);
    }
    Err().Clear();
}

// With clickEvent true the values come from the controls; with false they come from the current
// record.
void frmKovabdgview::ControlInputBasedOnLinkValue(bool clickEvent) {
    int32_t costType = 0, link = 0;
    std::string empTrg;
    if (clickEvent) {
        // An unselected box gives ListIndex -1, so link 0, and the switch leaves everything as it
        // is.
        costType = cmbCostType.ListIndex() + 1;
        link = cmbLnkType.ListIndex() + 1;
        empTrg = cmbEmpTrg.Text();
    } else if (CurrentIndex >= 0 && CurrentIndex <= LastIndex) {
        const BudgetLineRecord& r = Records[static_cast<size_t>(CurrentIndex)];
        costType = r.CostType;
        link = r.LinkType;
        empTrg = Trim(r.EmpTrg);
    }
    if (cmbLnkType.Text().empty()) return;
    switch (link) {
    case 1:
        // An unlinked line can only have its link type changed.
        cmbCostType.Enabled = cmbCostObj.Enabled = txtBudgetQuantity.Enabled = cmbEmpTrg.Enabled = false;
        break;
    case 2:
        cmbLnkType.Enabled = cmbCostType.Enabled = cmbCostObj.Enabled = true;
        // A labour or equipment quantity follows the work, so it is editable only for other cost
        // types, and then only when the ERP side owns quantities.
        txtBudgetQuantity.Enabled = !FollowsWork(costType) && ErpOwnsQuantities();
        cmbEmpTrg.Enabled = !empTrg.empty() && costType == kLabor;
        break;
    case 3:
        // Link type and cost type are fixed once the line exists in the ERP.
        cmbLnkType.Enabled = cmbCostType.Enabled = false;
        cmbCostObj.Enabled = ErpOwnsQuantities();
        txtBudgetQuantity.Enabled = !FollowsWork(costType) && PlanOwnsQuantities();
        cmbEmpTrg.Enabled = costType == kLabor;
        break;
    default:
        break;
    }
}

// Maps the displayed text back to 1 to 3; typed text that matches no name gives 0.
int32_t frmKovabdgview::get_link_value() const {
    const std::string& text = cmbLnkType.Text();
    for (int32_t state = 1; state <= 3; ++state)
        if (text == LinkStateName(std::to_string(state))) return state;
    return 0;
}

// ---- the user's choices --------------------------------------------------------------------------

void frmKovabdgview::cmbLnkType_Click() {
    // Restoring the index fires this handler again with the earlier value, which then passes the
    // check.
    if (cmbLnkType.ListIndex() == kLinkIndexExists && Visible()) {
        MsgBox("This Value can not be set manually", vbInformation, kMessageTitle);
        cmbLnkType.SetListIndex(PreviousLinkIndex);
        Err().Clear();
    }
    ControlInputBasedOnLinkValue(true);
    cmdSave.Enabled = true;
}

void frmKovabdgview::cmbCostType_Click() {
    const int linkIndex = cmbLnkType.ListIndex();
    // While hidden with "Link Exists" chosen, as in Form_Load, only the lists are filled, so the
    // loaded quantity, unit and employee stay.
    if (!cmbCostType.Text().empty() &&
        (linkIndex == kLinkIndexNoLink || linkIndex == kLinkIndexCreate || Visible())) {
        const int costIndex = cmbCostType.ListIndex();
        cmbEmpTrg.Enabled = costIndex == kCostIndexLabor;
        if (costIndex == kCostIndexLabor || costIndex == kCostIndexEquipment)
            txtBudgetQuantity.Enabled = false;
        else
            txtBudgetQuantity.Enabled =
                linkIndex == kLinkIndexCreate || (cmbLnkType.Text() == kLinkExists && ErpOwnsQuantities());
        GetKovaCostObjectsFromResourceList();
        // A new cost type blanks the quantity, unit and employee of the old one.
        txtBudgetQuantity.SetText("");
        txtBudgetUnit.SetText("");
        cmbEmpTrg.SetText("");
    } else {
        GetKovaCostObjectsFromResourceList();
    }
    cmdSave.Enabled = true;
}

void frmKovabdgview::GetKovaCostObjectsFromResourceList() {
    const int32_t costType = cmbCostType.ListIndex() + 1;
    // Example: choosing labour twice in a row fills the lists once; FilledCostType holds the last
    // filled type.
    if (costType == FilledCostType) return;
    FilledCostType = costType;
    if (costType == kLabor) {
        // The employees are listed anew each time labour is chosen: without the old entries twice.
        const std::string shown = cmbEmpTrg.Text();
        cmbEmpTrg.Clear();
        cmbEmpTrg.SetText(shown);
    }
    // laborRecords_ is filled here and read by LookUpCostObject by list position, so the two must
    // stay in step.
    ListCostObjects(costType, cmbCostObj, cmbEmpTrg, laborRecords_);
}

void frmKovabdgview::LookUpCostObjectUnit() {
    // Cleared first, so a typed cost object that is not in the list leaves no code, and save then
    // keeps the line's old Text3.
    CostObjectCode.clear();
    CostObjectDescription.clear();
    CostObjectUnit.clear();
    CostObjectProject.clear();
    // ListIndex -1 for typed text gives position 0 and no lookup.
    const int position = cmbCostObj.ListIndex() + 1;
    const int32_t costType = cmbCostType.Text().empty() ? 0 : cmbCostType.ListIndex() + 1;
    if (position == 0) return;
    // A labour entry reads the record it was listed from; any other the resource of exactly its name.
    const CostObjectDetails details = LookUpCostObject(costType, position - 1, cmbCostObj.Text(), laborRecords_);
    CostObjectCode = details.Code;
    CostObjectDescription = details.Description;
    CostObjectUnit = details.Unit;
    CostObjectProject = details.Project;
    if (costType != kLabor && App()) {
        // Reapplies the view the dialog was opened from.
        App()->ViewApply(OpenedFromGantt ? kKovaGanttView : kKovaBudgetView, true);
        Err().Clear();
    }
    txtBudgetUnit.SetText(CostObjectUnit);
}

void frmKovabdgview::cmbCostObj_Click() {
    LookUpCostObjectUnit();
    // An existing labour line lets the user pick an employee once a cost object is chosen.
    if (cmbLnkType.Text() == kLinkExists && cmbCostType.ListIndex() == kCostIndexLabor) cmbEmpTrg.Enabled = true;
    cmdSave.Enabled = true;
}

void frmKovabdgview::cmbEmpTrg_Click() {
    // Only an entry picked from the list sets EmpTrgCode; typed text leaves it as it was.
    if (cmbEmpTrg.ListIndex() >= 0 && App()) {
        // The resource of exactly the chosen name, not the first whose name contains it.
        const msp::Resource resource = App()->ActiveProject().Resources().Item(Trim(cmbEmpTrg.Text()));
        // An unknown name is caught through Err().Number and leaves EmpTrgCode unchanged.
        if (Err().Number == 0 && resource) EmpTrgCode = Trim(resource.Text2());
    }
    Err().Clear();
    cmdSave.Enabled = true;
}

// ---- navigation ----------------------------------------------------------------------------------

void frmKovabdgview::ShowRecord(int32_t index) {
    // Clears the "before" values and lookups, so a save on this record never reuses another
    // record's.
    CurrentIndex = index;
    PreviousEmpTrgText.clear();
    PreviousCostObjectText.clear();
    CostObjectCode.clear();
    CostObjectDescription.clear();
    EmpTrgCode.clear();
    DisplayLinkType();
    ControlInputBasedOnLinkValue(false);
    // Displayed last, because the handlers fired by DisplayLinkType can blank boxes.
    display_from_array(CurrentIndex);
}

void frmKovabdgview::TopBL_Click() {
    ShowRecord(0);
    NextBL.Enabled = BottomBL.Enabled = true;
    // Save is disabled after ShowRecord, because the Click handlers it fires enable it.
    TopBL.Enabled = PreviousBL.Enabled = cmdSave.Enabled = false;
}

void frmKovabdgview::PreviousBL_Click() {
    if (CurrentIndex <= 0) return;
    ShowRecord(CurrentIndex - 1);
    NextBL.Enabled = BottomBL.Enabled = true;
    cmdSave.Enabled = false;
    // Example: moving back from index 1 to 0 disables Top and Previous.
    if (CurrentIndex == 0) TopBL.Enabled = PreviousBL.Enabled = false;
}

void frmKovabdgview::NextBL_Click() {
    if (CurrentIndex >= LastIndex) return;
    ShowRecord(CurrentIndex + 1);
    PreviousBL.Enabled = TopBL.Enabled = true;
    cmdSave.Enabled = false;
    // Example: with three records, reaching index 2 disables Next and Bottom.
    if (CurrentIndex == LastIndex) NextBL.Enabled = BottomBL.Enabled = false;
}

void frmKovabdgview::BottomBL_Click() {
    ShowRecord(LastIndex);
    TopBL.Enabled = PreviousBL.Enabled = true;
    BottomBL.Enabled = NextBL.Enabled = cmdSave.Enabled = false;
}

// ---- saving --------------------------------------------------------------------------------------

void frmKovabdgview::cmdSave_Click() {
    // Shows the message, moves focus to the faulty control and disables Save until the next edit.
    auto refuse = [this](const char* message, Control& focus) {
        MsgBox(message, vbExclamation, kMessageTitle);
        focus.SetFocus();
        Err().Clear();
        cmdSave.Enabled = false;
    };
    const std::string link = cmbLnkType.Text();
    if (link.empty()) return refuse("Please select a link type", cmbLnkType);
    // Only linked lines are validated; an unlinked line reaches save_current_details, which writes
    // nothing for it.
    if (link == kCreate || link == kLinkExists) {
        // A cost type typed rather than picked names none.
        if (cmbCostType.Text().empty() || cmbCostType.ListIndex() < 0)
            return refuse("Please select a Cost Type for creating a Kova budget line", cmbCostType);
        if (cmbCostObj.Text().empty())
            return refuse("Please select a Cost Object for creating a Kova budget line", cmbCostObj);
        const int costIndex = cmbCostType.ListIndex();
        // An employee is required only for a labour line held as a resource assignment.
        if (costIndex == kCostIndexLabor && optResAssgnt.Value() && cmbEmpTrg.Text().empty())
            return refuse("Please enter an Employee or Trade Group", cmbEmpTrg);
        const bool quantityLine = costIndex != kCostIndexLabor && costIndex != kCostIndexEquipment;
        if (txtBudgetQuantity.Text().empty() && quantityLine)
            return refuse("Please enter a quantity for creating the Kova budget line", txtBudgetQuantity);
        // The quantity is stored in the user's own number form, whichever separator was typed.
        double quantity = 0;
        // A disabled quantity box is not parsed and keeps its text as it is.
        if (quantityLine && txtBudgetQuantity.Enabled) {
            if (!ParseBudgetQuantity(txtBudgetQuantity.Text(), quantity))
                return refuse(kInvalidQuantityMessage, txtBudgetQuantity);
            // The normalised text is what save_current_details writes to Text6.
            txtBudgetQuantity.SetText(BudgetNumberText(quantity));
        }
    }
    save_current_details();
    Err().Clear();
    cmdSave.Enabled = false;
}

// Finds the assignment record carrying the given employee (labour) or cost object; index becomes
// LastIndex + 1 when none does, which callers test with other <= LastIndex.
void frmKovabdgview::find_old_assignment_in_array(const std::string& costObject, const std::string& empTrg,
                                                 int32_t& index) {
    const bool labour = cmbCostType.ListIndex() == kCostIndexLabor;
    for (int32_t i = 0; i <= LastIndex; ++i) {
        const BudgetLineRecord& r = Records[static_cast<size_t>(i)];
        // A subtask's cost object and name can read as a resource's name: only assignments clash.
        if (r.Kind != kAssignment) continue;
        if (labour ? Trim(r.EmpTrg) == Trim(empTrg) : Trim(r.CostObject) == Trim(costObject)) {
            index = i;
            return;
        }
    }
    index = LastIndex + 1;
}

void frmKovabdgview::save_current_details() {
    if (CurrentIndex < 0 || CurrentIndex > LastIndex) return;
    const std::string link = cmbLnkType.Text();
    // A line without a link is not saved.
    if (link != kCreate && link != kLinkExists) return;
    BudgetLineRecord& r = Records[static_cast<size_t>(CurrentIndex)];
    const int costIndex = cmbCostType.ListIndex();
    // Example: list index 1 is stored as "2".
    const std::string costType = std::to_string(costIndex + 1);
    const std::string code = Trim(CostObjectCode);

    if (r.Kind == kSubtask) {
        msp::Task& task = r.Task;
        task.SetText2(costType);
        // Another cost object brings its own unit along.
        if (!code.empty()) {
            task.SetText3(code);
            task.SetText7(txtBudgetUnit.Text());
        }
        // A looked-up description also renames the subtask.
        if (!CostObjectDescription.empty()) task.SetName(Trim(CostObjectDescription));
        // Text6 is written even when the quantity box is disabled.
        task.SetText6(txtBudgetQuantity.Text());
        Err().Clear();
        const std::string previous = Trim(PreviousEmpTrgText);
        const std::string chosen = Trim(cmbEmpTrg.Text());
        // Only a labour subtask whose employee changed has its resource replaced; an empty
        // "before" value matches no assigned resource name that is not itself empty.
        if (costIndex == kCostIndexLabor && !chosen.empty() && chosen != previous && App()) {
            // Iterates Snapshot() rather than the live collection while the replacement changes
            // the task's assignments.
            for (msp::Assignment a : task.Assignments().Snapshot()) {
                if (Trim(a.ResourceName()) != previous) continue;
                // The row is selected first, because ResourceAssignment acts on the selected task;
                // an empty handle falls back to SelectedTask.
                if (SelectTaskRow(*App(), task ? task : SelectedTask))
                    App()->ResourceAssignment(previous, msp::pjReplace, chosen);
                Err().Clear();
            }
        }
    } else {
        r.Assignment.SetText2(costType);
        if (!code.empty()) {
            r.Assignment.SetText3(code);
            r.Assignment.SetText7(txtBudgetUnit.Text());
        }
        Err().Clear();
        // May turn r into a subtask record, so the code below reads r.Kind again.
        SaveAssignmentLine(r);
    }
    Err().Clear();

    // The line's own link state and number; another cost object on a line the plan owns makes it a
    // new ERP line.
    int32_t linkValue = get_link_value();
    std::string number = txtBudgetLine.Text();
    // Example: the plan owns quantities and "A1 Pipe" was changed to "B2 Valve", so the line
    // becomes link 2 with a blank number.
    if (link == kLinkExists && PlanOwnsQuantities() && !Trim(PreviousCostObjectText).empty() &&
        Trim(PreviousCostObjectText) != Trim(cmbCostObj.Text())) {
        linkValue = 2;
        number.clear();
    }
    // Re-read after SaveAssignmentLine, so the link fields land on the subtask if one replaced the
    // assignment.
    if (r.Kind == kSubtask) {
        r.Task.SetText8(std::to_string(linkValue));
        r.Task.SetText4(number);
    } else {
        r.Assignment.SetText8(std::to_string(linkValue));
        r.Assignment.SetText4(number);
    }
    Err().Clear();
    // The record mirrors what was written, so returning to it later shows the saved values.
    r.CostType = costIndex + 1;
    r.CostObject = cmbCostObj.Text();
    r.LinkType = linkValue;
    r.BudgetLine = number;
    r.Quantity = BudgetNumberOfText(txtBudgetQuantity.Text());
    r.Unit = txtBudgetUnit.Text();
    r.EmpTrg = cmbEmpTrg.Text();
}

// Returns true when the line became a subtask, and false when it was updated in place.
bool frmKovabdgview::SaveAssignmentLine(BudgetLineRecord& r) {
    const int costIndex = cmbCostType.ListIndex();
    const bool labour = costIndex == kCostIndexLabor;
    const std::string costObject = Trim(cmbCostObj.Text());
    const std::string empTrg = Trim(cmbEmpTrg.Text());
    const std::string previous = Trim(labour ? PreviousEmpTrgText : PreviousCostObjectText);
    // An empty "before" value (the box never took focus) counts as unchanged.
    const bool changed = !previous.empty() && previous != (labour ? empTrg : costObject);
    bool converted = false;
    if (changed && App() && LinkedCETask) {
        msp::Application& app = *App();
        const bool fromBudgetView = app.ActiveProject().CurrentView() == kKovaBudgetView;
        // The conversion runs in the Gantt view; the budget view is restored at the end.
        if (fromBudgetView) app.ViewApply(kKovaGanttView, true);
        Err().Clear();
        msp::Assignment old;
        // The loop does not break, so the last assignment with the old name wins.
        for (msp::Assignment a : LinkedCETask.Assignments())
            if (a.ResourceName() == previous) old = a;
        Err().Clear();
        // Runs only when the old assignment was found, and looks for an assignment already holding
        // the new resource.
        for (msp::Assignment clash : old ? LinkedCETask.Assignments().Snapshot() : std::vector<msp::Assignment>{}) {
            const std::string name = clash.ResourceName();
            if (name != costObject && !(labour && Trim(name) == empTrg)) continue;
            // One task takes a resource once: the other line and this one both become subtasks.
            int32_t other = 0;
            // Looked up before the clashing assignment is deleted, while its record still matches.
            find_old_assignment_in_array(cmbCostObj.Text(), cmbEmpTrg.Text(), other);
            BudgetLineSubtaskSource moved = SubtaskSourceOf(clash);
            Err().Clear();
            msp::Task movedTask;
            // An assignment goes only once its subtask stands: otherwise it stays the line's holder.
            if (CreateSubtaskFromAssignment(LinkedCETask, moved, movedTask)) {
                NoteLineMoved(LinkedCETask, clash, movedTask);
                clash.Delete();
                // If no record holds the clashing assignment, only the plan changes.
                if (other <= LastIndex) {
                    BudgetLineRecord& o = Records[static_cast<size_t>(other)];
                    o.Task = movedTask;
                    o.Assignment = {};
                    o.Kind = kSubtask;
                }
            }
            Err().Clear();

            BudgetLineSubtaskSource line;
            line.resourceName = labour && !cmbEmpTrg.Text().empty() ? cmbEmpTrg.Text() : cmbCostObj.Text();
            // A looked-up description names the subtask; otherwise the assignment's Text11 does.
            line.name = !CostObjectDescription.empty() ? Trim(CostObjectDescription) : Trim(r.Assignment.Text11());
            line.costType = std::to_string(costIndex + 1);
            line.code = r.Assignment.Text3();
            line.lineNumber = txtBudgetLine.Text();
            line.quantity = txtBudgetQuantity.Text();
            line.unit = txtBudgetUnit.Text();
            // The line keeps the work and progress it had (the conversion of the other line keeps its own).
            line.work = MinutesToWorkUnits(old.Work());
            line.actualWork = MinutesToWorkUnits(old.ActualWork());
            line.percentWorkComplete = old.PercentWorkComplete();
            line.actualStart = old.ActualStart();
            line.actualFinish = old.ActualFinish();
            line.linkState = kLinkStateCreate;
            line.assignResource = IsConvertibleAssignment(line.resourceName, cmbCostObj.Text(), line.costType);
            line.start = old.Start();
            line.finish = old.Finish();
            Err().Clear();
            msp::Task lineTask;
            // If this creation fails, converted stays false and the assignment is updated in place
            // below.
            if (CreateSubtaskFromAssignment(LinkedCETask, line, lineTask)) {
                r.Task = lineTask;
                r.Assignment = {};
                r.Kind = kSubtask;
                NoteLineMoved(LinkedCETask, old, lineTask);
                old.Delete();
                converted = true;
            }
            Err().Clear();
            // Only the first clashing assignment is handled.
            break;
        }
        if (fromBudgetView) app.ViewApply(kKovaBudgetView, true);
        Err().Clear();
    }
    if (!converted) UpdateAssignmentInPlace(r.Assignment);
    return converted;
}

void frmKovabdgview::UpdateAssignmentInPlace(msp::Assignment& a) {
    const int costIndex = cmbCostType.ListIndex();
    // A labour or equipment line keeps the work it has: its quantity follows that work.
    if (!FollowsWork(costIndex + 1)) {
        a.SetUnits(BudgetNumberOfText(txtBudgetQuantity.Text()));
        a.SetText6(txtBudgetQuantity.Text());
    }
    if (!CostObjectDescription.empty()) a.SetText11(CostObjectDescription);
    Err().Clear();
    // Labour assigns the employee; every other cost type assigns the cost object itself.
    const std::string resource = costIndex == kCostIndexLabor ? cmbEmpTrg.Text() : cmbCostObj.Text();
    // Naming the resource it has already would be refused as a second assignment of it.
    if (!resource.empty() && a.ResourceName() != resource) a.SetResourceName(resource);
    Err().Clear();
    // EmpTrgCode is set only by picking an employee from the list in cmbEmpTrg_Click.
    if (costIndex == kCostIndexLabor && !EmpTrgCode.empty()) a.SetText13(EmpTrgCode);
    Err().Clear();
}

void InstallBudgetLineBrowser() {
    // Installs the global hook that opens this dialog modally on its default instance.
    ShowBudgetLineBrowser = [] {
        frmKovabdgview& dialog = DefaultInstance<frmKovabdgview>();
        // Shown only when it found lines: without any it has unloaded itself while loading.
        dialog.Show(vbModal);
        // After the modal show returns, the instance is unloaded if it is still loaded.
        if (IsFormLoaded<frmKovabdgview>()) UnloadForm<frmKovabdgview>();
    };
}

} // namespace Grantry
