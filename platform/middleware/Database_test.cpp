#include "platform/middleware/Database.h"
#include "platform/middleware/ConnectionPool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using platform::automation::Variant;
using namespace platform::middleware;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "kova-db-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ / "test.db";
        db_ = Database::Open(file_, true);
        db_->Exec("CREATE TABLE t (v INTEGER PRIMARY KEY)");
        for (int v : {1, 2, 3})
            db_->Run("INSERT INTO t (v) VALUES (?)", {Variant(v)});
    }
    void TearDown() override {
        db_.reset();
        std::filesystem::remove_all(folder_);
    }
    static int Count(Database& db) {
        Variant n = db.Scalar("SELECT count(*) FROM t");
        return n.Peek<int32_t>() ? *n.Peek<int32_t>() : -1;
    }

    std::filesystem::path folder_, file_;
    std::unique_ptr<Database> db_;
};

// A statement given up before its last row is used again from its first, and the connection does not
// keep reading the database as it was when that statement began.
TEST_F(DatabaseTest, AStatementLetGoHalfwayStartsAgainAndHoldsNoOldView) {
    const std::string sql = "SELECT v FROM t ORDER BY v";
    {
        Statement st = db_->Prepare(sql);
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Int(0), 1);
    }
    auto other = Database::Open(file_, false);
    other->Run("INSERT INTO t (v) VALUES (?)", {Variant(4)});
    EXPECT_EQ(Count(*db_), 4);

    Statement again = db_->Prepare(sql);
    std::vector<int64_t> seen;
    while (again.Step())
        seen.push_back(again.Int(0));
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 3, 4}));
}

// A connection given back to the pool keeps the pages a long listing read only up to a bound (the
// command that read them may end with a save that needs the memory); one that read a few keeps them
// for the next call, which would read them again at once.
TEST_F(DatabaseTest, AnIdlePooledConnectionKeepsFewPages) {
    db_->Exec("CREATE TABLE big (k INTEGER PRIMARY KEY, text TEXT)");
    db_->Exec("BEGIN");
    for (int k = 0; k < 4000; ++k) db_->Run("INSERT INTO big (k, text) VALUES (?, ?)", {Variant(k), Variant(std::string(400, 'x'))});
    db_->Exec("COMMIT");
    struct Case {
        const char* read;
        bool trimmed;
    } cases[] = {
        {"SELECT count(*) FROM big WHERE length(text) > 0", true}, // every page of the table
        {"SELECT text FROM big WHERE k = 17", false},              // a few pages
    };
    for (const Case& c : cases) {
        std::unique_ptr<Database> db = Database::Open(file_, false);
        db->Scalar(c.read);
        const int64_t read = db->CacheUsed();
        ASSERT_GT(read, 0) << c.read;
        GiveBackConnection(std::move(db));
        std::unique_ptr<Database> pooled = TakePooledConnection(file_);
        ASSERT_TRUE(pooled) << c.read;
        if (c.trimmed) {
            EXPECT_GT(read, 1 << 20) << c.read;
            EXPECT_LE(pooled->CacheUsed(), 256 << 10) << c.read;
        } else {
            EXPECT_EQ(pooled->CacheUsed(), read) << c.read;
        }
    }
}

