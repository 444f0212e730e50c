#include "platform/middleware/Database.h"

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sqlite3.h>

namespace platform::middleware {

using platform::automation::Variant;
using platform::automation::VarType;

namespace {
bool Locked(int rc) {
    return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
}

// The library's words, with the cause where they do not say it: a disk that is full, and where.
// (The library reports a full disk as "database or disk is full", or, when a sync meets it, as "disk
// I/O error"; the free space of the database's folder tells which.)
std::string Said(sqlite3* db, std::string words) {
    if (!db || !((sqlite3_errcode(db) & 0xff) == SQLITE_FULL || sqlite3_system_errno(db) == ENOSPC)) return words;
    const char* file = sqlite3_db_filename(db, "main");
    const std::string folder = file && *file ? std::filesystem::path(file).parent_path().string() : std::string();
    struct statvfs space {};
    if (folder.empty() || ::statvfs(folder.c_str(), &space) != 0) return words;
    const unsigned long long free = static_cast<unsigned long long>(space.f_bavail) * space.f_frsize;
    if (sqlite3_system_errno(db) == ENOSPC || free < 1024 * 1024)
        words += " (the disk is full: no space left on the device of " + folder + ", " + std::to_string(free / 1024) +
                 " KB free)";
    return words;
}

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw DatabaseError(what + ": " + (db ? Said(db, sqlite3_errmsg(db)) : "out of memory"),
                        db && Locked(sqlite3_errcode(db)));
}

// A test switch for runs cut off at a known point: with KOVA_ERP_END_AFTER_WRITE=k the process ends
// abruptly (as a killed program does) right after the k-th write it committed to a backend.
void EndAfterWriteWhenAsked() {
    static const long endAfter = [] {
        const char* text = std::getenv("KOVA_ERP_END_AFTER_WRITE");
        return text ? std::atol(text) : 0L;
    }();
    static long written = 0;
    if (endAfter > 0 && ++written == endAfter) ::kill(::getpid(), SIGKILL);
}
} // namespace

Statement::~Statement() {
    if (!stmt_) return;
    // Reset ends the read the statement may still hold open, so that a statement kept idle never pins
    // an old view of the database.
    // (Its result only repeats a failure of the last step; the statement is reset all the same.)
    if (idle_ && idle_->size() < Database::kIdlePerText) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        idle_->push_back(stmt_);
        return;
    }
    sqlite3_finalize(stmt_);
}

Statement& Statement::Bind(int index, const Variant& value) {
    int rc = SQLITE_OK;
    switch (value.Type()) {
    case VarType::Empty:
    case VarType::Null: rc = sqlite3_bind_null(stmt_, index); break;
    case VarType::Boolean: rc = sqlite3_bind_int(stmt_, index, *value.Peek<bool>() ? 1 : 0); break;
    case VarType::Integer: rc = sqlite3_bind_int(stmt_, index, *value.Peek<int16_t>()); break;
    case VarType::Long: rc = sqlite3_bind_int(stmt_, index, *value.Peek<int32_t>()); break;
    case VarType::Single: rc = sqlite3_bind_double(stmt_, index, *value.Peek<float>()); break;
    case VarType::Double: rc = sqlite3_bind_double(stmt_, index, *value.Peek<double>()); break;
    case VarType::Currency:
        rc = sqlite3_bind_double(stmt_, index, value.Peek<platform::automation::Currency>()->ToDouble());
        break;
    case VarType::Date:
        rc = sqlite3_bind_double(stmt_, index, value.Peek<platform::automation::Date>()->Serial());
        break;
    case VarType::String: {
        const std::string& s = *value.Peek<std::string>();
        rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        break;
    }
    case VarType::Object: throw DatabaseError("an object cannot be stored");
    }
    if (rc != SQLITE_OK) Fail(db_, "bind");
    return *this;
}

Statement& Statement::BindAll(const std::vector<Variant>& values) {
    for (size_t i = 0; i < values.size(); ++i)
        Bind(static_cast<int>(i + 1), values[i]);
    return *this;
}

bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_, "step");
}

void Statement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}
std::string Statement::ColumnName(int i) const {
    const char* name = sqlite3_column_name(stmt_, i);
    return name ? name : "";
}
bool Statement::IsNull(int i) const {
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}
int64_t Statement::Int(int i) const {
    return sqlite3_column_int64(stmt_, i);
}
double Statement::Real(int i) const {
    return sqlite3_column_double(stmt_, i);
}
std::string Statement::Text(int i) const {
    const unsigned char* text = sqlite3_column_text(stmt_, i);
    if (!text) return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<size_t>(sqlite3_column_bytes(stmt_, i)));
}

Variant Statement::Value(int i) const {
    // The column's value is taken once and read as it is (a connection is used by one thread at a time),
    // rather than asked of the statement for its type and again for its contents: every record read
    // passes through here once per column.
    sqlite3_value* value = sqlite3_column_value(stmt_, i);
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL: return Variant();
    case SQLITE_INTEGER: {
        int64_t v = sqlite3_value_int64(value);
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            return Variant(static_cast<double>(v));
        return Variant(static_cast<int32_t>(v));
    }
    case SQLITE_FLOAT: return Variant(sqlite3_value_double(value));
    default: {
        const unsigned char* text = sqlite3_value_text(value);
        if (!text) return Variant(std::string());
        return Variant(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value))));
    }
    }
}

