/*
 * Tests the shared manager machinery through a small writable manager over obs_element, covering
 * reading and tracking, staged Add and Remove, synchronize as a single write, releaseAll, the
 * shared members and what a manager refuses, an unusable backend, name lookup on entity kinds, and
 * generated codes. Each ManagerTest has a fresh TestBackend seeded with two OBS elements and a new
 * ElementManager. The tests open a separate connection with erp.Open() to see only what has
 * reached the database. Calls report failures through Err(), which the tests read and then clear
 * before the next expected failure.
 */
#include "platform/middleware/Manager.h"

#include <gtest/gtest.h>

#include "platform/automation/ClassRegistry.h"
#include "platform/middleware/Codes.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/Paging.h"
#include "platform/middleware/TestBackend.h"

using namespace platform::automation;
using namespace platform::middleware;

namespace {

// A small writable manager over the OBS table, the way a later manager uses the shared machinery:
// `Show(id)` reads and tracks an element, `New()` gives one to fill and `Add`.
const EntityKind& ElementKind() {
    // The kind is a function-local static, so every record and Accepts share one address. Scratch
    // has an empty column, so its value lives only on the record, as
    // SharedMembersAndWhatAManagerRefuses checks.
    static const EntityKind kind{
        "Test.Element",
        "obs_element",
        {
            {"ID", "element_id", FieldType::Text, {"getID"}, {"setID"}, true},
            {"Parent", "parent_id", FieldType::Text, {"getParent"}, {"setParent"}},
            {"Description", "description", FieldType::Text, {"getDescription"}, {"setDescription"}},
            {"Scratch", "", FieldType::Long, {"getScratch"}, {"setScratch"}},
        }};
    return kind;
}

class ElementManager : public ManagerOf<ElementManager> {
public:
    ElementManager() : ManagerOf("Test.ElementManager") {}
    static const MemberTable<ElementManager>& Members() {
        static const MemberTable<ElementManager> table = {
            {"Show",
             [](ElementManager& m, CallArgs& a) -> Variant {
                 // Show looks the element up by element_id. An unknown id gives an empty Object
                 // and tracks nothing. A found record is tracked, so later setter calls on it are
                 // written by synchronize.
                 auto found =
                     LoadEntities(m.Db(), ElementKind(), "element_id = ?", {a.String(0)}, "", m.progId());
                 if (found.empty()) return Variant(Object());
                 m.Track(found.front());
                 return Variant(Object(found.front()));
             }},
            {"New",
             [](ElementManager& m, CallArgs&) -> Variant {
                 // A new record is neither loaded nor tracked; it reaches the database only after
                 // it is given to Add and synchronize runs.
                 return Variant(Object(std::make_shared<Entity>(ElementKind(), m.progId())));
             }},
        };
        return table;
    }

protected:
    // The kinds are compared by address, not by name or table. A different EntityKind over the
    // same table, like otherKind below, is refused.
    bool Accepts(const EntityKind& kind) const override { return &kind == &ElementKind(); }
    void ApplyInsert(Database& db, Entity& e) override {
        // This check runs during synchronize, not during Add. Its failure aborts the whole unit of
        // work, as SynchronizeIsAllOrNothing shows.
        if (e.Text("Description").empty())
            throw Failure(failures::Refused, "An element needs a description.");
        InsertEntity(db, e);
    }
};

// Turns a result that holds no Object, such as a failed call, into an empty Object, so the callers
// need no check.
Object ObjectOf(const Variant& v) {
    auto o = v.Peek<Object>();
    return o ? *o : Object();
}

// Reads through the given connection, bypassing the manager, to show what is actually stored.
std::string DescriptionIn(Database& db, const std::string& id) {
    return CStr(db.Scalar("SELECT description FROM obs_element WHERE element_id = ?", {id}));
}

} // namespace

class ManagerTest : public ::testing::Test {
protected:
    // Two rows are seeded: ROOT ("Company") and A ("Design", parent ROOT).
    TestBackend erp{R"({"obs": [{"id": "ROOT", "description": "Company"}, {"id": "A", "parent": "ROOT",
                        "description": "Design"}]})"};
    Object manager = MakeObject<ElementManager>();
    Object Show(const char* id) { return ObjectOf(Call(manager, "Show", {ByVal(id)})); }
};

