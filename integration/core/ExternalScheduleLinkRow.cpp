/*
 * Reads Kova's External Schedule link for the connection in data and sorts it into a LinkRow, then
 * turns the rows that must be refused into the texts every checking command shows. ReadLinkRow
 * asks determineCHBSOwnership through BOIConnector and keeps the plan file it records in
 * data.eprj. Only after that name matches data.ESProject is the answer taken as an ownership.
 */
#include "integration/core/ExternalScheduleLinkRow.h"

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/GlobalDeclarations.h"
#include "platform/automation/Error.h"

namespace Grantry {

using platform::automation::Err;

bool IsKnownOwnership(int32_t ownership) {
    return ownership >= 0 && ownership <= 4;
}

LinkRow ReadLinkRow(KovaDataObjects::KovaProjectData& data) {
    LinkRow row;
    // Cleared first so that eprj holds only what this read records; the emptiness test below
    // relies on it.
    data.eprj.clear();
    Err().Clear();
    const int32_t answer = data.determineCHBSOwnership(BOIConnector);
    if (Err().Number != 0) {
        row.kind = LinkRowKind::ReadFailed;
        row.failure = Err().Description;
        Err().Clear();
        return row;
    }
    // The plan file name is read only where Kova holds a link; an answer of 0 without one is no link.
    std::string recorded = KovaDataObjects::Trim(data.eprj), ours = KovaDataObjects::Trim(data.ESProject);
    if (answer == 0 && recorded.empty()) return row;
    if (!data.Projects_are_Equal(recorded, ours)) {
        row.kind = LinkRowKind::OtherPlan;
        return row;
    }
    row.ownership = answer;
    // Example: answer 2 for this plan file gives ThisPlan with ownership 2, while answer -1 or 7
    // for it gives Damaged, keeping the number for DamagedLinkText.
    row.kind = IsKnownOwnership(answer) ? LinkRowKind::ThisPlan : LinkRowKind::Damaged;
    return row;
}

namespace {

std::string LinkKeys(const KovaDataObjects::KovaProjectData& data) {
    return "project " + KovaDataObjects::Trim(data.ProjectCode) + ", plan " + KovaDataObjects::Trim(data.Plan) +
           ", charge element " + KovaDataObjects::Trim(data.ConnectedCE);
}

} // namespace

std::string NotThisPlansLinkText(const KovaDataObjects::KovaProjectData& data) {
    // Where a plan file is recorded, the text ends with it as stored; otherwise it names the
    // project, plan and charge element of the link.
    if (!KovaDataObjects::Trim(data.eprj).empty()) return kNotLinkedMessage + data.eprj;
    return std::string(kNotLinkedMessage) + "no plan file: Kova's External Schedule link to " + LinkKeys(data) +
           " names none.";
}

std::string DamagedLinkText(const KovaDataObjects::KovaProjectData& data, int32_t ownership) {
    return "Kova's External Schedule link of " + KovaDataObjects::Trim(data.eprj) + " to " + LinkKeys(data) +
           " is damaged: it holds the ownership " + std::to_string(ownership) +
           ", and an ownership is 0 to 4. Nothing is sent to Kova until an ERP administrator sets it (1: Kova "
           "owns the Charge Breakdown Structure and the budget quantities, 2: Microsoft Project owns them).";
}

std::string LinkRowRefusal(const KovaDataObjects::KovaProjectData& data, const LinkRow& row) {
    if (row.kind == LinkRowKind::OtherPlan) return NotThisPlansLinkText(data);
    if (row.kind == LinkRowKind::Damaged) return DamagedLinkText(data, row.ownership);
    return {};
}

} // namespace Grantry
