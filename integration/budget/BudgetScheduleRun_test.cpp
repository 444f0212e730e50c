// The budget and schedule run through the real ERP stand-in and planning program: the schedule to the
// ERP, the refresh of linked lines, the lines to the ERP, the project definition, and the run's order.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "dataobjects/KovaBudget.h"
#include "integration/budget/BudgetJournal.h"
#include "integration/budget/BudgetTestSupport.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/frmConvertResAssgn.h"
#include "integration/budget/frmSyncOptions.h"
#include "integration/chargestructure/ChargeStructureSync.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "platform/forms/Form.h"
#include "platform/middleware/Database.h"
#include "platform/middleware/JavaDate.h"
#include "platform/middleware/TestControl.h"
#include "platform/os/Locale.h"
#include "platform/os/Registry.h"

namespace Grantry {
namespace {

namespace msp = platform::msproject;
using platform::automation::CStr;
using platform::automation::Date;
using platform::automation::Err;
using platform::automation::Variant;
using platform::middleware::Fault;
using ::testing::HasSubstr;
using ::testing::Not;

class BudgetScheduleRunTest : public test::BudgetLinesFixture {
protected:
    void SetUp() override {
        BudgetLinesFixture::SetUp();
        SetProperty("KovaProject", Variant("P1"));
        SetProperty("KovaProjectPlan", Variant("MAIN"));
        SetProperty("KovaConnectionNode", Variant("A"));
        SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(1)));
        SetProperty("KovaScheduleBase", Variant(int32_t(1)));
        for (msp::Task* t : {&top, &a100, &a200}) t->SetFlag(2, true);
        a100.SetText(10, "Activity");
        NetChangeOption = false;
        ActualDates(false);
    }
    void TearDown() override {
        NetChangeOption = false;
        BudgetScheduleState() = {};
        platform::forms::DiscardAllForms();
        BudgetLinesFixture::TearDown();
    }
    void SetProperty(const std::string& name, const Variant& value) {
        Plan().CustomDocumentProperties().Item(name).SetValue(value);
        ASSERT_EQ(Err().Number, 0) << name << ": " << Err().Description;
    }
    void ActualDates(bool on) {
        DefaultInstance().chkSendActDt.SetValue(on ? platform::forms::vbChecked : platform::forms::vbUnchecked);
    }
    static frmSyncOptions& DefaultInstance() { return platform::forms::DefaultInstance<frmSyncOptions>(); }
    // The run's state as its first step reads it, with the plan's budget object: what the single steps
    // need when they are called on their own.
    void Prepare() {
        ReadBudgetScheduleState();
        auto budget = std::make_shared<KovaDataObjects::KovaBudget>();
        budget->Project = "P1";
        budget->Plan = "MAIN";
        budget->ConnectedCE = "A";
        BudgetScheduleState().budget = budget;
    }
    // The ERP lines as subtasks (or all as assignments) of the plan, as the connect run leaves them.
    void PlaceLines(bool asSubtasks = true) {
        CreateBudgetLineTasksFromKova(asSubtasks, asSubtasks, asSubtasks, asSubtasks, asSubtasks);
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        Err().Clear();
    }
    msp::Task Holder(const std::string& key) {
        for (const msp::Task& t : Plan().Tasks().Snapshot())
            if (t && t.Text(20) == key) return t;
        return {};
    }
    std::string Erp(const std::string& sql) {
        Variant v = erp.Open()->Scalar(sql);
        return v.IsEmpty() || v.IsNull() ? "<null>" : CStr(v);
    }
    std::string ErpLine(const std::string& ce, int seq, const std::string& column) {
        return Erp("SELECT " + column + " FROM budget_line WHERE ce_id = '" + ce + "' AND seq_no = " +
                   std::to_string(seq));
    }
    std::string ErpElement(const std::string& ce, const std::string& column) {
        return Erp("SELECT " + column + " FROM charge_element WHERE ce_id = '" + ce + "'");
    }
    // The arguments, as text, of every logged call to `member`.
    std::vector<std::string> Sent(const std::string& member) {
        std::vector<std::string> out;
        for (const auto& call : erp.Control().CallsTo(member)) {
            if (call.args.empty()) continue;
            const Variant& v = call.args[0].value;
            if (const auto* object = v.Peek<platform::automation::Object>())
                out.push_back(platform::middleware::JavaDateStamp(*object));
            else
                out.push_back(v.IsEmpty() ? "" : CStr(v));
        }
        return out;
    }
    // A line made in the plan, waiting to be created in the ERP: a subtask after the last task of `ce`.
    msp::Task NewLine(const std::string& name, const msp::Task& ce, const std::string& costType,
                      const std::string& code, const std::string& unit) {
        msp::Task line = Plan().Tasks().Add(name, BudgetLineSubtaskPosition(ce));
        line.SetOutlineLevel(ce.OutlineLevel() + 1);
        line.SetText(2, costType);
        line.SetText(3, code);
        line.SetText(7, unit);
        line.SetText(8, "2");
        return line;
    }
    // A whole run, as the command starts it, with a fresh log.
    void RunWithNewLog() {
        LogText();
        OpenLog();
        UpdateBudgetSchedule();
        Err().Clear();
    }
    int Count(const std::string& member) { return static_cast<int>(erp.Control().CallsTo(member).size()); }
    int TaskCount() {
        int n = 0;
        for (const msp::Task& t : Plan().Tasks().Snapshot())
            if (t) ++n;
        return n;
    }
};

std::string Stamp(const Date& d) {
    return platform::middleware::StampOf(d);
}

// ---- the schedule to the ERP ---------------------------------------------------------------------

TEST_F(BudgetScheduleRunTest, TheScheduleOfTheChargeElementsGoesToTheErpAndIsStamped) {
    // Marked for deletion, and not yet in the ERP: neither is sent (the ERP would refuse the whole
    // update for an element it does not know).
    msp::Task marked = AddTask("Marked", 2, "A400");
    marked.SetFlag(2, true);
    marked.SetFlag(4, true);
    AddTask("Not yet in Kova", 2, "A500");
    a100.SetActualStart(Variant(Date::FromParts(2024, 3, 4, 8)));
    a100.SetPercentComplete(40);
    a200.OverrideEarlyDates(Date::FromParts(2024, 3, 1, 8), Date::FromParts(2024, 3, 2, 17));

    struct Case {
        int scheduleBase;
        bool actualDates;
    } cases[] = {{1, false}, {2, false}, {1, true}, {2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.scheduleBase << " actual " << c.actualDates);
        SetProperty("KovaScheduleBase", Variant(int32_t(c.scheduleBase)));
        ActualDates(c.actualDates);
        for (msp::Task* t : {&top, &a100, &a200}) t->SetNumber(20, 7);
        Prepare();
        erp.Control().ClearCallLog();
        erp.Control().StartCallLog();
        SendScheduleInfoToKova();
        erp.Control().StopCallLog();
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_EQ(Sent("setChargeElementID"), (std::vector<std::string>{"A", "A100", "A200"}));

        const Date start = c.scheduleBase == 2 ? a200.EarlyStart() : a200.Start();
        const Date finish = c.scheduleBase == 2 ? a200.EarlyFinish() : a200.Finish();
        EXPECT_NE(a200.EarlyStart(), a200.Start());
        EXPECT_EQ(ErpElement("A200", "sched_start_ts"), Stamp(start));
        EXPECT_EQ(ErpElement("A200", "sched_finish_ts"), Stamp(finish));
        EXPECT_EQ(CStr(a200.DateField(9)), CStr(Variant(start)));
        EXPECT_EQ(CStr(a200.DateField(10)), CStr(Variant(finish)));
        // The marked and the new task are stamped too: every row is.
        EXPECT_EQ(CStr(marked.DateField(9)), CStr(Variant(marked.Start())));

        const std::vector<std::string> actualStarts = Sent("setActualStartDate");
        ASSERT_EQ(actualStarts.size(), 3u);
        if (c.actualDates) {
            EXPECT_EQ(actualStarts[1], "20240304080000");
            EXPECT_EQ(actualStarts[2], ""); // no actual start: left unset for that element only
            EXPECT_EQ(ErpElement("A100", "actual_start_ts"), "20240304080000");
            EXPECT_EQ(Sent("setPercentageComplete"), (std::vector<std::string>{"0", "40", "0"}));
            EXPECT_DOUBLE_EQ(a100.Number(20), 40);
        } else {
            // The fixed "no actual start" date, whatever the locale; no finish, no percent.
            EXPECT_EQ(actualStarts, std::vector<std::string>(3, "20370101000000"));
            EXPECT_EQ(Sent("setActualFinishDate"), std::vector<std::string>(3, ""));
            EXPECT_EQ(Sent("setPercentageComplete"), std::vector<std::string>(3, "0"));
            EXPECT_DOUBLE_EQ(a100.Number(20), 7); // not stamped
        }
    }
    EXPECT_EQ(ErpElement("A400", "ce_id"), "<null>");
}

TEST_F(BudgetScheduleRunTest, WithNetChangeOnlyMovedOrNeverSentElementsGo) {
    Prepare();
    SendScheduleInfoToKova();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    NetChangeOption = true;
    const std::string stamped = CStr(a200.DateField(9));

    erp.Control().StartCallLog();
    SendScheduleInfoToKova();
    EXPECT_FALSE(erp.Control().WasCalled("updateSchedule")); // nothing moved: nothing sent
    EXPECT_EQ(CStr(a200.DateField(9)), stamped);

    a200.SetStart(Date::FromParts(2024, 6, 3, 8));
    a100.SetDateField(9, Variant("NA")); // as if never sent
    erp.Control().ClearCallLog();
    SendScheduleInfoToKova();
    // The top element's finish moved with the hall.
    EXPECT_EQ(Sent("setChargeElementID"), (std::vector<std::string>{"A", "A100", "A200"}));
    EXPECT_EQ(ErpElement("A200", "sched_start_ts"), "20240603080000");

    // With actual dates a changed percent complete counts as a move.
    ActualDates(true);
    SendScheduleInfoToKova(); // stamps Number20
    a100.SetPercentComplete(25);
    erp.Control().ClearCallLog();
    SendScheduleInfoToKova();
    EXPECT_EQ(Sent("setChargeElementID"), (std::vector<std::string>{"A100"}));
}

TEST_F(BudgetScheduleRunTest, ARefusedScheduleIsLoggedAndNothingIsStamped) {
    Prepare();
    erp.Control().ArmFault(Fault::Error("*", "updateSchedule", 5, 0, "|The schedule is locked"));
    SendScheduleInfoToKova();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_EQ(CStr(a100.DateField(9)), "NA");
    EXPECT_THAT(LogText(), HasSubstr("   The schedule is locked"));
}

// ---- the project definition ----------------------------------------------------------------------

TEST_F(BudgetScheduleRunTest, TheProjectDefinitionComesBackAndACombinationChangeIsWarnedOnce) {
    struct Case {
        int before, pb, pc;
        bool warned;
    } cases[] = {{1, 1, 2, true}, {2, 2, 1, false}, {2, 2, 2, false}, {3, 1, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " -> " << c.pb << "/" << c.pc);
        SetProperty("KovaProjectBudgetCombination", Variant(int32_t(c.before)));
        erp.Open()->Run("UPDATE project SET budget_type_pb = ?, budget_type_pc = ?, description = 'Depot II', "
                        "start_ts = '20240401080000', finish_ts = '20250630170000'",
                        {Variant(c.pb), Variant(c.pc)});
        LogText(); // closes the log of the case before
        OpenLog();
        UpdateProjectDefinitionInMsP();
        const std::string log = LogText();
        EXPECT_EQ(log.find(kBudgetCombinationChangedLine) != std::string::npos, c.warned) << log;
        Variant combination, description;
        ASSERT_TRUE(ReadDocumentProperty("KovaProjectBudgetCombination", combination));
        ASSERT_TRUE(ReadDocumentProperty("KovaProjectDescription", description));
        EXPECT_EQ(CStr(combination), c.pb == c.pc ? (c.pb == 1 ? "1" : "3") : "2");
        EXPECT_EQ(CStr(description), "Depot II");
        Variant start, finish;
        ASSERT_TRUE(ReadDocumentProperty("KovaProjectStartDate", start));
        ASSERT_TRUE(ReadDocumentProperty("KovaProjectFinishDate", finish));
        EXPECT_EQ(platform::automation::CDate(start), Date::FromParts(2024, 4, 1, 8));
        EXPECT_EQ(platform::automation::CDate(finish), Date::FromParts(2025, 6, 30, 17));
    }
}

// ---- the refresh of linked lines -----------------------------------------------------------------

TEST_F(BudgetScheduleRunTest, WhenTheErpOwnsQuantitiesTheRefreshWritesThem) {
    PlaceLines();
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 12.5, cost_amount = 999 WHERE ce_id = 'A100' "
                    "AND seq_no = 1");
    erp.Open()->Run("UPDATE budget_line SET required_quantity = -3 WHERE ce_id = 'A100' AND seq_no = 8");
    erp.Open()->Run("UPDATE budget_line SET quantity = 50, required_quantity = 0 WHERE ce_id = 'A100' AND "
                    "seq_no = 2");
    msp::Task labour = Holder("A100_2_2");
    const double labourWork = labour.Work();
    labour.SetFixedCost(11);
    Prepare();
    UpdateBudgetLineTasksInMsP();
    EXPECT_EQ(Err().Number, 0) << Err().Description;

    msp::Task material = Holder("A100_1_1");
    EXPECT_EQ(material.Text(6), " 12.5");
    EXPECT_DOUBLE_EQ(material.FixedCost(), 999);
    EXPECT_EQ(Holder("A100_5_8").Text(6), "-3");
    // Budget quantity 0: the work stays, the quantity and unit are written; the ERP gives no labour
    // cost, so the subtask keeps its own.
    EXPECT_DOUBLE_EQ(labour.Work(), labourWork);
    EXPECT_EQ(labour.Text(6), " 50");
    EXPECT_EQ(labour.Text(7), "h");
    EXPECT_DOUBLE_EQ(labour.FixedCost(), 11);
    EXPECT_EQ(TaskCount(), 14);
}

// The refreshed quantity is signed text with a period whatever the user's number format, so that a plan
// reads the same under another; a field holding the same number already, in whichever form a line was
// created or saved with, keeps its text.
TEST_F(BudgetScheduleRunTest, TheRefreshWritesAQuantityAsSignedTextUnlessItHoldsTheSameNumber) {
    ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER, platform::os::kInternationalKey,
                                                "sDecimal", ","));
    PlaceLines();
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 12.5 WHERE ce_id = 'A100' AND seq_no IN (1, 8)");
    erp.Open()->Run("UPDATE budget_line SET required_quantity = -3 WHERE ce_id = 'A100' AND seq_no = 7");
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 59 WHERE ce_id = 'A200' AND seq_no = 1");
    struct Case {
        const char* key;
        const char* held;    // Text6 before the refresh
        const char* written; // after it
    } cases[] = {
        {"A100_1_1", "7", " 12.5"},       // changed: signed text with a period, not the user's comma
        {"A100_4_7", "-2", "-3"},         // a negative one without the blank
        {"A100_5_8", "12,5", "12,5"},     // the same number in the user's form, as created
        {"A200_1_1", " 59", " 59"},       // the same number as signed text
        {"A100_2_2", "", " 40"},          // nothing held: the ERP's figure, as signed text
    };
    for (const Case& c : cases) ASSERT_TRUE(Holder(c.key)) << c.key;
    for (const Case& c : cases) Holder(c.key).SetText(6, c.held);
    Prepare();
    UpdateBudgetLineTasksInMsP();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    for (const Case& c : cases) EXPECT_EQ(Holder(c.key).Text(6), c.written) << c.key;
}

class BudgetScheduleDeleteTest : public BudgetScheduleRunTest, public testing::WithParamInterface<bool> {};

