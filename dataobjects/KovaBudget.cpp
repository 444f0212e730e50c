/*
 * Reads, creates, updates and finds an ERP's activity budget lines through late-bound calls on a
 * budget line manager. Its method and class names are built from a cost type word: 1 Material, 2
 * Labor, 3 Equipment, 4 Subcontracting, 5 Sundry. Each public method clears the shared error
 * state, creates the manager as CurrentManager, passes Project, Plan and a charge element, and
 * reports failures as raised text. getAllBudgetLines pages through each cost type's list, reads
 * lines with ReadBudgetLineFields, offers each page to the BeforeLinking hook and then sets the
 * lines' links. Members exposes properties and methods to automation callers.
 */
#include "dataobjects/KovaBudget.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <unordered_set>

#include "dataobjects/Main.h"
#include "dataobjects/Proc.h"
#include "platform/automation/ClassRegistry.h"

namespace KovaDataObjects {

using namespace platform::automation;

namespace {

// ProgID of the manager that every public method creates anew as CurrentManager.
constexpr const char* kManager = "ActivityBudget.ActivityBudgetManager";
// The middleware's number for a key it does not hold.
constexpr int32_t kRecordNotFound = 1002;
// Raised when the manager cannot be created.
constexpr const char* kNoManager = "ActivityBudgetManager Object could not be created";
constexpr const char* kCorrectFailed = "External Schedule Link could not be corrected";
// Source of error 777, which updateBudgetLinesInKova raises with the joined refusals.
constexpr const char* kUpdateSource = "KovaPlanIntegration";
// Separator placed between joined messages and before an extracted error text.
constexpr const char* kCrLf = "\r\n";
// A list whose completion flag never comes is still left after this many requests.
constexpr int kMaxRequestsPerCostType = 32767;

// Texts of one cost type; a message is built as a prefix, then the key or scope, then a suffix.
struct CostTypeTexts {
    const char* word;
    const char* notFoundPrefix;
    const char* notFoundSuffix;
    const char* createPrefix;
};

// Indexed by cost type minus one, so every use sits behind IsCostType or a loop over 1 to 5.
const CostTypeTexts kTexts[5] = {
    {"Material", "Material Budget Line for Project: ", " not found in Kova",
     "Material Budget Line linked to Kova CE "},
    {"Labor", "Labor Budget Line for Project: ", " not found in Kova",
     "Labor Budget Line linked to Kova CE "},
    {"Equipment", "Equipment Budget Line for Project: ", " not found in Kova",
     "Equipment Budget Line linked to Kova CE "},
    {"Subcontracting", "Subcontracting Budget Line for Project: ", " not found  in Kova",
     "Subcontracting Budget Line linked to Kova CE "},
    {"Sundry", "Sundry Cost Budget Line for Project: ", " not found in Kova",
     "Sundry Budget Line linked to Kova CE "},
};

// The guard used before Word, LineClass or kTexts index with t - 1.
bool IsCostType(int32_t t) {
    return t >= 1 && t <= 5;
}

// Precondition: IsCostType(t). For example, 4 gives "Subcontracting".
std::string Word(int32_t t) {
    return kTexts[t - 1].word;
}

// For example, 2 gives "ActivityBudget.LaborBudgetLine". updateBudgetLinesInKova appends "Seq" to
// get the class that holds several lines.
std::string LineClass(int32_t t) {
    return "ActivityBudget." + Word(t) + "BudgetLine";
}

std::string Lower(std::string text) {
    // The cast keeps bytes above 127 from reaching tolower as negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Adds one message to the joined text: the first as it is, each further one after a line break, a
// message the text already holds (whatever its letter case) not again.
void JoinMessage(const std::string& message, std::string& text) {
    if (message.empty()) return;
    // The duplicate check is a substring test. A message already contained in the text, such as
    // "timeout" after "Read TIMEOUT at 3", is not added again.
    if (text.empty()) {
        text = message;
    } else if (Lower(text).find(Lower(message)) == std::string::npos) {
        text += kCrLf + message;
    }
}

// A date of the middleware's date object as the records hold it.
Date DateOf(const Object& javaDate) {
    // Converts through a timestamp text: the Java date object to text, then the text to a Date.
    return TimeStampToDate(JavaDateToTimeStamp(javaDate));
}

Variant DateObject(const std::string& stamp) {
    return Variant(TimeStampToJavaDate(stamp));
}

// The fields of one line read from the ERP's line object `e` of cost type `t`, as the plan takes them.
void ReadBudgetLineFields(const Object& e, int32_t t, std::string& BOIConnector, KovaBudgetLine& line) {
    // Text getters are trimmed, and number getters go through CDbl.
    auto text_ = [&](const char* getter) { return Trim(CStr(Call(e, getter))); };
    auto number = [&](const char* getter) { return CDbl(Call(e, getter)); };
    // The cost object's getter depends on the cost type. Only a material's item code is formatted
    // with the connector.
    switch (t) {
    case 1:
        Assign(line.CostObject,
               [&] { return FormatItemCode(BOIConnector, CStr(Call(e, "getItem"))); });
        Assign(line.CostObjectDescription, [&] { return text_("getItemDescription"); });
        break;
    case 2:
        Assign(line.CostObject, [&] { return text_("getLabor"); });
        Assign(line.CostObjectDescription, [&] { return text_("getLaborDescription"); });
        break;
    case 3:
        Assign(line.CostObject, [&] { return text_("getEquipment"); });
        Assign(line.CostObjectDescription,
               [&] { return text_("getEquipmentDescription"); });
        break;
    case 4:
        Assign(line.CostObject, [&] { return text_("getSubcontracting"); });
        Assign(line.CostObjectDescription,
               [&] { return text_("getSubcontractingDescription"); });
        break;
    case 5:
        Assign(line.CostObject, [&] { return text_("getSundryCost"); });
        Assign(line.CostObjectDescription,
               [&] { return text_("getSundryDescription"); });
        break;
    }
    // A line is project-specific only where the ERP's reference type reads exactly 1.
    Assign(line.ProjectSpecific,
           [&] { return CLng(Call(e, "getReferenceTypeOfCostUnit")) == 1; });
    // Same order as kTexts, indexed by t - 1.
    static const char* const kCostGetters[5] = {
        "getMaterialCostPriceInSchedulingCurrency",
        "getLaborCostAmountInSchedulingCurrency",
        "getEquipmentCostAmountInSchedulingCurrency",
        "getSubcontractingCostAmountInSchedulingCurrency",
        "getSundryCostAmountInSchedulingCurrency"};
    Assign(line.CostPrice, [&] { return number(kCostGetters[t - 1]); });
    line.CostType = t;
    // Sets unit, quantity and work by cost type. Labor's work is its required quantity and
    // equipment's its required duration. Material, subcontracting and sundry get work 0.
    // Equipment, subcontracting and sundry get an empty employee code.
    switch (t) {
    case 1:
        Assign(line.PhysicalUnit, [&] { return text_("getRequiredUnit"); });
        Assign(line.PhysicalQuantity, [&] { return number("getRequiredQuantity"); });
        line.Work = 0;
        // A failure while reading the earlier fields of a material line is not kept.
        Err().Clear();
        break;
    case 2: {
        // An employee "E12" gives "EMP.E12". With no employee, trade group "T1" gives "TRG.T1".
        Assign(line.EmpTrgCode, [&] {
            std::string employee = text_("getEmployee");
            if (!employee.empty()) return Trim("EMP." + employee);
            return Trim("TRG." + text_("getTradeGroup"));
        });
        Assign(line.PhysicalUnit, [&] { return text_("getUnit"); });
        Assign(line.PhysicalQuantity, [&] { return number("getQuantity"); });
        Assign(line.Work, [&] { return number("getRequiredQuantity"); });
        break;
    }
    case 3:
        line.EmpTrgCode = "";
        Assign(line.PhysicalUnit, [&] { return text_("getTimeUnit"); });
        Assign(line.PhysicalQuantity, [&] { return number("getDuration"); });
        Assign(line.Work, [&] { return number("getRequiredDuration"); });
        break;
    case 4:
        line.EmpTrgCode = "";
        Assign(line.PhysicalQuantity, [&] { return number("getRequiredQuantity"); });
        line.Work = 0;
        Assign(line.PhysicalUnit, [&] { return text_("getRequiredUnit"); });
        break;
    case 5:
        line.EmpTrgCode = "";
        Assign(line.PhysicalUnit, [&] { return text_("getRequiredUnit"); });
        Assign(line.PhysicalQuantity, [&] { return number("getRequiredQuantity"); });
        line.Work = 0;
        break;
    }
    // Dates are read for every cost type, after the type's own fields.
    Assign(line.StartDate,
           [&] { return DateOf(ObjectOf(Call(e, "getRelatedStartDate"))); });
    Assign(line.FinishDate,
           [&] { return DateOf(ObjectOf(Call(e, "getRelatedFinishDate"))); });
}

} // namespace

KovaBudget::~KovaBudget() {
    // Drops the collection of read lines.
    KovaBudgetLines.reset();
}

// Starts a new collection on each call. text keeps only the latest failure, overwritten by any
// later one, and is raised once at the end, after all five cost types were tried.
void KovaBudget::getAllBudgetLines(std::string& BOIConnector, std::string MsProjectName) {
    Err().Clear();
    KovaBudgetLines = Collection<KovaBudgetLine>();
    std::string text;
    Object manager = CreateObject(kManager);
    // Stored even when creation failed. The error is then replaced by the kNoManager text, and no
    // list is requested.
    CurrentManager = manager;
    if (Err().Number != 0) {
        text = kNoManager;
        Err().Clear();
    } else {
        for (int32_t t = 1; t <= 5; ++t) {
            const std::string w = Word(t);
            // Each cost type starts its list with call id 0 and flag "N".
            Variant callId = int32_t(0), flag = std::string("N"), one = int32_t(1);
            for (int request = 0;; ++request) {
                // A list whose flag never reads "Y" is still left, with its list text for the caller.
                if (request == kMaxRequestsPerCostType) {
                    text = w + "BudgetLine List could not be retreived";
                    break;
                }
                // Marks a request after the first that still goes out with call id 0, which starts
                // the list again; the check after the page uses it.
                const bool restarts = request > 0 && CLng(callId) == 0;
                // Fresh copies on each request, since the manager takes them by reference and may
                // change them.
                Variant project = Project, plan = Plan, node = ConnectedCE, file = MsProjectName;
                Object set = ObjectOf(Call(manager, "list" + w + "BudgetLineForScheduling",
                                           {ByRef(project), ByRef(plan), ByRef(node), ByRef(file), ByRef(one),
                                            ByVal(int16_t(500)), ByRef(callId), ByRef(flag)}));
                if (Err().Number != 0) {
                    Err().Clear();
                    text = w + "BudgetLine List could not be retreived";
                    break;
                }
                // The call id and the flag travel by reference: a getter that cannot be read leaves the
                // middleware's own answer for the next request, and its failure is recorded after the page.
                Assign(callId, [&] { return Variant(CLng(Call(set, "getCallId"))); });
                Assign(flag, [&] { return Variant(CStr(Call(set, "getSetComplete"))); });
                Object page = ObjectOf(Call(set, "get" + w + "BudgetLineListReference"));
                const std::string sizeGetter = "size" + w + "Budgetline";
                int32_t size = 0;
                // With no page object, size stays 0 and nothing is read.
                if (page) Assign(size, [&] { return CLng(Call(page, sizeGetter)); });
                if (page && size != 0) {
                    Collection<KovaData> charges;
                    // Charges keep the order in which their codes first appear, and a code seen
                    // again in the page adds no charge.
                    std::unordered_set<std::string> chargeCodes; // the trimmed codes of `charges`
                    Collection<KovaBudgetLine> pageLines;
                    // The bound is read from the page again on each pass rather than taken from
                    // size.
                    for (int32_t i = 0; i < CLng(Call(page, sizeGetter)); ++i) {
                        Variant index = i;
                        Object e = ObjectOf(Call(page, "get" + w + "BudgetLineAt", {ByRef(index)}));
                        auto line = std::make_shared<KovaBudgetLine>();
                        Assign(line->BudgetLine, [&] { return CLng(Call(e, "getSequenceNumber")); });
                        Assign(line->ChargeElement,
                               [&] { return Trim(CStr(Call(e, "getChargeElementID"))); });
                        const std::string ce = Trim(line->ChargeElement);
                        // Only for the page's first line, any error left from reading its number
                        // and charge element is dropped here.
                        if (charges.empty()) {
                            Err().Clear();
                            auto charge = std::make_shared<KovaData>();
                            charge->Code = ce;
                            charges.push_back(charge);
                            chargeCodes.insert(ce);
                        } else if (chargeCodes.insert(ce).second) {
                            auto charge = std::make_shared<KovaData>();
                            charge->Code = ce;
                            charges.push_back(charge);
                        }
                        ReadBudgetLineFields(e, t, BOIConnector, *line);
                        KovaBudgetLines->push_back(line);
                        pageLines.push_back(line);
                    }
                    // Where the hook is set and refuses the page, the page's lines, appended last
                    // to KovaBudgetLines, are cut off from its end. The page's charges are then
                    // not linked.
                    if (BeforeLinking() && !BeforeLinking()(pageLines)) {
                        // What the caller could not record is neither linked nor handed out.
                        KovaBudgetLines->resize(KovaBudgetLines->size() - pageLines.size());
                        text = kPageNotRecorded;
                        Err().Clear();
                    } else {
                        // Links are set per page, once for each distinct charge element in it.
                        SetScheduleLinksToLinked(manager, &charges, t, MsProjectName);
                    }
                }
                // A failure not handled above becomes the text, replacing any earlier one.
                if (Err().Number != 0) {
                    text = Err().Description;
                    Err().Clear();
                }
                // The list is complete, and the next cost type follows.
                if (CStr(flag) == "Y") break;
                // A request that started the list over and again gave no call id to go on with: the flag
                // will not end this list.
                if (restarts && CLng(callId) == 0) {
                    text = w + "BudgetLine List could not be retreived";
                    break;
                }
            }
        }
    }
    // The library's current manager stays set.
    manager.Release();
    if (!text.empty()) RaiseAbove(text);
    // An empty result leaves the collection absent rather than empty.
    if (KovaBudgetLines->empty()) KovaBudgetLines.reset();
}

// Returns one date object per timestamp text. The whole cache is dropped once it holds 4096
// entries, so a new entry always finds room.
Variant KovaBudget::DateObjectOf(const std::string& stamp) {
    // Kept for the object's life, up to a bound (a plan's lines have far fewer dates).
    if (dateObjects_.size() >= 4096) dateObjects_.clear();
    auto [at, added] = dateObjects_.try_emplace(stamp);
    if (added) at->second = DateObject(stamp);
    return at->second;
}

// For each charge element, asks the manager for its lines of this cost type. Every such line gets
// schedule link 3 and the trimmed file name as its external schedule, then the manager
// synchronises and releases its lines. Does nothing when there are no charges or the cost type is
// outside 1 to 5.
void KovaBudget::SetScheduleLinksToLinked(Object& manager, const Collection<KovaData>* charges,
                                          int32_t costType, const std::string& fileName) {
    if (!charges || !IsCostType(costType)) return;
    const std::string w = Word(costType);
    for (const auto& charge : *charges) {
        Variant project = Project, plan = Plan, one = int32_t(1);
        Call(manager, "addList" + w + "BudgetLine",
             {ByRef(project), ByRef(plan), ByVal(charge->Code), ByRef(one)});
        Object iterator = ObjectOf(Call(manager, "getIterator"));
        for (;;) {
            bool more = false;
            // The pass ends when no element is left or when the check itself cannot be read.
            if (!Assign(more, [&] { return CBool(Call(iterator, "hasMoreElements")); }) || !more) break;
            // An element that cannot be taken ends the pass: the iterator would offer it forever.
            Object line;
            if (!Assign(line, [&] { return ObjectOf(Call(iterator, "nextelement")); })) break;
            Call(line, "setScheduleLink", {ByVal(int16_t(3))});
            Call(line, "setExternalSchedule", {ByVal(Trim(fileName))});
        }
        // Runs once per charge element, so each element's changes are synchronised before the next
        // element's list is requested.
        Call(manager, "synchronize");
        Call(manager, "releaseAll");
    }
}

// Writes only the outputs its cost type reads and leaves the others as passed. Material sets
// QtyReqd, BudgetUnit and BudgetCost; labor sets BudgetQty, BudgetUnit and QtyReqd; equipment sets
// all four; subcontracting sets BudgetUnit, QtyReqd and BudgetCost; sundry sets BudgetUnit and
// QtyReqd. A cost type outside 1 to 5 returns without a call or an error.
void KovaBudget::getUpdatedBudgetLineFromKova(std::string& /*BOIConnector*/, std::string ChargeElement,
                                              int32_t KovaCostType, int32_t KovaSern, double& BudgetQty,
                                              double& BudgetCost, std::string& BudgetUnit, double& QtyReqd) {
    Err().Clear();
    CurrentManager = CreateObject(kManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoManager);
        return;
    }
    if (!IsCostType(KovaCostType)) return;
    const std::string w = Word(KovaCostType);
    Variant project = Project, plan = Plan, ce = ChargeElement, sern = KovaSern;
    Object result = ObjectOf(Call(CurrentManager, "show" + w + "BudgetLineForScheduling",
                                  {ByRef(project), ByRef(plan), ByRef(ce), ByRef(sern)}));
    Object reference = ObjectOf(Call(result, "get" + w + "BudgetLineReference"));
    Object line = ObjectOf(Call(reference, "get" + w + "BudgetLine"));
    // For example, labor, project P, plan M, element CE1 and number 7 raise "Labor Budget Line for
    // Project: P Plan: M and Charge Element: CE1 with Serial Number: 7 not found in Kova".
    if (line.IsNothing()) {
        const CostTypeTexts& texts = kTexts[KovaCostType - 1];
        RaiseAbove(texts.notFoundPrefix + Project + " Plan: " + Plan + " and Charge Element: " +
                   ChargeElement + " with Serial Number: " + std::to_string(KovaSern) + texts.notFoundSuffix);
        return;
    }
    auto number = [&](const char* getter) { return CDbl(Call(line, getter)); };
    auto unit = [&](const char* getter) { return Trim(CStr(Call(line, getter))); };
    switch (KovaCostType) {
    case 1:
        Assign(QtyReqd, [&] { return number("getRequiredQuantity"); });
        Assign(BudgetUnit, [&] { return unit("getRequiredUnit"); });
        Assign(BudgetCost, [&] { return number("getMaterialCostPriceInSchedulingCurrency"); });
        break;
    case 2:
        Assign(BudgetQty, [&] { return number("getRequiredQuantity"); });
        Assign(BudgetUnit, [&] { return unit("getUnit"); });
        Assign(QtyReqd, [&] { return number("getQuantity"); });
        break;
    case 3:
        Assign(BudgetQty, [&] { return number("getRequiredDuration"); });
        Assign(BudgetUnit, [&] { return unit("getTimeUnit"); });
        Assign(QtyReqd, [&] { return number("getDuration"); });
        Assign(BudgetCost, [&] { return number("getEquipmentCostAmountInSchedulingCurrency"); });
        break;
    case 4:
        Assign(BudgetUnit, [&] { return unit("getRequiredUnit"); });
        Assign(QtyReqd, [&] { return number("getRequiredQuantity"); });
        Assign(BudgetCost, [&] { return number("getSubcontractingCostAmountInSchedulingCurrency"); });
        break;
    case 5:
        Assign(BudgetUnit, [&] { return unit("getRequiredUnit"); });
        Assign(QtyReqd, [&] { return number("getRequiredQuantity"); });
        break;
    }
    line.Release();
}

// Shows the line by its key, sets its schedule link to 2 and synchronises. A remaining error is
// raised as kCorrectFailed, a line break and the extracted message.
void KovaBudget::correctScheduleLinks(std::string& /*BOIConnector*/, int32_t CostType,
                                      std::string ChargeElement, int32_t BudgetLine) {
    Err().Clear();
    CurrentManager = CreateObject(kManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoManager);
        return;
    }
    Object line;
    // For a cost type outside 1 to 5, no line is shown and line stays empty.
    if (IsCostType(CostType)) {
        Variant project = Project, plan = Plan, ce = ChargeElement, number = BudgetLine;
        line = ObjectOf(Call(CurrentManager, "show" + Word(CostType) + "BudgetLine",
                             {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
    }
    Call(line, "setScheduleLink", {ByVal(int16_t(2))});
    Call(CurrentManager, "synchronize");
    if (Err().Number != 0)
        RaiseAbove(kCorrectFailed + std::string(kCrLf) + ExtractErrorMessage(Err().Description));
}

// Builds a new line of the cost type's class and fills its cost object and quantity by type. It
// then sets the scope, schedule link 3, dates from DateObjectOf and the file, and adds the line
// through the manager. On success, KovaSern receives the line's sequence number from the ERP.
// Otherwise the error is raised, for a valid cost type after a text such as "Labor Budget Line
// linked to Kova CE CE1 with Cost Object L1 cannot be created. Errormessage;" and a line break.
void KovaBudget::createBudgetLineinKova(std::string& BOIConnector, int32_t& KovaSern, int16_t KovaCostType,
                                        std::string ChargeElement, std::string CostObject, double Quantity,
                                        std::string StartDate, std::string FinishDate, std::string MsProject,
                                        std::string Employee, std::string TradeGroup) {
    Err().Clear();
    CurrentManager = CreateObject(kManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoManager);
        return;
    }
    Object line;
    if (IsCostType(KovaCostType)) line = CreateObject(LineClass(KovaCostType));
    auto set = [&](const char* setter, Variant value) { Call(line, setter, {ByVal(std::move(value))}); };
    switch (KovaCostType) {
    case 1:
        set("setItem", BuildItemCode(Trim(CostObject), BOIConnector));
        set("setNetQuantity", Quantity);
        break;
    case 2:
        set("setLabor", Trim(CostObject));
        set("setQuantity", Quantity);
        // A labor line takes the employee where one is given and otherwise the trade group.
        if (!Employee.empty())
            set("setEmployee", Trim(Employee));
        else
            set("setTradeGroup", Trim(TradeGroup));
        break;
    case 3:
        set("setEquipment", Trim(CostObject));
        set("setDuration", Quantity);
        break;
    case 4:
        set("setSubcontracting", Trim(CostObject));
        set("setQuantity", Quantity);
        break;
    case 5:
        set("setSundryCost", Trim(CostObject));
        set("setQuantity", Quantity);
        break;
    }
    set("setProjectID", Trim(Project));
    set("setPlanID", Trim(Plan));
    set("setChargeElementID", Trim(ChargeElement));
    set("setScheduleLink", int16_t(3));
    set("setRelatedStartDate", DateObjectOf(StartDate));
    set("setRelatedFinishDate", DateObjectOf(FinishDate));
    set("setExternalSchedule", MsProject);
    Variant lineRef(line);
    Call(CurrentManager, "Add", {ByRef(lineRef)});
    Call(CurrentManager, "synchronize");
    Call(CurrentManager, "releaseAll");
    if (Err().Number == 0) {
        // The number is read back only when the error state is clear.
        Assign(KovaSern, [&] { return CLng(Call(line, "getSequenceNumber")); });
    } else if (IsCostType(KovaCostType)) {
        RaiseAbove(kTexts[KovaCostType - 1].createPrefix + Trim(ChargeElement) + " with Cost Object " +
                   Trim(CostObject) + " cannot be created. Errormessage;" + kCrLf +
                   ExtractErrorMessage(Err().Description));
    } else {
        RaiseAbove(ExtractErrorMessage(Err().Description));
    }
}

// Builds one sequence per cost type from colBdgtLines and sends each type's sequence with
// DeleteBL. It returns the answer entries whose return value is 1, each as Code = charge element,
// Number = sequence number and Description = the cost type as text, for example "3". Other entries
// and failed calls are joined into one message, raised as error 777 after all five types were
// sent.
Collection<KovaData> KovaBudget::updateBudgetLinesInKova(std::string& BOIConnector, int32_t Ownership,
                                                         Collection<KovaBudgetLine>& colBdgtLines,
                                                         int32_t DeleteBL, std::string strMSProjectName) {
    Err().Clear();
    Collection<KovaData> result;
    std::string message;
    CurrentManager = CreateObject(kManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoManager);
        return result;
    }
    Object sequences[5];
    for (int32_t t = 1; t <= 5; ++t)
        sequences[t - 1] = CreateObject(LineClass(t) + "Seq");
    // Quantities and work are sent only for ownership 2 or 4.
    const bool sendQuantities = Ownership == 2 || Ownership == 4;
    const std::string file = Trim(strMSProjectName);
    for (const auto& bl : colBdgtLines) {
        // Empty entries and lines with a cost type outside 1 to 5 are skipped.
        if (!bl || !IsCostType(bl->CostType)) continue;
        const int32_t t = bl->CostType;
        Object line = CreateObject(LineClass(t));
        auto set = [&](const char* setter, Variant value) { Call(line, setter, {ByVal(std::move(value))}); };
        // A key-only line skips every cost field, since case 0 matches nothing, and its dates are
        // not set below.
        switch (bl->KeyOnly ? 0 : t) {
        case 1:
            set("setItem", BuildItemCode(Trim(bl->CostObject), BOIConnector));
            if (sendQuantities) set("setRequiredQuantity", bl->PhysicalQuantity);
            break;
        case 2:
            set("setLabor", Trim(bl->CostObject));
            if (sendQuantities) set("setRequiredQuantity", bl->Work);
            if (bl->ResourceType == "EMP") set("setEmployee", Trim(bl->EmpTrgCode));
            if (bl->ResourceType == "TRG") set("setTradeGroup", Trim(bl->EmpTrgCode));
            break;
        case 3:
            set("setEquipment", Trim(bl->CostObject));
            if (sendQuantities) set("setRequiredDuration", bl->Work);
            break;
        case 4:
            set("setSubcontracting", Trim(bl->CostObject));
            if (sendQuantities) {
                set("setRequiredQuantity", bl->PhysicalQuantity);
                set("setRequiredUnit", Trim(bl->PhysicalUnit));
            }
            break;
        case 5:
            set("setSundryCost", Trim(bl->CostObject));
            if (sendQuantities) set("setRequiredQuantity", bl->PhysicalQuantity);
            break;
        }
        set("setProjectID", Trim(Project));
        set("setPlanID", Trim(Plan));
        set("setChargeElementID", Trim(bl->ChargeElement));
        set("setSequenceNumber", Trim(std::to_string(bl->BudgetLine)));
        if (!bl->KeyOnly) {
            set("setRelatedStartDate", DateObjectOf(DateToTimeStamp(bl->StartDate)));
            set("setRelatedFinishDate", DateObjectOf(DateToTimeStamp(bl->FinishDate)));
        }
        set("setExternalSchedule", file);
        Variant lineRef(line);
        Call(sequences[t - 1], "add" + Word(t) + "BudgetLine", {ByRef(lineRef)});
    }
    for (int32_t t = 1; t <= 5; ++t) {
        const std::string w = Word(t);
        Object& sequence = sequences[t - 1];
        // For example, where colBdgtLines holds only labor lines, each of the other four types is
        // sent one filler line with just project, plan and file.
        if (CLng(Call(sequence, "size" + w + "Budgetline")) == 0) {
            // Every cost type is sent; a line with only the scope stands for none.
            Object filler = CreateObject(LineClass(t));
            Call(filler, "setProjectID", {ByVal(Trim(Project))});
            Call(filler, "setPlanID", {ByVal(Trim(Plan))});
            Call(filler, "setExternalSchedule", {ByVal(file)});
            Variant fillerRef(filler);
            Call(sequence, "add" + w + "BudgetLine", {ByRef(fillerRef)});
        }
        // DeleteBL goes unchanged with every cost type's call.
        Variant sequenceRef(sequence), deleteRef = DeleteBL;
        Object answer = ObjectOf(Call(CurrentManager, "update" + w + "BudgetLineForScheduling",
                                      {ByRef(sequenceRef), ByRef(deleteRef)}));
        if (answer.IsNothing()) {
            // The failed call's text joins the refusals gathered so far instead of replacing them.
            JoinMessage(ExtractErrorMessage(Err().Description), message);
            Err().Clear();
            continue;
        }
        Object errors = ObjectOf(Call(answer, "getActivityBudgetErrorSeq"));
        // An answer without an error sequence adds nothing.
        if (errors.IsNothing()) continue;
        int32_t size = CLng(Call(errors, "sizeActivityBudgetErrorStruct"));
        for (int32_t j = 0; j < size; ++j) {
            Variant index = j;
            Object entry = ObjectOf(Call(errors, "getActivityBudgetErrorStructAt", {ByRef(index)}));
            if (CLng(Call(entry, "getReturnValue")) == 1) {
                auto data = std::make_shared<KovaData>();
                data->Code = Trim(CStr(Call(entry, "getChargeElementID")));
                data->Number = CLng(Call(entry, "getSequenceNumber"));
                data->Description = Trim(std::to_string(t));
                result.push_back(data);
            } else {
                // The refusal's project, plan, charge element and number are joined without
                // separators, followed by its message.
                JoinMessage(CStr(Call(entry, "getProjectID")) + CStr(Call(entry, "getPlanID")) +
                                CStr(Call(entry, "getChargeElementID")) +
                                CStr(Call(entry, "getSequenceNumber")) + CStr(Call(entry, "getmessage")),
                            message);
            }
        }
    }
    // The library's current manager stays set.
    if (!message.empty()) Err().Raise(777, kUpdateSource, message);
    return result;
}

// Builds the automation member table once. Plan, Project and ConnectedCE become text properties
// with get and let, alongside four methods whose by-reference arguments are copied back after the
// call.
const MemberTable<KovaBudget>& KovaBudget::Members() {
    using K = KovaBudget;
    // Makes a getter and a setter for one string member; the setter converts the passed value with
    // strict::ToString.
    auto text = [](std::string K::*member) {
        return std::pair{[member](K& k, CallArgs&) -> Variant { return k.*member; },
                         [member](K& k, CallArgs& a) -> Variant {
                             k.*member = strict::ToString(a.Value());
                             return Variant();
                         }};
    };
    static const auto plan = text(&K::Plan), project = text(&K::Project), node = text(&K::ConnectedCE);
    static const MemberTable<K> table = {
        {"Plan", CallKind::PropertyLet, plan.second},
        {"Plan", plan.first},
        {"Project", CallKind::PropertyLet, project.second},
        {"Project", project.first},
        {"ConnectedCE", CallKind::PropertyLet, node.second},
        {"ConnectedCE", node.first},
        {"getAllBudgetLines",
         [](K& k, CallArgs& a) -> Variant {
             std::string connector = a.String(0);
             k.getAllBudgetLines(connector, a.String(1));
             a.Set(0, connector);
             return Variant();
         }},
        {"getUpdatedBudgetLineFromKova",
         [](K& k, CallArgs& a) -> Variant {
             // Arguments 4 to 7 are read in before the call, so an output the cost type does not
             // set goes back to the caller as it came.
             std::string connector = a.String(0), unit = a.String(6);
             double qty = a.Double(4), cost = a.Double(5), required = a.Double(7);
             k.getUpdatedBudgetLineFromKova(connector, a.String(1), a.Long(2), a.Long(3), qty, cost, unit,
                                            required);
             a.Set(0, connector);
             a.Set(4, qty);
             a.Set(5, cost);
             a.Set(6, unit);
             a.Set(7, required);
             return Variant();
         }},
        {"correctScheduleLinks",
         [](K& k, CallArgs& a) -> Variant {
             std::string connector = a.String(0);
             k.correctScheduleLinks(connector, a.Long(1), a.String(2), a.Long(3));
             a.Set(0, connector);
             return Variant();
         }},
        {"createBudgetLineinKova",
         [](K& k, CallArgs& a) -> Variant {
             std::string connector = a.String(0);
             int32_t sern = a.Long(1);
             // Argument 1 carries the new sequence number back to the caller.
             k.createBudgetLineinKova(connector, sern, a.Integer(2), a.String(3), a.String(4), a.Double(5),
                                      a.String(6), a.String(7), a.String(8), a.String(9), a.String(10));
             a.Set(0, connector);
             a.Set(1, sern);
             return Variant();
         }},
    };
    return table;
}

// One hook shared by all KovaBudget objects in the process. It is empty until set, and while empty
// getAllBudgetLines links every page.
std::function<bool(const Collection<KovaBudgetLine>&)>& KovaBudget::BeforeLinking() {
    static std::function<bool(const Collection<KovaBudgetLine>&)> hook;
    return hook;
}

namespace {
// The finds' start: the budget line manager created as CurrentManager (its failure raised as the
// library's), then the cost type, where the find has one, checked to be one of the five. False where
// the find ends here.
bool StartFind(std::optional<int32_t> CostType = std::nullopt) {
    Err().Clear();
    CurrentManager = CreateObject(kManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoManager);
        return false;
    }
    // A find without a cost type goes on whenever the manager exists.
    return !CostType || IsCostType(*CostType);
}

// The fields of a line the ERP showed, as getAllBudgetLines reads them; the line is released.
bool ReadShownLine(Object& line, int32_t CostType, std::string& BOIConnector, KovaBudgetLine& Line) {
    // Reset first, so fields that a cost type does not read keep their defaults.
    Line = KovaBudgetLine();
    Line.CostType = CostType;
    Assign(Line.BudgetLine, [&] { return CLng(Call(line, "getSequenceNumber")); });
    Assign(Line.ChargeElement, [&] { return Trim(CStr(Call(line, "getChargeElementID"))); });
    ReadBudgetLineFields(line, CostType, BOIConnector, Line);
    // Released before the error check, so the line is released on failure too.
    line.Release();
    if (Err().Number != 0) {
        RaiseAbove(ExtractErrorMessage(Err().Description));
        return false;
    }
    return true;
}
} // namespace

