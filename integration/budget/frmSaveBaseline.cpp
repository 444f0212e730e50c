/*
 * Runs the Save Baseline dialog: it saves the MS Project baseline or one of ten interim plans into
 * the open plan, can also create or update a baseline in the ERP, and then saves the plan file.
 * The constructor builds every control in its starting state and routes each event to a member
 * handler. Form_Load enables the ERP box only for the leading plan, and the click handlers enable
 * the controls each choice needs, filling the approved and free lists from the ERP the first time
 * they are wanted. cmdContinue_Click validates, saves into the plan, checks the link row, asks
 * about synchronisation, hands the ERP part to SaveKovaBaseline (which journals each step around
 * the ERP call) and finally saves the file. InstallSaveBaselineDialog publishes the modal showing
 * through ShowSaveBaselineDialog.
 */
#include "integration/budget/frmSaveBaseline.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/connect/ProjectDetails.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/SaveBaselineCommand.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

using namespace platform::forms;
using platform::automation::Err;
using platform::automation::Variant;

namespace {

// Two of these in a row put a blank line between the paragraphs of a message box.
constexpr char kCRLF[] = "\r\n";
// A baseline's status, as the ERP is asked for it and as its list items carry it.
constexpr int16_t kFree = 1;
// The int16_t is the status passed to FetchBaselines; the text form is compared with each returned
// baseline's Code, so a listing is filtered a second time on this side.
constexpr int16_t kApproved = 2;
constexpr char kFreeStatus[] = "1";
constexpr char kApprovedStatus[] = "2";
// The ERP's baseline requests: the process and whether the new baseline derives from another.
constexpr int32_t kCreate = 1;
// Passed as `process` to saveKovaBaseline and journalled. SaveKovaBaseline starts from kUpdate and
// switches to kCreate only when the create option is chosen.
constexpr int32_t kUpdate = 2;
constexpr int32_t kDerived = 1;
constexpr int32_t kNotDerived = 2;
// The number of Start/Finish pairs offered. SaveTarget maps list index 0..9 onto pair 1..10.
constexpr int kInterimPlans = 10;

constexpr char kNotLeadingMessage[] = "The current connected Plan is not the leading plan";
constexpr char kNotLeadingConsequence[] =
    "You will not be able to save a Baseline for the connected Kova Project from this Plan ";
constexpr char kNoApprovedMessage[] = " No Approved baselines in Kova for the Project : ";
constexpr char kNoApprovedTitle[] = "KovaProject - MS Project Integration";
constexpr char kRetrievingApprovedLine[] = "Retrieving approved Baselines from Kova ... ";
constexpr char kRetrievingFreeLine[] = "Retrieving Baselines from Kova... ";
constexpr char kNoBaselinesLine[] = "No BaseLines retrieved ";
constexpr char kEmptyDescriptionMessage[] = "Cannot leave the Baseline Description Empty";
constexpr char kNoApprovedChosenMessage[] =
    "Please select an Approved Baseline from which the new Baseline must be derived";
constexpr char kNoFreeChosenMessage[] = "Please select a Free Baseline which should be updated";
constexpr char kNoProcessChosenMessage[] = "Please choose to create a new Baseline or update an existing one.";
constexpr char kSynchronizeFirstMessage[] = "Budget/Schedule must be synchronized before saving a Baseline";
constexpr char kSynchronizeFirstChoice[] =
    "Choose OK, if the schedule is already synchronized, to continue with saving the baseline in Kova";
constexpr char kPlanNotSavedMessage[] = "The Microsoft Project file is not saved";
constexpr char kCancelledLine[] = "Process Cancelled ...";

// The characters of a text held as UTF-8.
int CharacterCount(const std::string& text) {
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). A two-byte "é" therefore
    // counts once, so the description limit is measured in characters, not bytes.
    int count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++count;
    return count;
}

// The number that a list entry's text begins with (after blanks), 0 when it begins with none.
int32_t LeadingNumber(const std::string& text) {
    // Text made only of blanks gives npos, the loop never runs and 0 comes back. For "  23: Free"
    // the blanks are skipped, the digits give 23, and the loop stops at ':'. The loop ends once
    // the value reaches INT32_MAX, and min clamps the result, so a long run of digits cannot
    // overflow int32_t.
    size_t at = text.find_first_not_of(' ');
    int64_t number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && number < INT32_MAX; ++at)
        number = number * 10 + (text[at] - '0');
    return static_cast<int32_t>(std::min<int64_t>(number, INT32_MAX));
}

