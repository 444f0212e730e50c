/*
 * Tests the helpers that build, read, find and place budget-line tasks and assignments in the
 * plan. Pure helpers such as keys, cost-type tables and number reading and writing are checked
 * with plain TEST cases. Lookups in the plan, in the labour file and through the registry's
 * decimal separator run under BudgetFixture and call AddTask, AddResource, WriteLaborFile,
 * DamageRecord and LogText. Several tests set sDecimal under HKEY_CURRENT_USER before asserting,
 * so the text that is written and read follows that setting. Where a lookup or parse takes an
 * out-parameter, the tests require a miss to leave it unchanged.
 */
#include "integration/budget/KovaBudgetLineTasks.h"

#include "integration/budget/BudgetTestSupport.h"
#include "platform/os/Locale.h"
#include "platform/os/Registry.h"

namespace Grantry {
namespace {

namespace msp = platform::msproject;
using platform::automation::Err;

// Adds nothing of its own; every TEST_F below gets the plan setup and helpers of
// test::BudgetFixture.
class BudgetLineFieldsTest : public test::BudgetFixture {};

TEST(BudgetLineKey, JoinsTheTrimmedPartsWithUnderscores) {
    EXPECT_EQ(BudgetLineKey("A100", "2", "15"), "A100_2_15");
    // Each part is trimmed before joining, so padding from a field never reaches the key: " A100
    // ", " 1", "15 " give "A100_1_15".
    EXPECT_EQ(BudgetLineKey(" A100 ", " 1", "15 "), "A100_1_15");
    // Two lines that differ only in cost type have different keys.
    EXPECT_NE(BudgetLineKey("A100", "1", "15"), BudgetLineKey("A100", "2", "15"));
}

// Material (cost type 1) keeps the plain code even on a project line, and a standard line never
// gains the project. The other four types on a project line get P1000 between the prefix and the
// code; for example, type 2 gives LAB.P1000.CONCRETE.
TEST(BudgetLineCostObject, OnlyProjectCostObjectsOtherThanMaterialGainTheirProject) {
    struct Case {
        bool projectSpecific;
        int costType;
        std::string expectedCode; // Text3 of the line
    } cases[] = {
        {false, 1, "MAT.CONCRETE"}, {true, 1, "MAT.CONCRETE"}, {false, 2, "LAB.CONCRETE"},
        {true, 2, "LAB.P1000.CONCRETE"}, {true, 3, "EQP.P1000.CONCRETE"}, {true, 4, "SUB.P1000.CONCRETE"},
        {true, 5, "SUN.P1000.CONCRETE"},
    };
    for (const Case& c : cases) {
        // CostObjectResourceCode puts the cost type's prefix and a dot before the cost object.
        const std::string costObject = BudgetLineCostObject(c.projectSpecific, c.costType, "P1000", "CONCRETE");
        EXPECT_EQ(CostObjectResourceCode(std::to_string(c.costType), costObject), c.expectedCode)
            << c.costType << (c.projectSpecific ? " project" : " standard");
    }
}

TEST(BudgetCostTypes, NameAndPrefixOfEachCodeAndNothingForOthers) {
    const char* names[] = {"Material", "Labor", "Equipment", "Subcontracting", "Sundry"};
    const char* prefixes[] = {"MAT", "LAB", "EQP", "SUB", "SUN"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(CostTypeName(std::to_string(i + 1)), names[i]);
        // The leading blank shows the code is trimmed before the lookup.
        EXPECT_EQ(CostTypePrefix(" " + std::to_string(i + 1)), prefixes[i]);
    }
    // Anything but the whole numbers 1 to 5 yields an empty name and prefix, including "1.0" and a
    // prefix given as the code.
    for (const char* other : {"0", "6", "", "1.0", "MAT"}) {
        EXPECT_EQ(CostTypeName(other), "") << other;
        EXPECT_EQ(CostTypePrefix(other), "") << other;
    }
    // Link states run 1 to 3 and are trimmed like cost types; 4 has no name.
    EXPECT_EQ(LinkStateName("1"), "No Link");
    EXPECT_EQ(LinkStateName(" 2"), "Create");
    EXPECT_EQ(LinkStateName("3"), "Link Exists");
    EXPECT_EQ(LinkStateName("4"), "");
}

// A link state, cost type or line number as the plan or a journal holds it: a number past what such a
// field holds (typed, or damaged by hand) is no number, never a wrapped one.
TEST(BudgetLineNumberFields, ANumberPastThirtyTwoBitsReadsAsNone) {
    // Four hundred nines exceed a double's range as well as 32 bits; the text must still read as 0
    // and out of range.
    const std::string pastDouble = "-" + std::string(400, '9'); // beyond a double too
    // " 7.9" shows the fraction is dropped, not rounded. "" and "junk" read as 0 yet count as in
    // range, so only overflow makes IntegerFieldInRange fail.
    const struct {
        const char* text;
        int32_t value;
        bool inRange;
    } cases[] = {
        {"", 0, true},           {"12", 12, true},           {" 7.9", 7, true},
        {"-3", -3, true},        {"2147483647", 2147483647, true}, {"-2147483648", -2147483647 - 1, true},
        {"2147483648", 0, false}, {"-2147483649", 0, false}, {"99999999999", 0, false},
        {"100000000000000000000", 0, false}, {pastDouble.c_str(), 0, false}, {"junk", 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IntegerOfField(c.text), c.value) << c.text;
        EXPECT_EQ(IntegerFieldInRange(c.text), c.inRange) << c.text;
    }
}

TEST_F(BudgetLineFieldsTest, NumbersAsTextTakeTheUsersDecimalSeparator) {
    // Before sDecimal is changed, a period is written, and a whole number gets no fraction (320
    // gives "320").
    EXPECT_EQ(BudgetNumberText(1234.5), "1234.5");
    EXPECT_EQ(BudgetNumberText(320), "320");
    EXPECT_EQ(BudgetNumberText(-0.25), "-0.25");
    // The new separator shows on the very next call, so it is read at call time.
    ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER, platform::os::kInternationalKey,
                                                "sDecimal", ","));
    EXPECT_EQ(BudgetNumberText(1234.5), "1234,5");
}

