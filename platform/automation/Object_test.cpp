/*
 * Tests the automation object layer through two kinds of object: a class that maps member names to
 * lambdas, and a plain struct exposed through a table of field pointers. Tests call Let, Get, Call
 * and Invoke on these objects and then read the shared error record Err(), because failures are
 * recorded there instead of reaching the caller. Further tests cover creating objects by prog id
 * through the class registry, and GetObject through monikers and running objects. The last test
 * checks the case rule for names that NamesEqual and NameIndex share.
 */
#include "platform/automation/Object.h"

#include <gtest/gtest.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/automation/RecordObject.h"

using namespace platform::automation;

namespace {

// Each entry in the member table gives a name, an optional call kind, an optional list of
// parameter names, and a handler; the two "Value" entries split reading from assignment.
class Counter : public Dispatchable<Counter> {
public:
    int32_t value = 0;
    std::string label;

    // The table is a function-local static, so it is built once on first use and shared by every
    // Counter.
    static const MemberTable<Counter>& Members() {
        static const MemberTable<Counter> table = {
            {"Value", [](Counter& c, CallArgs&) -> Variant { return c.value; }},
            {"Value", CallKind::PropertyLet,
             [](Counter& c, CallArgs& a) -> Variant {
                 // Invoking this entry with no argument ends in error 449, as
                 // FailuresLandInTheErrorRecord checks.
                 c.value = a.Long(0);
                 return Variant();
             }},
            {"Label", [](Counter& c, CallArgs&) -> Variant { return c.label; }},
            // Doubles its by-reference argument and reports the old value.
            {"Twice",
             [](Counter&, CallArgs& a) -> Variant {
                 int32_t old = a.Long(0);
                 // This write reaches the caller only when the argument was passed ByRef; a ByVal
                 // argument keeps its value.
                 a.Set(0, old * 2);
                 return old;
             }},
            {"Describe",
             {"Prefix", "Count", "Suffix"},
             [](Counter& c, CallArgs& a) -> Variant {
                 // Count defaults to the current value and Suffix to "!": with value 7,
                 // Describe(suffix "?", Prefix "n=") gives "n=" + "7" + "?" = "n=7?".
                 return a.String(0) + std::to_string(a.Long(1, c.value)) + a.String(2, "!");
             }},
            {"Fail",
             [](Counter&, CallArgs&) -> Variant { throw AutomationError(1234, "it broke", "Counter"); }},
        };
        return table;
    }
};

// A plain struct with no dispatch base; AsObject exposes it through Properties, which maps each
// name to a data member pointer.
struct Row {
    std::string Code;
    int16_t SCEType = 0;
    double Quantity = 0;
    static const PropertyTable<Row>& Properties() {
        static const PropertyTable<Row> t = {
            {"Code", &Row::Code}, {"SCEType", &Row::SCEType}, {"Quantity", &Row::Quantity}};
        return t;
    }
};

} // namespace

// Err() outlives each call and a success does not reset it, so each test starts and ends with a
// cleared record.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { Err().Clear(); }
    void TearDown() override { Err().Clear(); }
};

TEST_F(ObjectTest, MembersMatchWithoutRegardToCase) {
    Object o = MakeObject<Counter>();
    Let(o, "VALUE", 41);
    EXPECT_EQ(Get(o, "value"), Variant(41));
    EXPECT_EQ(Call(o, "vAlUe"), Variant(41));
    EXPECT_EQ(Err().Number, 0);
}

TEST_F(ObjectTest, ByReferenceArgumentsAreWrittenBack) {
    Object o = MakeObject<Counter>();
    Variant n = 21;
    Variant byValue = 5;
    // Twice returns the old value 21 and writes 21 * 2 = 42 back into n through the reference.
    EXPECT_EQ(Call(o, "Twice", {ByRef(n)}), Variant(21));
    EXPECT_EQ(n, Variant(42));
    Call(o, "Twice", {ByVal(byValue)});
    EXPECT_EQ(byValue, Variant(5));
}