// The ERP's baselines of one status as list entries, number and description joined by `separator`.
// A failed or empty listing is logged; the error state is left clear.
void FillBaselineList(ComboBox& list, int16_t status, const char* code, const char* separator) {
    // A failed fetch leaves the list untouched. The caller's ListCount check then treats it like
    // an empty result.
    KovaDataList baselines = FetchBaselines(status);
    if (Err().Number != 0) {
        PrintLog(Err().Description);
        Err().Clear();
        return;
    }
    // A null listing is logged as "No BaseLines retrieved" and adds nothing.
    if (!baselines) {
        PrintLog(kNoBaselinesLine);
        return;
    }
    // The approved list joins with ":" and the free list with ": ", giving entries such as
    // "1:Contract baseline" and "2: Design review". SaveKovaBaseline reads the leading number back
    // out of the chosen entry.
    for (const auto& baseline : *baselines)
        if (baseline->Code == code)
            list.AddItem(std::to_string(baseline->Number) + separator + baseline->Description);
}

// Empty when no project data is loaded. The text is only appended to the no-approved message.
std::string ProjectCode() {
    return CurrentProjectData ? CurrentProjectData->ProjectCode : std::string();
}

} // namespace

// Starting state: MS baseline and entire project chosen, the interim list showing its first entry
// but disabled, and every ERP control disabled until Form_Load and the clicks enable them.
frmSaveBaseline::frmSaveBaseline() : Form("frmSaveBaseline", "Save Baseline") {
    fraMSProjectBaseline.Caption = "MS Project Baseline";
    optSaveMSBaseline.Caption = "Save Baseline";
    optSaveInterimPlan.Caption = "Save Interim Plan";
    cboSavePlanInto.Style = ComboBox::vbComboDropdownList;
    // Entries "Start1/Finish1" to "Start10/Finish10". List index n stands for pair n+1, as
    // SaveTarget reads it.
    for (int n = 1; n <= kInterimPlans; ++n)
        cboSavePlanInto.AddItem("Start" + std::to_string(n) + "/Finish" + std::to_string(n));
    cboSavePlanInto.ToolTipText = "Select the MS Project Interim plan into which the current plan must be saved";
    cboSavePlanInto.SetListIndex(0);
    cboSavePlanInto.Enabled = false;
    fraMSBaselineOptions.Caption = " ";
    lblEntireOrSelectedProject.Caption = "For";
    optEntireProject.Caption = "Entire Project";
    optSelectedTask.Caption = "Selected tasks";
    optSaveMSBaseline.SetValue(true);
    optEntireProject.SetValue(true);

    fraBaseline.Caption = "Kova Baseline";
    chkSaveKovaBaseline.Caption = "Save Baseline";
    chkSaveKovaBaseline.Enabled = false;
    optCreateKovaBaseline.Caption = "Create a new Baseline";
    optCreateKovaBaseline.Enabled = false;
    chkDerivedFrom.Caption = "Derived from Approved Baseline";
    chkDerivedFrom.Enabled = false;
    cboApproved.Style = ComboBox::vbComboDropdownList;
    cboApproved.Enabled = false;
    optUpdateKovaBaseline.Caption = "Update existing Baseline";
    optUpdateKovaBaseline.Enabled = false;
    cboBaseline.Style = ComboBox::vbComboDropdownList;
    cboBaseline.Enabled = false;

    cmdContinue.Caption = "C&ontinue..";
    cmdContinue.Default = true;
    cmdCancel.Caption = "&Cancel";
    cmdCancel.Cancel = true;

    // The key-press handler takes the key by reference so it can set it to 0 and swallow the
    // keystroke.
    chkSaveKovaBaseline.Click = [this] { chkSaveKovaBaseline_Click(); };
    optCreateKovaBaseline.Click = [this] { optCreateKovaBaseline_Click(); };
    chkDerivedFrom.Click = [this] { chkDerivedFrom_Click(); };
    optUpdateKovaBaseline.Click = [this] { optUpdateKovaBaseline_Click(); };
    optSaveMSBaseline.Click = [this] { optSaveMSBaseline_Click(); };
    optSaveInterimPlan.Click = [this] { optSaveInterimPlan_Click(); };
    txtBaselineDescription.KeyPress = [this](int16_t& KeyAscii) { txtBaselineDescription_KeyPress(KeyAscii); };
    cmdContinue.Click = [this] { cmdContinue_Click(); };
    cmdCancel.Click = [this] { cmdCancel_Click(); };
}