// Numbers written as text are read back whole, in either locale: the exponent written out, the
// user's separator or a period taken.
TEST_F(BudgetLineFieldsTest, NumbersAsTextComeBackWhole) {
    // Each pass sets the separator first, so both the written texts and the comma reading below
    // follow it.
    for (const char* separator : {".", ","}) {
        SCOPED_TRACE(separator);
        ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER, platform::os::kInternationalKey,
                                                    "sDecimal", separator));
        const std::string sep = separator;
        // Very small and very large values come out in full digits, never with an exponent (1E+21
        // has 22 digits), and each text must parse back to the same double.
        struct Case {
            double value;
            std::string text;
        } cases[] = {
            {5E-05, "0" + sep + "00005"}, {1.5E-07, "0" + sep + "00000015"}, {1E+21, "1000000000000000000000"},
            {1E+15, "1000000000000000"}, {123456.789, "123456" + sep + "789"}, {6.227, "6" + sep + "227"},
            {-2.5E-05, "-0" + sep + "000025"}, {0, "0"},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(BudgetNumberText(c.value), c.text) << c.value;
            EXPECT_DOUBLE_EQ(BudgetNumberOfText(c.text), c.value) << c.text;
        }
        // Reading is lenient: leading blanks are skipped and digits stop at the first other
        // character ("12 kg" gives 12, "2E" gives 2). A complete exponent is taken, and text with
        // no digits gives 0.
        struct Read {
            std::string text;
            double value;
        } reads[] = {
            {" 59", 59}, {"7.5", 7.5}, {"5E-05", 5E-05}, {"1E+21", 1E+21}, {"12 kg", 12},
            {"2E", 2}, {"", 0}, {"abc", 0}, {".", 0}, {"-3", -3},
            // A comma is a decimal separator only where it is the user's.
            {"85,5", sep == "," ? 85.5 : 85},
        };
        for (const Read& r : reads) EXPECT_DOUBLE_EQ(BudgetNumberOfText(r.text), r.value) << r.text;
    }
}