// Both a setter change on a read record and an added record stay in memory until synchronize.
// Afterwards the added record is tracked, so a second setter change is written by the next
// synchronize.
TEST_F(ManagerTest, SettersAndAddReachTheBackendOnlyAtSynchronize) {
    Object root = Show("ROOT");
    Call(root, "setDescription", {ByVal("Head office")});
    Object added = ObjectOf(Call(manager, "New"));
    Call(added, "setID", {ByVal("B")});
    Call(added, "setParent", {ByVal("ROOT")});
    Call(added, "setDescription", {ByVal("Build")});
    Variant addedRef(added);
    Call(manager, "Add", {ByRef(addedRef)});
    // The connection is opened before synchronize and reused after it, so the later checks see the
    // newly committed rows through it.
    auto db = erp.Open();
    EXPECT_EQ(DescriptionIn(*db, "ROOT"), "Company");
    EXPECT_TRUE(db->Scalar("SELECT 1 FROM obs_element WHERE element_id = 'B'").IsEmpty());

    Call(manager, "synchronize");
    // ASSERT stops the test here, so the following checks never report the consequences of a
    // failed synchronize.
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(DescriptionIn(*db, "ROOT"), "Head office");
    EXPECT_EQ(DescriptionIn(*db, "B"), "Build");
    EXPECT_EQ(CStr(Call(added, "getParent")), "ROOT");

    // After synchronize the added record is tracked like a read one.
    Call(added, "setDescription", {ByVal("Construction")});
    Call(manager, "synchronize");
    EXPECT_EQ(DescriptionIn(*db, "B"), "Construction");
}

// The tracked rename and the insert refused by ApplyInsert fall in one unit of work, so the rename
// is not stored either. The error's Source is the manager's progId, and its text is wrapped in a
// MessageDescription element.
TEST_F(ManagerTest, SynchronizeIsAllOrNothing) {
    Object root = Show("ROOT");
    Call(root, "setDescription", {ByVal("Renamed")});
    Object refused = ObjectOf(Call(manager, "New"));
    Call(refused, "setID", {ByVal("C")});
    Variant ref(refused);
    Call(manager, "Add", {ByRef(ref)});
    Call(manager, "synchronize");
    EXPECT_EQ(Err().Number, failures::Refused);
    EXPECT_EQ(Err().Source, "Test.ElementManager");
    EXPECT_NE(
        Err().Description.find("<MessageDescription>An element needs a description.</MessageDescription>"),
        std::string::npos);
    auto db = erp.Open();
    EXPECT_EQ(DescriptionIn(*db, "ROOT"), "Company")
        << "the setter change was rolled back with the refused insert";
    Err().Clear();
    // The failed working set has been dropped, so there is nothing left to write and this
    // synchronize succeeds.
    Call(manager, "synchronize");
    EXPECT_EQ(Err().Number, 0) << "a failed unit of work is forgotten";
}

// releaseAll drops the tracked edit, so the following synchronize writes nothing. Remove then
// deletes the re-read row. Removing the same record a second time fails with NotFound.
TEST_F(ManagerTest, ReleaseAllForgetsTheWorkingSetAndRemoveDeletes) {
    Object a = Show("A");
    Call(a, "setDescription", {ByVal("Lost")});
    Call(manager, "releaseAll");
    Call(manager, "synchronize");
    auto db = erp.Open();
    EXPECT_EQ(DescriptionIn(*db, "A"), "Design");

    Variant ref(Show("A"));
    Call(manager, "Remove", {ByRef(ref)});
    Call(manager, "synchronize");
    EXPECT_TRUE(db->Scalar("SELECT 1 FROM obs_element WHERE element_id = 'A'").IsEmpty());
    Call(manager, "Remove", {ByRef(ref)});
    EXPECT_EQ(Err().Number, failures::NotFound) << "a removed record cannot be removed again";
}

TEST_F(ManagerTest, SharedMembersAndWhatAManagerRefuses) {
    // The member name is matched regardless of case, while the backend name is returned exactly as
    // set, spaces included.
    SetDefaultBackendName("  DEMO ");
    EXPECT_EQ(CStr(Call(manager, "GETCURRENTBACKEND")), "  DEMO ") << "the name comes as configured";
    // The same table with a different kind object fails Accepts and gives failures::NotSupported.
    // An unknown member instead gives the automation layer's own NotSupported.
    static const EntityKind otherKind{"Test.Other", "obs_element", {}};
    Variant ref(Object(std::make_shared<Entity>(otherKind, "x")));
    Call(manager, "Add", {ByRef(ref)});
    EXPECT_EQ(Err().Number, failures::NotSupported);
    Err().Clear();
    Call(manager, "noSuchMember");
    EXPECT_EQ(Err().Number, platform::automation::errors::NotSupported);
    Err().Clear();

    Object fresh = ObjectOf(Call(manager, "New"));
    // Scratch is a Long field: a 16-bit 3 is set and read back as a 32-bit 3.
    Call(fresh, "setScratch", {ByVal(int16_t(3))});
    EXPECT_EQ(Call(fresh, "getScratch"), Variant(int32_t(3)))
        << "a value that is not stored is kept on the record";
}