TEST_P(BudgetScheduleDeleteTest, LinesTheErpNoLongerHasAreDeletedOrDetached) {
    const bool deleteTask = GetParam();
    PlaceLines();
    SetProperty("DeleteKovaMSPTask", Variant(deleteTask));
    // Ownership with the plan: every line is still looked up, nothing overwritten.
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
    erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 77 WHERE ce_id = 'A100' AND seq_no = 1");
    msp::Task gone = Holder("A100_4_7");
    msp::Task zero = Holder("A100_5_8");
    zero.SetText(4, ""); // a linked line without number is no line the ERP can confirm
    for (msp::Task* t : {&gone, &zero}) {
        t->SetText(5, "x");
        t->SetFlag(1, true);
    }
    msp::Task ordinary = AddTask("Ordinary", 3);
    ordinary.SetText(2, "1");
    ordinary.SetText(4, "1");
    // A linked line moved to the first level: no charge element above it any more.
    msp::Task moved = AddTask("Moved", 1);
    moved.SetText(2, "3");
    moved.SetText(4, "6");
    moved.SetText(8, "3");
    moved.SetWork(600);
    const int before = TaskCount();
    Prepare();
    erp.Control().StartCallLog();
    UpdateBudgetLineTasksInMsP();
    erp.Control().StopCallLog();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Count("showSubcontractingBudgetLineForScheduling"), 1);
    EXPECT_EQ(Count("showSundryBudgetLineForScheduling"), 0);
    EXPECT_EQ(Count("showEquipmentBudgetLineForScheduling"), 2);
    EXPECT_EQ(Holder("A100_1_1").Text(6), "420");
    if (deleteTask) {
        EXPECT_EQ(TaskCount(), before - 3);
    } else {
        EXPECT_EQ(TaskCount(), before);
        for (msp::Task* t : {&gone, &zero, &moved}) {
            SCOPED_TRACE(t->Name());
            EXPECT_EQ(t->Text(8), "1");
            for (int n : {1, 2, 3, 4, 5, 6, 7, 20}) EXPECT_EQ(t->Text(n), "") << n;
            EXPECT_FALSE(t->Flag(1));
            EXPECT_DOUBLE_EQ(t->Work(), 0);
        }
    }
    EXPECT_EQ(ordinary.Text(2), "1"); // no budget line: never touched
}

INSTANTIATE_TEST_SUITE_P(DeleteTask, BudgetScheduleDeleteTest, testing::Bool());

TEST_F(BudgetScheduleRunTest, AFailedRefreshDoesNotMakeTheLineAnOrphan) {
    PlaceLines();
    SetProperty("DeleteKovaMSPTask", Variant(true));
    erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    const int before = TaskCount();
    Prepare();
    // A transient failure of the ERP for the material line, and one for the crane line's manager.
    erp.Control().ArmFault(Fault::Error("*", "showMaterialBudgetLineForScheduling", 7, 1, "|Server busy"));
    erp.Control().ArmFault(Fault::Error("*", "showEquipmentBudgetLineForScheduling", 7, 2, "|Server busy"));
    UpdateBudgetLineTasksInMsP();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_TRUE(Holder("A100_1_1"));
    EXPECT_TRUE(Holder("A100_3_9"));
    EXPECT_FALSE(Holder("A100_4_7")); // the ERP said it has none
    EXPECT_EQ(TaskCount(), before - 1);
    const std::string log = LogText();
    // The library tells every failure in the words of a missing line; only a plain "not found" is one.
    EXPECT_THAT(log, HasSubstr("Material Budget Line for Project: P1 Plan: MAIN and Charge Element: A100 with "
                               "Serial Number: 1 not found in Kova"));
    EXPECT_THAT(log, HasSubstr("Serial Number: 7 not found  in Kova"));
}

// A field of a line edited by hand into something the run does not know: each line the run detaches
// or leaves as it is because of it is logged, naming its task (and resource) and the field.
struct HandEdit {
    const char* key;
    int field;
    const char* value;
    const char* says; // after the line's name
    const char* linkStateAfter;
};
const HandEdit kHandEdits[] = {
    {"A100_1_1", 4, "99", ": Text4 \"99\" names no line Kova holds for it. The line is detached.", "1"},
    {"A100_1_1", 8, "9", ": Text8 holds \"9\", which is no link state (1, 2 or 3). The line is left as it is.", "9"},
    {"A100_1_1", 2, "abc", ": Text2 holds \"abc\", which is no cost type (1 to 5). The line is left as it is.", "3"},
    {"A100_3_6", 8, "9", ": Text8 holds \"9\", which is no link state (1, 2 or 3). The line is left as it is.", "9"},
    {"A100_3_6", 2, "0", ": Text2 holds \"0\", which is no cost type (1 to 5). The line is left as it is.", "3"},
};
class HandEditTest : public BudgetScheduleRunTest, public testing::WithParamInterface<HandEdit> {};

TEST_P(HandEditTest, IsLoggedNamingTheTaskAndTheField) {
    const HandEdit& c = GetParam();
    PlaceLines();
    msp::Task task = Holder(c.key);
    msp::Assignment assignment = task ? msp::Assignment() : FindBudgetLineAssignment(a100, c.key);
    ASSERT_TRUE(task || assignment);
    if (!task) task = a100;
    const std::string name = "Budget line of task \"" + task.Name() + "\"" +
                             (assignment ? ", resource \"" + assignment.ResourceName() + "\"" : "");
    if (assignment)
        assignment.SetText(c.field, c.value);
    else
        task.SetText(c.field, c.value);
    RunWithNewLog();
    EXPECT_THAT(LogText(), HasSubstr(name + c.says));
    EXPECT_EQ(assignment ? assignment.Text(8) : task.Text(8), c.linkStateAfter);
}

INSTANTIATE_TEST_SUITE_P(Fields, HandEditTest, testing::ValuesIn(kHandEdits));

TEST_F(BudgetScheduleRunTest, AssignmentLinesAreRefreshedAndTheirOrphansDetached) {
    PlaceLines(false);
    msp::Task plain = AddTask("Site work", 2, "A600");
    plain.Assignments().Add(Plan().Resources().Item(1).Id(), Variant(1.0));
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 430 WHERE ce_id = 'A100' AND seq_no = 1");
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 1 WHERE ce_id = 'A100' AND seq_no = 7");
    // The fields a line does not fill itself, written by hand: a detached line loses them too.
    for (msp::Assignment a : a100.Assignments().Snapshot()) {
        a.SetFlag(1, true);
        for (int n : {1, 5}) a.SetText(n, "x");
    }
    Prepare();
    UpdateBudgetLineTasksInMsP();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    msp::Assignment concrete = FindBudgetLineAssignment(a100, "A100_1_1");
    ASSERT_TRUE(concrete);
    EXPECT_EQ(concrete.Text(6), " 430");
    EXPECT_DOUBLE_EQ(concrete.Units(), 430);
    msp::Assignment survey;
    for (const msp::Assignment& a : a100.Assignments().Snapshot())
        if (a.ResourceName() == "SUB.SURVEY Land survey") survey = a;
    ASSERT_TRUE(survey);
    EXPECT_EQ(survey.Text(8), "1");
    for (int n : {1, 2, 3, 4, 5, 6, 7, 11, 20}) EXPECT_EQ(survey.Text(n), "") << n;
    EXPECT_FALSE(survey.Flag(1));
    EXPECT_TRUE(concrete.Flag(1)); // a confirmed line keeps it
    EXPECT_EQ(survey.Text(3), "");
    EXPECT_DOUBLE_EQ(survey.Work(), 0);
    EXPECT_EQ(plain.Assignments().Count(), 1);
}

TEST_F(BudgetScheduleRunTest, EachRefreshStartsFromNothingConfirmed) {
    PlaceLines();
    SetProperty("DeleteKovaMSPTask", Variant(true));
    Prepare();
    UpdateBudgetLineTasksInMsP();
    ASSERT_TRUE(Holder("A100_4_7"));
    // Confirmed by the first refresh, gone from the ERP before the second: an orphan now.
    erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    UpdateBudgetLineTasksInMsP();
    EXPECT_FALSE(Holder("A100_4_7"));
}

TEST_F(BudgetScheduleRunTest, TheConfirmedListsHoldEveryIdRemembered) {
    std::vector<msp::Task> tasks;
    for (int i = 0; i < 150; ++i) tasks.push_back(AddTask("Line " + std::to_string(i), 1));
    InitUniqueIdLists();
    for (const msp::Task& t : tasks) RememberTaskUniqueId(t);
    for (const msp::Task& t : tasks) EXPECT_TRUE(IsTaskIdListed(t.UniqueID()));
    EXPECT_FALSE(IsTaskIdListed(a100.UniqueID()));
    EXPECT_FALSE(IsAssignmentIdListed(tasks[0].UniqueID()));
    InitUniqueIdLists();
    EXPECT_FALSE(IsTaskIdListed(tasks[0].UniqueID()));
}

// ---- the lines to the ERP ------------------------------------------------------------------------

TEST_F(BudgetScheduleRunTest, WhenThePlanOwnsQuantitiesTheErpTakesThem) {
    PlaceLines();
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(4)));
    Holder("A100_1_1").SetText(6, "430.5 m3");
    Holder("A100_2_2").SetWork(Variant(300.0 * 60));
    Holder("A100_3_6").SetWork(Variant(100.0 * 60 + 1)); // 100.0166.. hours, sent as 100.02
    msp::Task survey = Holder("A100_4_7");
    survey.SetText(6, "6");
    survey.SetText(7, "wk");
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(ErpLine("A100", 1, "required_quantity"), "430.5");
    EXPECT_EQ(ErpLine("A100", 2, "required_quantity"), "300");
    EXPECT_EQ(ErpLine("A100", 6, "required_duration"), "100.02");
    EXPECT_EQ(ErpLine("A100", 7, "required_quantity"), "6");
    EXPECT_EQ(ErpLine("A100", 7, "unit"), "wk");
    EXPECT_EQ(ErpLine("A100", 2, "employee"), "E100");
    EXPECT_EQ(ErpLine("A100", 3, "trade_group"), "CARP");
    EXPECT_EQ(Holder("A100_1_1").Text(8), "3");
}

TEST_F(BudgetScheduleRunTest, WhenTheErpOwnsQuantitiesOnlyCodesNumbersAndDatesGo) {
    PlaceLines();
    for (int ownership : {1, 3}) {
        SCOPED_TRACE(ownership);
        SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(ownership)));
        Holder("A100_1_1").SetText(6, "999");
        Prepare();
        erp.Control().ClearCallLog();
        erp.Control().StartCallLog();
        CreateUpdateBudgetLinesInKova();
        erp.Control().StopCallLog();
        for (const char* setter : {"setRequiredQuantity", "setRequiredDuration", "setRequiredUnit"})
            EXPECT_EQ(Count(setter), 0) << setter;
        EXPECT_EQ(Count("setSequenceNumber"), 10);
        EXPECT_EQ(Count("setRelatedStartDate"), 10);
        EXPECT_EQ(ErpLine("A100", 1, "required_quantity"), "420");
    }
}

// With "early dates" as the schedule base a linked line goes with the early dates of its task (for an
// assignment line, of the charge element's task); with the scheduled dates, with its own.
class LineDatesTest : public BudgetScheduleRunTest, public testing::WithParamInterface<bool> {};

TEST_P(LineDatesTest, TheScheduleBaseChoosesTheDatesALinkedLineGoesWith) {
    const bool asSubtasks = GetParam();
    PlaceLines(asSubtasks);
    msp::Task task = asSubtasks ? Holder("A100_1_1") : a100;
    ASSERT_TRUE(task);
    const Date earlyStart = Date::FromParts(2024, 2, 26, 8), earlyFinish = Date::FromParts(2024, 2, 27, 17);
    for (int scheduleBase : {2, 1}) {
        SCOPED_TRACE(testing::Message() << "base " << scheduleBase);
        SetProperty("KovaScheduleBase", Variant(int32_t(scheduleBase)));
        task.OverrideEarlyDates(earlyStart, earlyFinish);
        Date start = task.Start(), finish = task.Finish();
        if (!asSubtasks) {
            for (const msp::Assignment& a : a100.Assignments().Snapshot())
                if (a && a.Text(20) == "A100_1_1") start = a.Start(), finish = a.Finish();
        }
        ASSERT_NE(Stamp(start), Stamp(earlyStart));
        ASSERT_NE(Stamp(finish), Stamp(earlyFinish));
        Prepare();
        CreateUpdateBudgetLinesInKova();
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_EQ(ErpLine("A100", 1, "start_ts"), Stamp(scheduleBase == 2 ? earlyStart : start));
        EXPECT_EQ(ErpLine("A100", 1, "finish_ts"), Stamp(scheduleBase == 2 ? earlyFinish : finish));
    }
}

INSTANTIATE_TEST_SUITE_P(SubtasksOrAssignments, LineDatesTest, testing::Bool());

TEST_F(BudgetScheduleRunTest, WithoutLinkedLinesTheUpdateStillGoes) {
    Prepare();
    erp.Control().StartCallLog();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    for (const char* word : {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"})
        EXPECT_EQ(Count(std::string("update") + word + "BudgetLineForScheduling"), 1) << word;
    EXPECT_EQ(Count("setSequenceNumber"), 0);
}

TEST_F(BudgetScheduleRunTest, CostObjectsAndPeopleGoAsBareCodes) {
    // The ERP's lines 1 (concrete), 2 (labour, employee E100), 5 (labour, E200 taken away here), 6
    // (crane) of A100 and 1 (the project's steel) of A200, linked to the plan; the plan holds them by hand.
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 3, external_schedule = 'Plan.mpp' WHERE "
                    "(ce_id = 'A100' AND seq_no IN (1, 2, 5, 6)) OR (ce_id = 'A200' AND seq_no = 1)");
    erp.Open()->Run("UPDATE budget_line SET employee = '' WHERE ce_id = 'A100' AND seq_no = 5");
    auto line = [&](const std::string& name, const msp::Task& before, const std::string& costType,
                    const std::string& code, const std::string& number) {
        msp::Task t = Plan().Tasks().Add(name, before.Id());
        t.SetOutlineLevel(3);
        t.SetText(2, costType);
        t.SetText(3, code);
        t.SetText(4, number);
        t.SetText(8, "3");
        return t;
    };
    // A labour subtask whose first person is a trade group, the second an employee.
    msp::Task labour = line("Site hour", a200, "2", "LAB.W01", "2");
    app->SelectRow(labour.Id(), false, false, false);
    app->ResourceAssignment("TRG.CARP Carpenters", msp::pjAssign);
    app->ResourceAssignment("EMP.E100 Anna Berg", msp::pjAssign);
    ASSERT_EQ(labour.Resources().Count(), 2);
    line("Mobile crane", a200, "3", "EQP.P1.CRANE", "6");
    line("Ready-mix concrete", a200, "1", "MAT.CONCRETE", "1");
    // An assignment line on a resource whose name holds a department between prefix and code.
    AddResource("EMP.D1.E200 Jonas Keller", "EMP.D1.E200");
    msp::Assignment person = a100.Assignments().Add(Plan().Resources().Count(), Variant(0.0));
    person.SetText(2, "2");
    person.SetText(3, "LAB.W01");
    person.SetText(4, "5");
    person.SetText(8, "3");
    msp::Task steel = AddTask("Steel beams", 3);
    steel.SetText(2, "1");
    steel.SetText(3, "MAT.P1.STEEL"); // a project's material: its code carries the project
    steel.SetText(4, "1");
    steel.SetText(8, "3");
    Prepare();
    erp.Control().StartCallLog();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Sent("setTradeGroup"), std::vector<std::string>{"CARP"});
    EXPECT_EQ(Sent("setEmployee"), std::vector<std::string>{"E200"});
    EXPECT_EQ(Sent("setEquipment"), std::vector<std::string>{"CRANE"});
    EXPECT_EQ(ErpLine("A100", 2, "trade_group") + "/" + ErpLine("A100", 2, "employee"), "CARP/");
    EXPECT_EQ(ErpLine("A100", 5, "employee"), "E200");
    EXPECT_EQ(ErpLine("A100", 6, "cost_object"), "CRANE");
    EXPECT_EQ(ErpLine("A200", 1, "cost_object") + "/" + ErpLine("A200", 1, "cost_object_project"), "STEEL/P1");
    EXPECT_EQ(ErpLine("A100", 1, "cost_object"), "CONCRETE");
    EXPECT_EQ(Sent("setItem").size(), 2u);
    EXPECT_THAT(LogText(), Not(HasSubstr("There is no")));
    EXPECT_EQ(labour.Text(8), "3");
}