// When the leading-plan query fails, its error is logged and cleared, no box is shown, and the ERP
// box stays disabled.
void frmSaveBaseline::Form_Load() {
    bool leading = FetchPlanIsLeading();
    if (Err().Number != 0) {
        PrintLog(Err().Description);
        Err().Clear();
        return;
    }
    if (leading) {
        chkSaveKovaBaseline.Enabled = true;
        return;
    }
    // Reached only for a plan that is not leading. The message is shown once and the ERP box stays
    // disabled.
    MsgBox(std::string(kNotLeadingMessage) + kCRLF + kCRLF + kNotLeadingConsequence, vbOKOnly, kMessageTitle);
}

// The interim list is usable only while the interim option is chosen. SaveTarget ignores the list
// otherwise.
void frmSaveBaseline::optSaveInterimPlan_Click() {
    cboSavePlanInto.Enabled = true;
}

void frmSaveBaseline::optSaveMSBaseline_Click() {
    cboSavePlanInto.Enabled = false;
}

// Re-ticking the box restores only what the chosen process needs. Description and the derived box
// come back only under create, and the approved list only while derived is ticked. The free list
// is never re-enabled here, even with update chosen.
void frmSaveBaseline::chkSaveKovaBaseline_Click() {
    if (chkSaveKovaBaseline.Value() == vbChecked) {
        optCreateKovaBaseline.Enabled = true;
        if (optCreateKovaBaseline.Value()) {
            txtBaselineDescription.Enabled = true;
            chkDerivedFrom.Enabled = true;
            if (chkDerivedFrom.Value() == vbChecked) cboApproved.Enabled = true;
        }
        optUpdateKovaBaseline.Enabled = true;
        return;
    }
    // Unticking disables all six ERP controls but keeps their values and list contents.
    // ValidateBaselineInput still reads the options afterwards.
    optCreateKovaBaseline.Enabled = false;
    optUpdateKovaBaseline.Enabled = false;
    txtBaselineDescription.Enabled = false;
    chkDerivedFrom.Enabled = false;
    cboApproved.Enabled = false;
    cboBaseline.Enabled = false;
}

// Acts only when the option becomes chosen. The approved list is re-enabled only if it was filled
// earlier and derived is ticked; nothing is fetched here.
void frmSaveBaseline::optCreateKovaBaseline_Click() {
    if (!optCreateKovaBaseline.Value()) return;
    chkDerivedFrom.Enabled = true;
    cboBaseline.Enabled = false;
    if (cboApproved.ListCount() > 0 && chkDerivedFrom.Value() == vbChecked) cboApproved.Enabled = true;
    txtBaselineDescription.Enabled = true;
}

// Only ticking acts. The approved list is fetched once; later ticks reuse it and reset the choice
// to its first entry.
void frmSaveBaseline::chkDerivedFrom_Click() {
    if (chkDerivedFrom.Value() != vbChecked) return;
    if (cboApproved.ListCount() > 0) {
        cboApproved.Enabled = true;
        cboApproved.SetListIndex(0);
        return;
    }
    PrintLog(kRetrievingApprovedLine);
    FillBaselineList(cboApproved, kApproved, kApprovedStatus, ":");
    if (cboApproved.ListCount() > 0) {
        cboApproved.Enabled = true;
        cboApproved.SetListIndex(0);
        return;
    }
    // With no approved baseline, the project code is named in the box and the derived box is
    // unticked again, so the create request is not sent as derived.
    MsgBox(kNoApprovedMessage + ProjectCode(), vbOKOnly, kNoApprovedTitle);
    chkDerivedFrom.SetValue(vbUnchecked);
}

// The derived choices are disabled before the option's value is checked, so they go away on every
// click, including one on an option already chosen.
void frmSaveBaseline::optUpdateKovaBaseline_Click() {
    chkDerivedFrom.Enabled = false;
    cboApproved.Enabled = false;
    if (!optUpdateKovaBaseline.Value()) return;
    // A list filled earlier is reused as it is, keeping whatever entry the user last chose.
    if (cboBaseline.ListCount() > 0) {
        cboBaseline.Enabled = true;
        return;
    }
    PrintLog(kRetrievingFreeLine);
    // Example: from the "Design review" baseline numbered 2 with status 1, the entry is "2: Design
    // review".
    FillBaselineList(cboBaseline, kFree, kFreeStatus, ": ");
    if (cboBaseline.ListCount() > 0) {
        cboBaseline.SetListIndex(0);
        cboBaseline.Enabled = true;
        chkDerivedFrom.Enabled = false;
        cboApproved.Enabled = false;
        // An update sends no description, so the box is closed for it.
        txtBaselineDescription.Enabled = false;
        return;
    }
    // No free baselines: the update option itself is disabled, without a message box.
    optUpdateKovaBaseline.Enabled = false;
    cboBaseline.Enabled = false;
}

