#pragma once
// "ActivityBudget.ActivityBudgetManager" with its budget-line classes "ActivityBudget.<X>BudgetLine" and
// sequence classes "ActivityBudget.<X>BudgetLineSeq", X one of the five cost types 1 Material, 2 Labor,
// 3 Equipment, 4 Subcontracting, 5 Sundry.
//
// A budget line keeps its schedule link (1 no link, 2 waiting to be scheduled, 3 linked) and the plan
// file (external schedule) it is linked to, so that a plan is offered each line once:
// - `listXBudgetLineForScheduling(project&, plan&, node&, file&, 1&, batch, callId&, flag&)` pages the
//   lines of the node's subtree (the whole plan for an empty node) that wait (link 2) with no file or
//   this file; `addListXBudgetLine(project&, plan&, ce, 1&)` loads the waiting lines of one charge
//   element of the last listed file for `getIterator`, whose setters `synchronize` writes.
// - `showXBudgetLineForScheduling(project&, plan&, ce&, seq&)` gives a result whose reference holds the
//   linked line, or Nothing (no error) when there is none; `showXBudgetLine` gives the line in any state
//   (an unknown one fails), for setting its link back to 2.
// - `Add(line&)` + `synchronize` validates the line, gives it the next sequence number of its charge
//   element and stores it as the setters left it (the library links it at once with 3).
// - `updateXBudgetLineForScheduling(seq&, deleteBL&)`: see the .cpp; it answers a result whose error
//   sequence has one structure per line the plan must act on: return value 1 for a line that is gone
//   or no longer linked, 2 for a line the backend refused (with the reason in `getmessage`).
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/middleware/Manager.h"

namespace platform::middleware {

// The record kind of the budget lines of cost type 1..5 (one table, columns per cost type).
const EntityKind& BudgetLineKind(int costType);
// The cost type of a budget-line kind, 0 for any other kind.
int CostTypeOf(const EntityKind& kind);
// A new budget-line object of the cost type, as "ActivityBudget.<X>BudgetLine" creates it.
EntityPtr NewBudgetLine(int costType);

class BudgetLineSeq : public StandInObject {
public:
    explicit BudgetLineSeq(int costType);
    int costType() const { return costType_; }
    const std::vector<EntityPtr>& lines() const { return lines_; }

protected:
    platform::automation::Variant Answer(std::string_view name, platform::automation::CallKind kind,
                                         std::span<platform::automation::Arg> args) override;

private:
    int costType_;
    std::vector<EntityPtr> lines_;
};

class ActivityBudgetManager : public Manager {
public:
    ActivityBudgetManager();

protected:
    bool AnswerOwn(std::string_view name, platform::automation::CallKind kind,
                   std::span<platform::automation::Arg> args, platform::automation::Variant& result) override;
    bool Accepts(const EntityKind& kind) const override { return CostTypeOf(kind) != 0; }
    void ApplyInsert(Database& db, Entity& entity) override;

private:
    platform::automation::Variant Update(int costType, platform::automation::CallArgs& args);
    // The waiting lines the last list call read, by trimmed charge element, while nothing has written to
    // the backend since but this manager's own links of lines it handed out from them: addList takes an
    // element's lines from here instead of reading them again. Anything else (a commit of another
    // connection, another write of this one, a setter called on a listed line) makes addList read.
    struct WaitingLines {
        bool valid = false;
        int costType = 0;
        std::string project, plan, file;
        int64_t dataVersion = 0, rowsChanged = 0;
        std::unordered_map<std::string, std::vector<EntityPtr>> byElement;
    };
    void KeepWaiting(int costType, const std::string& project, const std::string& plan, const std::string& file,
                     int64_t dataVersion, int64_t rowsChanged, const std::vector<EntityPtr>& lines);
    bool TakeWaiting(int costType, const std::string& project, const std::string& plan, const std::string& ce,
                     std::vector<EntityPtr>& out);
    void SynchronizeKeepingWaiting();
    std::map<int, std::string> listedFile_; // per cost type: the plan file of the last list call
    std::vector<EntityPtr> iterated_;       // what addList loaded since the last releaseAll
    WaitingLines waiting_;
    // The lines addList handed out from waiting_ since the last releaseAll, with the kept line each copies.
    std::unordered_map<const Entity*, EntityPtr> fromWaiting_;
};

} // namespace platform::middleware