TEST_F(BudgetScheduleRunTest, ALineMadeInThePlanIsCreatedAndItsNumberWrittenBack) {
    PlaceLines();
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
    msp::Task fresh = AddTask("Ready-mix concrete", 3);
    fresh.SetText(2, "1");
    fresh.SetText(3, "MAT.CONCRETE");
    fresh.SetText(6, "12");
    fresh.SetText(8, "2");
    // A labour assignment made by the dialog for an employee.
    msp::Assignment person = a200.Assignments().Add(Plan().Resources().Item(7).Id(), Variant(0.0));
    ASSERT_EQ(person.ResourceName(), "EMP.E100 Anna Berg");
    person.SetText(2, "2");
    person.SetText(3, "LAB.W01");
    person.SetText(8, "2");
    person.SetText(13, "EMP.E100");
    person.SetWork(Variant(8.125 * 60)); // rounded to two decimals, the half to the even neighbour
    // One the ERP refuses: a cost object it does not have.
    msp::Task refused = AddTask("Gravel", 3);
    refused.SetText(2, "1");
    refused.SetText(3, "MAT.GRAVEL");
    refused.SetText(8, "2");
    Prepare();
    erp.Control().StartCallLog();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Count("setSequenceNumber"), 10); // the new lines are not in this run's update

    // Numbers run over the charge element's lines of every cost type; material is created first.
    EXPECT_EQ(fresh.Text(4), "5");
    EXPECT_EQ(fresh.Text(8), "3");
    EXPECT_EQ(fresh.Text(20), "A200_1_5"); // the charge element above it
    EXPECT_EQ(ErpLine("A200", 5, "required_quantity"), "12");
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
    EXPECT_EQ(ErpLine("A200", 5, "external_schedule"), "Plan.mpp");
    EXPECT_EQ(person.Text(4), "6");
    EXPECT_EQ(person.Text(8), "3");
    EXPECT_EQ(person.Text(20), "A200_2_6");
    EXPECT_EQ(ErpLine("A200", 6, "employee"), "E100");
    EXPECT_EQ(ErpLine("A200", 6, "quantity"), "8.12");
    // The creation writes the number, the link and the key, nothing else: the work stays as it was.
    EXPECT_EQ(person.Text(6), "");
    EXPECT_DOUBLE_EQ(person.Work(), 8.125 * 60);
    EXPECT_EQ(refused.Text(8), "2");
    EXPECT_EQ(refused.Text(4), "");
    EXPECT_THAT(LogText(), HasSubstr("GRAVEL"));
}

// A labour line made in the plan as a subtask is created in the ERP for the employee or the trade group
// its resource names.
TEST_F(BudgetScheduleRunTest, ANewLabourSubtaskIsCreatedForThePersonItsResourceNames) {
    PlaceLines();
    const struct {
        const char* resource;
        const char* employee;
        const char* tradeGroup;
    } cases[] = {{"EMP.E100 Anna Berg", "E100", ""}, {"TRG.CARP Carpenters", "", "CARP"}};
    std::vector<msp::Task> lines;
    for (const auto& c : cases) {
        msp::Task line = NewLine(std::string("Site work ") + c.resource, a200, "2", "LAB.W01", "h");
        int32_t resource = 0;
        for (const msp::Resource& r : Plan().Resources())
            if (r && r.Name() == c.resource) resource = r.Id();
        ASSERT_NE(resource, 0) << c.resource;
        line.Assignments().Add(resource, Variant(1.0));
        line.SetWork(Variant(16.0 * 60));
        lines.push_back(line);
    }
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].resource);
        ASSERT_EQ(lines[i].Text(8), "3");
        const int number = std::stoi(lines[i].Text(4));
        EXPECT_EQ(ErpLine("A200", number, "employee"), cases[i].employee);
        EXPECT_EQ(ErpLine("A200", number, "trade_group"), cases[i].tradeGroup);
    }
}

TEST_F(BudgetScheduleRunTest, NewAssignmentLinesSendWorkOrUnitsByTheirCostType) {
    PlaceLines();
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
    auto add = [&](const char* resource, const char* costType, const char* code) {
        msp::Assignment a = a200.Assignments().Add(Plan().Resources().Item(resource).Id(), Variant(0.0));
        a.SetText(2, costType);
        a.SetText(3, code);
        a.SetText(8, "2");
        return a;
    };
    msp::Assignment crane = add("EQP.CRANE Mobile crane", "3", "EQP.CRANE");
    crane.SetWork(Variant(16.0 * 60));
    crane.SetUnits(Variant(2.0));
    msp::Assignment survey = add("SUB.SURVEY Land survey", "4", "SUB.SURVEY");
    survey.SetUnits(Variant(3.0));
    survey.SetWork(Variant(40.0 * 60));
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_EQ(crane.Text(8), "3");
    ASSERT_EQ(survey.Text(8), "3");
    const int craneLine = std::stoi(crane.Text(4));
    const int surveyLine = std::stoi(survey.Text(4));
    EXPECT_EQ(ErpLine("A200", craneLine, "duration"), "16");
    EXPECT_EQ(ErpLine("A200", surveyLine, "quantity"), "3");
}

// Work with more than two decimals, created and then updated, as subtask and as assignment under either
// ownership: a subtask is updated rounded to two decimals, and created so where the plan owns the
// quantities (else its second run would change the ERP's figure); an assignment is created rounded and
// updated as it is.
TEST_F(BudgetScheduleRunTest, WorkIsRoundedOnEachPathAsThatPathSendsIt) {
    struct Case {
        bool subtask;
        int ownership;
        bool createdRounded;
        bool updatedRounded; // only where the plan owns the quantities: the ERP's owner sends none
        msp::Task* ce;       // one element a case, so that no case's line is taken for another's
    } cases[] = {
        {true, 1, false, false, &a100}, {true, 2, true, true, &a200},
        {false, 1, true, false, &a200}, {false, 2, true, false, &a100},
    };
    PlaceLines();
    const double minutes = 6.227 * 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.subtask ? "subtask" : "assignment") << ", ownership " << c.ownership);
        SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(c.ownership)));
        msp::Task task;
        msp::Assignment assignment;
        if (c.subtask) {
            task = NewLine("Crane hire", *c.ce, "3", "EQP.CRANE", "h");
            task.SetWork(Variant(minutes));
        } else {
            assignment =
                c.ce->Assignments().Add(Plan().Resources().Item("EQP.CRANE Mobile crane").Id(), Variant(0.0));
            assignment.SetText(2, "3");
            assignment.SetText(3, "EQP.CRANE");
            assignment.SetText(8, "2");
            assignment.SetWork(Variant(minutes));
        }
        const double exact = (c.subtask ? task.Work() : assignment.Work()) / 60;
        const double rounded = std::nearbyint(exact * 100) / 100;
        ASSERT_NE(exact, rounded);
        Prepare();
        erp.Control().ClearCallLog();
        erp.Control().StartCallLog();
        CreateUpdateBudgetLinesInKova();
        erp.Control().StopCallLog();
        ASSERT_EQ((c.subtask ? task.Text(8) : assignment.Text(8)), "3");
        const std::vector<std::string> created = Sent("setDuration");
        ASSERT_EQ(created.size(), 1u);
        EXPECT_DOUBLE_EQ(std::stod(created[0]), c.createdRounded ? rounded : exact);

        Prepare();
        erp.Control().ClearCallLog();
        erp.Control().StartCallLog();
        CreateUpdateBudgetLinesInKova();
        erp.Control().StopCallLog();
        if (c.ownership == 2) {
            const std::string number = c.subtask ? task.Text(4) : assignment.Text(4);
            EXPECT_DOUBLE_EQ(std::stod(ErpLine(c.ce->Text(1), std::stoi(number), "required_duration")),
                             c.updatedRounded ? rounded : exact);
        }
    }
}

TEST_P(BudgetScheduleDeleteTest, ALineTheErpUnlinkedIsDetachedByItsLinkOnlyOrDeleted) {
    const bool deleteTask = GetParam();
    PlaceLines();
    SetProperty("DeleteKovaMSPTask", Variant(deleteTask));
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A100' "
                    "AND seq_no = 9");
    msp::Task crane = Holder("A100_3_9");
    const int before = TaskCount();
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    if (deleteTask) {
        EXPECT_EQ(TaskCount(), before - 1);
        EXPECT_FALSE(Holder("A100_3_9"));
    } else {
        EXPECT_EQ(TaskCount(), before);
        EXPECT_EQ(crane.Text(8), "1");
        EXPECT_EQ(crane.Text(20), "");
        EXPECT_EQ(crane.Text(3), "EQP.CRANE");
        EXPECT_EQ(crane.Text(4), "9");
        EXPECT_EQ(crane.Text(2), "3");
    }
    EXPECT_EQ(Holder("A100_3_6").Text(8), "3");
}

// A line number or cost type edited by hand beyond what such a number can be names no line: in every step of a
// run the line is left as it is, as subtask or assignment, deleting or not, whoever owns the
// quantities; the ERP's line its key names keeps its link and its values.
std::string PlanLines(const msp::Project& plan);

class NumberOutOfRangeTest : public BudgetScheduleRunTest,
                             public testing::WithParamInterface<std::tuple<bool, bool, int, int>> {};

TEST_P(NumberOutOfRangeTest, TheLineIsLeftAsItIsAndTheErpLineKeepsItsLink) {
    const auto [deleteTask, asSubtasks, ownership, field] = GetParam();
    SetProperty("DeleteKovaMSPTask", Variant(deleteTask));
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(ownership)));
    PlaceLines(asSubtasks);
    msp::Task task;
    msp::Assignment assignment;
    for (const msp::Task& t : Plan().Tasks().Snapshot()) {
        if (!t) continue;
        if (asSubtasks && t.Text(20) == "A100_4_7") task = t;
        for (const msp::Assignment& a : t.Assignments().Snapshot())
            if (!asSubtasks && a && a.Text(20) == "A100_4_7") task = t, assignment = a;
    }
    ASSERT_TRUE(task);
    ASSERT_EQ(!asSubtasks, static_cast<bool>(assignment));
    if (asSubtasks)
        task.SetText(field, "99999999999");
    else
        assignment.SetText(field, "99999999999");
    const auto erpLineNow = [&] {
        return Erp("SELECT quantity || '/' || required_quantity || '/' || unit || '/' || cost_object || '/' || "
                   "schedule_link || '/' || external_schedule FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    };
    const std::string erpLine = erpLineNow();
    ASSERT_NE(erpLine, "<null>");
    // Other lines may take the ERP's values in the run; this one's row must not change.
    const auto lineRow = [&] {
        const std::string lines = PlanLines(Plan());
        const size_t at = lines.find("A100_4_7|");
        if (at == std::string::npos) return std::string("<gone>");
        const size_t from = lines.rfind('\n', at);
        return lines.substr(from == std::string::npos ? 0 : from + 1, lines.find('\n', at) - (from + 1));
    };
    const std::string planBefore = lineRow();
    const int before = TaskCount();
    ResetStepFailures();
    RunWithNewLog();
    const std::string log = LogText();
    EXPECT_EQ(TaskCount(), before);
    EXPECT_EQ(lineRow(), planBefore);
    EXPECT_EQ(erpLineNow(), erpLine);
    EXPECT_EQ(ErpLine("A100", 7, "schedule_link"), "3");
    EXPECT_THAT(log, HasSubstr("Budget line of task " + task.Name()));
    EXPECT_THAT(log, HasSubstr("Text" + std::to_string(field) + " holds 99999999999, a number out of range"));
    EXPECT_TRUE(StepFailed()) << "a line left out of the run is no run completed";
}

INSTANTIATE_TEST_SUITE_P(DeleteHolderOwnership, NumberOutOfRangeTest,
                         testing::Combine(testing::Bool(), testing::Bool(), testing::Values(1, 2), testing::Values(2, 4)));

// A line out of range whose key was changed by hand names no ERP line: it is left as it is and logged
// as any line out of range, the key is named in the log, and the run goes on with the other lines and
// the steps after them.
class DamagedKeyTest : public BudgetScheduleRunTest,
                       public testing::WithParamInterface<std::tuple<bool, const char*>> {};

TEST_P(DamagedKeyTest, TheLineIsLeftAsItIsAndTheRunGoesOn) {
    const auto [asSubtasks, key] = GetParam();
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(4)));
    PlaceLines(asSubtasks);
    std::string name;
    const auto damage = [&](auto line) {
        line.SetText(4, "99999999999");
        line.SetText(20, key);
    };
    for (const msp::Task& t : Plan().Tasks().Snapshot()) {
        if (!t) continue;
        if (asSubtasks && t.Text(20) == "A100_4_7") damage(t), name = t.Name();
        for (const msp::Assignment& a : t.Assignments().Snapshot())
            if (!asSubtasks && a && a.Text(20) == "A100_4_7") damage(a), name = t.Name() + " (" + a.ResourceName() + ")";
    }
    ASSERT_FALSE(name.empty());
    // Another line's change, which must still reach the ERP.
    if (asSubtasks)
        Holder("A100_1_1").SetText(6, "430.5");
    else
        FindBudgetLineAssignment(a100, "A100_1_1").SetUnits(430.5);
    ResetStepFailures();
    RunWithNewLog();
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("   Budget line of task " + name +
                               ": Text4 holds 99999999999, a number out of range. The line is left as it is."));
    EXPECT_EQ(ErpLine("A100", 1, "required_quantity"), "430.5");
    EXPECT_THAT(log, HasSubstr("Updating the Kova Project definition in MsProject...\r\n"));
    EXPECT_TRUE(StepFailed());
    std::string held;
    for (const msp::Task& t : Plan().Tasks().Snapshot()) {
        if (!t) continue;
        if (t.Text(4) == "99999999999") held += t.Text(20) + ";";
        for (const msp::Assignment& a : t.Assignments().Snapshot())
            if (a && a.Text(4) == "99999999999") held += a.Text(20) + ";";
    }
    EXPECT_EQ(held, std::string(key) + ";") << "the line is left as it is";
    EXPECT_THAT(log, HasSubstr("   Budget line of task " + name + ": " +
                               (*key ? "Text20 holds " + std::string(key) : std::string("Text20 is empty")) +
                               ", which names no Kova budget line, so Kova's line of this task is not kept linked.\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DamagedKeyTest,
    testing::Combine(testing::Bool(),
                     testing::Values("A100_X_7", "A100_4_X", "A100_4_", "A100__7", "A100_4_7x", "A100_4x_7",
                                     "A100_4_99999999999", "A100_99999999999_7", "A100_4_-7", "A100_-4_7",
                                     "A100_+4_7", "A100_4_0x7", "A100_4_7.5", "A100_4_1e3", "A100_4_ 7",
                                     "A100_6_7", "A100_0_7", "A100_4_0", "_4_7", "A100_4", "A100", "4_7", "")));

// The update's result names one line; of a charge element's assignments only that one is detached,
// not another of the same cost type before it.
TEST_F(BudgetScheduleRunTest, TheResultDetachesTheAssignmentItNamesOnly) {
    PlaceLines(false);
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A100' "
                    "AND seq_no = 3");
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // Line number -> link state of A100's assignments: the trade group's labour line 3 comes after
    // the employee's line 2.
    std::map<std::string, std::string> links;
    for (const msp::Assignment& a : a100.Assignments().Snapshot())
        if (a) links[a.Text(4)] = a.Text(8);
    ASSERT_EQ(links.count("3"), 1u);
    EXPECT_EQ(links["3"], "1");
    ASSERT_GE(links.size(), 3u);
    for (const auto& [line, link] : links)
        if (line != "3") { EXPECT_EQ(link, "3") << "line " << line; }
}

// ---- a run whose plan was not saved ----------------------------------------------------------------