void frmSaveBaseline::txtBaselineDescription_KeyPress(int16_t& KeyAscii) {
    // Whatever the key, a backspace too: the box takes no more than it holds then.
    if (CharacterCount(txtBaselineDescription.Text()) == kDescriptionLength) KeyAscii = 0;
}

bool frmSaveBaseline::ValidateBaselineInput() {
    // Shows a critical box, moves focus to the control at fault and clears the error state. It
    // returns false so cmdContinue_Click stops and the dialog stays open.
    auto refuse = [](const char* message, Control& focus) {
        MsgBox(message, vbOKOnly + vbCritical, kMessageTitle);
        focus.SetFocus();
        Err().Clear();
        return false;
    };
    // The options count whether or not the ERP box is ticked.
    if (optCreateKovaBaseline.Value()) {
        // The text is trimmed, so a description of blanks only is refused like an empty one.
        if (KovaDataObjects::Trim(txtBaselineDescription.Text()).empty())
            return refuse(kEmptyDescriptionMessage, txtBaselineDescription);
        // An empty selection is refused only while derived is ticked; otherwise the approved list
        // is not read.
        if (chkDerivedFrom.Value() == vbChecked && KovaDataObjects::Trim(cboApproved.Text()).empty())
            return refuse(kNoApprovedChosenMessage, cboApproved);
        return true;
    }
    if (optUpdateKovaBaseline.Value()) {
        if (KovaDataObjects::Trim(cboBaseline.Text()).empty())
            return refuse(kNoFreeChosenMessage, cboBaseline);
        return true;
    }
    // The ERP box is ticked but neither process is chosen. The box names the problem but moves no
    // focus.
    if (chkSaveKovaBaseline.Value() == vbChecked) {
        MsgBox(kNoProcessChosenMessage, vbOKOnly + vbCritical, kMessageTitle);
        return false;
    }
    // With the ERP box unticked and no process chosen there is nothing to check, and only the plan
    // is saved.
    return true;
}

int32_t frmSaveBaseline::SaveTarget() const {
    // 0 sends the plan to the baseline fields. 1..10 select an interim Start/Finish pair; for
    // example, list index 4 gives 5, which is Start5/Finish5.
    if (optSaveMSBaseline.Value()) return 0;
    // With no entry chosen the list still shows its first one, and that is where the plan goes: 0
    // would overwrite the baseline the user did not ask for.
    const int index = cboSavePlanInto.ListIndex();
    return index >= 0 && index < kInterimPlans ? index + 1 : 1;
}

void frmSaveBaseline::cmdContinue_Click() {
    // Checked first, so that a refused press saves no baseline in the plan.
    if (!ValidateBaselineInput()) return;

    Err().Clear();
    // The first argument picks the entire project or only the selected tasks. A failure here is
    // logged as a failed step, but the press goes on to the ERP part and the file save.
    MSProjectApplication->BaselineSave(optEntireProject.Value(), 0, SaveTarget());
    if (Err().Number != 0) {
        LogStepFailure(Err().Description);
        Err().Clear();
    }

    if (chkSaveKovaBaseline.Value() == vbChecked) {
        // The active project's name is stored before ReadLinkRow, which reads from the same
        // project data.
        CurrentProjectData->ESProject = MSProjectApplication->ActiveProject().Name();
        Err().Clear();
        const LinkRow row = ReadLinkRow(*CurrentProjectData);
        // A link row pointing at another plan, or a damaged one, ends the press before the file
        // save. The baseline just saved into the plan is then left unsaved in the file.
        if (row.kind == LinkRowKind::OtherPlan || row.kind == LinkRowKind::Damaged) {
            MsgBox(LinkRowRefusal(*CurrentProjectData, row), vbOKOnly + vbCritical, kMessageTitle);
            LogStepFailure(kSaveBaselineAbortedLine);
            Unload();
            return;
        }
        // OK runs SaveKovaBaseline; Cancel skips the ERP part. In both cases the file is saved
        // below.
        if (MsgBox(std::string(kSynchronizeFirstMessage) + kCRLF + kCRLF + kSynchronizeFirstChoice,
                   vbOKCancel + vbExclamation, kMessageTitle) == vbOK)
            SaveKovaBaseline();
    }

    // The error state is cleared around each automation call, so an earlier failure is not read as
    // this call's.
    Err().Clear();
    CrashPoint("before-save");
    MSProjectApplication->FileSave();
    Err().Clear();
    // Saved is read after FileSave to learn whether the file was really written. A success is
    // journalled; a failure is shown and logged as a failed step. Either way the dialog unloads.
    bool saved = MSProjectApplication->ActiveProject().Saved();
    Err().Clear();
    if (saved) JournalPlanSaved();
    if (!saved) {
        MsgBox(kPlanNotSavedMessage, vbOKOnly + vbExclamation, kMessageTitle);
        LogStepFailure(kPlanNotSavedMessage);
    }
    Unload();
}

