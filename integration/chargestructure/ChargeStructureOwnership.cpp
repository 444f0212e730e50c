#include "integration/chargestructure/ChargeStructureOwnership.h"

#include <cstdlib>
#include <memory>

#include "dataobjects/KovaProjectData.h"
#include "integration/chargestructure/SendChargeStructure.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

using namespace platform::forms;
using platform::automation::Err;
using platform::automation::Variant;

int32_t PlanOwnership() {
    Variant value;
    if (!ReadDocumentProperty("OwnershipChBSAndBudgQty", value)) return 0;
    int32_t ownership = platform::automation::CLng(value);
    if (Err().Number != 0) ownership = 0;
    Err().Clear();
    return ownership;
}

namespace {

constexpr char kCRLF[] = "\r\n";

// Asks for the transfer; on Yes carries it out. Only Yes counts as consent.
bool ConfirmTransfer(int32_t pending) {
    const bool toKova = pending == kTransferToKovaPending;
    if (MsgBox(toKova ? ConfirmOwnershipToKova() : ConfirmOwnershipToProject(), vbYesNo + vbQuestion,
               kMessageTitle) != vbYes)
        return false;
    SetChargeStructureOwnership(toKova ? kOwnedByKova : kOwnedByProject);
    return true;
}

} // namespace

std::string ConfirmOwnershipToKova() {
    return std::string("Changes to ChBS and Budget Line quantities in Microsoft Project ") +
           "will be lost since the ownership is being set to Kova. " + kCRLF + kCRLF +
           "Proceed with synchronization";
}

std::string ConfirmOwnershipToProject() {
    return std::string("Changes to ChBS and Budget Line quantities in Kova ") +
           "will be lost since the ownership is being set to Microsoft Project. " + kCRLF + kCRLF +
           "Proceed with synchronization";
}

bool DetermineChargeStructureOwnership() {
    Err().Clear();
    const int32_t plan = PlanOwnership();
    if (!CurrentProjectData || !MSProjectApplication) {
        if (plan == kTransferToKovaPending || plan == kTransferToProjectPending) return ConfirmTransfer(plan);
        return false;
    }

    CurrentProjectData->ESProject = MSProjectApplication->ActiveProject().Name();
    Err().Clear();
    // Read before a pending transfer too: the transfer writes its ownership into the link, which must not
    // be another plan file's or a damaged one. A read that fails leaves the transfer to say so itself.
    const LinkRow row = ReadLinkRow(*CurrentProjectData);
    if (row.kind == LinkRowKind::OtherPlan || row.kind == LinkRowKind::Damaged) {
        const std::string refusal = LinkRowRefusal(*CurrentProjectData, row);
        MsgBox(refusal, vbOKOnly + vbCritical, kMessageTitle);
        if (row.kind == LinkRowKind::Damaged) PrintLog(refusal);
        return false;
    }
    if (plan == kTransferToKovaPending || plan == kTransferToProjectPending) return ConfirmTransfer(plan);
    if (row.kind == LinkRowKind::ReadFailed) {
        MsgBox(kOwnershipErrorMessage, vbOKOnly + vbCritical, kMessageTitle);
        PrintLog(row.failure);
        return false;
    }
    const int32_t erp = row.ownership;
    if (erp <= 0 || erp == plan) return true;
    if (erp == kTransferToKovaPending || erp == kTransferToProjectPending) return ConfirmTransfer(erp);
    if ((erp == kOwnedByKova && plan == kOwnedByProject) || (erp == kOwnedByProject && plan == kOwnedByKova)) {
        // Nothing the plan holds tells which side changed: a run of this plan that was not saved may have
        // transferred it in Kova (its journal, were it beside the plan, would have finished that), another
        // copy of the plan, or an ERP user. Named with what the plan asks for; neither side is changed.
        const auto owner = [](int32_t o) { return o == kOwnedByKova ? "Kova" : "MsProject"; };
        PrintLog(std::string("   The ownership of the Charge Breakdown Structure and the budget quantities: Kova's link of ") +
                 KovaDataObjects::Trim(CurrentProjectData->ESProject) + " holds the ownership of " + owner(erp) +
                 ", the plan records that of " + owner(plan) + ". A run of this plan that was not saved and left no "
                 "journal, another copy of the plan or an ERP user may have changed it in Kova. The plan asks for the "
                 "ownership of " + owner(plan) + ": nothing is synchronized until the two agree (choose the transfer "
                 "in Connection Details).");
        // What the owner the two then agree on overwrites: the elements Kova holds otherwise than the plan.
        const std::optional<std::vector<std::string>> otherwise =
            ChargeStructureOtherwise(KovaDataObjects::Trim(CurrentProjectData->ConnectedCE));
        Err().Clear();
        if (otherwise && !otherwise->empty()) {
            PrintLog("   The Charge Breakdown Structure Kova holds otherwise than the plan, which the owner the two "
                     "agree on overwrites:");
            for (const std::string& line : *otherwise) PrintLog(line);
        }
        MsgBox(kOwnershipUndeterminedMessage, vbOKOnly + vbCritical, kMessageTitle);
        return false;
    }
    return true;
}