// The ERP made the plan's new lines and gave them numbers, then the plan was not saved (the run was
// killed, or the file could not be written): the plan as its file holds it still has the lines as new,
// and the run's journal lies beside it. The next command finishes the journal before it runs.
class UnsavedRunTest : public BudgetScheduleRunTest {
protected:
    void SetUp() override {
        BudgetScheduleRunTest::SetUp();
        InstallBudgetJournal();
        PlaceLines(SeedLinesAsSubtasks());
        SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
        concrete = AddTask("Ready-mix concrete", 3);
        concrete.SetText(2, "1");
        concrete.SetText(3, "MAT.CONCRETE");
        concrete.SetText(6, "7");
        concrete.SetText(8, "2");
        crane = a200.Assignments().Add(Plan().Resources().Item(3).Id(), Variant(0.0));
        crane.SetText(2, "3");
        crane.SetText(3, "EQP.CRANE");
        crane.SetText(8, "2");
        crane.SetWork(Variant(16.0 * 60));
    }
    // How the connect brought the ERP's lines in: as subtasks, or all as resource assignments.
    virtual bool SeedLinesAsSubtasks() const { return true; }
    void TearDown() override {
        JournalRecovery() = nullptr;
        KovaDataObjects::KovaBudget::BeforeLinking() = nullptr;
        BudgetScheduleRunTest::TearDown();
    }
    // What a plan reopened from its last saved file holds of the two lines.
    void LoseTheSave() {
        concrete.SetText(4, "");
        concrete.SetText(8, "2");
        concrete.SetText(20, "");
        crane.SetText(4, "");
        crane.SetText(8, "2");
        crane.SetText(20, "");
    }
    // The journal as a run cut off right after the ERP made a line leaves it: the answer never written.
    void DropAnswers() {
        const std::string path = GetJournalFilePath();
        std::ifstream in(path, std::ios::binary);
        std::string text, line;
        while (std::getline(in, line))
            if (line.rfind("created-line\t", 0) != 0) text += line + "\n";
        in.close();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // The next command: it finishes the journal, then runs.
    void NextRun() {
        ASSERT_TRUE(FinishEarlierRun());
        UpdateBudgetSchedule();
    }
    int ErpCount(const std::string& where) {
        return std::stoi(Erp("SELECT count(*) FROM budget_line WHERE " + where));
    }
    int PlanHolders(const std::string& key) {
        int n = 0;
        for (const msp::Task& t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            if (t.Text(20) == key) ++n;
            for (const msp::Assignment& a : t.Assignments().Snapshot())
                if (a && a.Text(20) == key) ++n;
        }
        return n;
    }
    msp::Task concrete;
    msp::Assignment crane;
};

TEST_F(UnsavedRunTest, TheNextRunWritesTheAnswersTheErpGaveIntoThePlanByUniqueId) {
    UpdateBudgetSchedule();
    ASSERT_EQ(concrete.Text(4), "5") << LogText();
    ASSERT_EQ(crane.Text(4), "6");
    LoseTheSave();

    NextRun();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // Every line once in the ERP, linked to the plan, and once in the plan.
    EXPECT_EQ(ErpCount("ce_id = 'A200' AND cost_type = 1 AND cost_object = 'CONCRETE'"), 1);
    EXPECT_EQ(ErpCount("ce_id = 'A200' AND cost_type = 3 AND cost_object = 'CRANE'"), 1);
    EXPECT_EQ(ErpCount("ce_id = 'A200'"), 6) << ErpLinks(); // the seed's four and the two new
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
    EXPECT_EQ(ErpLine("A200", 6, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_EQ(PlanHolders("A200_3_6"), 1);
    EXPECT_EQ(concrete.Text(8), "3");
    EXPECT_EQ(crane.Text(8), "3");
    // Its quantity as the plan holds it: a run that creates a line writes only its number, link and key.
    EXPECT_EQ(crane.Text(6), "");
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("   Budget line 5 of Charge Element A200 recovered from a run of this plan that was "
                               "not saved: Kova created it for task \"Ready-mix concrete\", which now holds it."));
    EXPECT_THAT(log, HasSubstr("   Budget line 6 of Charge Element A200 recovered from a run of this plan"));
    EXPECT_TRUE(log.ends_with("Synchronization completed with Kova Project P1\r\n")) << log;
}

// The run was cut off after the ERP made the lines and before their numbers were recorded: the ERP is
// looked up for exactly what was sent, and the lines are not made twice.
TEST_F(UnsavedRunTest, AnAnswerThatNeverCameIsLookedUpForExactlyWhatWasSent) {
    UpdateBudgetSchedule();
    LoseTheSave();
    DropAnswers();
    NextRun();
    EXPECT_EQ(ErpCount("ce_id = 'A200'"), 6) << ErpLinks();
    EXPECT_EQ(concrete.Text(4), "5");
    EXPECT_EQ(crane.Text(4), "6");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_THAT(LogText(), HasSubstr("Budget line 6 of Charge Element A200 recovered from a run of this plan"));
}

// Kova numbered the lines above a line the plan never knew (linked to nothing), past a gap left by lines
// Kova removed: the look-up goes past the gap.
TEST_F(UnsavedRunTest, AnAnswerThatNeverCameIsFoundPastLinesKovaRemoved) {
    auto db = erp.Open();
    db->Run("CREATE TEMP TABLE t AS SELECT * FROM budget_line WHERE ce_id = 'A200' AND seq_no = 1");
    db->Run("UPDATE t SET seq_no = 20, schedule_link = 1, external_schedule = ''");
    db->Run("INSERT INTO budget_line SELECT * FROM t");
    UpdateBudgetSchedule();
    ASSERT_EQ(concrete.Text(4), "21") << ErpLinks();
    LoseTheSave();
    DropAnswers();
    NextRun();
    EXPECT_EQ(concrete.Text(4), "21") << ErpLinks();
    EXPECT_EQ(crane.Text(4), "22");
    EXPECT_EQ(ErpCount("ce_id = 'A200'"), 7);
}

// A line linked to the plan with the cost object sent, but not what the cut-off run sent (its dates
// differ): the run's line an ERP user changed since, or a line of theirs linked to the plan. It is the
// only line of its kind for the only create of its kind without an answer, so the plan's line takes it:
// one line on each side, as after the whole run, not the line brought in beside one made anew.
TEST_F(UnsavedRunTest, TheOnlyLineOfItsKindThatDiffersFromWhatWasSentIsTakenForIt) {
    UpdateBudgetSchedule();
    LoseTheSave();
    DropAnswers();
    erp.Open()->Run("UPDATE budget_line SET start_ts = '20000103080000' WHERE ce_id = 'A200' AND seq_no = 5");
    NextRun();
    EXPECT_EQ(concrete.Text(4), "5") << ErpLinks();
    EXPECT_EQ(concrete.Text(8), "3");
    EXPECT_EQ(crane.Text(4), "6");
    EXPECT_EQ(ErpCount("ce_id = 'A200' AND cost_object = 'CONCRETE'"), 1) << ErpLinks();
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_THAT(LogText(), HasSubstr("   Budget line 5 of Charge Element A200 recovered from a run of this plan that "
                                     "was not saved: Kova has no answer to the run's create of a CONCRETE line of 7, "
                                     "and links this line to the plan with that cost object and 7 (an ERP user changed "
                                     "the run's line, or linked a line of theirs); no other line of either side is "
                                     "like it, so it is the line of task \"Ready-mix concrete\", which now holds it."));
}

// Two such lines: nothing tells which is the run's. Neither is taken for the plan's line, which is made
// anew; each waits in Kova again and comes into the plan as a line of its own, said in the log, instead
// of being let go of unseen.
TEST_F(UnsavedRunTest, TwoLinesThatDifferFromWhatWasSentAreNotTakenForIt) {
    UpdateBudgetSchedule();
    LoseTheSave();
    DropAnswers();
    erp.Open()->Run("UPDATE budget_line SET start_ts = '20000103080000' WHERE ce_id = 'A200' AND seq_no = 5");
    auto db = erp.Open();
    db->Run("CREATE TEMP TABLE t AS SELECT * FROM budget_line WHERE ce_id = 'A200' AND seq_no = 5");
    db->Run("UPDATE t SET seq_no = 7, required_quantity = 99");
    db->Run("INSERT INTO budget_line SELECT * FROM t");
    ASSERT_EQ(ErpLine("A200", 7, "schedule_link"), "3");
    NextRun();
    EXPECT_EQ(concrete.Text(4), "8") << ErpLinks();
    EXPECT_EQ(crane.Text(4), "6");
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
    EXPECT_EQ(ErpLine("A200", 7, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_EQ(PlanHolders("A200_1_7"), 1);
    EXPECT_EQ(PlanHolders("A200_1_8"), 1);
    const std::string log = LogText();
    for (const char* line : {"5", "7"})
        EXPECT_THAT(log, HasSubstr("   Budget line " + std::string(line) + " of Charge Element A200 recovered from a "
                                   "run of this plan that was not saved: Kova holds it for this plan with the cost "
                                   "object a run sent, but with other values, so no line of the plan takes it. It "
                                   "waits in Kova again and comes into the plan with the next synchronization."))
            << log;
}

// The planner changed the line's cost object after the run that was not saved, and nothing tells that
// the line is one of the saved plan (its create record bears no saved mark): the plan's line no longer
// asks for what was sent, so it does not take the ERP's line, which waits in Kova again and comes into
// the plan; the plan's line is made with its new cost object. (A line of the saved plan keeps it: the
// planner's edit of that line, SavedLineEditsTable.)
TEST_F(UnsavedRunTest, ALineThatNowAsksForAnotherCostObjectDoesNotTakeTheSentOne) {
    UpdateBudgetSchedule();
    LoseTheSave();
    {
        std::ifstream in(GetJournalFilePath(), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (size_t at; (at = text.find("\tsaved=1")) != std::string::npos;)
            text.erase(at, 8);
        in.close();
        std::ofstream(GetJournalFilePath(), std::ios::binary | std::ios::trunc) << text;
    }
    concrete.SetText(3, "MAT.P1.STEEL");
    NextRun();
    EXPECT_EQ(concrete.Text(4), "7") << ErpLinks();
    EXPECT_EQ(ErpLine("A200", 7, "cost_object"), "STEEL");
    EXPECT_EQ(ErpLine("A200", 5, "cost_object"), "CONCRETE");
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_EQ(ErpCount("ce_id = 'A200'"), 7);
    EXPECT_EQ(crane.Text(4), "6");
    EXPECT_THAT(LogText(), HasSubstr("   Budget line 5 of Charge Element A200 recovered from a run of this plan that "
                                     "was not saved: Kova created it for a line of the plan, but task \"Ready-mix "
                                     "concrete\" now asks for another line. It waits in Kova again and comes into the "
                                     "plan with the next synchronization."));
}

// The planner set the waiting line to no link after the run that was not saved: it asks for no line
// now, so it takes none; the ERP's line waits in Kova again and comes into the plan, said in the log.
TEST_F(UnsavedRunTest, ALineThePlannerSetToNoLinkSinceTakesNone) {
    UpdateBudgetSchedule();
    LoseTheSave();
    concrete.SetText(8, "1");
    NextRun();
    EXPECT_EQ(concrete.Text(4), "") << ErpLinks();
    EXPECT_EQ(concrete.Text(8), "1");
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_THAT(LogText(), HasSubstr("   Budget line 5 of Charge Element A200 recovered from a run of this plan that "
                                     "was not saved: Kova created it for a line of the plan, but task \"Ready-mix "
                                     "concrete\" no longer waits for a new line. It waits in Kova again and comes "
                                     "into the plan with the next synchronization.\r\n"));
}

// The planner typed a line number on the waiting line after the run that was not saved (the line still
// shows "create"): it no longer waits for a new line, so it does not take the one Kova made for it,
// which waits in Kova again and comes into the plan as a line of its own, said in the log.
TEST_F(UnsavedRunTest, ALineThePlannerGaveALineNumberSinceTakesNone) {
    UpdateBudgetSchedule();
    LoseTheSave();
    concrete.SetText(4, "9");
    NextRun();
    EXPECT_NE(concrete.Text(20), "A200_1_5") << ErpLinks();
    EXPECT_EQ(PlanHolders("A200_1_5"), 1);
    EXPECT_THAT(LogText(), HasSubstr("   Budget line 5 of Charge Element A200 recovered from a run of this plan that "
                                     "was not saved: Kova created it for a line of the plan, but task \"Ready-mix "
                                     "concrete\" no longer waits for a new line. It waits in Kova again and comes "
                                     "into the plan with the next synchronization.\r\n"));
}

// The run noted which lines its plan's file held: a line it made that the plan never saved is no line
// of the plan reopened, though a line typed there later gets its unique id again (with the same values
// here). Kova's line waits again and comes in as a line of its own; the typed one is created anew.
TEST_F(UnsavedRunTest, ALineTheRunMadeAndThePlanNeverSavedIsNotTakenForOneTypedLater) {
    const std::string file = Plan().FullName();
    app->FileSave();
    NoteSavedPlanLines();
    auto typedLine = [&](const std::string& name) {
        msp::Task t = AddTask(name, 3);
        t.SetText(2, "1");
        t.SetText(3, "MAT.CONCRETE");
        t.SetText(6, "7");
        t.SetText(8, "2");
        return t;
    };
    msp::Task typed = typedLine("Typed");
    const int32_t typedId = typed.UniqueID();
    UpdateBudgetSchedule();
    ASSERT_EQ(ErpCount("ce_id = 'A200'"), 7) << ErpLinks();
    const std::string made = typed.Text(4);
    ASSERT_FALSE(made.empty());
    std::ifstream journal(GetJournalFilePath());
    const std::string records((std::istreambuf_iterator<char>(journal)), std::istreambuf_iterator<char>());
    EXPECT_THAT(records, HasSubstr("create-line\ttask=" + std::to_string(typedId) + "\tsaved=0\t"));
    EXPECT_THAT(records, HasSubstr("create-line\ttask=" + std::to_string(concrete.UniqueID()) + "\tsaved=1\t"));

    // The plan reopened from its file, the run's changes lost; a line typed again takes the unique id.
    app->FileClose(msp::pjDoNotSave);
    app->FileOpen(file);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    ASSERT_EQ(typedLine("Typed again").UniqueID(), typedId);
    NextRun();
    EXPECT_EQ(PlanHolders("A200_1_" + made), 1) << ErpLinks();
    EXPECT_EQ(Plan().Tasks().UniqueID(typedId).Text(4), "8") << ErpLinks();
    EXPECT_EQ(ErpCount("ce_id = 'A200'"), 8);
    EXPECT_THAT(LogText(), HasSubstr("   Budget line " + made + " of Charge Element A200 recovered from a run of this plan that "
                                     "was not saved: Kova created it for a line of the plan, but the plan's line of "
                                     "that unique id (task \"Typed again\") was typed since: the one the run asked for "
                                     "was never saved. It waits in Kova again"));
}

// A line of the saved plan keeps the line Kova made for it through what the planner does to it in the
// meantime: another cost object, whoever owns the quantities (the planner's edit of that line: the
// update carries it to Kova's line, as for a line the plan held), and Convert Assignments turning the
// assignment into a subtask.
class SavedLineEditsTable : public UnsavedRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(SavedLineEditsTable, ASavedLineKeepsItsLineThroughThePlannersEdits) {
    const bool convert = GetParam() == 2;
    const int32_t ownership = GetParam() == 1 ? 2 : 1;
    SCOPED_TRACE(convert ? "converted" : ownership == 1 ? "another cost object, Kova owns" : "another cost object, the plan owns");
    SetProperty("OwnershipChBSAndBudgQty", Variant(ownership));
    app->FileSave();
    NoteSavedPlanLines();
    UpdateBudgetSchedule();
    ASSERT_EQ(concrete.Text(4), "5") << ErpLinks();
    ASSERT_EQ(crane.Text(4), "6");
    LoseTheSave();
    msp::Task subtask;
    if (convert) {
        ASSERT_TRUE(CreateSubtaskFromAssignment(a200, SubtaskSourceOf(crane), subtask));
        NoteLineMoved(a200, crane, subtask);
        crane.Delete();
    } else {
        concrete.SetText(3, "MAT.P1.STEEL");
    }
    NextRun();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    if (convert) {
        EXPECT_EQ(subtask.Text(4), "6") << ErpLinks();
        EXPECT_EQ(PlanHolders("A200_3_6"), 1);
        EXPECT_EQ(ErpCount("ce_id = 'A200'"), 6);
    } else {
        EXPECT_EQ(concrete.Text(4), "5") << ErpLinks();
        EXPECT_EQ(ErpLine("A200", 5, "cost_object"), "STEEL");
        EXPECT_EQ(ErpCount("ce_id = 'A200'"), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Edits, SavedLineEditsTable, ::testing::Range(0, 3));

// What may happen between a run whose plan was not saved and the next run, as a table: the planner
// reuses the lines' unique ids for other lines, deletes them, Kova's users or another copy of the plan
// unlink, move or change the lines the run made, with or without the run's answers on disk. After the
// next run, every line of Kova linked to the plan is held once by a line of the plan with its own cost
// type and cost object, the plan's lines all hold one, and what was not taken is said in the log.
class UnsavedRunTable : public UnsavedRunTest, public ::testing::WithParamInterface<size_t> {
public:
    static constexpr size_t kCases = 18;

protected:
    struct Case {
        std::string name;
        bool answers;                     // the run's answers are in the journal
        std::function<void()> meanwhile;  // after the lost save, before the next run
        std::string concreteLine;         // the number the concrete's task holds after the next run; deleted: "-" back as a line of its own, "none" in no line
        std::string craneLine;            // the crane assignment's
        std::string logged;               // part of the log
        std::string line5Link = "3";      // Kova's link of the run's concrete line 5 after the run
        std::string concreteLink = "3";   // the concrete task's link state after the next run
    };
    std::vector<Case> Cases() {
        const std::string recovered = "recovered from a run of this plan that was not saved: ";
        const std::string letGo = "Budget line 5 of Charge Element A200 " + recovered + "Kova created it for task "
                                  "\"Ready-mix concrete\", whose line takes it as a whole run leaves it. Kova no longer "
                                  "links it to this plan, so the synchronization lets go of it there. It is not created twice.";
        const std::string letGoOfGone = "Budget line 5 of Charge Element A200 " + recovered + "Kova created it for a line "
                                        "of the plan, but the plan's line that asked for it is gone; Kova no longer links "
                                        "it to this plan and keeps it as it is.";
    return {
        {"nothing happened", true, [] {}, "5", "6", "Kova created it for task \"Ready-mix concrete\""},
        {"nothing happened, no answers", false, [] {}, "5", "6", "Kova created it for task \"Ready-mix concrete\""},
        {"the id now a line of another element", true,
         [&] {
             // A new element task between Hall and the line: the line is below it now.
             msp::Task roof = Plan().Tasks().Add("Roof", concrete.Id());
             roof.SetOutlineLevel(2);
             roof.SetText(1, "A300");
         },
         "", "6", "task \"Ready-mix concrete\" now asks for another line"},
        {"the id now a line of another cost type", true, [&] { concrete.SetText(2, "5"); concrete.SetText(3, "SUN.PERMIT"); },
         "7", "6", "task \"Ready-mix concrete\" now asks for another line"},
        {"the assignment's id now another cost object", true, [&] { crane.SetText(3, "SUB.SURVEY"); crane.SetText(2, "4"); },
         "5", "7", "task \"Hall\" now asks for another line"},
        {"the assignment's id, no answers", false, [&] { crane.SetText(3, "SUB.SURVEY"); crane.SetText(2, "4"); },
         "5", "7", "Budget line 6 of Charge Element A200 " + recovered + "Kova created it for a line of the plan, but "
         "task \"Hall\" now asks for another line."},
        // The plan was saved with the line and the planner removed it since: as after a whole run, the
        // synchronization lets go of Kova's line (unlinked), and it is not brought back into the plan.
        {"the line deleted", true, [&] { concrete.Delete(); }, "none", "6",
         "Budget line 5 of Charge Element A200 " + recovered + "Kova created it for the task of unique id " +
         std::to_string(concrete.UniqueID()) + ", whose line the plan was saved with and the planner removed since; "
         "the synchronization lets go of it in Kova as of any line the plan removed. It is not brought back.", "1"},
        {"the line deleted, no answers", false, [&] { concrete.Delete(); }, "none", "6",
         "whose line the plan was saved with and the planner removed since", "1"},
        // Kova let go of the run's line since: that stands. The plan's line takes it as the whole run left
        // it, and the synchronization lets go of it there as of any line Kova no longer links (detached);
        // no second line is made. Without the answers only a line with every value the run sent is taken.
        {"a copy unlinked it", true,
         [&] { erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A200' AND seq_no = 5"); },
         "5", "6", letGo, "1", "1"},
        {"a copy unlinked it, no answers", false,
         [&] { erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A200' AND seq_no = 5"); },
         "5", "6", letGo, "1", "1"},
        // The plan's line is gone as well: no line of the plan takes it, and Kova keeps it unlinked.
        {"the line deleted and a copy unlinked it", true,
         [&] {
             concrete.Delete();
             erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A200' AND seq_no = 5");
         },
         "none", "6", letGoOfGone, "1"},
        {"the line deleted and a copy unlinked it, no answers", false,
         [&] {
             concrete.Delete();
             erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A200' AND seq_no = 5");
         },
         "none", "6", letGoOfGone, "1"},
        {"unlinked with other values, no answers", false,
         [&] { erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '', required_quantity = 99 "
                               "WHERE ce_id = 'A200' AND seq_no = 5"); },
         "7", "6", "Task \"Ready-mix concrete\" " + recovered + "Kova has no answer to its create of a CONCRETE line "
         "under Charge Element A200", "1"},
        {"linked to another plan file", true,
         [&] { erp.Open()->Run("UPDATE budget_line SET external_schedule = 'Other.mpp' WHERE ce_id = 'A200' AND seq_no = 5"); },
         "7", "6", "Kova no longer links it to this plan", "3"},
        // Kova's answer is on disk and Kova links the line to the plan with the cost object sent: it is the
        // run's line, whatever its users did to its quantity or dates since; the update settles them.
        {"Kova's user changed its quantity and dates", true,
         [&] {
             erp.Open()->Run("UPDATE budget_line SET required_quantity = 99, start_ts = '20000103080000' "
                             "WHERE ce_id = 'A200' AND seq_no = 5");
         },
         "5", "6", "Budget line 5 of Charge Element A200 " + recovered + "Kova created it for task \"Ready-mix concrete\""},
        // Without the answers the line with other values is the plan's line's only where it is the one
        // line of its kind: the run's line Kova's user changed, held once as after the whole run.
        {"Kova's user changed its quantity, no answers", false,
         [&] { erp.Open()->Run("UPDATE budget_line SET required_quantity = 99 WHERE ce_id = 'A200' AND seq_no = 5"); },
         "5", "6", "Budget line 5 of Charge Element A200 " + recovered + "Kova has no answer to the run's create of a "
         "CONCRETE line of 7, and links this line to the plan with that cost object and 99"},
        {"Kova deleted it", true, [&] { erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A200' AND seq_no = 5"); },
         "5", "6", "whose line takes it as a whole run leaves it. Kova no longer links it to this plan", "", "1"},
        // Nothing tells that Kova made it: the line is made anew, and the log says so.
        {"Kova deleted it, no answers", false, [&] { erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A200' AND seq_no = 5"); },
         "7", "6", "Task \"Ready-mix concrete\" " + recovered + "Kova has no answer to its create of a CONCRETE line "
         "under Charge Element A200, and holds no line of this plan with what the run sent, so the line waits to be "
         "created, and the next synchronization creates it.", ""},
    };
    }
};

TEST_P(UnsavedRunTable, ALineIsTakenOnlyWhereBothSidesStillShowWhatWasSent) {
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(cases.size(), kCases);
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    UpdateBudgetSchedule();
    ASSERT_EQ(concrete.Text(4), "5") << ErpLinks();
    ASSERT_EQ(crane.Text(4), "6");
    LoseTheSave();
    if (!c.answers) DropAnswers();
    c.meanwhile();
    NextRun();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr(c.logged)) << log;
    if (c.concreteLine == "-") {
        // The deleted task's line came back into the plan as a line of its own.
        EXPECT_EQ(PlanHolders("A200_1_5"), 1) << ErpLinks();
    } else if (c.concreteLine == "none") {
        // The deleted task's line, unlinked in Kova, comes into no line of the plan.
        EXPECT_EQ(PlanHolders("A200_1_5"), 0) << ErpLinks();
    } else {
        if (!c.concreteLine.empty()) { EXPECT_EQ(concrete.Text(4), c.concreteLine) << ErpLinks(); }
        EXPECT_EQ(concrete.Text(8), c.concreteLink);
    }
    EXPECT_EQ(crane.Text(4), c.craneLine) << ErpLinks();
    EXPECT_EQ(crane.Text(8), "3");
    EXPECT_EQ(c.line5Link.empty() ? "<null>" : c.line5Link, ErpLine("A200", 5, "schedule_link"));
    // Every line of the plan holds a line of Kova linked to the plan with its own cost type and cost
    // object, and every line Kova links to the plan is held once.
    std::map<std::string, int> held;
    auto check = [&](const std::string& key, const std::string& costType, const std::string& object) {
        ++held[key];
        const size_t at = key.rfind('_');
        const std::string ce = key.substr(0, key.find('_'));
        const std::string where = "ce_id = '" + ce + "' AND seq_no = " + key.substr(at + 1);
        EXPECT_EQ(Erp("SELECT cost_type || ' ' || cost_object || ' ' || schedule_link || ' ' || external_schedule "
                      "FROM budget_line WHERE " + where),
                  costType + " " + object + " 3 Plan.mpp")
            << key;
    };
    for (const msp::Task& t : Plan().Tasks().Snapshot()) {
        if (!t) continue;
        if (!t.Text(2).empty() && t.Text(8) == "3")
            check(t.Text(20), t.Text(2), t.Text(3).substr(t.Text(3).rfind('.') + 1));
        for (const msp::Assignment& a : t.Assignments().Snapshot())
            if (a && a.Text(8) == "3") check(a.Text(20), a.Text(2), a.Text(3).substr(a.Text(3).rfind('.') + 1));
    }
    std::istringstream linked(Erp("SELECT group_concat(ce_id || '_' || cost_type || '_' || seq_no, ' ') FROM "
                                  "budget_line WHERE schedule_link = 3 AND external_schedule = 'Plan.mpp'"));
    for (std::string key; linked >> key;) EXPECT_EQ(held[key], 1) << key << " " << ErpLinks();
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, UnsavedRunTable, ::testing::Range<size_t>(0, UnsavedRunTable::kCases));

// A labour line of a trade group, its answer lost: found for its trade group as sent, and not for one
// Kova's users changed since.
TEST_F(UnsavedRunTest, ALabourLineIsFoundByItsTradeGroupAsSent) {
    msp::Assignment crew = a200.Assignments().Add(Plan().Resources().Item(8).Id(), Variant(0.0));
    ASSERT_EQ(crew.ResourceName(), "TRG.CARP Carpenters");
    crew.SetText(2, "2");
    crew.SetText(3, "LAB.W01");
    crew.SetText(8, "2");
    crew.SetText(13, "TRG.CARP");
    crew.SetWork(Variant(8.0 * 60));
    UpdateBudgetSchedule();
    const std::string number = crew.Text(4);
    ASSERT_FALSE(number.empty()) << LogText();
    ASSERT_EQ(ErpLine("A200", std::stoi(number), "trade_group"), "CARP");
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "the trade group changed in Kova" : "as sent");
        LoseTheSave();
        crew.SetText(4, "");
        crew.SetText(8, "2");
        crew.SetText(20, "");
        DropAnswers();
        if (changed)
            erp.Open()->Run("UPDATE budget_line SET trade_group = 'ELEC' WHERE ce_id = 'A200' AND seq_no = " + number);
        const std::string lines = Erp("SELECT count(*) FROM budget_line");
        NextRun();
        EXPECT_EQ(crew.Text(4) == number, !changed) << ErpLinks();
        EXPECT_EQ(Erp("SELECT count(*) FROM budget_line"), changed ? std::to_string(std::stoi(lines) + 1) : lines);
        if (!changed) continue;
        // It waits in Kova again (the plan has no resource of the new trade group to bring it in by).
        EXPECT_EQ(ErpLine("A200", std::stoi(number), "schedule_link"), "2");
        EXPECT_THAT(LogText(), HasSubstr("Budget line " + number + " of Charge Element A200 recovered"));
    }
}

// Many new lines in one run: their records go to the disk together before the first is created, and
// Kova's answers together after, not two syncs a line; a killed run still finds every answer in the file.
TEST_F(UnsavedRunTest, NewLinesAreJournaledInGroupsNotASyncEach) {
    std::vector<msp::Task> made;
    for (int i = 0; i < 40; ++i) {
        msp::Task t = AddTask("Concrete " + std::to_string(i), 3);
        t.SetText(2, "1");
        t.SetText(3, "MAT.CONCRETE");
        t.SetText(6, std::to_string(i + 1));
        t.SetText(8, "2");
        made.push_back(t);
    }
    const int64_t before = JournalDiskSyncs();
    UpdateBudgetSchedule();
    // A few syncs a command (the lines read, the intents, the answers, the new file's folder), not two a line.
    EXPECT_LE(JournalDiskSyncs() - before, 8);
    std::ifstream in(GetJournalFilePath());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t answers = 0;
    for (size_t at = text.find("\ncreated-line\t"); at != std::string::npos; at = text.find("\ncreated-line\t", at + 1))
        ++answers;
    EXPECT_EQ(answers, made.size() + 2) << "each line's answer, the concrete's and the crane's too";
    // Every intent is before the first create's answer.
    EXPECT_LT(text.rfind("\ncreate-line\t"), text.find("\ncreated-line\t"));
    LoseTheSave();
    for (msp::Task& t : made) {
        t.SetText(4, "");
        t.SetText(8, "2");
        t.SetText(20, "");
    }
    const std::string lines = Erp("SELECT count(*) FROM budget_line");
    NextRun();
    EXPECT_EQ(Erp("SELECT count(*) FROM budget_line"), lines) << "nothing made twice";
    for (msp::Task& t : made) EXPECT_EQ(t.Text(8), "3");

    // Cut off with every answer lost: each record is looked up, but Kova is asked once per number of the
    // element, not once per record and number.
    for (msp::Task& t : made) {
        t.SetText(4, "");
        t.SetText(8, "2");
        t.SetText(20, "");
    }
    LoseTheSave();
    DropAnswers();
    erp.Control().StartCallLog();
    ASSERT_TRUE(FinishEarlierRun());
    for (msp::Task& t : made) EXPECT_EQ(t.Text(8), "3") << ErpLinks();
    EXPECT_EQ(concrete.Text(8), "3");
    // About once per number above what the plan holds (the 42 lines and the gap after them); asked per
    // record it would be some four thousand.
    EXPECT_LE(Count("showMaterialBudgetLine"), 200);
}

// Kova's answers are in the journal at once (a killed run loses none) and reach the disk together:
// at JournalSync, or with the first answer a second after the last sync, however many came between; a
// sync with nothing new does not touch the disk.
TEST_F(UnsavedRunTest, AnswersReachTheDiskTogetherAndOnlyOnce) {
    const std::string path = GetJournalFilePath();
    std::filesystem::remove(path);
    int64_t at = JournalDiskSyncs();
    ASSERT_TRUE(JournalSteps({JournalRecord(kJournalCreateLine).Set("task", 1), JournalRecord(kJournalCreateLine).Set("task", 2)}));
    EXPECT_EQ(JournalDiskSyncs() - at, 2) << "the records and the new file's folder";
    at = JournalDiskSyncs();
    JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 1).Set("line", 5));
    JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 2).Set("line", 6));
    EXPECT_EQ(JournalDiskSyncs() - at, 0);
    std::vector<JournalRecord> records;
    std::string error;
    ASSERT_TRUE(ReadJournal(path, records, error)) << error;
    EXPECT_EQ(records.size(), 4u);
    JournalSync();
    EXPECT_EQ(JournalDiskSyncs() - at, 1);
    JournalSync();
    EXPECT_EQ(JournalDiskSyncs() - at, 1) << "nothing left to sync";
    at = JournalDiskSyncs();
    for (int i = 0; i < 3000; ++i) JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 3).Set("line", i));
    EXPECT_EQ(JournalDiskSyncs() - at, 0) << "answers that come quickly wait for each other";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 4).Set("line", 1));
    EXPECT_EQ(JournalDiskSyncs() - at, 1) << "a second after the last sync, the answers go to the disk";
    JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 4).Set("line", 2));
    EXPECT_EQ(JournalDiskSyncs() - at, 1);
    JournalSync();
    EXPECT_EQ(JournalDiskSyncs() - at, 2);
}

