#pragma once
// KovaBudget: the budget lines of one ERP project, plan and connection node (the charge element the
// plan is connected to), read from and written to "ActivityBudget.ActivityBudgetManager".
//
// Cost types, as every interface of this class and every KovaBudgetLine.CostType carries them:
// 1 Material, 2 Labor, 3 Equipment, 4 Subcontracting, 5 Sundry.
//
// Reading marks the lines it hands out as linked to the plan file (schedule link 3), so that a later
// read does not offer them again; `correctScheduleLinks` puts one line back to waiting (2), so that it
// is offered again. Failures follow the library's convention: nothing is thrown, the error state tells.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "dataobjects/KovaBudgetLine.h"
#include "dataobjects/KovaData.h"
#include "dataobjects/LibrarySupport.h"
#include "platform/automation/Object.h"

namespace KovaDataObjects {

inline constexpr char kPageNotRecorded[] =
    "The budget lines read from Kova could not be recorded in the plan's journal: they are left waiting.";

class KovaBudget : public platform::automation::Dispatchable<KovaBudget> {
public:
    KovaBudget() = default;
    ~KovaBudget() override;

    // The lines read by getAllBudgetLines; nothing when the last read found none.
    OptionalCollection<KovaBudgetLine> KovaBudgetLines;
    std::string Plan;
    std::string Project;
    std::string ConnectedCE;

    // Replaces KovaBudgetLines with all lines of Project, Plan and ConnectedCE, cost types 1 to 5, and
    // links them to MsProjectName. Failures: 100 with the latest recorded text.
    void getAllBudgetLines(std::string& BOIConnector, std::string MsProjectName);
    // Re-reads one linked line into the arguments its cost type fills; the others keep their values.
    void getUpdatedBudgetLineFromKova(std::string& BOIConnector, std::string ChargeElement,
                                      int32_t KovaCostType, int32_t KovaSern, double& BudgetQty,
                                      double& BudgetCost, std::string& BudgetUnit, double& QtyReqd);
    // Puts one line's schedule link back to 2.
    void correctScheduleLinks(std::string& BOIConnector, int32_t CostType, std::string ChargeElement,
                              int32_t BudgetLine);
    // Creates one line, linked at once; KovaSern receives its sequence number (unchanged on failure).
    // StartDate and FinishDate are 14-digit time stamps.
    void createBudgetLineinKova(std::string& BOIConnector, int32_t& KovaSern, int16_t KovaCostType,
                                std::string ChargeElement, std::string CostObject, double Quantity,
                                std::string StartDate, std::string FinishDate, std::string MsProject,
                                std::string Employee, std::string TradeGroup);
    // Sends the lines, one update call per cost type; returns (always, possibly empty) one KovaData per
    // line the ERP answers with return value 1 (Code charge element, Number sequence number,
    // Description the cost type "1".."5"). Refusals: 777 "KovaPlanIntegration", one message a line.
    Collection<KovaData> updateBudgetLinesInKova(std::string& BOIConnector, int32_t Ownership,
                                                 Collection<KovaBudgetLine>& colBdgtLines, int32_t DeleteBL,
                                                 std::string strMSProjectName);

    // Heard by getAllBudgetLines with the lines of each page before it links them to the plan file, so
    // that a caller that must know what the ERP links in its name can record them first. Answering
    // false leaves the page unlinked and out of KovaBudgetLines, and the read ends with error 100 and
    // kPageNotRecorded. One hook for the process; empty, nothing is heard.
    static std::function<bool(const Collection<KovaBudgetLine>&)>& BeforeLinking();

    // The line (charge element, cost type, sequence number) of Project and Plan when the ERP holds it as
    // linked to a plan file: its fields as getAllBudgetLines reads them, and the file it is linked to.
    // False when there is no such linked line; on a failure also an error (its number + 100).
    bool findLinkedBudgetLine(std::string& BOIConnector, std::string ChargeElement, int32_t CostType,
                              int32_t Sern, KovaBudgetLine& Line, std::string& ExternalSchedule);
    // The line (charge element, cost type, sequence number) of Project and Plan whatever its link: its
    // fields as getAllBudgetLines reads them. False when the ERP has no such line; on another failure
    // also an error (its number + 100).
    bool findBudgetLine(std::string& BOIConnector, std::string ChargeElement, int32_t CostType, int32_t Sern,
                        KovaBudgetLine& Line);
    // Whether the charge element of Project and Plan has a line of any cost type with this sequence
    // number: 1 yes, 0 no, -1 when the ERP could not say (the failure raised, its number + 100).
    int32_t budgetLineNumberInUse(std::string& BOIConnector, std::string ChargeElement, int32_t Sern);

    // The properties by name, and the methods without a collection.
    static const platform::automation::MemberTable<KovaBudget>& Members();

private:
    void SetScheduleLinksToLinked(platform::automation::Object& manager, const Collection<KovaData>* charges,
                                  int32_t costType, const std::string& fileName);
    // The middleware's date object of a time stamp: lines of one task or charge element mostly have the
    // same dates, so each is made once and given to every line of that date (a line takes the date's
    // value when it is set; nothing changes the object after).
    platform::automation::Variant DateObjectOf(const std::string& stamp);
    std::unordered_map<std::string, platform::automation::Variant> dateObjects_;
};

// The budget object of a connected plan: a new KovaBudget with the three keys set, its lines loaded
// when BudgetlinesTransferred is True. (The body of KovaProjectData.getKovaBudget.)
std::shared_ptr<KovaBudget> MakeKovaBudget(const std::string& project, const std::string& plan,
                                           const std::string& connectedCE, std::string& BOIConnector,
                                           bool& BudgetlinesTransferred, const std::string& MsProjectName);

} // namespace KovaDataObjects
