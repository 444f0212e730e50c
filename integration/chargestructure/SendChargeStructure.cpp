#include "integration/chargestructure/SendChargeStructure.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/KovaProjectData.h"
#include "integration/chargestructure/ChargeElementEditing.h"
#include "integration/chargestructure/ChargeElements.h"
#include "integration/chargestructure/ChargeStructureOwnership.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/Language.h"
#include "integration/core/TaskRows.h"
#include "platform/automation/Error.h"
#include "platform/automation/Variant.h"
#include "platform/forms/Constants.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

namespace msp = platform::msproject;
using KovaDataObjects::Collection;
using KovaDataObjects::KovaCE;
using KovaDataObjects::KovaData;
using KovaDataObjects::Trim;
using platform::automation::Err;
using platform::automation::Variant;

namespace {

constexpr int kCode = 1, kStandard = 9, kObs = 12, kParent = 15;
constexpr int kInKova = 2, kMark = 3, kDeleted = 4;
constexpr char kCodeField[] = "Text1";

// The standard element's code: the text between the first and the second "." of the reference.
std::string StandardChargeElementCode(const std::string& reference) {
    const auto first = reference.find('.');
    if (first == std::string::npos) return {};
    const auto second = reference.find('.', first + 1);
    return Trim(
        reference.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1));
}

// The task whose code is the given one, found by the program's Find (its "equals" in the program's
// language), which answers from its index of the field; the found row becomes the active one. Nothing
// when no visible row holds the code.
msp::Task TaskWithCode(msp::Application& app, const std::string& code) {
    const bool found = app.Find(kCodeField, GetFilterTestText(1), Variant(code), true, true);
    Err().Clear();
    if (!found) return {};
    msp::Task task = app.ActiveCell().Task();
    Err().Clear();
    return task;
}

// The task with that Id, its row made the active one; Nothing when the row cannot be reached.
msp::Task SelectTaskWithId(msp::Application& app, int32_t id) {
    if (!SelectTaskRowById(app, id)) return {};
    return app.ActiveCell().Task();
}

// Kova's elements below the node, by code, read without touching the command's project data; nothing
// where the read fails (the error stays in the error state) or Kova gives none.
std::optional<std::map<std::string, std::shared_ptr<KovaCE>>> KovaStructureBelow(const std::string& node) {
    KovaDataObjects::KovaProjectData kova;
    kova.ProjectCode = CurrentProjectData->ProjectCode;
    kova.Plan = CurrentProjectData->Plan;
    Err().Clear();
    kova.getChBSFromKova(BOIConnector, node);
    if (Err().Number != 0) return std::nullopt;
    std::map<std::string, std::shared_ptr<KovaCE>> byCode;
    if (kova.ChargeElements)
        for (const auto& ce : *kova.ChargeElements)
            if (ce) byCode[Trim(ce->CECode)] = ce;
    return byCode;
}

// The elements below the connection node that Kova holds and no task of the plan holds, by code and
// description: made by another copy of the plan, or by a run of this one cut off before its save. The
// plan owns the structure, so the send makes Kova remove them; they are read before it and named once
// Kova took it, so that the log says what went. A read that fails names none: the send goes on as ever.
std::vector<std::pair<std::string, std::string>> ElementsHeldByNoTask(const std::string& node) {
    std::vector<std::pair<std::string, std::string>> unheld;
    if (!CurrentProjectData || !MSProjectApplication) return unheld;
    std::set<std::string> held;
    for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!task) continue;
        const std::string code = Trim(task.Text(kCode));
        if (!code.empty()) held.insert(code);
    }
    const auto kova = KovaStructureBelow(node);
    Err().Clear();
    if (!kova) return unheld;
    for (const auto& [code, ce] : *kova)
        if (!code.empty() && code != Trim(node) && !held.count(code))
            unheld.emplace_back(code, Trim(ce->CEDescription));
    return unheld;
}

} // namespace