namespace {

// What is asked of Kova, with the highest baseline the plan knew then: the one Kova makes is above it.
JournalRecord BaselineRecord(int32_t process, int32_t derive, int32_t deriveFrom, int32_t toBeUpdated,
                             const std::string& description) {
    // "above" is the KovaBaseline document property, or 0 when it cannot be read.
    Variant known;
    int32_t above = 0;
    if (ReadDocumentProperty("KovaBaseline", known)) above = platform::automation::CLng(known);
    Err().Clear();
    return JournalRecord(kJournalSaveBaseline)
        .Set("process", process)
        .Set("derive", derive)
        .Set("from", deriveFrom)
        .Set("update", toBeUpdated)
        .Set("description", description)
        .Set("above", above);
}

} // namespace

void frmSaveBaseline::SaveKovaBaseline() {
    // Defaults describe an update that is not derived. The create branch overwrites process,
    // derive and deriveFrom.
    int32_t process = kUpdate, derive = kNotDerived, deriveFrom = 0, toBeUpdated = 0;
    std::string description;
    if (optCreateKovaBaseline.Value()) {
        process = kCreate;
        description = txtBaselineDescription.Text();
        if (chkDerivedFrom.Value() == vbChecked) {
            derive = kDerived;
            const std::string& entry = cboApproved.Text();
            // Only the text before ':' is read. For "4:Second approval" this gives 4; for
            // "12:Approved" it gives 12.
            deriveFrom = LeadingNumber(entry.substr(0, entry.find(':')));
        }
    } else {
        // The free entry "23: Free" gives 23. The number stops at the ':'.
        toBeUpdated = LeadingNumber(cboBaseline.Text());
    }
    // Filled by saveKovaBaseline with the ERP's number for the baseline it created or updated.
    int32_t number = 0;
    // The baseline a run of this plan that was not saved made, asked for again by the command that
    // finished that run: it is not made twice. A later Save Baseline makes one as a whole run would.
    if (process == kCreate) {
        // Matched by description only. The first recovered record with the same description ends
        // the create without a new ERP request.
        const std::vector<JournalRecord>& finished = FinishedThisCommand();
        for (const JournalRecord& r : finished)
            if (r.kind == kJournalRecoveredBaseline && r.Get("description") == description) {
                PrintLog("   Kova baseline " + r.Get("number") + " \"" + LogValue(description) + "\" is the one asked for: " +
                         "it was made by a run of this plan that was not saved and is not made twice.");
                return;
            }
    }
    // If the journal does not take the step, nothing is asked of the ERP. The record also carries
    // the scope and the SaveTarget of this press.
    if (!JournalStep(BaselineRecord(process, derive, deriveFrom, toBeUpdated, description)
                         .Set("all", optEntireProject.Value() ? 1 : 0)
                         .Set("into", SaveTarget())))
        return;
    CurrentProjectData->saveKovaBaseline(BOIConnector, process, derive, deriveFrom, toBeUpdated, description,
                                         number);
    // On refusal the error is logged, a refused record is journalled, and the KovaBaseline
    // property keeps its old value.
    if (Err().Number != 0) {
        LogStepFailure(Err().Description);
        Err().Clear();
        JournalStep(JournalRecord(kJournalBaselineRefused));
        return;
    }
    // The saved number is journalled before the document property is written.
    JournalStep(JournalRecord(kJournalSavedBaseline).Set("number", number));
    // Recorded for an interim plan too: the property names the ERP baseline saved last, whichever
    // fields of the plan took its dates.
    WriteDocumentProperty("KovaBaseline", Variant(number));
    Err().Clear();
}

// The form unloads before the cancel line is logged. No journal or step failure is recorded for a
// cancel.
void frmSaveBaseline::cmdCancel_Click() {
    Unload();
    PrintLog(kCancelledLine);
}

void InstallSaveBaselineDialog() {
    // After the modal Show returns, the form is unloaded if it is still loaded, so a later showing
    // does not find this one loaded.
    ShowSaveBaselineDialog = [] {
        DefaultInstance<frmSaveBaseline>().Show(vbModal);
        if (IsFormLoaded<frmSaveBaseline>()) UnloadForm<frmSaveBaseline>();
    };
}

} // namespace Grantry