// The plan holds the crane assignment's line, but the run's answer for it was lost: the line the
// assignment holds is the plan's, not one to look up for the record, put back to waiting or take for
// another line.
TEST_F(UnsavedRunTest, ALineAnAssignmentHoldsIsNotLookedUpAgain) {
    UpdateBudgetSchedule();
    ASSERT_EQ(crane.Text(4), "6");
    LoseTheSave();
    crane.SetText(4, "6");
    crane.SetText(8, "3");
    crane.SetText(20, "A200_3_6");
    {
        const std::string path = GetJournalFilePath();
        std::ifstream in(path, std::ios::binary);
        std::string text, line;
        while (std::getline(in, line))
            if (line.rfind("created-line\t", 0) != 0 || line.find("\tassignment=") == std::string::npos)
                text += line + "\n";
        in.close();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    NextRun();
    EXPECT_EQ(crane.Text(4), "6") << ErpLinks();
    EXPECT_EQ(crane.Text(8), "3");
    EXPECT_EQ(ErpLine("A200", 6, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders("A200_3_6"), 1);
    EXPECT_EQ(concrete.Text(4), "5");
    EXPECT_THAT(LogText(), Not(HasSubstr("Budget line 6 of Charge Element A200")));
}

// A second line like a lost one, typed after the run that was not saved: the lost line goes back to
// its own task, the new one is made.
TEST_F(UnsavedRunTest, ANewLineLikeALostOneIsMadeAndTheLostOneStaysWithItsTask) {
    UpdateBudgetSchedule();
    LoseTheSave();
    msp::Task more = AddTask("More concrete", 3);
    more.SetText(2, "1");
    more.SetText(3, "MAT.CONCRETE");
    more.SetText(6, "3");
    more.SetText(8, "2");
    NextRun();
    EXPECT_EQ(ErpCount("ce_id = 'A200' AND cost_type = 1 AND cost_object = 'CONCRETE'"), 2) << ErpLinks();
    EXPECT_EQ(concrete.Text(4), "5");
    EXPECT_EQ(more.Text(4), "7");
    EXPECT_EQ(ErpLine("A200", 7, "required_quantity"), "3");
    EXPECT_EQ(ErpLine("A200", 5, "schedule_link"), "3");
}

// A run made a second concrete line of Foundations in Kova and was cut off, its answers lost and its
// plan not saved. Before the next run the planner deletes the first concrete line (line 1), which Kova
// still links to the plan with the cost object, dates and quantity the run sent for the new line
// (line 10): only the numbers tell them apart. The new line is numbered above every line the plan
// holds and the dropped one below them, so the finishing of the lost run takes line 10 for the plan's
// line and leaves the dropped line alone; the run then lets go of it as of every line the plan dropped.
TEST_F(UnsavedRunTest, ALineThePlanDroppedIsNotTakenBack) {
    JournalPlanSaved(); // the plan was saved with the lines placed
    msp::Task dropped = Holder("A100_1_1");
    ASSERT_TRUE(dropped);
    ASSERT_TRUE(Holder("A100_3_9"));
    msp::Assignment again = a100.Assignments().Add(Plan().Resources().Item(1).Id(), Variant(5.0));
    ASSERT_EQ(again.ResourceName(), "MAT.CONCRETE Ready-mix concrete");
    again.SetText(2, "1");
    again.SetText(3, "MAT.CONCRETE");
    again.SetText(8, "2");
    UpdateBudgetSchedule();
    ASSERT_EQ(again.Text(4), "10") << ErpLinks();
    LoseTheSave();
    again.SetText(4, "");
    again.SetText(8, "2");
    again.SetText(20, "");
    DropAnswers();
    erp.Open()->Run("UPDATE budget_line SET "
                    "start_ts = (SELECT start_ts FROM budget_line WHERE ce_id = 'A100' AND seq_no = 10), "
                    "finish_ts = (SELECT finish_ts FROM budget_line WHERE ce_id = 'A100' AND seq_no = 10), "
                    "required_quantity = (SELECT required_quantity FROM budget_line WHERE ce_id = 'A100' AND seq_no = 10) "
                    "WHERE ce_id = 'A100' AND seq_no = 1");
    ASSERT_EQ(Erp("SELECT count(DISTINCT cost_object || start_ts || finish_ts || required_quantity || schedule_link || "
                  "external_schedule) FROM budget_line WHERE ce_id = 'A100' AND seq_no IN (1, 10)"),
              "1");
    dropped.Delete();

    NextRun();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(again.Text(4), "10") << ErpLinks();
    EXPECT_EQ(again.Text(8), "3");
    EXPECT_EQ(PlanHolders("A100_1_10"), 1);
    EXPECT_EQ(PlanHolders("A100_1_1"), 0);
    EXPECT_EQ(ErpCount("ce_id = 'A100' AND cost_type = 1"), 2) << "nothing made twice: " << ErpLinks();
    EXPECT_EQ(ErpLine("A100", 10, "schedule_link"), "3");
    EXPECT_EQ(ErpLine("A100", 1, "schedule_link"), "1");
    const std::string log = LogText();
    EXPECT_THAT(log, HasSubstr("   Budget line 10 of Charge Element A100 recovered from a run of this plan that was "
                               "not saved: Kova created it for task \"Foundations\", which now holds it."));
    EXPECT_THAT(log, Not(HasSubstr("Budget line 1 of Charge Element A100 ")));
}

// A line the finishing of a lost run binds looks in the plan as one a run created: lines made again
// after the lost run, beside the lost ones, end alike but for their numbers and keys after the next run
// and one more, whoever owns the quantities (where the ERP owns them, the refresh of a linked line
// writes its quantity; where the plan does, nothing does).
class UnsavedRunOwnershipTest : public UnsavedRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(UnsavedRunOwnershipTest, ALineTheRecoveryBindsLooksAsOneARunCreated) {
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(GetParam())));
    ASSERT_EQ(Plan().Resources().Item(8).Name(), "TRG.CARP Carpenters");
    auto crewOn = [&](msp::Task& task) {
        msp::Assignment crew = task.Assignments().Add(Plan().Resources().Item(8).Id(), Variant(0.0));
        crew.SetText(2, "2");
        crew.SetText(3, "LAB.W01");
        crew.SetText(8, "2");
        crew.SetText(13, "TRG.CARP");
        crew.SetWork(Variant(8.0 * 60));
        return crew;
    };
    auto siteHourOn = [&](const msp::Task& ce) {
        msp::Task hour = NewLine("Site hour", ce, "2", "LAB.W01", "h");
        hour.SetWork(Variant(12.5 * 60));
        return hour;
    };
    msp::Assignment crew = crewOn(a200);
    msp::Task hour = siteHourOn(a200);
    UpdateBudgetSchedule();
    ASSERT_NE(crane.Text(4), "") << LogText();
    ASSERT_NE(crew.Text(4), "");
    ASSERT_NE(hour.Text(4), "");
    // The plan as its file holds it: the lines wait, their quantity as it was before the run.
    LoseTheSave();
    crane.SetText(6, "");
    crew.SetText(4, "");
    crew.SetText(8, "2");
    crew.SetText(20, "");
    crew.SetText(6, "");
    hour.SetText(4, "");
    hour.SetText(8, "2");
    hour.SetText(20, "");
    hour.SetText(6, "");
    // The same lines made again, on Foundations.
    msp::Assignment crane2 = a100.Assignments().Add(Plan().Resources().Item(3).Id(), Variant(0.0));
    ASSERT_EQ(crane2.ResourceName(), "EQP.CRANE Mobile crane");
    crane2.SetText(2, "3");
    crane2.SetText(3, "EQP.CRANE");
    crane2.SetText(8, "2");
    crane2.SetWork(Variant(16.0 * 60));
    msp::Assignment crew2 = crewOn(a100);
    msp::Task hour2 = siteHourOn(a100);

    NextRun();
    const std::string recovery = LogText();
    for (const std::string& number : {crane.Text(4), crew.Text(4), hour.Text(4)})
        EXPECT_THAT(recovery, HasSubstr("Budget line " + number + " of Charge Element A200 " + kRecoveredPhrase +
                                        ": Kova created it for task"));
    RunWithNewLog();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    auto fields = [](const auto& line) {
        std::string f;
        for (int n : {2, 3, 6, 7, 8, 11, 13}) f += "Text" + std::to_string(n) + "=" + line.Text(n) + " ";
        return f + "Work=" + platform::automation::NumberText(line.Work());
    };
    auto keyed = [](const auto& line, const std::string& ce) {
        return !line.Text(4).empty() && line.Text(20) == BudgetLineKey(ce, line.Text(2), line.Text(4));
    };
    const std::pair<std::string, std::string> pairs[] = {
        {fields(crane), fields(crane2)}, {fields(crew), fields(crew2)}, {fields(hour), fields(hour2)}};
    for (const auto& [recovered, created] : pairs) EXPECT_EQ(recovered, created);
    EXPECT_TRUE(keyed(crane, "A200") && keyed(crew, "A200") && keyed(hour, "A200")) << ErpLinks();
    EXPECT_TRUE(keyed(crane2, "A100") && keyed(crew2, "A100") && keyed(hour2, "A100")) << ErpLinks();
}