// Shows the line through the scheduling call, as getUpdatedBudgetLineFromKova does, and reads its
// external schedule before its fields. Returns false with a raised message on a failure, and false
// without one where no line comes back.
bool KovaBudget::findLinkedBudgetLine(std::string& BOIConnector, std::string ChargeElement, int32_t CostType,
                                      int32_t Sern, KovaBudgetLine& Line, std::string& ExternalSchedule) {
    if (!StartFind(CostType)) return false;
    const std::string w = Word(CostType);
    Variant project = Project, plan = Plan, ce = ChargeElement, sern = Sern;
    Object result = ObjectOf(Call(CurrentManager, "show" + w + "BudgetLineForScheduling",
                                  {ByRef(project), ByRef(plan), ByRef(ce), ByRef(sern)}));
    Object reference = ObjectOf(Call(result, "get" + w + "BudgetLineReference"));
    Object line = ObjectOf(Call(reference, "get" + w + "BudgetLine"));
    if (Err().Number != 0) {
        RaiseAbove(ExtractErrorMessage(Err().Description));
        return false;
    }
    if (line.IsNothing()) return false;
    Assign(ExternalSchedule, [&] { return Trim(CStr(Call(line, "getExternalSchedule"))); });
    return ReadShownLine(line, CostType, BOIConnector, Line);
}

