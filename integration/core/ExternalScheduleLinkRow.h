#pragma once
// Kova's External Schedule link of a plan's connection, told apart into what it is. determineCHBSOwnership
// answers -1 both for a link of another plan file and for this plan file's link that holds the ownership
// -1, and passes any other ownership through as it finds it: read on its own, a damaged link of this plan
// is refused as another plan's under this plan's own name, or taken as a valid one. Every command that
// checks the link reads it here and refuses with the same texts.
#include <cstdint>
#include <string>

namespace KovaDataObjects {
class KovaProjectData;
}

namespace Grantry {

inline constexpr char kNotLinkedMessage[] =
    "The Current Project is not linked to Kova. The connection is made with ";

enum class LinkRowKind {
    None,       // Kova holds no link of the connection
    ThisPlan,   // the link names this plan file and holds an ownership the integration knows
    OtherPlan,  // the link names another plan file, or none
    Damaged,    // the link names this plan file and holds an ownership outside 0 to 4
    ReadFailed, // Kova could not be asked
};

struct LinkRow {
    LinkRowKind kind = LinkRowKind::None;
    int32_t ownership = 0; // the link's ownership where it names this plan file
    std::string failure;   // the read's error description where it failed
};

// The ownerships both sides record: 0 nothing recorded, 1 Kova owns, 2 the plan owns, 3 and 4 a transfer
// to Kova or to the plan pending.
bool IsKnownOwnership(int32_t ownership);

// Reads the link of `data`'s project, plan and connection node for the plan file `data.ESProject` (set by
// the caller). `data.eprj` then holds the plan file the link names. Leaves the error state clear: a read
// that failed is in the result.
LinkRow ReadLinkRow(KovaDataObjects::KovaProjectData& data);

// The refusal for a link that is not this plan file's: the plan file it names, and where it names none,
// what Kova holds.
std::string NotThisPlansLinkText(const KovaDataObjects::KovaProjectData& data);
// The refusal for this plan file's link with an ownership outside 0 to 4.
std::string DamagedLinkText(const KovaDataObjects::KovaProjectData& data, int32_t ownership);
// Either refusal, by the row's kind (OtherPlan or Damaged); "" for any other kind.
std::string LinkRowRefusal(const KovaDataObjects::KovaProjectData& data, const LinkRow& row);

} // namespace Grantry