INSTANTIATE_TEST_SUITE_P(Ownership, UnsavedRunOwnershipTest, ::testing::Values(1, 2));

// Lines the ERP linked in the plan's name while the run read them, and that the plan never recorded:
// back to waiting, and the same run brings them in once.
TEST_F(UnsavedRunTest, LinesReadForThePlanThatItNeverRecordedComeInOnce) {
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 2, external_schedule = '' WHERE ce_id = 'A100' AND seq_no = 7");
    UpdateBudgetSchedule();
    const std::string before = Erp("SELECT count(*) FROM budget_line");
    const std::string key = "A100_" + Erp("SELECT cost_type FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7") + "_7";
    ASSERT_EQ(PlanHolders(key), 1) << ErpLinks();
    // The plan as its file holds it: the run's read is lost with it.
    for (msp::Task t : Plan().Tasks().Snapshot()) {
        if (!t) continue;
        if (t.Text(20) == key) {
            t.Delete();
            continue;
        }
        for (msp::Assignment a : t.Assignments().Snapshot())
            if (a && a.Text(20) == key) a.Delete();
    }
    ASSERT_EQ(PlanHolders(key), 0);
    ASSERT_EQ(ErpLine("A100", 7, "schedule_link"), "3");
    NextRun();
    EXPECT_EQ(Erp("SELECT count(*) FROM budget_line"), before);
    EXPECT_EQ(ErpLine("A100", 7, "schedule_link"), "3");
    EXPECT_EQ(PlanHolders(key), 1);
    EXPECT_THAT(LogText(), HasSubstr("   Budget line 7 of Charge Element A100 recovered from a run of this plan that was "
                                     "not saved: Kova had linked it to the plan, which did not record it."));
}

// Many pages of lines waiting in Kova: the records of each page are in the journal before Kova links its
// lines (a run killed at the link loses none), and the pages' records go to the disk together, not with a
// sync of each page.
TEST_F(UnsavedRunTest, EachPageIsInTheJournalBeforeKovaLinksItAndThePagesAreSyncedTogether) {
    constexpr int kWaiting = 2600; // six pages of one cost type
    {
        auto db = erp.Open();
        db->Run("CREATE TEMP TABLE w AS SELECT * FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
        db->Run("WITH RECURSIVE n(k) AS (SELECT 1000 UNION ALL SELECT k + 1 FROM n WHERE k < " +
                std::to_string(999 + kWaiting) +
                ") INSERT INTO budget_line SELECT w.project_id, w.plan_id, w.ce_id, w.cost_type, n.k, w.cost_object, "
                "w.cost_object_project, w.reference_type, w.employee, w.trade_group, w.unit, w.quantity, "
                "w.required_quantity, w.net_quantity, w.duration, w.required_duration, w.cost_amount, w.start_ts, "
                "w.finish_ts, 2, '', w.refuse_message FROM w, n");
    }
    const std::string path = GetJournalFilePath();
    auto recordedReads = [&] {
        std::set<std::string> read;
        std::vector<JournalRecord> records;
        std::string error;
        if (!ReadJournal(path, records, error)) ADD_FAILURE() << error;
        for (const JournalRecord& r : records)
            if (r.kind == kJournalReadLine) read.insert(r.Get("ce") + "_" + r.Get("line"));
        return read;
    };
    // The page the installed hook was given, until the first write to Kova after it: the link.
    std::vector<std::string> pending;
    int pages = 0, pagesChecked = 0;
    auto recording = KovaDataObjects::KovaBudget::BeforeLinking();
    KovaDataObjects::KovaBudget::BeforeLinking() = [&](const KovaDataObjects::Collection<KovaDataObjects::KovaBudgetLine>& page) {
        const bool recorded = recording(page);
        if (!recorded) return false;
        ++pages;
        pending.clear();
        for (const auto& line : page) pending.push_back(KovaDataObjects::Trim(line->ChargeElement) + "_" + std::to_string(line->BudgetLine));
        return true;
    };
    platform::middleware::BeforeWrite() = [&] {
        if (pending.empty()) return;
        const std::set<std::string> read = recordedReads();
        for (const std::string& line : pending) EXPECT_TRUE(read.count(line)) << line << " linked before it was recorded";
        pending.clear();
        ++pagesChecked;
    };
    const int64_t syncs = JournalDiskSyncs();
    UpdateBudgetSchedule();
    platform::middleware::BeforeWrite() = nullptr;
    KovaDataObjects::KovaBudget::BeforeLinking() = recording;
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_GE(pages, 6);
    EXPECT_EQ(pagesChecked, pages);
    EXPECT_EQ(ErpCount("ce_id = 'A100' AND seq_no >= 1000 AND schedule_link = 3"), kWaiting) << "all linked";
    // The read's records, the new lines' intents, the answers and the new file's folder: a few syncs,
    // however many pages.
    EXPECT_LE(JournalDiskSyncs() - syncs, 5);
    // Cut off before the save: every line the run read is put back to waiting by the next run and comes in once.
    auto added = [](const std::string& key) {
        return key.starts_with("A100_") && std::stoi(key.substr(key.rfind('_') + 1)) >= 1000;
    };
    auto holders = [&](bool remove) {
        int n = 0;
        for (msp::Task t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            for (msp::Assignment a : t.Assignments().Snapshot())
                if (a && added(a.Text(20))) {
                    ++n;
                    if (remove) a.Delete();
                }
            if (added(t.Text(20))) {
                ++n;
                if (remove) t.Delete();
            }
        }
        return n;
    };
    ASSERT_EQ(holders(true), kWaiting);
    LoseTheSave();
    NextRun();
    EXPECT_EQ(ErpCount("ce_id = 'A100' AND seq_no >= 1000 AND schedule_link = 3"), kWaiting);
    EXPECT_EQ(holders(false), kWaiting);
}

// A page whose records cannot be written to the journal is not linked: its lines stay waiting in Kova,
// and the log says why.
TEST_F(UnsavedRunTest, APageTheJournalCannotTakeIsLeftWaiting) {
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 2, external_schedule = '' WHERE ce_id = 'A100' AND seq_no = 7");
    const std::string path = GetJournalFilePath();
    RemoveJournal(path);
    std::filesystem::create_directories(path);
    ResetStepFailures();
    UpdateBudgetSchedule();
    Err().Clear();
    std::filesystem::remove(path);
    EXPECT_EQ(ErpLine("A100", 7, "schedule_link"), "2");
    EXPECT_THAT(LogText(), HasSubstr(KovaDataObjects::kPageNotRecorded));
    EXPECT_THAT(LogText(), HasSubstr("The journal " + path + " could not be written"));
    ResetStepFailures();
}

// A line the cut-off run read and could not place, it put back to waiting itself: nothing is left to
// finish, and the log says nothing of it. One the run placed, which Kova links to no plan since (an ERP
// user took it out of scheduling, or another copy of the plan let go of it), stays as Kova holds it and
// the log names it, also when an earlier unsaved run had put it back to waiting first.
enum class ReadLine { NotPlaced, PlacedThenLetGo, ReturnedThenPlacedThenLetGo };
class LetGoOfSinceTable : public UnsavedRunTest, public ::testing::WithParamInterface<ReadLine> {};

TEST_P(LetGoOfSinceTable, ALineLetGoOfSinceTheRunStaysSoAndIsLogged) {
    const bool letGoOfSince = GetParam() != ReadLine::NotPlaced;
    const std::string type = Erp("SELECT cost_type FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    const std::string start = Erp("SELECT start_ts FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    const std::string key = "A100_" + type + "_7";
    auto waiting = [&](const std::string& from) {
        erp.Open()->Run("UPDATE budget_line SET schedule_link = 2, external_schedule = '', start_ts = '" + from +
                        "' WHERE ce_id = 'A100' AND seq_no = 7");
    };
    // A start the planning program does not schedule: the run cannot place the line.
    if (GetParam() != ReadLine::PlacedThenLetGo) {
        waiting("19700101080000");
        UpdateBudgetSchedule();
        ASSERT_EQ(PlanHolders(key), 0) << ErpLinks();
    }
    if (letGoOfSince) {
        waiting(start);
        UpdateBudgetSchedule();
        ASSERT_EQ(PlanHolders(key), 1) << ErpLinks();
        for (msp::Task t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            if (t.Text(20) == key) t.Delete();
            else
                for (msp::Assignment a : t.Assignments().Snapshot())
                    if (a && a.Text(20) == key) a.Delete();
        }
        ASSERT_EQ(PlanHolders(key), 0);
        erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A100' AND seq_no = 7");
    }
    platform::os::CloseFile(platform::os::LogFileNumber);
    OpenLog();
    NextRun();
    if (letGoOfSince) {
        EXPECT_THAT(LogText(), HasSubstr("   Budget line 7 of Charge Element A100 recovered from a run of this plan "
                                         "that was not saved: Kova had linked it to the plan while a run read it, and "
                                         "links it to no plan now, so no line of the plan takes it; Kova keeps it as "
                                         "it is.\r\n"));
        EXPECT_EQ(PlanHolders(key), 0) << ErpLinks();
        EXPECT_EQ(ErpLine("A100", 7, "schedule_link"), "1");
    } else {
        EXPECT_THAT(LogText(), Not(HasSubstr("recovered from a run")));
        EXPECT_EQ(PlanHolders(key), 0);
        EXPECT_EQ(ErpLine("A100", 7, "schedule_link"), "2");
    }
}

INSTANTIATE_TEST_SUITE_P(LetGoOfSince, LetGoOfSinceTable,
                         ::testing::Values(ReadLine::NotPlaced, ReadLine::PlacedThenLetGo,
                                           ReadLine::ReturnedThenPlacedThenLetGo));

TEST_F(UnsavedRunTest, ADamagedJournalStopsTheCommandNamingTheFile) {
    UpdateBudgetSchedule();
    std::ofstream(GetJournalFilePath(), std::ios::app) << "created-line\tline=\\q\n";
    const int32_t failedBefore = FailedCommands();
    EXPECT_FALSE(FinishEarlierRun());
    EXPECT_THAT(LogText(), HasSubstr("The journal " + GetJournalFilePath() + " of this plan is damaged"));
    // A scripted run that met it ends failed.
    EXPECT_EQ(FailedCommands(), failedBefore + 1);
    EXPECT_THAT(LastCommandFailure(), HasSubstr(GetJournalFilePath()));
}

// A refusal of one line, a line the ERP removed and a new line of the same kind in one run: the ERP
// gives the new line the removed one's number, and the plan holds that key once.
TEST_P(BudgetScheduleDeleteTest, ARefusedUpdateStillLetsGoOfTheLinesTheErpNoLongerHas) {
    const bool deleteTask = GetParam();
    PlaceLines();
    SetProperty("DeleteKovaMSPTask", Variant(deleteTask));
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
    erp.Open()->Run("UPDATE budget_line SET refuse_message = 'Cost object CONCRETE is blocked' "
                    "WHERE ce_id = 'A100' AND seq_no = 1");
    erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A100' AND seq_no = 9");
    msp::Task removed = Holder("A100_3_9");
    ASSERT_TRUE(removed);
    msp::Task fresh = NewLine("Second crane", a100, "3", "EQP.CRANE", "h");
    fresh.SetWork(Variant(30.0 * 60));
    Prepare();
    CreateUpdateBudgetLinesInKova();
    Err().Clear();
    EXPECT_THAT(LogText(), HasSubstr("Cost object CONCRETE is blocked"));
    EXPECT_EQ(fresh.Text(20), "A100_3_9");
    int holders = 0;
    for (const msp::Task& t : Plan().Tasks().Snapshot())
        if (t && t.Text(20) == "A100_3_9") ++holders;
    EXPECT_EQ(holders, 1);
    if (!deleteTask) {
        EXPECT_EQ(removed.Text(8), "1");
        EXPECT_EQ(removed.Text(20), "");
    }
    EXPECT_EQ(ErpLine("A100", 9, "required_duration"), "30");
    EXPECT_EQ(Holder("A100_1_1").Text(8), "3"); // the refused line keeps its link
}

// A budget-line subtask grouped below a summary task without code was sent under the charge element
// above the group; the ERP's answer for it comes under that code.
TEST_F(BudgetScheduleRunTest, TheResultFindsASubtaskBelowASummaryWithoutCode) {
    PlaceLines();
    msp::Task line = Holder("A100_4_7");
    ASSERT_TRUE(line);
    msp::Task group = Plan().Tasks().Add("Surveys", line.Id());
    group.SetOutlineLevel(3);
    line.SetOutlineLevel(4);
    ASSERT_EQ(line.OutlineParent(), group);
    erp.Open()->Run("UPDATE budget_line SET schedule_link = 1, external_schedule = '' WHERE ce_id = 'A100' "
                    "AND seq_no = 7");
    Prepare();
    CreateUpdateBudgetLinesInKova();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(line.Text(8), "1");
    EXPECT_EQ(line.Text(20), "");
    EXPECT_EQ(Holder("A100_5_8").Text(8), "3");
}

// ---- the run -------------------------------------------------------------------------------------

TEST_F(BudgetScheduleRunTest, TheRunGoesStepByStepAndEndsWithTheProjectCode) {
    std::vector<std::string> labels;
    SyncProgressLabel() = [&](const std::string& text) { labels.push_back(text); };
    SetProperty("KovaMatBudgLnAsSubTask", Variant(true));
    SetProperty("KovaLabBudgLnAsSubTask", Variant(true));
    SetProperty("DeleteKovaMSPTask", Variant(true));
    // The ERP owns the quantities: the refresh after the lines came in finds the quantity each was
    // created with, and leaves it as it was written.
    erp.Open()->Run("UPDATE budget_line SET required_quantity = 12.5 WHERE ce_id = 'A100' AND seq_no = 1");
    app->Alerts(true);
    UpdateBudgetSchedule();
    SyncProgressLabel() = nullptr;
    EXPECT_TRUE(app->DisplayAlerts()); // the run's searches put them back
    EXPECT_FALSE(DeleteKovaMSPTask); // back to off for a connect run that may follow
    EXPECT_TRUE(Holder("A100_1_1")); // a material subtask
    EXPECT_EQ(Holder("A100_1_1").Text(6), "12.5");
    EXPECT_TRUE(Holder("A100_2_2"));  // a labour subtask
    EXPECT_FALSE(Holder("A100_3_6")); // an equipment assignment
    EXPECT_TRUE(FindBudgetLineAssignment(a100, "A100_3_6"));
    EXPECT_EQ(ErpElement("A100", "sched_start_ts"), Stamp(a100.Start()));
    EXPECT_EQ(labels, (std::vector<std::string>{
                          "Creating new Budget Line Tasks in MsProject from Kova...",
                          "Updating Budget Line Tasks in MsProject...",
                          "Updating Schedule Information in Kova...",
                          "Creating/Updating Budget Lines in Kova...",
                          "Updating the Kova Project definition in MsProject...",
                      }));
    const std::string log = LogText();
    size_t at = 0;
    for (const char* step : {"Creating new Budget Line Tasks in MsProject from Kova...\r\n",
                             "Updating Budget Line Tasks in MsProject...\r\n",
                             "Updating Scheduling Information for Budget Lines and Charge Elements in Kova...\r\n",
                             "Creating / Updating Budget Lines in Kova...\r\n",
                             "Updating the Kova Project definition in MsProject...\r\n"}) {
        const size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        if (found != std::string::npos) at = found;
    }
    EXPECT_TRUE(log.ends_with("Synchronization completed with Kova Project P1\r\n")) << log;
}

class PlanOwnedRunTest : public BudgetScheduleRunTest, public testing::WithParamInterface<int> {};

// Everything a run may write: the budget-line fields of the plan's tasks and assignments, and the
// ERP's budget lines.
std::string PlanLines(const msp::Project& plan) {
    std::string out;
    auto fields = [](auto& item) {
        std::string f;
        for (int n : {2, 3, 4, 6, 7, 8, 11, 13, 20}) f += item.Text(n) + "|";
        return f + platform::automation::NumberText(item.Work());
    };
    for (const msp::Task& t : plan.Tasks().Snapshot()) {
        if (!t) continue;
        out += t.Name() + ":" + fields(t) + "|" + platform::automation::NumberText(t.FixedCost()) + "\n";
        for (msp::Assignment a : t.Assignments().Snapshot())
            out += "  " + a.ResourceName() + ":" + fields(a) + "|" + platform::automation::NumberText(a.Units()) + "\n";
    }
    return out;
}

// A second run with nothing changed on either side changes nothing: the lines the first run created
// and the quantities it sent or wrote are read and written the same way the next time.
class SecondRunTest : public BudgetScheduleRunTest, public testing::WithParamInterface<int> {};

TEST_P(SecondRunTest, ASecondRunWithNothingChangedChangesNothing) {
    SetProperty("KovaMatBudgLnAsSubTask", Variant(true));
    SetProperty("KovaLabBudgLnAsSubTask", Variant(true));
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(GetParam())));
    PlaceLines();
    // New lines of the plan: a material quantity and a labour work with more than two decimals.
    msp::Task material = NewLine("Ready-mix concrete", a100, "1", "MAT.CONCRETE", "m3");
    material.SetText(6, "6.227");
    msp::Task labour = NewLine("Site hour", a100, "2", "LAB.W01", "h");
    labour.SetWork(Variant(6.227 * 60));
    const auto erpLines = [&] {
        return Erp("SELECT group_concat(l, ' ') FROM (SELECT ce_id || '_' || cost_type || '_' || seq_no || '=' || "
                   "quantity || '/' || required_quantity || '/' || duration || '/' || required_duration || '/' || "
                   "unit || '/' || cost_object || '/' || schedule_link AS l FROM budget_line "
                   "ORDER BY ce_id, cost_type, seq_no)");
    };
    UpdateBudgetSchedule();
    Err().Clear();
    const std::string planAfterFirst = PlanLines(Plan());
    const std::string erpAfterFirst = erpLines();
    ASSERT_NE(material.Text(4), "");
    ASSERT_NE(labour.Text(4), "");
    // A labour line made in the plan holds no quantity of its own; where the ERP owns the quantities
    // the first refresh after its creation writes the ERP's, and that is all the second run changes.
    EXPECT_EQ(labour.Text(6), "");
    RunWithNewLog();
    EXPECT_EQ(erpLines(), erpAfterFirst);
    if (GetParam() == 1) {
        EXPECT_EQ(labour.Text(6), " 6.227");
        labour.SetText(6, "");
        EXPECT_EQ(PlanLines(Plan()), planAfterFirst);
        labour.SetText(6, " 6.227");
        const std::string planAfterSecond = PlanLines(Plan());
        RunWithNewLog();
        EXPECT_EQ(PlanLines(Plan()), planAfterSecond);
        EXPECT_EQ(erpLines(), erpAfterFirst);
    } else {
        EXPECT_EQ(PlanLines(Plan()), planAfterFirst);
    }
}