TEST_F(ObjectTest, NamedArgumentsFindTheirParameter) {
    Object o = MakeObject<Counter>();
    Let(o, "Value", 7);
    // Named arguments match parameter names without regard to case, and "suffix" still finds
    // Suffix.
    EXPECT_EQ(Call(o, "Describe", {Named("suffix", "?"), Named("Prefix", "n=")}), Variant("n=7?"));
    EXPECT_EQ(Call(o, "Describe", {ByVal("a"), Named("Count", 3)}), Variant("a3!"));
    EXPECT_EQ(Err().Number, 0);
    // A named argument that matches no parameter makes the call fail with 448.
    Call(o, "Describe", {Named("Nope", 1)});
    EXPECT_EQ(Err().Number, 448);
}

TEST_F(ObjectTest, FailuresLandInTheErrorRecord) {
    Object o = MakeObject<Counter>();
    struct Case {
        Object target;
        const char* member;
        CallKind kind;
        int32_t number;
        const char* description;
    } cases[] = {
        {o, "NoSuchThing", CallKind::Method, 438, "Object doesn't support this property or method"},
        {Object(), "Value", CallKind::PropertyGet, 91, "Object variable or With block variable not set"},
        {o, "Label", CallKind::PropertyLet, 450, "Wrong number of arguments or invalid property assignment"},
        {o, "Fail", CallKind::Method, 1234, "it broke"},
        {o, "Value", CallKind::PropertyLet, 449, "Argument not optional"},
    };
    // Clearing before each case keeps an earlier failure from masking this one; every failed
    // Invoke returns Empty.
    for (const auto& c : cases) {
        Err().Clear();
        Variant result = Invoke(c.target, c.member, c.kind, {});
        EXPECT_TRUE(result.IsEmpty());
        EXPECT_EQ(Err().Number, c.number) << c.member;
        EXPECT_EQ(Err().Description, c.description) << c.member;
    }
    // A successful call does not clear an earlier error; callers clear it themselves.
    Err().Raise(5);
    Get(o, "Value");
    EXPECT_EQ(Err().Number, 5);
}

TEST_F(ObjectTest, ClassRegistryCreatesByProgId) {
    // The fields are prog id, class id, a second id, factory and a last, empty field;
    // FindClassById looks entries up by the first id.
    RegisterClass({"Test.Counter", "{11111111-2222-3333-4444-555555555555}",
                   "{66666666-7777-8888-9999-000000000000}", [] { return MakeObject<Counter>(); }, ""});
    // Prog ids match without regard to case, and each CreateObject runs the factory again, so a
    // and b are different objects.
    Object a = CreateObject("test.counter");
    ASSERT_FALSE(a.IsNothing());
    Object b = CreateObject("Test.Counter");
    EXPECT_FALSE(a == b);
    EXPECT_EQ(FindClassById("{11111111-2222-3333-4444-555555555555}")->progId, "Test.Counter");

    // A factory that throws and a factory that returns Nothing both yield 429, the same as an
    // unknown prog id.
    RegisterClass({"Test.Broken", "{0}", "{0}", []() -> Object { throw std::runtime_error("no"); }, ""});
    RegisterClass({"Test.Nothing", "{1}", "{1}", [] { return Object(); }, ""});
    for (const char* progId : {"Test.Unknown", "Test.Broken", "Test.Nothing"}) {
        Err().Clear();
        EXPECT_TRUE(CreateObject(progId).IsNothing());
        EXPECT_EQ(Err().Number, 429) << progId;
        EXPECT_EQ(Err().Description, "ActiveX component can't create object");
    }
    // Unregistering matches the prog id without regard to case too.
    UnregisterClass("TEST.COUNTER");
    Err().Clear();
    EXPECT_TRUE(CreateObject("Test.Counter").IsNothing());
    EXPECT_EQ(Err().Number, 429);
    UnregisterClass("Test.Broken");
    UnregisterClass("Test.Nothing");
}