std::unique_ptr<Database> Database::Open(const std::filesystem::path& path, bool create) {
    // The library's own memory statistics take a lock at every allocation; nothing here reads them.
    // (This must come before the library's first use; later it is refused, and harmless.)
    static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    (void)configured;
    sqlite3* db = nullptr;
    // A connection is only ever used by the thread that holds it, so it needs no lock of its own.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = db ? Said(db, sqlite3_errmsg(db)) : "out of memory";
        // The library refuses a path longer than it takes without saying so.
        const sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        std::error_code ec;
        const size_t length = std::filesystem::absolute(path, ec).string().size();
        if ((rc & 0xff) == SQLITE_CANTOPEN && vfs && length >= static_cast<size_t>(vfs->mxPathname))
            message += " (its path is " + std::to_string(length) + " characters long; the database library takes " +
                       std::to_string(vfs->mxPathname - 1) + " at most)";
        sqlite3_close(db);
        throw DatabaseError("cannot open " + path.string() + ": " + message);
    }
    sqlite3_busy_timeout(db, 5000);
    std::unique_ptr<Database> opened(new Database(db, path));
    opened->Exec("PRAGMA foreign_keys = ON");
    // A write-ahead log with normal syncing: every commit is safe from a crash of the program, and the
    // many small commits of a large budget-line listing do not each wait for the disk.
    opened->Exec("PRAGMA journal_mode = WAL");
    opened->Exec("PRAGMA synchronous = NORMAL");
    // The log is copied into the database (and both wait for the disk) once it holds this many pages,
    // not at the library's usual thousand: a run that creates thousands of lines, one commit each, would
    // otherwise wait for the disk every few hundred lines.
    opened->Exec("PRAGMA wal_autocheckpoint = 16384");
    return opened;
}

Database::~Database() {
    sqlite3_finalize(dataVersion_);
    for (auto& [text, statements] : idle_)
        for (sqlite3_stmt* stmt : statements)
            sqlite3_finalize(stmt);
    sqlite3_close(db_);
}

void Database::Exec(const std::string& sql) {
    char* message = nullptr;
    if (const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message); rc != SQLITE_OK) {
        std::string text = Said(db_, message ? message : "unknown error");
        sqlite3_free(message);
        throw DatabaseError(text, Locked(rc));
    }
}

Statement Database::Prepare(const std::string& sql) {
    std::vector<sqlite3_stmt*>* idle = nullptr;
    if (auto found = idle_.find(sql); found != idle_.end())
        idle = &found->second;
    else if (idle_.size() < kKeptTexts)
        idle = &idle_[sql];
    if (idle && !idle->empty()) {
        sqlite3_stmt* stmt = idle->back();
        idle->pop_back();
        return Statement(db_, stmt, idle);
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        Fail(db_, "prepare");
    }
    return Statement(db_, stmt, idle);
}

int64_t Database::Run(const std::string& sql, const std::vector<Variant>& values) {
    Statement st = Prepare(sql);
    st.BindAll(values);
    while (st.Step()) {
    }
    return sqlite3_changes64(db_);
}

Variant Database::Scalar(const std::string& sql, const std::vector<Variant>& values) {
    Statement st = Prepare(sql);
    st.BindAll(values);
    if (!st.Step()) return Variant();
    return st.Value(0);
}

bool Database::InTransaction() const {
    return sqlite3_get_autocommit(db_) == 0;
}

// The statements that begin and end transactions are kept compiled as any other.
void Database::ExecKept(const std::string& sql) {
    Statement st = Prepare(sql);
    try {
        while (st.Step()) {
        }
    } catch (const DatabaseError& e) {
        const char* message = sqlite3_errmsg(db_);
        throw DatabaseError(Said(db_, message ? message : "unknown error"), e.locked);
    }
}

Database::Transaction::Transaction(Database& db) : db_(db) {
    if (BeforeWrite()) BeforeWrite()();
    db_.ExecKept("BEGIN IMMEDIATE");
}

Database::Transaction::~Transaction() {
    if (!done_) {
        try {
            if (db_.InTransaction()) db_.ExecKept("ROLLBACK");
        } catch (...) {
        }
    }
}

namespace {
volatile sig_atomic_t committedWrites = 0;
}

int CommittedWrites() {
    return committedWrites;
}

int64_t Database::CacheUsed() const {
    int used = 0, highest = 0;
    return sqlite3_db_status(db_, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK ? used : 0;
}

int64_t Database::DataVersion() {
    if (!dataVersion_ && sqlite3_prepare_v2(db_, "PRAGMA data_version", -1, &dataVersion_, nullptr) != SQLITE_OK) {
        sqlite3_finalize(dataVersion_);
        dataVersion_ = nullptr;
        Fail(db_, "prepare");
    }
    // Reset at once, also after a failure (said first), so that the statement never holds a read open.
    if (sqlite3_step(dataVersion_) != SQLITE_ROW) {
        try {
            Fail(db_, "data_version");
        } catch (...) {
            sqlite3_reset(dataVersion_);
            throw;
        }
    }
    const int64_t version = sqlite3_column_int64(dataVersion_, 0);
    sqlite3_reset(dataVersion_);
    return version;
}

int64_t Database::RowsChanged() const {
    return sqlite3_total_changes64(db_);
}

void Database::TrimCache(int64_t most) {
    if (CacheUsed() > most) sqlite3_db_release_memory(db_);
}

std::function<void()>& BeforeWrite() {
    static std::function<void()> hook;
    return hook;
}

void Database::Transaction::Commit() {
    db_.ExecKept("COMMIT");
    done_ = true;
    committedWrites = committedWrites + 1;
    EndAfterWriteWhenAsked();
}

} // namespace platform::middleware