// Shows the line by its plain key. The ERP's not-found number ends the find with false and no
// error; any other failure is raised.
bool KovaBudget::findBudgetLine(std::string& BOIConnector, std::string ChargeElement, int32_t CostType, int32_t Sern,
                                KovaBudgetLine& Line) {
    if (!StartFind(CostType)) return false;
    Variant project = Project, plan = Plan, ce = ChargeElement, number = Sern;
    Object line = ObjectOf(Call(CurrentManager, "show" + Word(CostType) + "BudgetLine",
                                {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
    if (Err().Number == kRecordNotFound) {
        Err().Clear();
        return false;
    }
    if (Err().Number != 0) {
        RaiseAbove(ExtractErrorMessage(Err().Description));
        return false;
    }
    if (line.IsNothing()) return false;
    return ReadShownLine(line, CostType, BOIConnector, Line);
}

// Returns 1 where any cost type holds a line with this charge element and number, and 0 where none
// of the five does. Returns -1 where the manager cannot be created or a show fails for another
// reason. For example, with number 7 existing only as an equipment line, material and labor answer
// not found and are cleared, and equipment returns 1.
int32_t KovaBudget::budgetLineNumberInUse(std::string& /*BOIConnector*/, std::string ChargeElement, int32_t Sern) {
    if (!StartFind()) return -1;
    for (int32_t t = 1; t <= 5; ++t) {
        Variant project = Project, plan = Plan, ce = ChargeElement, number = Sern;
        Object line = ObjectOf(Call(CurrentManager, "show" + Word(t) + "BudgetLine",
                                    {ByRef(project), ByRef(plan), ByRef(ce), ByRef(number)}));
        // A line shown without an error answers at once, and later cost types are not asked.
        if (!line.IsNothing() && Err().Number == 0) return 1;
        // The ERP says a line it does not have is not found; any other failure leaves the answer open.
        if (Err().Number != 0 && Err().Number != kRecordNotFound) {
            RaiseAbove(ExtractErrorMessage(Err().Description));
            return -1;
        }
        Err().Clear();
    }
    return 0;
}

// Sets the scope before getAllBudgetLines, which reads Project, Plan and ConnectedCE. Lines are
// read only when BudgetlinesTransferred is true.
std::shared_ptr<KovaBudget> MakeKovaBudget(const std::string& project, const std::string& plan,
                                           const std::string& connectedCE, std::string& BOIConnector,
                                           bool& BudgetlinesTransferred, const std::string& MsProjectName) {
    auto budget = std::make_shared<KovaBudget>();
    budget->Project = project;
    budget->Plan = plan;
    budget->ConnectedCE = connectedCE;
    if (BudgetlinesTransferred) budget->getAllBudgetLines(BOIConnector, MsProjectName);
    return budget;
}

} // namespace KovaDataObjects