void SetChargeStructureOwnership(int32_t ownership) {
    Err().Clear();
    if (!CurrentProjectData) return;
    // Recorded first: a run cut off after Kova took the ownership, before the plan is saved with it,
    // leaves the two sides disagreeing until the next command finishes the change.
    std::string planName;
    bool saved = false;
    if (MSProjectApplication) {
        planName = MSProjectApplication->ActiveProject().Name();
        saved = MSProjectApplication->ActiveProject().Saved();
    }
    Err().Clear();
    JournalRecord intent = JournalRecord(kJournalOwnership)
                               .Set("project", KovaDataObjects::Trim(CurrentProjectData->ProjectCode))
                               .Set("plan", KovaDataObjects::Trim(CurrentProjectData->Plan))
                               .Set("node", KovaDataObjects::Trim(CurrentProjectData->ConnectedCE))
                               .Set("file", KovaDataObjects::Trim(planName))
                               .Set("from", PlanOwnership())
                               .Set("to", ownership);
    // Whether the plan's file holds `from` (nothing changed since it was saved): an owner the plan is
    // saved with later that differs from it is then the planner's choice made after this run.
    if (saved) intent.Set("saved", 1);
    if (!JournalStep(intent)) return;
    CurrentProjectData->updateCHBSOwnershipInKova(BOIConnector, ownership);
    if (Err().Number == 0) JournalStep(JournalRecord(kJournalOwnershipSet).Set("to", ownership));
    if (Err().Number != 0) {
        const std::string description = Err().Description;
        Err().Clear();
        PrintLog(FormatErrorForLog(description));
        return;
    }
    WriteDocumentProperty("OwnershipChBSAndBudgQty", Variant(ownership));
    Err().Clear();
    PrintLog(ownership == kOwnedByKova ? "Ownership transferred to Kova" : "Ownership transferred to MsProject");
    UpdateCommandBarState();
    Err().Clear();
}

namespace {

const char* OwnerName(int32_t ownership) {
    return ownership == kOwnedByKova || ownership == kTransferToKovaPending ? "Kova" : "MsProject";
}

// The owner the planner chose since a run that was not saved asked Kova for the transfer to another.
void KeepLaterOwnerChoice(const JournalRecord& intent, int32_t chosen) {
    auto data = std::make_shared<KovaDataObjects::KovaProjectData>();
    data->ProjectCode = intent.Get("project");
    data->Plan = intent.Get("plan");
    data->ConnectedCE = intent.Get("node");
    data->ESProject = intent.Get("file");
    Err().Clear();
    const int32_t erp = data->determineCHBSOwnership(BOIConnector);
    if (Err().Number != 0) {
        const std::string description = Err().Description;
        Err().Clear();
        LogStepFailure("   A run of this plan that was not saved could not be finished: " + FormatErrorForLog(description));
        return;
    }
    const int32_t to = WholeNumberOf(intent.Get("to")).value_or(0);
    std::string text = std::string("   The transfer of the ownership of the Charge Breakdown Structure and the budget quantities to ") +
                       OwnerName(to) + " asked by a run of this plan that was not saved" +
                       (erp == to ? " was taken by Kova" : " is not what Kova holds") +
                       "; the plan was saved since with the ownership of " + OwnerName(chosen) +
                       ", and that later choice stands";
    if (erp == chosen) {
        PrintLog(text + ": Kova holds it too.");
        return;
    }
    // Kova holds another owner: the plan asks for the transfer to the chosen one, as Connection Details
    // asks for it, and the synchronization confirms and carries it out.
    const int32_t pending = chosen == kOwnedByKova ? kTransferToKovaPending : kTransferToProjectPending;
    WriteDocumentProperty("OwnershipChBSAndBudgQty", Variant(pending));
    Err().Clear();
    PrintLog(text + ": Kova holds the ownership of " + (erp > 0 ? std::string(OwnerName(erp)) : std::string("no one")) +
             ", so the plan asks for the transfer to " + OwnerName(chosen) +
             ", which the synchronization carries out once it is confirmed. Nothing of the plan's structure is sent before.");
    UpdateCommandBarState();
    Err().Clear();
}

} // namespace