TEST_F(ObjectTest, GetObjectUsesMonikersAndRunningObjects) {
    // The factory receives the full moniker text, so the label shows exactly what GetObject was
    // given.
    RegisterMoniker("java:", [](const std::string& m) {
        auto c = std::make_shared<Counter>();
        c->label = m;
        return Object(c);
    });
    // The "java:" prefix matches "JAVA:" without regard to case, while the text passed on keeps
    // its own case.
    Object d = GetObject("JAVA:java.util.Date");
    EXPECT_EQ(Get(d, "Label"), Variant("JAVA:java.util.Date"));
    Object running = MakeObject<Counter>();
    // GetObject finds a registered running object by its name, again without regard to case, and
    // returns that same object.
    RegisterActiveObject("Some.App", running);
    EXPECT_TRUE(GetObject("some.app") == running);
    RevokeActiveObject("Some.App");
    UnregisterMoniker("java:");
    Err().Clear();
    // Once the moniker is gone, the text resolves to nothing and the call records 432.
    EXPECT_TRUE(GetObject("java:java.util.Date").IsNothing());
    EXPECT_EQ(Err().Number, 432);
}

TEST_F(ObjectTest, RecordsAnswerByName) {
    auto row = std::make_shared<Row>();
    row->Code = "SCE01";
    row->SCEType = 3;
    Object o = AsObject(row);
    EXPECT_EQ(Get(o, "code"), Variant("SCE01"));
    // A field keeps its own type when read, so the int16_t field comes back as an Integer variant.
    EXPECT_EQ(Get(o, "SCETYPE"), Variant(int16_t(3)));
    // Assigned text is converted to the field's type: "2.5" becomes the double 2.5.
    Let(o, "Quantity", "2.5");
    EXPECT_DOUBLE_EQ(row->Quantity, 2.5);
    // Text that cannot become an int16_t records 13, Type mismatch.
    Let(o, "SCEType", "x");
    EXPECT_EQ(Err().Number, 13);
    Err().Clear();
    // An unknown field records 438, the same number as an unsupported member of a Counter.
    Get(o, "Missing");
    EXPECT_EQ(Err().Number, 438);
}

// Member names match without regard to the case of A to Z, and only of those.
TEST(MemberNames, MatchWithoutRegardToCaseOfLettersOnly) {
    // "@" and "`", and "[" and "{", differ by the same 0x20 bit as upper and lower case letters
    // do, so they catch any folding that is not limited to A to Z. The long names check that the
    // last character is compared too.
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"getProjectID", "GETPROJECTid", true},
        {"AZ", "az", true},
        {"za", "ZA", true},
        {"@", "`", false},
        {"[", "{", false},
        {"get", "gets", false},
        {"\xc3\xa4", "\xc3\x84", false},
        {"", "", true},
        {"a1_", "A1_", true},
        {"getMaterialCostPriceInSchedulingCurrency", "GETMATERIALCOSTPRICEINSCHEDULINGCURRENCY", true},
        {"getMaterialCostPriceInSchedulingCurrency", "getMaterialCostPriceInSchedulingCurrencY", true},
        {"getMaterialCostPriceInSchedulingCurrency", "getMaterialCostPriceInSchedulingCurrenc_", false},
        {"getMaterialCostPriceInSchedulingCurrency", "getMaterialCostPriceInSchedulingCurrenc", false},
        {"setScheduleLink@", "setScheduleLink`", false},
        {"setScheduleLinK", "setschedulelink", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NamesEqual(c.a, c.b), c.equal) << c.a << " / " << c.b;
        // Both argument orders are checked, so the comparison must be symmetric.
        EXPECT_EQ(NamesEqual(c.b, c.a), c.equal) << c.b << " / " << c.a;
        // An index of names finds a name under the same rule, whatever its length.
        NameIndex index;
        // A fresh index per case holds only c.a, so Find succeeds only when c.b matches c.a.
        index.Add(c.a, 1);
        EXPECT_EQ(index.Find(c.b) != nullptr, c.equal) << c.a << " / " << c.b;
    }
}