void SendChargeStructureToKova(const std::string& node) {
    Err().Clear();
    if (!MSProjectApplication) return Err().Raise(platform::automation::errors::ObjectNotSet);
    msp::Application& app = *MSProjectApplication;
    app.OutlineShowAllTasks();
    Err().Clear();
    msp::Tasks tasks = app.ActiveProject().Tasks();
    if (Err().Number != 0) return;
    const int32_t count = tasks.Count();

    std::vector<int32_t> ids(static_cast<size_t>(count) + 1, 0);
    int32_t used = 0;
    bool standardPresent = false;
    Collection<KovaCE> sent;
    // A parent that is not found is no question to the user.
    app.Alerts(false);

    for (int32_t r = 1; r <= count; ++r) {
        Err().Clear();
        msp::Task task = tasks.Item(r);
        if (!task) continue;
        if (task.Flag(kDeleted)) continue;
        if (!task.Flag(kMark)) continue;
        ids[static_cast<size_t>(used++)] = task.Id();

        auto ce = std::make_shared<KovaCE>();
        const std::string reference = task.Text(kStandard);
        if (!reference.empty() && !task.Flag(kInKova)) {
            standardPresent = true;
            ce->SCECode = StandardChargeElementCode(reference);
        }

        // Parents come before their children, so a deletion mark spreads down the whole branch.
        msp::Task parent;
        const std::string parentCode = Trim(task.Text(kParent));
        if (!parentCode.empty()) parent = TaskWithCode(app, parentCode);
        if (parent && parent.Flag(kDeleted)) {
            task.SetFlag(kDeleted, true);
            continue;
        }

        if (parent) ce->CEParent = std::to_string(parent.Id());
        ce->SeqNumber = task.Id();
        ce->CECode = Trim(task.Text(kCode));
        ce->CEDescription = Trim(task.Name());
        ce->CEType = GetChargeElementTypeCode(task.Text(10));
        ce->OBSelement = Trim(task.Text(kObs));
        ce->StartDate = task.Start();
        ce->FinishDate = task.Finish();
        if (ce->CEType == 5 && !ce->CEParent.empty()) {
            const int32_t parentId = parent.Id();
            for (const auto& other : sent)
                if (other->SeqNumber == parentId) {
                    other->EVasMileStone = true;
                    break;
                }
        }
        sent.push_back(ce);
    }
    Err().Clear();
    app.Alerts(true);
    Err().Clear();
    if (used > 0) UpdateChargeStructureInKova(node, sent, standardPresent, ids, used - 1);
}