void FinishOwnershipRecords(const std::vector<JournalRecord>& records) {
    const JournalRecord* intent = nullptr;
    bool answered = false;
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalOwnership) intent = &r, answered = false;
        if (r.kind == kJournalOwnershipSet) answered = true;
    }
    if (!intent) return;
    const int32_t to = WholeNumberOf(intent->Get("to")).value_or(0);
    if (to != kOwnedByKova && to != kOwnedByProject) return;
    const int32_t plan = PlanOwnership();
    if (plan == to) return; // the plan was saved with it
    const int32_t from = WholeNumberOf(intent->Get("from")).value_or(0);
    // The plan's file held `from` when the run asked, and the plan holds another owner now, neither the
    // run's nor its pending transfer: the planner chose it after the run (in Connection Details) and that
    // later choice wins over the journal's. Where Kova holds another owner, the plan asks for the transfer
    // to the chosen one, which the synchronization confirms and carries out as any pending transfer.
    if (intent->Get("saved") == "1" && plan != from &&
        (plan == kOwnedByKova || plan == kOwnedByProject) && plan != to) {
        return KeepLaterOwnerChoice(*intent, plan);
    }
    // The plan asks for the same transfer again (saved pending, or chosen again in Connection Details):
    // it is confirmed and carried out as in a whole run, where Kova still holds what it answered. A plan
    // whose file held that pending transfer when the run asked, and holds it still, does not ask again:
    // it is the run's own request, and once Kova took it the plan records it as the whole run left it, so
    // that Connection Details offers the way back from there.
    const bool askedByTheRun = intent->Get("saved") == "1" && plan == from;
    const bool pendingAgain =
        !askedByTheRun && plan == (to == kOwnedByKova ? kTransferToKovaPending : kTransferToProjectPending);
    if (pendingAgain && !answered) return;
    auto data = std::make_shared<KovaDataObjects::KovaProjectData>();
    data->ProjectCode = intent->Get("project");
    data->Plan = intent->Get("plan");
    data->ConnectedCE = intent->Get("node");
    data->ESProject = intent->Get("file");
    const LinkRow row = ReadLinkRow(*data);
    if (row.kind == LinkRowKind::ReadFailed) {
        LogStepFailure("   A run of this plan that was not saved could not be finished: " + FormatErrorForLog(row.failure));
        return;
    }
    // Only this plan file's link holds an ownership of the plan; a damaged one is named as such.
    const int32_t erp = row.kind == LinkRowKind::ThisPlan || row.kind == LinkRowKind::Damaged ? row.ownership : -1;
    const std::string transfer =
        std::string("   The transfer of the ownership of the Charge Breakdown Structure and the budget quantities to ") +
        OwnerName(to) + " asked by a run of this plan that was not saved";
    const std::string erpOwner =
        row.kind == LinkRowKind::Damaged ? "no one it knows (its link's ownership " + std::to_string(erp) + " is damaged)"
        : erp > 0                        ? std::string(OwnerName(erp))
                                         : std::string("no one");
    if (erp != to) {
        // Kova never took it: the plan keeps the ownership it was saved with, and the planner chooses the
        // transfer again where it is still wanted.
        if (!answered) {
            // A plan saved asking for that transfer asks for it still: the synchronization asks for it again.
            const bool stillAsked = plan == kTransferToKovaPending || plan == kTransferToProjectPending;
            PrintLog(transfer + " has no answer from Kova, and Kova holds the ownership of " + erpOwner +
                     ": Kova did not take it. " +
                     (stillAsked ? std::string("The plan still asks for it, and the synchronization carries it out "
                                               "once it is confirmed.")
                                 : "The plan keeps the ownership of " + std::string(OwnerName(plan)) +
                                       "; choose the transfer again in Connection Details if it is still wanted."));
            return;
        }
        // Kova took it, and holds another ownership now: an ERP user changed it since, or the link is
        // another plan file's of the same name, connected since. The plan records what Kova answered, as
        // the whole run left it (unless the planner chose otherwise since), and the next synchronization
        // finds the two apart as after a whole run, rather than taking up a link that may not be its own.
        // A transfer the plan was saved asking for since (another pending one than the run's) stands.
        if ((plan == kTransferToKovaPending || plan == kTransferToProjectPending) && plan != from) return;
        WriteDocumentProperty("OwnershipChBSAndBudgQty", Variant(to));
        Err().Clear();
        PrintLog(transfer + " was taken by Kova, and the plan now records it, as the whole run left "
                 "it; Kova holds the ownership of " + erpOwner + " now, changed since by an ERP user or by another "
                 "plan file of the same name connected since.");
        UpdateCommandBarState();
        Err().Clear();
        return;
    }
    if (pendingAgain) return;
    if (plan == (to == kOwnedByKova ? kTransferToProjectPending : kTransferToKovaPending)) {
        // Chosen since the cut (Connection Details showed the transfer finished and the planner asked for
        // the way back): that later choice stands, and the next synchronization carries it out.
        PrintLog(transfer + " was taken by Kova, and the plan was saved since asking for the transfer back to " +
                 OwnerName(plan) + ": that later choice stands.");
        return;
    }
    WriteDocumentProperty("OwnershipChBSAndBudgQty", Variant(to));
    Err().Clear();
    PrintLog(std::string("   The ownership of the Charge Breakdown Structure and the budget quantities, transferred to ") +
             (to == kOwnedByKova ? "Kova" : "MsProject") + ", " + kRecoveredPhrase +
             ": Kova had taken it, and the plan now records it too. The transfer need not be chosen again.");
    UpdateCommandBarState();
    Err().Clear();
}

} // namespace Grantry