INSTANTIATE_TEST_SUITE_P(Ownership, SecondRunTest, testing::Values(1, 2));



TEST_P(PlanOwnedRunTest, WithoutDeletingTheRefreshIsSkipped) {
    PlaceLines();
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(GetParam())));
    erp.Open()->Run("DELETE FROM budget_line WHERE ce_id = 'A100' AND seq_no = 7");
    msp::Task survey = Holder("A100_4_7");
    erp.Control().StartCallLog();
    UpdateBudgetSchedule();
    erp.Control().StopCallLog();
    for (const char* word : {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"})
        EXPECT_EQ(Count(std::string("show") + word + "BudgetLineForScheduling"), 0) << word;
    EXPECT_THAT(LogText(), Not(HasSubstr("Updating Budget Line Tasks in MsProject...")));
    // Not refreshed away: the update step detaches it by its link, as the ERP answered.
    EXPECT_EQ(survey.Text(8), "1");
    EXPECT_EQ(survey.Text(3), "SUB.SURVEY");
}

INSTANTIATE_TEST_SUITE_P(Ownership, PlanOwnedRunTest, testing::Values(2, 4));

// ---- random edits on both sides ------------------------------------------------------------------

// Rounds of random edits in the plan and in the ERP, each followed by a run and a second run with
// nothing changed, under either ownership of the quantities.
class RandomEditsTest : public BudgetScheduleRunTest, public testing::WithParamInterface<std::tuple<int, int>> {
protected:
    struct Holding {
        msp::Task task;
        msp::Assignment assignment; // Nothing for a subtask
        std::string key;
        int costType = 0;
    };
    // Every linked line of the plan.
    std::vector<Holding> Linked() {
        std::vector<Holding> out;
        for (const msp::Task& t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            if (t.Text(8) == "3") out.push_back({t, {}, t.Text(20), IntegerOfField(t.Text(2))});
            for (const msp::Assignment& a : t.Assignments().Snapshot())
                if (a.Text(8) == "3") out.push_back({t, a, a.Text(20), IntegerOfField(a.Text(2))});
        }
        return out;
    }
    std::string ErpLines() {
        return Erp("SELECT group_concat(l, ' ') FROM (SELECT ce_id || '_' || cost_type || '_' || seq_no || '=' || "
                   "required_quantity || '/' || required_duration || '/' || unit || '/' || cost_object || '/' || "
                   "schedule_link || '/' || external_schedule AS l FROM budget_line ORDER BY ce_id, cost_type, seq_no)");
    }
    // The ERP lines linked to this plan, by key, with whether the ERP refuses updates of them.
    std::map<std::string, bool> ErpLinked() {
        std::map<std::string, bool> out;
        const std::string rows = Erp("SELECT group_concat(ce_id || '_' || cost_type || '_' || seq_no || '=' || "
                                     "(refuse_message <> ''), ' ') FROM budget_line WHERE schedule_link = 3 AND "
                                     "external_schedule = 'Plan.mpp'");
        std::istringstream in(rows == "<null>" ? "" : rows);
        for (std::string item; in >> item;) out[item.substr(0, item.size() - 2)] = item.back() == '1';
        return out;
    }
    double ErpNumber(const std::string& key, const char* column) {
        const size_t a = key.find('_'), b = key.rfind('_');
        return std::stod(Erp(std::string("SELECT ") + column + " FROM budget_line WHERE ce_id = '" + key.substr(0, a) +
                             "' AND cost_type = " + key.substr(a + 1, b - a - 1) + " AND seq_no = " +
                             key.substr(b + 1)));
    }
    void RandomEdits(std::mt19937& random, int round) {
        auto chance = [&](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
        auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); };
        auto quantity = [&] { return std::uniform_int_distribution<int>(1, 50000)(random) / 100.0; };
        std::vector<Holding> linked = Linked();
        // The plan: quantities and work of linked lines, a new line now and then.
        for (int edits = 0; edits < 3 && !linked.empty(); ++edits) {
            Holding& h = linked[pick(linked.size())];
            if (h.costType == 2 || h.costType == 3) {
                const double hours = std::uniform_int_distribution<int>(1, 40000)(random) / 1000.0;
                if (h.assignment)
                    h.assignment.SetWork(Variant(hours * 60));
                else
                    h.task.SetWork(Variant(hours * 60));
            } else {
                const double q = quantity();
                if (h.assignment) {
                    h.assignment.SetUnits(Variant(q));
                    h.assignment.SetText(6, BudgetNumberText(q));
                } else {
                    h.task.SetText(6, BudgetNumberText(q));
                }
            }
        }
        if (chance(60)) {
            const msp::Task& ce = chance(50) ? a100 : a200;
            const std::string name = "New " + std::to_string(round);
            if (chance(50)) {
                NewLine(name, ce, "1", "MAT.CONCRETE", "m3").SetText(6, BudgetNumberText(quantity()));
            } else {
                NewLine(name, ce, "3", "EQP.CRANE", "h")
                    .SetWork(Variant(std::uniform_int_distribution<int>(1, 9000)(random) / 10.0 * 60));
            }
        }
        // The ERP: quantities, a removed line, one refused line now and then.
        std::map<std::string, bool> erpLinked = ErpLinked();
        std::vector<std::string> keys;
        for (const auto& [key, refused] : erpLinked) keys.push_back(key);
        auto where = [](const std::string& key) {
            const size_t a = key.find('_'), b = key.rfind('_');
            return " WHERE ce_id = '" + key.substr(0, a) + "' AND seq_no = " + key.substr(b + 1);
        };
        for (int edits = 0; edits < 2 && !keys.empty(); ++edits) {
            const std::string& key = keys[pick(keys.size())];
            erp.Open()->Run("UPDATE budget_line SET required_quantity = " + platform::automation::NumberText(quantity()) +
                            ", required_duration = required_duration + 1" + where(key));
        }
        if (!keys.empty() && chance(30)) erp.Open()->Run("DELETE FROM budget_line" + where(keys[pick(keys.size())]));
        erp.Open()->Run("UPDATE budget_line SET refuse_message = ''");
        if (!keys.empty() && chance(30))
            erp.Open()->Run("UPDATE budget_line SET refuse_message = 'Line is locked'" + where(keys[pick(keys.size())]));
    }
    // PlanLines with the quantity field (Text6) of every labour and equipment line left out.
    static std::string WithoutWorkQuantities(const std::string& planLines) {
        std::istringstream in(planLines);
        std::string out;
        for (std::string line; std::getline(in, line);) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 2 < line.size() && line[colon + 2] == '|' &&
                (line[colon + 1] == '2' || line[colon + 1] == '3')) {
                std::vector<std::string> fields;
                std::istringstream parts(line.substr(colon + 1));
                for (std::string f; std::getline(parts, f, '|');) fields.push_back(f);
                if (fields.size() > 3) fields[3] = "";
                std::string joined;
                for (size_t i = 0; i < fields.size(); ++i) joined += (i ? "|" : "") + fields[i];
                line = line.substr(0, colon + 1) + joined;
            }
            out += line + "\n";
        }
        return out;
    }
    void CheckHeldOnceAndAgreeing(bool planOwns) {
        std::map<std::string, int> held;
        for (const Holding& h : Linked()) ++held[h.key];
        const std::map<std::string, bool> erpLinked = ErpLinked();
        for (const auto& [key, count] : held) {
            EXPECT_EQ(count, 1) << key << " held twice in the plan";
            EXPECT_TRUE(erpLinked.count(key)) << key << " linked in the plan only";
        }
        for (const auto& [key, refused] : erpLinked) EXPECT_TRUE(held.count(key)) << key << " linked in the ERP only";
        for (const Holding& h : Linked()) {
            if (!erpLinked.count(h.key) || (planOwns && erpLinked.at(h.key))) continue;
            SCOPED_TRACE(h.key);
            if (h.costType == 1 || h.costType == 4 || h.costType == 5) {
                const double planQuantity = h.assignment ? h.assignment.Units() : BudgetNumberOfText(h.task.Text(6));
                EXPECT_NEAR(planQuantity, ErpNumber(h.key, "required_quantity"), 1e-9);
                if (h.assignment) {
                    EXPECT_NEAR(BudgetNumberOfText(h.assignment.Text(6)), h.assignment.Units(), 1e-9);
                }
            } else if (planOwns) {
                // A subtask's work goes rounded to two decimals, an assignment's as it is.
                const double work = h.assignment ? MinutesToWorkUnits(h.assignment.Work())
                                                 : RoundBudgetWork(MinutesToWorkUnits(h.task.Work()));
                EXPECT_NEAR(work, ErpNumber(h.key, h.costType == 3 ? "required_duration" : "required_quantity"), 1e-9);
            }
        }
    }
};