void UpdateChargeStructureInKova(const std::string& node, Collection<KovaCE>& sent,
                                 bool standardChargeElementPresent, const std::vector<int32_t>& ids,
                                 int32_t lastIndex) {
    Err().Clear();
    // The elements whose codes the ERP is to make, by their tasks' unique ids, are on disk first: a run
    // cut off before the plan is saved leaves the next command what it needs to find them.
    std::map<int32_t, int32_t> uniqueIds; // task Id -> unique id
    std::vector<JournalRecord> intent{JournalRecord(kJournalSendStructure).Set("node", Trim(node))};
    if (MSProjectApplication) {
        msp::Tasks tasks = MSProjectApplication->ActiveProject().Tasks();
        for (const auto& ce : sent) {
            if (!ce || Trim(ce->SCECode).empty()) continue;
            msp::Task task = tasks.Item(ce->SeqNumber);
            if (!task) continue;
            uniqueIds[ce->SeqNumber] = task.UniqueID();
            std::string parent;
            if (!ce->CEParent.empty()) parent = Trim(tasks.Item(WholeNumberOf(ce->CEParent).value_or(0)).Text(kCode));
            intent.push_back(JournalRecord(kJournalNewElement)
                                 .Set("task", task.UniqueID())
                                 .Set("description", Trim(ce->CEDescription))
                                 .Set("parent", parent)
                                 .Set("sce", Trim(ce->SCECode)));
        }
        Err().Clear();
    }
    if (!JournalSteps(intent)) return;
    const std::vector<std::pair<std::string, std::string>> unheld = ElementsHeldByNoTask(node);
    std::optional<Collection<KovaData>> codes;
    if (CurrentProjectData)
        codes = CurrentProjectData->updateChBSInKova(BOIConnector, node, sent);
    else
        Err().Raise(platform::automation::errors::ObjectNotSet, "UpdateChargeStructureInKova");
    if (Err().Number == 0) {
        // Kova's answer: the codes it made, and that it took the structure (a later command then knows
        // Kova holds the plan's structure as sent).
        std::vector<JournalRecord> answers{JournalRecord(kJournalStructureSent).Set("node", Trim(node))};
        if (codes)
            for (const auto& code : *codes)
                if (code && uniqueIds.count(code->Number))
                    answers.push_back(JournalRecord(kJournalElementCode)
                                          .Set("task", uniqueIds[code->Number])
                                          .Set("code", Trim(code->Code)));
        JournalSteps(answers);
        Err().Clear();
    }
    if (Err().Number != 0) {
        const std::string description = Err().Description;
        platform::forms::MsgBox(kChargeStructureSendFailed,
                                platform::forms::vbExclamation + platform::forms::vbMsgBoxSetForeground,
                                kMessageTitle);
        LogChBSUpdateErrors(description);
        Err().Clear();
        return;
    }
    for (const auto& [code, description] : unheld)
        PrintLog("   Charge Element " + code + " (\"" + LogValue(description) + "\") in Kova was held by no task of this plan: "
                 "the plan owns the Charge Breakdown Structure, and Kova removed it.");
    if (!MSProjectApplication) return Err().Raise(platform::automation::errors::ObjectNotSet);
    msp::Application& app = *MSProjectApplication;
    app.OutlineShowAllTasks();
    if (codes && standardChargeElementPresent) ApplyGeneratedChargeElementCodes(*codes);

    for (int32_t i = 0; i <= lastIndex && i < static_cast<int32_t>(ids.size()); ++i) {
        Err().Clear();
        msp::Task task = SelectTaskWithId(app, ids[static_cast<size_t>(i)]);
        if (task) task.SetFlag(kInKova, true);
    }

    // A deleted row's successors move up into it, so the same row is looked at again. Blank rows are
    // passed over: a marked task below one is removed all the same.
    Err().Clear();
    app.Alerts(false);
    msp::Tasks tasks = app.ActiveProject().Tasks();
    const int32_t count = tasks.Count();
    bool ended = false;
    for (int32_t r = 1; r <= count && !ended; ++r) {
        Err().Clear();
        if (r > tasks.Count()) break;
        msp::Task task = tasks.Item(r);
        if (Err().Number != 0) break; // a row that cannot be read ends the removal
        while (task && task.Flag(kDeleted)) {
            if (!SelectTaskRow(app, task)) break;
            app.EditDelete();
            if (Err().Number != 0 || r > tasks.Count()) {
                ended = Err().Number != 0;
                break;
            }
            task = tasks.Item(r);
        }
    }
    Err().Clear();
    app.Alerts(true);
}

