#pragma once
// Which side owns the charge structure and the budget quantities: the plan's property
// OwnershipChBSAndBudgQty and the ERP's schedule link of the connection must agree before anything is
// synchronised. A pending transfer (3: to the ERP, 4: to the plan) is carried out once the user
// confirms it; a disagreement, a link that belongs to another plan file, or one whose ownership is
// damaged, stops the run, and no transfer is written to such a link.
#include <cstdint>
#include <string>
#include <vector>

#include "integration/core/ExternalScheduleLinkRow.h"
#include "integration/core/PlanJournal.h"

namespace Grantry {

inline constexpr int32_t kOwnedByKova = 1;
inline constexpr int32_t kOwnedByProject = 2;
inline constexpr int32_t kTransferToKovaPending = 3;
inline constexpr int32_t kTransferToProjectPending = 4;

inline constexpr char kOwnershipErrorMessage[] = "Error synchronizing the ownnership in Kova.";
inline constexpr char kOwnershipUndeterminedMessage[] =
    "Ownership of Charge BreakdownStructure could not be determined";

// The ownership the plan holds in its document properties; 0 where it holds none that can be read.
int32_t PlanOwnership();

// True when the synchronisation may go on (the ownership settled, a confirmed transfer carried out
// or refused by the ERP), false when it must be abandoned. Needs the command's objects.
bool DetermineChargeStructureOwnership();
// Writes `ownership` to the ERP and, once the ERP took it, to the plan; a refusal only leaves a log line.
void SetChargeStructureOwnership(int32_t ownership);

// Finishes an ownership change that a run of this plan that was not saved recorded in the plan's journal:
// where Kova shows the ownership that run gave it and the plan does not, the plan takes it and the log
// says so. Where Kova does not show it, the change never reached Kova and nothing is done.
void FinishOwnershipRecords(const std::vector<JournalRecord>& records);

std::string ConfirmOwnershipToKova();
std::string ConfirmOwnershipToProject();

} // namespace Grantry
