/*
 * Writes the current project's charge elements to a fixed-length record file, reads that file back
 * into a shared table, and answers whether a code is absent from that table.
 * WriteChargeElementFile sets recordCount and written. LoadChargeElementFile sizes its table from
 * that recordCount, so a load only makes sense after a write in the same process state. The
 * look-up keeps a set of codes and rebuilds it lazily whenever the table's codes or storage
 * change. A registered process-state reset clears both the table and the set.
 */
#include "integration/chargestructure/ChargeElementFile.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/ProcessState.h"
#include "platform/automation/Error.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RandomFile.h"

namespace Grantry {

namespace os = platform::os;
using KovaDataObjects::KovaCE;
using KovaDataObjects::Trim;
using platform::automation::Err;

namespace {

// Fills the fields both write passes share: code and description trimmed, start and finish as time
// stamps, and duration as decimal text. Every other field keeps whatever the record held before.
void SetCommonFields(KovaCE& ce, os::FixedRecord& record) {
    record.SetText(ChargeElementRecord::Code, Trim(ce.CECode));
    record.SetText(ChargeElementRecord::Description, Trim(ce.CEDescription));
    record.SetText(ChargeElementRecord::Start, DateToTimeStamp(ce.StartDate));
    record.SetText(ChargeElementRecord::Finish, DateToTimeStamp(ce.FinishDate));
    record.SetText(ChargeElementRecord::Duration, std::to_string(ce.Duration));
}

// The codes the table's records carry, for the look-up below, and what they were worked out
// from: the count of code changes and the records' storage then. It holds while both are the same
// (empty records put in or taken out change no code).
struct CodeIndex {
    std::unordered_set<std::string> codes;
    uint64_t changes = 0;
    const void* storage = nullptr;
    // False until the first look-up and again after each load, so the next look-up rebuilds the
    // set.
    bool built = false;
};
CodeIndex& Index() {
    static CodeIndex index;
    return index;
}

} // namespace

// The one table shared by the writer, the loader, the look-up and the task placement that reads
// records from it.
ChargeElementTable& ChargeElements() {
    static ChargeElementTable table;
    return table;
}

void WriteChargeElementFile() {
    Err().Clear();
    ChargeElementTable& table = ChargeElements();
    table.recordCount = 0;
    table.written = false;
    const std::string path = GetBceFilePath();
    // With no path or an error pending, the table is left at zero records and not written.
    if (Err().Number != 0 || path.empty()) return Err().Clear();
    // The old file is deleted first so the new one holds only this run's records; any error from
    // the delete is cleared before the open.
    os::Kill(path);
    Err().Clear();
    os::RandomFile file;
    bool complete = file.Open(path, ChargeElementRecord::kLength, os::RandomAccess::Write);
    Err().Clear();

    const auto* list = CurrentProjectData && CurrentProjectData->ChargeElements
                           ? &*CurrentProjectData->ChargeElements
                           : nullptr;
    // One record buffer is reused for every put, so a field a pass does not set keeps the previous
    // record's bytes. The stand-alone pass runs first and never sets the OBS field, so its records
    // carry zero bytes there.
    os::FixedRecord record(ChargeElementRecord::kLength);
    size_t written = 0;
    if (list) {
        const size_t count = list->size();
        // Stand-alone milestones first: they head the plan's task list.
        for (size_t i = 0; i < count; ++i) {
            const std::shared_ptr<KovaCE>& ce = (*list)[i];
            if (!ce || !ce->StandAlone) continue;
            SetCommonFields(*ce, record);
            // Flags are written as -1 for true and 0 for false. A stand-alone element is always
            // written as a milestone, not connectable, with no parent and type 5.
            record.SetInteger(ChargeElementRecord::Connectable, 0);
            record.SetInteger(ChargeElementRecord::Milestone, -1);
            record.SetText(ChargeElementRecord::Parent, "");
            record.SetText(ChargeElementRecord::CEType, "5");
            // Put is skipped when the file is not open. Because complete is tested last, it turns
            // false at the first failed put, yet later records are still tried, and each is
            // counted below either way.
            complete = file.IsOpen() && file.Put(record) && complete;
            ++written;
        }
        for (size_t i = 0; i < count; ++i) {
            const std::shared_ptr<KovaCE>& ce = (*list)[i];
            if (!ce || ce->StandAlone) continue;
            SetCommonFields(*ce, record);
            record.SetInteger(ChargeElementRecord::Connectable, ce->Connectable ? -1 : 0);
            record.SetInteger(ChargeElementRecord::Milestone, ce->Milestone ? -1 : 0);
            record.SetText(ChargeElementRecord::Parent, Trim(ce->CEParent));
            record.SetText(ChargeElementRecord::OBSelement, Trim(ce->OBSelement));
            record.SetText(ChargeElementRecord::CEType, std::to_string(ce->CEType));
            complete = file.IsOpen() && file.Put(record) && complete;
            ++written;
        }
    }
    // Stored as a 32-bit count, so counts above 32767 are kept.
    table.recordCount = static_cast<int32_t>(written);
    file.Close();
    // True only if the open and every put succeeded and no error is pending after closing.
    table.written = complete && Err().Number == 0;
    Err().Clear();
}

void LoadChargeElementFile() {
    Err().Clear();
    ChargeElementTable& table = ChargeElements();
    // The table is sized from the last write's count, not from the file's length; a negative count
    // gives an empty table.
    const size_t count = table.recordCount > 0 ? static_cast<size_t>(table.recordCount) : 0;
    // Every slot starts empty and unchanged. Slots whose record cannot be read or has a blank code
    // stay empty.
    table.records.assign(count, std::nullopt);
    table.changed.assign(count, false);
    Index().built = false;
    table.loaded = false;
    const std::string path = GetBceFilePath();
    os::RandomFile file;
    if (Err().Number != 0 || path.empty() ||
        !file.Open(path, ChargeElementRecord::kLength, os::RandomAccess::Read))
        return Err().Clear();
    // The file must be exactly count records long for the load to count as complete; for example,
    // 8 records need 8 × kLength bytes.
    bool complete = file.Lof() == static_cast<int64_t>(count * ChargeElementRecord::kLength);
    Err().Clear();
    os::FixedRecord record(ChargeElementRecord::kLength);
    // Record numbers start at 1, so record i fills slot i - 1.
    for (size_t i = 1; i <= count; ++i) {
        if (!file.Get(static_cast<int32_t>(i), record)) {
            Err().Clear();
            complete = false;
            continue;
        }
        ChargeElementEntry entry;
        // Only the code is trimmed; the other texts keep their padding.
        entry.code = Trim(record.Text(ChargeElementRecord::Code));
        if (entry.code.empty()) continue;
        entry.description = record.Text(ChargeElementRecord::Description);
        entry.connectable = record.Integer(ChargeElementRecord::Connectable);
        entry.milestone = record.Integer(ChargeElementRecord::Milestone);
        entry.parent = record.Text(ChargeElementRecord::Parent);
        entry.obsElement = record.Text(ChargeElementRecord::OBSelement);
        entry.ceType = record.Text(ChargeElementRecord::CEType);
        entry.start = record.Text(ChargeElementRecord::Start);
        entry.finish = record.Text(ChargeElementRecord::Finish);
        table.records[i - 1] = std::move(entry);
    }
    file.Close();
    // A length mismatch or any failed read leaves loaded false, but the records that were read
    // stay in the table.
    table.loaded = complete;
    Err().Clear();
}

bool IsChargeElementDeletedInKova(const std::string& code) {
    const ChargeElementTable& table = ChargeElements();
    CodeIndex& index = Index();
    // The set is rebuilt when it was never built, after a load, when the code-change count has
    // moved, or when the records vector now uses other storage, as after a move-assignment.
    if (!index.built || index.changes != RecordCode::Changes() || index.storage != table.records.data()) {
        index.codes.clear();
        for (const std::optional<ChargeElementEntry>& record : table.records)
            if (record) index.codes.insert(record->code);
        index.changes = RecordCode::Changes();
        index.storage = table.records.data();
        index.built = true;
    }
    // The argument is trimmed and compared case-sensitively. With BR21 loaded, " BR21 " is found
    // and "br21" counts as deleted. An empty table makes every code deleted.
    return !index.codes.contains(Trim(code));
}

// Sets only the code, description, connectable and milestone flags, parent and type; the OBS
// field, dates and duration keep what the record held. The milestone flag follows type 5, not the
// element's own Milestone member.
void FillChargeElementRecord(const KovaCE& ce, os::FixedRecord& record) {
    record.SetText(ChargeElementRecord::Code, Trim(ce.CECode));
    record.SetText(ChargeElementRecord::Description, Trim(ce.CEDescription));
    record.SetInteger(ChargeElementRecord::Connectable, ce.Connectable ? -1 : 0);
    record.SetInteger(ChargeElementRecord::Milestone, ce.CEType == 5 ? -1 : 0);
    record.SetText(ChargeElementRecord::Parent, Trim(ce.CEParent));
    // Only the first character of the type is kept, so type 12 would be written as "1".
    record.SetText(ChargeElementRecord::CEType, std::to_string(ce.CEType).substr(0, 1));
}

namespace {
// The plan's charge-element cache as last read or written, and its code index.
const bool stateReset = AddProcessStateReset([] {
    // Registered through AddProcessStateReset during static initialization, because the bool is
    // initialized from its result.
    Index() = {};
    ChargeElements() = {};
});
} // namespace

} // namespace Grantry