TEST_F(BudgetLineFieldsTest, AQuantityTypedIsAPlainNumberTheErpCanHold) {
    ASSERT_TRUE(platform::os::RegistrySetString(platform::os::HKEY_CURRENT_USER, platform::os::kInternationalKey,
                                                "sDecimal", ","));
    // With a comma as the user's separator, both a comma and a period are taken. A leading
    // separator is allowed (",5" is 0.5), surrounding blanks are trimmed, and one minus sign is
    // allowed directly before the digits. Refused are a second separator, exponents, inner blanks
    // such as "1 000", units, a bare sign or separator, and 16 integer digits (15 nines pass,
    // 1000000000000000 fails).
    struct Case {
        std::string text;
        bool valid;
        double value;
    } cases[] = {
        {"7.5", true, 7.5}, {"12,5", true, 12.5}, {" 40 ", true, 40}, {"0", true, 0}, {",5", true, 0.5},
        {"999999999999999", true, 999999999999999.0},
        // Negative quantities are quantities too: a return, a credit.
        {"-5", true, -5}, {"-3,25", true, -3.25}, {" -0.5 ", true, -0.5}, {"-999999999999999", true, -999999999999999.0},
        {"1.2.3", false, 0}, {"1,2.3", false, 0}, {"--5", false, 0}, {".", false, 0}, {"-", false, 0},
        {"-.", false, 0}, {"5-", false, 0}, {"1-2", false, 0}, {"- 5", false, 0},
        {"", false, 0}, {"5E3", false, 0}, {"1 000", false, 0}, {"1000000000000000", false, 0},
        {"-1000000000000000", false, 0}, {std::string(400, '9'), false, 0}, {"-" + std::string(400, '9'), false, 0},
        {"12kg", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no accepted case yields, so an untouched output is visible.
        double value = -1;
        EXPECT_EQ(ParseBudgetQuantity(c.text, value), c.valid) << c.text;
        // A refused text leaves the value as it was.
        EXPECT_DOUBLE_EQ(value, c.valid ? c.value : -1) << c.text;
    }
}

TEST_F(BudgetLineFieldsTest, ABudgetLineIsMarkedByItsLinkStateAndDetachedByIt) {
    msp::Task ce = AddTask("Design", 1, "A100");
    msp::Task line = AddTask("Engineering hour", 2);
    EXPECT_FALSE(IsBudgetLine(line));
    // Text8 is the mark: blank or only spaces is not a budget line.
    line.SetText(8, "  ");
    EXPECT_FALSE(IsBudgetLine(line));
    line.SetText(8, "3");
    line.SetText(20, "A100_2_15");
    EXPECT_TRUE(IsBudgetLine(line));
    // Detaching sets the link state to 1 and clears the key in Text20.
    DetachBudgetLine(line);
    EXPECT_EQ(line.Text(8), "1");
    EXPECT_EQ(line.Text(20), "");
    EXPECT_TRUE(IsBudgetLine(line)); // a detached line still was one

    msp::Resource crane = AddResource("EQP.CRANE Mobile crane", "EQP.CRANE");
    // Assignments carry the same two fields and follow the same rules as tasks.
    msp::Assignment a = ce.Assignments().Add(crane.Id(), 0.0);
    EXPECT_FALSE(IsBudgetLine(a));
    a.SetText(8, "3");
    a.SetText(20, "A100_3_1");
    EXPECT_TRUE(IsBudgetLine(a));
    EXPECT_EQ(FindBudgetLineAssignment(ce, "A100_3_1"), a);
    DetachBudgetLine(a);
    EXPECT_EQ(a.Text(8), "1");
    // With its key cleared, the detached assignment is no longer found under that key.
    EXPECT_FALSE(FindBudgetLineAssignment(ce, "A100_3_1"));
}

TEST_F(BudgetLineFieldsTest, AKeyIsFoundExactlyAndTheAlertsComeBackAsTheyWere) {
    AddTask("Design", 1, "A100");
    msp::Task lower = AddTask("lower case", 2);
    // A lower-case key and a longer key sharing the prefix are decoys; the match must be exact and
    // case-sensitive.
    lower.SetText(20, "a100_2_15");
    msp::Task other = AddTask("other line", 2);
    other.SetText(20, "A100_2_150");
    msp::Task exact = AddTask("exact", 2);
    exact.SetText(20, "A100_2_15");

    // Both alert settings are tried. The search must select the found task as the active cell,
    // restore DisplayAlerts to what it was and leave no error.
    for (bool shown : {true, false}) {
        app->Alerts(shown);
        msp::Task found = FindBudgetLineTask("A100_2_15");
        ASSERT_TRUE(found);
        EXPECT_EQ(found.Name(), "exact");
        EXPECT_EQ(app->ActiveCell().Task(), found);
        EXPECT_EQ(app->DisplayAlerts(), shown);
        EXPECT_EQ(Err().Number, 0);
    }
    // A shorter key, an empty key and a key differing only in cost type all find nothing, still
    // without an error.
    EXPECT_FALSE(FindBudgetLineTask("A100_2_1"));
    EXPECT_FALSE(FindBudgetLineTask(""));
    EXPECT_FALSE(FindBudgetLineTask("A100_1_15"));
    EXPECT_EQ(Err().Number, 0);
}

TEST_F(BudgetLineFieldsTest, ChargeElementTasksAreFoundByTheirExactCode) {
    // The code is compared as it stands, with no case folding and no trimming, so "A100 " finds
    // only the padded task.
    AddTask("Lower", 1, "a100");
    msp::Task padded = AddTask("Padded", 1, "A100 ");
    msp::Task exact = AddTask("Exact", 1, "A100");
    EXPECT_EQ(FindChargeElementTask("A100"), exact);
    EXPECT_EQ(FindChargeElementTask("A100 "), padded);
    EXPECT_FALSE(FindChargeElementTask("A10"));
}

TEST_F(BudgetLineFieldsTest, AResourceIsFoundByItsWholeCodeOnly) {
    // Resource codes are trimmed on both sides before comparing, and case matters; a resource
    // without a code never matches.
    AddResource("EQP.CR200 Crane 200 t", "EQP.CR200");
    AddResource("Without a code", "");
    AddResource("EQP.CR20 Crane 20 t", " EQP.CR20 ");
    AddResource("eqp.cr2 lower", "eqp.cr2");

    std::string name = "unchanged";
    // On a hit the resource's full name, not its code, goes into the out-parameter.
    EXPECT_TRUE(FindResourceByCode("EQP.CR20", name));
    EXPECT_EQ(name, "EQP.CR20 Crane 20 t");
    name = "unchanged";
    EXPECT_TRUE(FindResourceByCode(" EQP.CR200", name));
    EXPECT_EQ(name, "EQP.CR200 Crane 200 t");
    name = "unchanged";
    // Prefixes of existing codes do not match.
    EXPECT_FALSE(FindResourceByCode("EQP.CR2", name));
    EXPECT_FALSE(FindResourceByCode("EQP.CR", name));
    EXPECT_FALSE(FindResourceByCode("TRG.", name));
    EXPECT_EQ(name, "unchanged");
}

TEST_F(BudgetLineFieldsTest, LabourCostObjectsAreLookedUpInTheFile) {
    // Records are project, code, description and unit, and an empty project marks a standard
    // record. A record whose project is "." ends the file, and a later record with the same key is
    // ignored.
    WriteLaborFile({{"", "W01", "Site hour", "h"},
                    {"P1", "W01", "Site hour of P1", "h"},
                    {"", "W01", "A second record of the key", "h"},
                    {"P1", "W02", "Night hour", "h"},
                    {".", "", "", ""},
                    {"", "W09", "After the end record", "h"}});
    // A dotted code is project.code. The name is "LAB.", the code as looked up, a blank and the
    // description; for example, P1.W01 gives "LAB.P1.W01 Site hour of P1".
    struct Case {
        std::string code;
        bool found;
        std::string name;
    } cases[] = {
        {"W01", true, "LAB.W01 Site hour"},
        {" P1.W01 ", true, "LAB.P1.W01 Site hour of P1"},
        {"W02", false, ""}, // only a project record: it needs its project
        {"P1.W02", true, "LAB.P1.W02 Night hour"},
        {"w01", false, ""},
        {"W09", false, ""},
    };
    for (const Case& c : cases) {
        std::string name = "unchanged";
        EXPECT_EQ(FindLaborCostObjectInFile(c.code, name), c.found) << c.code;
        EXPECT_EQ(name, c.found ? c.name : "unchanged") << c.code;
    }
    EXPECT_EQ(LogText().find("is damaged"), std::string::npos) << "no record of the file is damaged";
    // With the file gone the lookup just misses and raises no error.
    std::filesystem::remove(GetLcoFilePath());
    std::string name;
    EXPECT_FALSE(FindLaborCostObjectInFile("W01", name));
    EXPECT_EQ(Err().Number, 0);
}

// A damaged record is left out and the log names the file; the records around it are still found, also
// one whose text uses the upper half of Windows-1252.
TEST_F(BudgetLineFieldsTest, ADamagedLabourFileIsNamedInTheLog) {
    // Damages the first record, then the second, rewriting the file each pass; the third record's
    // Windows-1252 text must still be read whole.
    for (int damaged : {1, 2}) {
        SCOPED_TRACE(damaged);
        WriteLaborFile({{"", "W01", "Site hour", "h"},
                        {"", "W02", "Night hour", "h"},
                        {"", "W03", "Kranstunde à 5 €", "h"}});
        // DamageRecord works in units of the fixed record length.
        DamageRecord(GetLcoFilePath(), LaborCostObjectRecord::kLength, damaged);
        std::string name;
        EXPECT_TRUE(FindLaborCostObjectInFile("W03", name));
        EXPECT_EQ(name, "LAB.W03 Kranstunde à 5 €");
        EXPECT_FALSE(FindLaborCostObjectInFile(damaged == 1 ? "W01" : "W02", name));
    }
    // Each damaged record is logged with the file path and the record number passed to
    // DamageRecord.
    const std::string log = LogText();
    for (int damaged : {1, 2})
        EXPECT_NE(log.find("The file " + GetLcoFilePath() + " is damaged: record " + std::to_string(damaged) +
                           " is not text."),
                  std::string::npos)
            << log;
}

TEST_F(BudgetLineFieldsTest, ANewSubtaskGoesAfterTheLastTaskOfTheSubtree) {
    msp::Task bare = AddTask("Bare", 1, "A100");
    msp::Task full = AddTask("Full", 1, "A200");
    AddTask("Child", 2);
    AddTask("Last child", 2);
    msp::Task deepest = AddTask("Deepest", 3);
    AddTask("Next", 1, "A300");
    // Bare has no children, so its position is right after it. Deepest sits at level 3 under Last
    // child, so Full's subtree ends there and not at its last direct child.
    EXPECT_EQ(BudgetLineSubtaskPosition(bare), bare.Id() + 1);
    EXPECT_EQ(BudgetLineSubtaskPosition(full), deepest.Id() + 1);
}

} // namespace
} // namespace Grantry