TEST_P(RandomEditsTest, EveryLineIsHeldOnceAndASecondRunChangesNothing) {
    const auto [ownership, seed] = GetParam();
    const bool planOwns = ownership == 2;
    std::mt19937 random(static_cast<uint32_t>(seed));
    SetProperty("KovaMatBudgLnAsSubTask", Variant(seed % 2 == 0));
    SetProperty("KovaEqpBudgLnAsSubTask", Variant(seed % 2 == 1));
    SetProperty("KovaLabBudgLnAsSubTask", Variant(true));
    SetProperty("KovaSubBudgLnAsSubTask", Variant(false));
    SetProperty("KovaSunBudgLnAsSubTask", Variant(true));
    SetProperty("DeleteKovaMSPTask", Variant(seed % 3 == 0));
    SetProperty("OwnershipChBSAndBudgQty", Variant(int32_t(ownership)));
    UpdateBudgetSchedule();
    Err().Clear();
    for (int round = 1; round <= 6; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        RandomEdits(random, round);
        RunWithNewLog();
        const std::string plan = PlanLines(Plan());
        const std::string lines = ErpLines();
        RunWithNewLog();
        EXPECT_EQ(ErpLines(), lines);
        if (planOwns) {
            EXPECT_EQ(PlanLines(Plan()), plan);
        } else {
            // A labour or equipment line made in the plan holds no quantity of its own: the refresh
            // after its creation writes the ERP's, and nothing else changes; the next run changes nothing.
            EXPECT_EQ(WithoutWorkQuantities(PlanLines(Plan())), WithoutWorkQuantities(plan));
            const std::string filled = PlanLines(Plan());
            RunWithNewLog();
            EXPECT_EQ(PlanLines(Plan()), filled);
            EXPECT_EQ(ErpLines(), lines);
        }
        CheckHeldOnceAndAgreeing(planOwns);
        if (HasFailure()) break;
    }
}

INSTANTIATE_TEST_SUITE_P(OwnershipAndSeed, RandomEditsTest,
                         testing::Combine(testing::Values(1, 2), testing::Values(11, 12, 13)));

// ---- a run whose plan was not saved, the plan's lines held by resource assignments ------------------

// The cases of a run whose plan was not saved with the ERP's lines brought in as resource assignments
// of their charge-element tasks: a line an assignment holds is the plan's as much as one a subtask
// holds. The connect's reads of them are not put back to waiting, an answer lost is not looked up among
// them, and no record takes one of them for another line of the plan.
class AssignmentLinesRecoveryTable : public UnsavedRunTest, public ::testing::WithParamInterface<size_t> {
public:
    static constexpr size_t kCases = 6;

protected:
    bool SeedLinesAsSubtasks() const override { return false; }
    struct Case {
        std::string name;
        bool answers;                                   // the run's answers are in the journal
        std::function<void()> before;                   // before the run whose plan is not saved
        std::function<std::vector<std::string>()> lose; // what the plan loses; the numbers it lost
    };
    std::vector<Case> Cases() {
        auto nothing = [] {};
        // The run was cut off right after the plan was saved: the journal is left, the plan holds all.
        auto saveKept = [] { return std::vector<std::string>{}; };
        auto saveLost = [&] {
            std::vector<std::string> lost{concrete.Text(4), crane.Text(4)};
            LoseTheSave();
            return lost;
        };
        // A concrete line of Hall's own, an assignment an earlier run made (its plan saved), with the
        // quantity and dates the subtask's new line is then sent with.
        auto likeAssignment = [&] {
            concrete.SetText(2, "");
            concrete.SetText(8, "");
            crane.SetText(2, "");
            crane.SetText(8, "");
            concreteAssignment = a200.Assignments().Add(Plan().Resources().Item(1).Id(), Variant(7.0));
            concreteAssignment.SetText(2, "1");
            concreteAssignment.SetText(3, "MAT.CONCRETE");
            concreteAssignment.SetText(8, "2");
            UpdateBudgetSchedule();
            ASSERT_EQ(concreteAssignment.Text(8), "3") << LogText();
            RemoveJournal(GetJournalFilePath());
            concrete.SetText(2, "1");
            concrete.SetText(8, "2");
            crane.SetText(2, "3");
            crane.SetText(8, "2");
            concrete.SetStart(concreteAssignment.Start());
            concrete.SetFinish(concreteAssignment.Finish());
        };
        return {
            {"the save kept, the journal left", true, nothing, saveKept},
            {"the save kept, no answers", false, nothing, saveKept},
            {"the save lost", true, nothing, saveLost},
            {"the save lost, no answers", false, nothing, saveLost},
            {"a like line an assignment holds", true, likeAssignment, saveLost},
            {"a like line an assignment holds, no answers", false, likeAssignment, saveLost},
        };
    }
    // "N of Charge Element CE" of every line the plan holds.
    std::set<std::string> HeldLines() {
        std::set<std::string> held;
        for (const msp::Task& t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            std::vector<std::string> keys{t.Text(20)};
            for (const msp::Assignment& a : t.Assignments().Snapshot())
                if (a) keys.push_back(a.Text(20));
            for (const std::string& key : keys)
                if (!key.empty())
                    held.insert(key.substr(key.rfind('_') + 1) + " of Charge Element " + key.substr(0, key.find('_')));
        }
        return held;
    }
    // Every line of the plan holds a line of Kova linked to the plan with its own cost type and cost
    // object, and every line Kova links to the plan is held once.
    void CheckEveryLineHeldOnce() {
        std::map<std::string, int> held;
        auto check = [&](const std::string& where, const std::string& key, const std::string& costType,
                         const std::string& object, const std::string& link) {
            EXPECT_EQ(link, "3") << where << " does not hold a line of Kova";
            if (link != "3") return;
            ++held[key];
            const std::string ce = key.substr(0, key.find('_'));
            EXPECT_EQ(Erp("SELECT cost_type || ' ' || cost_object || ' ' || schedule_link || ' ' || "
                          "external_schedule FROM budget_line WHERE ce_id = '" + ce +
                          "' AND seq_no = " + key.substr(key.rfind('_') + 1)),
                      costType + " " + object.substr(object.rfind('.') + 1) + " 3 Plan.mpp")
                << where << " " << key;
        };
        for (const msp::Task& t : Plan().Tasks().Snapshot()) {
            if (!t) continue;
            if (!t.Text(2).empty()) check("task " + t.Name(), t.Text(20), t.Text(2), t.Text(3), t.Text(8));
            for (const msp::Assignment& a : t.Assignments().Snapshot())
                if (a && !a.Text(2).empty())
                    check("assignment " + a.ResourceName(), a.Text(20), a.Text(2), a.Text(3), a.Text(8));
        }
        std::istringstream linked(Erp("SELECT group_concat(ce_id || '_' || cost_type || '_' || seq_no, ' ') FROM "
                                      "budget_line WHERE schedule_link = 3 AND external_schedule = 'Plan.mpp'"));
        for (std::string key; linked >> key;) EXPECT_EQ(held[key], 1) << key << " " << ErpLinks();
    }
    msp::Assignment concreteAssignment;
};

TEST_P(AssignmentLinesRecoveryTable, TheLinesAssignmentsHoldAreThePlans) {
    const std::vector<Case> cases = Cases();
    ASSERT_EQ(cases.size(), kCases);
    const Case& c = cases[GetParam()];
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(Holder("A100_1_1")) << "the seed's lines are assignments";
    ASSERT_TRUE(FindBudgetLineAssignment(a100, "A100_1_1"));
    ASSERT_TRUE(FindBudgetLineAssignment(a200, "A200_1_1"));
    c.before();
    UpdateBudgetSchedule();
    ASSERT_EQ(concrete.Text(8), "3") << LogText();
    ASSERT_EQ(crane.Text(8), "3");
    const std::string made = Erp("SELECT count(*) FROM budget_line");
    const std::string links = ErpLinks();
    const std::set<std::string> held = HeldLines();
    ASSERT_GT(held.size(), 8u);
    const std::vector<std::string> lost = c.lose();
    if (!c.answers) DropAnswers();
    LogText();
    OpenLog();
    NextRun();
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Erp("SELECT count(*) FROM budget_line"), made) << "nothing made twice";
    EXPECT_EQ(ErpLinks(), links) << "every line of Kova as the run left it";
    EXPECT_EQ(HeldLines(), held);
    CheckEveryLineHeldOnce();
    // The log says the lines the plan lost were recovered, and nothing of the lines it kept.
    const std::string log = LogText();
    for (const std::string& line : held) {
        const bool wasLost = line.ends_with(" A200") &&
                             std::find(lost.begin(), lost.end(), line.substr(0, line.find(' '))) != lost.end();
        if (wasLost)
            EXPECT_THAT(log, HasSubstr("   Budget line " + line + " " + kRecoveredPhrase +
                                       ": Kova created it for task \""));
        else
            EXPECT_THAT(log, Not(HasSubstr("   Budget line " + line + " "))) << "the plan kept it";
    }
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, AssignmentLinesRecoveryTable,
                         ::testing::Range<size_t>(0, AssignmentLinesRecoveryTable::kCases));

// A journal whose answers cannot reach the disk fails the step, and the log says why in a line of its own.
TEST_F(UnsavedRunTest, AnswersThatCannotReachTheDiskFailTheStepNamingTheJournal) {
    const std::string path = GetJournalFilePath();
    RemoveJournal(path);
    ASSERT_TRUE(JournalSteps({JournalRecord(kJournalCreateLine).Set("task", 1)}));
    JournalAnswer(JournalRecord(kJournalCreatedLine).Set("task", 1).Set("line", 5));
    RemoveJournal(path);
    std::filesystem::create_directories(path);
    ResetStepFailures();
    LogText();
    OpenLog();
    JournalSync();
    EXPECT_TRUE(StepFailed());
    EXPECT_EQ(LogText(), "   The journal " + path + " could not be written: it is a folder, not a file\r\n");
    ResetStepFailures();
    std::filesystem::remove(path);
}

// A journal names its plan file as the plan was named when it was written; with or without ".mpp" it
// is this plan's, and a journal of another plan file is refused whole.
TEST_F(UnsavedRunTest, TheJournalOfThePlanFileWithOrWithoutItsExtensionIsThisPlans) {
    const struct {
        std::string header;
        std::string file; // the plan file a connect record names, "" for no record
        bool ours;
    } cases[] = {
        {"Plan.mpp", "", true},      {"Plan", "", true},         {"Plan.mpp", "Plan", true},
        {"Plan", "Plan.mpp", true},  {"Other.mpp", "", false},   {"Plan.mpp", "Other", false},
        {"Pla", "", false},          {"Plan.mpp", "Plan.mp", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header + " " + c.file);
        std::string text = "Kova plan journal 1\tplan=" + c.header + "\n";
        // A journal is written with a record: one that names no plan file where the case has none.
        text += c.file.empty() ? std::string("connect\nconnect-refused\n") : "connect\tfile=" + c.file + "\nconnect-refused\n";
        std::ofstream(GetJournalFilePath(), std::ios::binary | std::ios::trunc) << text;
        LogText();
        OpenLog();
        EXPECT_EQ(FinishEarlierRun(), c.ours);
        const std::string log = LogText();
        if (c.ours)
            EXPECT_THAT(log, Not(HasSubstr("The journal "))) << log;
        else
            EXPECT_THAT(log, HasSubstr("The journal " + GetJournalFilePath() + " of this plan is damaged (line "));
    }
}

// A Save Baseline whose plan was not saved: the plan takes the baseline Kova made for it, by the answer
// the journal holds or, without one, by what it asked; a baseline Kova refused is none, though one of
// the same description was made since by others, or the plan names another; one Kova never made is
// said so.
// A connect cut off before its plan was saved connected: the next command asks Kova for the link the
// connect recorded. Kova's answer decides what is said; a read of the link that fails is no answer (it is
// named, and the step fails), never taken for "Kova holds no link", which would let the connect's lines
// and link go unnamed.
TEST_F(UnsavedRunTest, AConnectsLinkThatCannotBeReadIsNamedNotTakenForNoLink) {
    SetProperty("KovaProject", Variant(""));
    const std::string file = Plan().Name();
    const std::vector<JournalRecord> records{JournalRecord(kJournalConnect)
                                                 .Set("project", "P1")
                                                 .Set("plan", "MAIN")
                                                 .Set("node", "A")
                                                 .Set("ownership", 1)
                                                 .Set("file", file)
                                                 .Set("path", Plan().FullName()),
                                             JournalRecord(kJournalConnected).Set("ownership", 1)};
    const std::string stays = "made by a run of this plan that was not saved stays as Kova holds it";
    const std::string unfinished = "   A run of this plan that was not saved could not be finished: ";
    struct Case {
        const char* name;
        bool linked;    // Kova holds the link of the plan file
        bool readFails; // the read of the link fails
        bool said;      // the log says the link stays
        bool failed;    // the log names the failed read, and the step fails
    } cases[] = {
        {"Kova holds the link", true, false, true, false},
        {"Kova holds no link", false, false, false, false},
        {"the read of the link fails", true, true, false, true},
        {"the read fails where Kova holds no link", false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        erp.Open()->Run("DELETE FROM external_schedule_link");
        if (c.linked)
            erp.Open()->Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, external_schedule) "
                            "VALUES ('P1', 'MAIN', 'A', 1, '" + file + "')");
        RemoveJournal(GetJournalFilePath());
        ASSERT_TRUE(JournalSteps(records));
        LogText();
        OpenLog();
        ResetStepFailures();
        const int fault = c.readFails ? erp.Control().ArmFault(Fault::Error("*", "showExternalScheduleLink", 7, 0, "|Server busy")) : 0;
        FinishEarlierRun();
        if (fault) erp.Control().DisarmFault(fault);
        Err().Clear();
        const std::string log = LogText();
        EXPECT_EQ(log.find(stays) != std::string::npos, c.said) << log;
        EXPECT_EQ(log.find(unfinished) != std::string::npos, c.failed) << log;
        if (c.failed) {
            EXPECT_THAT(log, HasSubstr("Server busy"));
        }
        EXPECT_EQ(StepFailed(), c.failed) << log;
    }
    ResetStepFailures();
}

TEST_F(UnsavedRunTest, ABaselineIsTakenOnlyWhereKovaMadeIt) {
    erp.Open()->Run("INSERT INTO baseline(project_id, baseline_id, description) VALUES ('P1', 4, 'Demo')");
    auto create = [] {
        return JournalRecord(kJournalSaveBaseline).Set("process", 1).Set("description", "Demo").Set("above", 1);
    };
    auto update = [] { return JournalRecord(kJournalSaveBaseline).Set("process", 2).Set("update", 3); };
    const JournalRecord refused(kJournalBaselineRefused);
    struct Case {
        std::string name;
        std::vector<JournalRecord> records;
        std::string recorded; // the plan's Kova baseline after the recovery
        std::string logged;   // the log's line, "" for none
    } cases[] = {
        {"an update Kova refused", {update(), refused}, "1", ""},
        {"a new baseline Kova refused", {create(), refused}, "1", ""},
        {"an update Kova made", {update(), JournalRecord(kJournalSavedBaseline).Set("number", 3)}, "3",
         "   Kova baseline 3 \"\" recovered"},
        {"a new baseline Kova made, its answer lost", {create()}, "4",
         "   Kova baseline 4 \"Demo\" recovered from a run of this plan that was not saved: the plan records it as "
         "its Kova baseline. It is not saved twice: Save Baseline need not be repeated."},
        {"a new baseline Kova never made (none of its description since)",
         {JournalRecord(kJournalSaveBaseline).Set("process", 1).Set("description", "Demo").Set("above", 4)}, "1",
         "   The Kova baseline \"Demo\" asked by a run of this plan that was not saved has no answer from Kova, and "
         "Kova holds no baseline \"Demo\" made since: Kova did not make it. The plan keeps Kova baseline 1 as its "
         "Kova baseline; choose Save Baseline again if it is still wanted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetProperty("KovaBaseline", Variant(int32_t(1)));
        RemoveJournal(GetJournalFilePath());
        ASSERT_TRUE(JournalSteps(c.records));
        LogText();
        OpenLog();
        ASSERT_TRUE(FinishEarlierRun());
        const std::string log = LogText();
        Variant held;
        ASSERT_TRUE(ReadDocumentProperty("KovaBaseline", held));
        EXPECT_EQ(CStr(held), c.recorded);
        if (c.logged.empty())
            EXPECT_THAT(log, Not(HasSubstr("Kova baseline"))) << log;
        else
            EXPECT_THAT(log, HasSubstr(c.logged));
    }
    EXPECT_EQ(Erp("SELECT count(*) FROM baseline"), "1") << "the recovery makes no baseline";
}

} // namespace
} // namespace Grantry