void FinishChargeStructureRecords(const std::vector<JournalRecord>& records) {
    if (!MSProjectApplication) return;
    std::map<std::string, std::string> answers; // task unique id -> code
    std::string node;
    bool any = false;
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalElementCode) answers[r.Get("task")] = r.Get("code");
        if (r.kind == kJournalSendStructure) node = r.Get("node");
        if (r.kind == kJournalNewElement) any = true;
    }
    if (!any) return;
    std::map<int32_t, msp::Task> byUniqueId;
    std::map<std::string, bool> held; // the codes the plan's tasks hold
    for (const msp::Task& t : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!t) continue;
        byUniqueId[t.UniqueID()] = t;
        if (!Trim(t.Text(kCode)).empty()) held[Trim(t.Text(kCode))] = true;
    }
    Err().Clear();
    bool structureRead = false;
    for (const JournalRecord& r : records) {
        if (r.kind != kJournalNewElement) continue;
        // A task the plan no longer has (or a record naming none), or one that has its code: nothing
        // is left to finish.
        const std::optional<int32_t> uniqueId = WholeNumberOf(r.Get("task"));
        auto it = uniqueId ? byUniqueId.find(*uniqueId) : byUniqueId.end();
        if (it == byUniqueId.end() || !Trim(it->second.Text(kCode)).empty()) continue;
        std::string code;
        if (answers.count(r.Get("task"))) {
            code = answers[r.Get("task")];
        } else {
            // The ERP may have made the element and the run ended before its code was recorded: the
            // ERP's structure is read once and looked through for an element no task holds, with the
            // recorded description and parent. Two such elements are no answer: neither is taken.
            if (!structureRead && CurrentProjectData) {
                Err().Clear();
                CurrentProjectData->getChBSFromKova(BOIConnector, node);
                structureRead = true;
                if (Err().Number != 0) {
                    LogStepFailure("   A run of this plan that was not saved could not be finished: " +
                                   FormatErrorForLog(Err().Description));
                    Err().Clear();
                    return;
                }
            }
            int found = 0;
            if (CurrentProjectData && CurrentProjectData->ChargeElements)
                for (const auto& ce : *CurrentProjectData->ChargeElements)
                    if (ce && !held.count(Trim(ce->CECode)) && Trim(ce->CEDescription) == r.Get("description") &&
                        Trim(ce->CEParent) == r.Get("parent")) {
                        code = Trim(ce->CECode);
                        ++found;
                    }
            if (found != 1) continue;
        }
        if (code.empty()) continue;
        msp::Task task = it->second;
        task.SetText(kCode, code);
        task.SetFlag(kInKova, true);
        Err().Clear();
        // As the whole run does with a generated code: the connection node where the element is the
        // top one, and the code for the children and milestones entered below it while it had none.
        if (task.Id() == GetTopChargeElementTaskId())
            MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaConnectionNode").SetValue(
                Variant(code));
        Err().Clear();
        CarryGeneratedParentCode(task, code);
        held[code] = true;
        PrintLog("   Charge Element " + code + " (\"" + LogValue(r.Get("description")) + "\") " + kRecoveredPhrase +
                 ": Kova created it for the task, which now holds its code. It is not created twice.");
    }
}

std::optional<std::vector<std::string>> ChargeStructureOtherwise(const std::string& node) {
    if (!MSProjectApplication) return std::vector<std::string>();
    const auto read = KovaStructureBelow(node);
    if (!read) return std::nullopt;
    const std::map<std::string, std::shared_ptr<KovaCE>>& kova = *read;

    std::vector<std::string> named;
    std::map<std::string, bool> inPlan;
    for (const msp::Task& task : MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
        if (!task || !task.Flag(kMark)) continue;
        const std::string code = Trim(task.Text(kCode)), description = Trim(task.Name());
        const std::string parent = Trim(task.Text(kParent));
        const bool deleted = task.Flag(kDeleted);
        if (code.empty()) {
            if (deleted) continue;
            const std::string standard = StandardChargeElementCode(task.Text(kStandard));
            named.push_back("   Charge Element \"" + description + "\"" +
                            (standard.empty() ? std::string() : " (to be derived from " + standard + ")") +
                            (parent.empty() ? std::string() : " under " + parent) + ": not in Kova");
            continue;
        }
        inPlan[code] = true;
        auto held = kova.find(code);
        if (held == kova.end()) {
            if (!deleted)
                named.push_back("   Charge Element " + code + " (\"" + description + "\"): not in Kova");
            continue;
        }
        const KovaCE& ce = *held->second;
        if (deleted) {
            named.push_back("   Charge Element " + code + " (\"" + description +
                            "\"): marked for deletion in the plan, still in Kova");
            continue;
        }
        std::string otherwise;
        if (Trim(ce.CEDescription) != description)
            otherwise += ", \"" + Trim(ce.CEDescription) + "\" in Kova, \"" + description + "\" in the plan";
        // A stand-alone milestone is under no element in the plan; Kova files it below the node.
        const std::string kovaParent = ce.StandAlone ? std::string() : Trim(ce.CEParent);
        if (code != Trim(node) && kovaParent != parent)
            otherwise += ", under " + (kovaParent.empty() ? std::string("none") : kovaParent) +
                         " in Kova, under " + (parent.empty() ? std::string("none") : parent) + " in the plan";
        if (ce.CEType != GetChargeElementTypeCode(task.Text(10)))
            otherwise += ", of type " + std::to_string(ce.CEType) + " in Kova, " +
                         std::to_string(GetChargeElementTypeCode(task.Text(10))) + " in the plan";
        if (!otherwise.empty()) named.push_back("   Charge Element " + code + ":" + otherwise.substr(1));
    }
    Err().Clear();
    for (const auto& [code, ce] : kova)
        if (code != Trim(node) && !inPlan.count(code))
            named.push_back("   Charge Element " + code + " (\"" + Trim(ce->CEDescription) + "\"): in Kova, not in the plan");
    return named;
}