// With the backend marked not started, Db() fails when Show needs it, but getCurrentBackend still
// answers without opening the backend.
TEST_F(ManagerTest, ManagersFailWhenTheBackendCannotBeUsed) {
    erp.Config().started = false;
    erp.Save();
    Call(manager, "Show", {ByVal("ROOT")});
    EXPECT_EQ(Err().Number, failures::BackendNotAvailable);
    EXPECT_NE(Err().Description.find("not started"), std::string::npos);
    Err().Clear();
    EXPECT_EQ(CStr(Call(manager, "getCurrentBackend")), "DEMO") << "the adapter still names its backend";
    EXPECT_EQ(Err().Number, 0);
}

// A record answers its getters and setters by name, whatever the case, the first field that names a
// call winning; a kind whose fields were added to after a record answered (a copy given one more field)
// answers the new one too.
TEST(EntityNames, ARecordAnswersByNameAndAKindGrownSinceItsFirstUse) {
    // Both fields list getShared, so the first field, A, answers it and "one" comes back. The
    // names SETA, setb and geta show that the case of a name is ignored.
    EntityKind kind{"Test.Named", "", {
        {"A", "", FieldType::Text, {"getA", "getShared"}, {"setA"}},
        {"B", "", FieldType::Text, {"getB", "getShared"}, {"setB"}},
    }};
    // The reserved room lets the push_back further down add D without moving the list, which the
    // ASSERT checks before the rest depends on it.
    kind.fields.reserve(8); // room to grow in place below
    auto a = std::make_shared<Entity>(kind, "test");
    Object first(a);
    Let(first, "SETA", Variant(std::string("one")));
    Call(first, "setb", {ByVal(Variant(std::string("two")))});
    EXPECT_EQ(CStr(Get(first, "geta")), "one");
    EXPECT_EQ(CStr(Get(first, "getShared")), "one");
    EXPECT_EQ(kind.FieldIndex("b"), 1);
    EXPECT_EQ(kind.FieldIndex("C"), -1);
    // The copy grows on its own, so a record of the first kind still fails on getC.
    EntityKind copy = kind;
    copy.fields.push_back({"C", "", FieldType::Text, {"getC"}, {"setC"}});
    auto c = std::make_shared<Entity>(copy, "test");
    Object second(c);
    Let(second, "setC", Variant(std::string("three")));
    EXPECT_EQ(CStr(Get(second, "getC")), "three");
    EXPECT_EQ(copy.FieldIndex("C"), 2);
    Err().Clear();
    Get(first, "getC");
    EXPECT_NE(Err().Number, 0) << "the first kind has no field C";
    Err().Clear();
    // Grown in place, its list not moved.
    const Field* before = kind.fields.data();
    // A record of the first kind was used before D was added; a record made afterwards still
    // answers setD and getD.
    kind.fields.push_back({"D", "", FieldType::Text, {"getD"}, {"setD"}});
    ASSERT_EQ(kind.fields.data(), before);
    EXPECT_EQ(kind.FieldIndex("D"), 2);
    auto d = std::make_shared<Entity>(kind, "test");
    Object third(d);
    Let(third, "setD", Variant(std::string("four")));
    EXPECT_EQ(CStr(Get(third, "getD")), "four");
    EXPECT_EQ(Err().Number, 0);
}

// The prefix loses its non-alphanumerics ("DES_IGN.X" becomes "DESIGNX") and gets a counter
// number. The predicate marks DESIGNX2 as taken, so number 2 is skipped. An empty prefix gives
// "CE1". Within 8 characters, the tenth code for "ABCDEFGH" needs two digits, so the prefix is cut
// to six: "ABCDEF10".
TEST_F(ManagerTest, GeneratedCodesAreDeterministicShortAndFree) {
    auto db = erp.Open();
    std::vector<std::string> codes;
    for (int i = 0; i < 3; ++i)
        codes.push_back(
            GenerateCode(*db, "DES_IGN.X", 8, [](const std::string& c) { return c == "DESIGNX2"; }));
    EXPECT_EQ(codes, (std::vector<std::string>{"DESIGNX1", "DESIGNX3", "DESIGNX4"}));
    EXPECT_EQ(GenerateCode(*db, "", 8, nullptr), "CE1");
    for (int i = 0; i < 9; ++i)
        GenerateCode(*db, "ABCDEFGH", 8, nullptr);
    EXPECT_EQ(GenerateCode(*db, "ABCDEFGH", 8, nullptr), "ABCDEF10") << "the prefix gives way to the number";

    // The counters are kept in each backend's own database, so a second backend gives DESIGNX1
    // again.
    TestBackend other{"{}", "OTHER"};
    auto otherDb = other.Open();
    EXPECT_EQ(GenerateCode(*otherDb, "DES_IGN.X", 8, nullptr), "DESIGNX1") << "a new backend starts again";
}
