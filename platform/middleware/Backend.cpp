#include "platform/middleware/Backend.h"
#include "platform/middleware/ConnectionPool.h"

#include <sys/stat.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/middleware/Errors.h"
#include "platform/middleware/Schema.h"
#include "platform/os/Registry.h"

namespace platform::middleware {

namespace {

// A client process keeps one connection to each backend database it uses open for its life, as a
// client of the real backend server keeps its connection: the managers' own connections then come
// and go without the last one's close checkpointing and removing the write-ahead log each time,
// which made a run of thousands of manager calls spend most of its time in the file system.
// A database file that is gone or replaced (the tests lay out a new one at each start) lets its
// connection go.
struct KeptConnection {
    std::unique_ptr<Database> db;
    dev_t device = 0;
    ino_t inode = 0;
};

bool FileIdentity(const std::filesystem::path& path, dev_t& device, ino_t& inode) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

void KeepConnectionTo(const std::filesystem::path& path) {
    static std::mutex lock;
    static std::map<std::filesystem::path, KeptConnection> kept;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = kept.begin(); it != kept.end();) {
        dev_t device = 0;
        ino_t inode = 0;
        const bool same = FileIdentity(it->first, device, inode) && device == it->second.device &&
                          inode == it->second.inode;
        it = same ? std::next(it) : kept.erase(it);
    }
    if (kept.count(path)) return;
    KeptConnection connection;
    if (!FileIdentity(path, connection.device, connection.inode)) return;
    try {
        connection.db = Database::Open(path, false);
    } catch (const DatabaseError&) {
        return; // the caller's own connection reports what is wrong
    }
    kept.emplace(path, std::move(connection));
}

// Connections that ended sessions gave back, by database file: a manager takes one instead of opening
// its own (and reading the database's schema again), as the middleware's pooled objects do. A file
// that is gone, replaced or changed outside the connections' log since lets its connections go: a new
// file may take the inode of a removed one, never its change time as well.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    timespec changed{};
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};
bool StampOf(const std::filesystem::path& path, FileStamp& stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    stamp = {info.st_dev, info.st_ino, info.st_ctim};
    return true;
}
// An idle connection: its file is the connection's own path, compared as text (a path spelled otherwise
// only opens a connection of its own).
struct PooledConnection {
    std::unique_ptr<Database> db;
    FileStamp stamp;
    const std::string& file() const { return db->path().native(); }
};
// The connection last taken from the pool, with the look at its file that let it go and the rows it had
// changed then: given back with no row changed since, it has not written the file, and that look still
// says which file it belongs to (a file replaced meanwhile fails the next taker's look as well), so it
// goes back without another. Any other connection given back is looked at as before (one dropped
// without going back may leave its place to a new one at the same address: the file's name tells the
// look is of the same file, and one of it older than the connection only lets it go at the next take).
struct LentConnection {
    const Database* db = nullptr;
    std::string file;
    FileStamp stamp;
    int64_t rowsChanged = 0;
};
// Managers held in the program's globals go at its exit, after the pool: they close their connections
// themselves then.
bool& PoolGone() {
    static bool gone = false;
    return gone;
}
struct ConnectionPool {
    std::mutex lock;
    std::vector<PooledConnection> idle; // a few: at most kMostPerFile for each file
    LentConnection lent;
    static constexpr size_t kMostPerFile = 4;
    static constexpr int64_t kMostCachedIdle = 256 << 10;
    ~ConnectionPool() { PoolGone() = true; }
};
ConnectionPool& Pool() {
    static ConnectionPool pool;
    return pool;
}

} // namespace