void NameChargeStructureNotSent(const std::vector<JournalRecord>& records) {
    if (!MSProjectApplication || !CurrentProjectData) return;
    std::string node;
    bool transferTaken = false, transferAnswered = false, sendBegun = false, sent = false;
    for (const JournalRecord& r : records) {
        if (r.kind == kJournalStructureSent) sent = true;
        if (r.kind == kJournalOwnershipSet) transferAnswered = true;
        if (r.kind == kJournalOwnership) {
            transferTaken = transferAnswered = false;
            if (WholeNumberOf(r.Get("to")).value_or(0) != kOwnedByProject) continue;
            node = r.Get("node");
            transferTaken = true;
        }
        if (r.kind == kJournalSendStructure) node = r.Get("node"), sendBegun = true, transferTaken = false, sent = false;
    }
    // Kova answered the send: it holds the plan's structure as the run sent it.
    if (sent || (!transferTaken && !sendBegun)) return;
    const int32_t planOwner = PlanOwnership();
    // The plan still asks for the transfer the run had no answer to: a synchronization carries it out.
    const bool stillAsked = transferTaken && !transferAnswered && planOwner == kTransferToProjectPending;
    // Kova did not take it, and the plan keeps Kova's ownership (the log said so before).
    const bool notTaken = transferTaken && !transferAnswered && planOwner == kOwnedByKova;
    if ((planOwner != kOwnedByProject && !stillAsked && !notTaken) || Trim(node).empty()) return;

    const std::optional<std::vector<std::string>> otherwise = ChargeStructureOtherwise(node);
    if (!otherwise) {
        LogStepFailure("   A run of this plan that was not saved could not be finished: " +
                       FormatErrorForLog(Err().Description));
        Err().Clear();
        return;
    }
    const std::vector<std::string>& named = *otherwise;
    // A send without Kova's answer may have reached Kova before the run ended, where the reads show
    // nothing apart (they do not show every value Kova keeps); a transfer taken before any send left the
    // plan's structure unsent.
    PrintLog(std::string("   The Charge Breakdown Structure of the plan, which a run of this plan that was not saved ") +
             (notTaken ? "was to send with that transfer, was not sent: Kova holds it otherwise, and a "
                         "synchronization takes Kova's unless the transfer is chosen again."
              : stillAsked
                  ? "was to send with the transfer of the ownership to MsProject, which has no answer from Kova "
                    "and which the plan still asks for: Kova holds it otherwise until a synchronization sends the plan's."
              : transferTaken ? "took over with the ownership and had not sent yet: Kova holds it otherwise until a "
                                "synchronization sends the plan's."
                              : "was sending, has no answer from Kova: Kova may hold it otherwise until a "
                                "synchronization sends the plan's.") +
             (named.empty() ? std::string() : " What Kova holds otherwise:"));
    for (const std::string& line : named) PrintLog(line);
}

void ApplyGeneratedChargeElementCodes(const Collection<KovaData>& codes) {
    if (!MSProjectApplication) return Err().Raise(platform::automation::errors::ObjectNotSet);
    msp::Application& app = *MSProjectApplication;
    const int32_t top = GetTopChargeElementTaskId();
    for (const auto& code : codes) {
        Err().Clear();
        if (code->Number == top)
            app.ActiveProject()
                .CustomDocumentProperties()
                .Item("KovaConnectionNode")
                .SetValue(Variant(Trim(code->Code)));
        Err().Clear();
        msp::Task task = SelectTaskWithId(app, code->Number);
        if (!task) continue;
        task.SetText(kCode, code->Code);
        // Its children and milestones were entered while it had no code yet.
        CarryGeneratedParentCode(task, code->Code);
    }
    Err().Clear();
}

} // namespace Grantry