// A pooled connection goes to the next taker only while its file is the one it was opened on: a file
// another program wrote anew in its place, or removed, lets it go, whether that happened while the
// connection was idle or while a manager held it; the connection's own writes, into the file too, keep it.
TEST_F(DatabaseTest, APooledConnectionIsHandedOnOnlyWhileItsFileIsTheSame) {
    const auto make = [](const std::filesystem::path& file, int rows) {
        std::unique_ptr<Database> db = Database::Open(file, true);
        db->Exec("CREATE TABLE t (v INTEGER PRIMARY KEY)");
        for (int v = 1; v <= rows; ++v)
            db->Run("INSERT INTO t (v) VALUES (?)", {Variant(v)});
    };
    const auto replace = [&](const std::filesystem::path& file) {
        const std::filesystem::path written = file.string() + ".new";
        make(written, 1);
        std::filesystem::rename(written, file);
    };
    enum class Change { None, OwnWrite, ReplacedWhileIdle, ReplacedWhileHeld, RemovedWhileHeld };
    struct Case {
        const char* name;
        Change change;
        bool handedOn;
    } cases[] = {
        {"untouched", Change::None, true},
        {"written by the connection itself", Change::OwnWrite, true},
        {"replaced while idle", Change::ReplacedWhileIdle, false},
        {"replaced while held", Change::ReplacedWhileHeld, false},
        {"removed while held", Change::RemovedWhileHeld, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder_ / ("case" + std::to_string(++n) + ".db");
        make(file, 3);
        GiveBackConnection(Database::Open(file, false));
        std::unique_ptr<Database> held = TakePooledConnection(file);
        ASSERT_TRUE(held);
        const Database* was = held.get();
        EXPECT_EQ(Count(*held), 3);
        if (c.change == Change::OwnWrite) {
            held->Run("INSERT INTO t (v) VALUES (?)", {Variant(4)});
            held->Exec("PRAGMA wal_checkpoint(TRUNCATE)"); // the file itself written, as a long run's commits do
        }
        if (c.change == Change::ReplacedWhileHeld) replace(file);
        if (c.change == Change::RemovedWhileHeld) std::filesystem::remove(file);
        GiveBackConnection(std::move(held));
        if (c.change == Change::ReplacedWhileIdle) replace(file);
        std::unique_ptr<Database> next = TakePooledConnection(file);
        if (c.handedOn) {
            ASSERT_EQ(next.get(), was);
            EXPECT_EQ(Count(*next), c.change == Change::OwnWrite ? 4 : 3);
        } else {
            EXPECT_FALSE(next);
        }
    }
}

TEST_F(DatabaseTest, AStatementUsedAgainHasNoValuesLeftBound) {
    EXPECT_EQ(*db_->Scalar("SELECT ?", {Variant(7)}).Peek<int32_t>(), 7);
    Statement st = db_->Prepare("SELECT ?");
    ASSERT_TRUE(st.Step());
    EXPECT_TRUE(st.IsNull(0));
}

// The same text asked for while a statement of it is still stepping gets a statement of its own.
TEST_F(DatabaseTest, TheSameTextNestedStepsOnItsOwn) {
    const std::string sql = "SELECT v FROM t WHERE v > ? ORDER BY v";
    Statement outer = db_->Prepare(sql);
    outer.Bind(1, Variant(0));
    std::vector<std::pair<int64_t, int64_t>> pairs;
    while (outer.Step()) {
        Statement inner = db_->Prepare(sql);
        inner.Bind(1, Variant(static_cast<int32_t>(outer.Int(0))));
        pairs.emplace_back(outer.Int(0), inner.Step() ? inner.Int(0) : 0);
    }
    EXPECT_EQ(pairs, (std::vector<std::pair<int64_t, int64_t>>{{1, 2}, {2, 3}, {3, 0}}));
}

// A statement that failed is not handed out in its failed state, and one kept across a change of the
// table's layout reads the new table.
TEST_F(DatabaseTest, KeptStatementsSurviveAFailureAndATableMadeAnew) {
    try {
        db_->Prepare("SELECT v FROM nowhere");
        ADD_FAILURE() << "a statement on a missing table was prepared";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "prepare: no such table: nowhere");
    }
    const std::string insert = "INSERT INTO t (v) VALUES (?)";
    EXPECT_THROW(db_->Run(insert, {Variant(2)}), DatabaseError);
    EXPECT_EQ(db_->Run(insert, {Variant(5)}), 1);
    EXPECT_EQ(Count(*db_), 4);

    db_->Exec("DROP TABLE t; CREATE TABLE t (v INTEGER PRIMARY KEY, w TEXT); INSERT INTO t VALUES (9, 'x')");
    EXPECT_EQ(Count(*db_), 1);
    EXPECT_EQ(db_->Run(insert, {Variant(10)}), 1);
    EXPECT_EQ(Count(*db_), 2);
}

} // namespace

namespace {

// The data version changes with another connection's commits only, and asking for it leaves no read open
// (another connection can still copy the whole log into the file and empty it).
TEST_F(DatabaseTest, TheDataVersionChangesWithAnotherConnectionsCommitsAndHoldsNoRead) {
    std::unique_ptr<Database> other = Database::Open(file_, false);
    auto emptiedLog = [&] { // wal_checkpoint(TRUNCATE) answers 0 first where no reader held it back
        Variant busy = other->Scalar("PRAGMA wal_checkpoint(TRUNCATE)");
        return busy.Peek<int32_t>() && *busy.Peek<int32_t>() == 0;
    };
    db_->DataVersion();
    EXPECT_TRUE(emptiedLog()); // which is another connection's change of the file
    const int64_t first = db_->DataVersion();
    EXPECT_EQ(db_->DataVersion(), first);
    {
        Database::Transaction tx(*db_);
        db_->Run("INSERT INTO t (v) VALUES (10)");
        tx.Commit();
    }
    EXPECT_EQ(db_->DataVersion(), first);
    {
        Database::Transaction tx(*other);
        other->Run("INSERT INTO t (v) VALUES (11)");
        tx.Commit();
    }
    const int64_t second = db_->DataVersion();
    EXPECT_NE(second, first);
    EXPECT_EQ(db_->DataVersion(), second);
    EXPECT_TRUE(emptiedLog());
    EXPECT_EQ(Count(*db_), 5);
}

} // namespace