std::unique_ptr<Database> TakePooledConnection(const std::filesystem::path& path) {
    FileStamp now;
    if (PoolGone() || !StampOf(path, now)) return nullptr;
    ConnectionPool& pool = Pool();
    std::lock_guard<std::mutex> guard(pool.lock);
    const std::string& file = path.native();
    // The last given back first: its pages are the ones read last.
    for (size_t i = pool.idle.size(); i-- > 0;) {
        if (pool.idle[i].file() != file) continue;
        if (!(pool.idle[i].stamp == now)) {
            pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        std::unique_ptr<Database> db = std::move(pool.idle[i].db);
        pool.idle.erase(pool.idle.begin() + static_cast<std::ptrdiff_t>(i));
        pool.lent.db = db.get();
        pool.lent.file.assign(file); // the name's room is kept from one take to the next
        pool.lent.stamp = now;
        pool.lent.rowsChanged = db->RowsChanged();
        return db;
    }
    return nullptr;
}

void GiveBackConnection(std::unique_ptr<Database> db) {
    if (!db || PoolGone()) return;
    ConnectionPool& pool = Pool();
    PooledConnection pooled;
    bool looked = false;
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        if (pool.lent.db == db.get()) {
            looked = pool.lent.rowsChanged == db->RowsChanged() && pool.lent.file == db->path().native();
            pooled.stamp = pool.lent.stamp;
            pool.lent.db = nullptr;
        }
    }
    if (!looked && !StampOf(db->path(), pooled.stamp)) return;
    // A transaction left open by a failed call is not handed on to the next manager.
    try {
        if (db->InTransaction()) db->ExecKept("ROLLBACK");
    } catch (const DatabaseError&) {
        return; // a connection that cannot end its transaction is not handed on
    }
    const std::string& file = db->path().native();
    std::lock_guard<std::mutex> guard(pool.lock);
    // Connections to files that are gone or replaced are let go, whichever file they belong to (those of
    // this connection's file by the look this one goes back with).
    size_t sameFile = 0;
    for (auto it = pool.idle.begin(); it != pool.idle.end();) {
        FileStamp now;
        const bool mine = it->file() == file;
        const bool current = mine ? it->stamp == pooled.stamp : StampOf(it->db->path(), now) && now == it->stamp;
        if (!current) {
            it = pool.idle.erase(it);
            continue;
        }
        sameFile += mine ? 1 : 0;
        ++it;
    }
    if (sameFile >= ConnectionPool::kMostPerFile) return;
    // An idle connection keeps few pages: what a long listing read stays in memory for nothing (a write
    // by another connection makes the library read them again anyway), while the pages every call
    // reads stay warm.
    db->TrimCache(ConnectionPool::kMostCachedIdle);
    pooled.db = std::move(db);
    pool.idle.push_back(std::move(pooled));
}

std::optional<BackendConfig> MaintainedDefaultBackend() {
    auto config = FindBackend(DefaultBackendName());
    if (!config || !config->maintained) return std::nullopt;
    return config;
}

std::unique_ptr<Database> OpenBackendDatabase(const BackendConfig& config) {
    auto db = Database::Open(DatabasePath(config), false);
    EnsureSchema(*db);
    return db;
}

namespace {

// The default backend as last resolved, for as long as the registry stays as it was then: a command
// makes a manager for every call of the library, and a client of the real middleware holds its session
// for the whole command instead of looking the backend up again each time.
struct ResolvedBackend {
    uint64_t registry = 0; // RegistryGeneration() when resolved
    BackendConfig config;
    std::filesystem::path file;
};
std::mutex resolvedLock;
std::shared_ptr<const ResolvedBackend> resolved; // none yet

} // namespace

Session OpenDefaultBackend() {
    // While the registry is as it was, a connection to the file as it was then (the same file, not
    // changed outside the connections since: see TakePooledConnection) needs no new checks.
    const uint64_t registry = platform::os::RegistryGeneration();
    if (registry != 0) {
        std::unique_lock<std::mutex> guard(resolvedLock);
        if (resolved && resolved->registry == registry) {
            const std::shared_ptr<const ResolvedBackend> known = resolved;
            guard.unlock();
            if (std::unique_ptr<Database> db = TakePooledConnection(known->file)) return Session{known->config, std::move(db)};
        }
    }
    std::string name = TrimBlanks(DefaultBackendName());
    if (name.empty())
        throw Failure(failures::BackendNotAvailable,
                      "No default backend is maintained in the Meridane Adapter.");
    auto config = FindBackend(name);
    if (!config || !config->maintained)
        throw Failure(failures::BackendNotAvailable,
                      "The backend " + name + " is not maintained in the Meridane Adapter.");
    if (!config->started)
        throw Failure(failures::BackendNotAvailable,
                      "The business component " + name + " is not started in the backend server.");
    // What keeps the file from serving, said as the owner of the machine can mend it.
    const std::filesystem::path file = DatabasePath(*config);
    std::error_code ec;
    std::string why;
    if (!std::filesystem::exists(file, ec))
        why = "the file " + file.string() + " does not exist";
    else if (std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) == 0 && !ec)
        why = "the file " + file.string() + " is empty";
    else if ((std::filesystem::status(file, ec).permissions() &
              (std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
               std::filesystem::perms::others_write)) == std::filesystem::perms::none)
        why = "the file " + file.string() + " is read-only";
    if (!why.empty())
        throw Failure(failures::BackendNotAvailable, "The database of the backend " + name + " cannot be opened: " + why);
    try {
        std::unique_ptr<Database> db = TakePooledConnection(DatabasePath(*config));
        if (!db) db = OpenBackendDatabase(*config);
        Session session{*config, std::move(db)};
        KeepConnectionTo(session.db->path());
        if (registry != 0 && platform::os::RegistryGeneration() == registry) {
            std::lock_guard<std::mutex> guard(resolvedLock);
            resolved = std::make_shared<const ResolvedBackend>(ResolvedBackend{registry, *config, DatabasePath(*config)});
        }
        return session;
    } catch (const DatabaseError& e) {
        throw Failure(failures::BackendNotAvailable,
                      "The database of the backend " + name + " cannot be opened: " + e.what());
    }
}

} // namespace platform::middleware
