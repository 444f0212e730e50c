#pragma once
// Sending the plan's charge structure to the ERP, for a plan that owns it: the charge-element tasks go
// out as KovaCE records (their parents as task Ids), the ERP creates or updates its elements below the
// connection node, the codes it generated come back into the tasks, and the tasks marked for deletion
// leave the plan once the ERP has accepted the structure.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dataobjects/KovaCE.h"
#include "dataobjects/KovaData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/PlanJournal.h"

namespace Grantry {

inline constexpr char kChargeStructureSendFailed[] =
    "The synchronization of the Charge Breakdown Structure failed. Please check the log file for details.";

// Sends every charge-element task of the active plan that is not marked for deletion; nothing is sent
// when the plan has none. A refusal is shown once and logged; the plan is then left as it was.
void SendChargeStructureToKova(const std::string& node);

// The update call and, once the ERP accepted, its consequences in the plan: generated codes (when a
// standard element was among the sent ones), the "known to the ERP" mark of the tasks ids[0..last],
// and the removal of the marked tasks.
void UpdateChargeStructureInKova(const std::string& node,
                                 KovaDataObjects::Collection<KovaDataObjects::KovaCE>& sent,
                                 bool standardChargeElementPresent, const std::vector<int32_t>& ids,
                                 int32_t lastIndex);

// Writes each returned code (Number = the task Id sent) into its task; the top element's code also
// becomes the plan's connection node.
void ApplyGeneratedChargeElementCodes(const KovaDataObjects::Collection<KovaDataObjects::KovaData>& codes);

// Finishes what a run of the plan that was not saved left of a structure it sent: the codes the ERP
// made are written into their tasks by unique id; where the answer never came, the ERP's structure is
// looked up for the element with the recorded description and parent that no task holds.
void FinishChargeStructureRecords(const std::vector<JournalRecord>& records);

// Where a run of the plan that was not saved was to send the plan's structure (a send it began, or a
// transfer of the ownership to the plan that Kova took) and the plan owns the structure, names in the
// log what Kova holds otherwise: the next synchronization sends the plan's, as the whole run would
// have sent it before anything done since.
void NameChargeStructureNotSent(const std::vector<JournalRecord>& records);
// What Kova holds below the connection node otherwise than the plan's structure, one log line each (an
// element only one side holds, or held under another parent, with another description or type); none
// where the read of Kova failed (its error is left in Err()).
std::optional<std::vector<std::string>> ChargeStructureOtherwise(const std::string& node);

} // namespace Grantry
