/*
 * Defines the backend's SQLite schema, with its tables and indexes on space-trimmed keys, and
 * brings a database to it. CreateSchema builds a new database in one transaction: the tables,
 * every index, the default release row, and last the user_version stamp. EnsureSchema runs on an
 * existing database. It refuses one without a version stamp or with a version above
 * kSchemaVersion, adds any listed index the file lacks, and drops the superseded budget-line index
 * once its replacement exists. Failures to create or drop an index are ignored there, so an
 * unwritable database can still be opened.
 */
#include "platform/middleware/Schema.h"

#include <string>

namespace platform::middleware {

namespace {

// Times are kept as 14-digit stamps (YYYYMMDDhhmmss), calendar dates as ISO text (YYYY-MM-DD), times of
// day as HHMM numbers (2400 = end of day). Texts are kept as given, padding included.
constexpr const char* kSchemaV1 = R"sql(
CREATE TABLE company(
  company_number INTEGER PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '');

CREATE TABLE erp_release(
  release_id TEXT NOT NULL);

CREATE TABLE planning_parameters(
  company_number INTEGER PRIMARY KEY,
  transfer_equipment INTEGER, transfer_trade_groups INTEGER, transfer_employees INTEGER,
  transfer_labor INTEGER, transfer_subcontracting INTEGER, transfer_sundry INTEGER,
  transfer_material INTEGER,
  date_type_for_scheduling INTEGER,
  currency TEXT,
  default_availability_type TEXT);

CREATE TABLE availability_type(
  code TEXT PRIMARY KEY,
  description TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0);

-- projects, plans, baselines
CREATE TABLE project(
  project_id TEXT PRIMARY KEY,
  company_number INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  start_ts TEXT, finish_ts TEXT,
  leading_plan_id TEXT NOT NULL DEFAULT '',
  obs_id TEXT NOT NULL DEFAULT '',
  budget_type_pb INTEGER NOT NULL DEFAULT 1,   -- budget type for the project budget (1/2)
  budget_type_pc INTEGER NOT NULL DEFAULT 1,   -- budget type for project control (1/2)
  sort INTEGER NOT NULL DEFAULT 0);

CREATE TABLE plan(
  project_id TEXT NOT NULL REFERENCES project(project_id),
  plan_id TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  top_ce_id TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(project_id, plan_id));

CREATE TABLE baseline(
  project_id TEXT NOT NULL REFERENCES project(project_id),
  baseline_id INTEGER NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  status INTEGER NOT NULL DEFAULT 1,           -- 1 free, 2 approved
  derived_from INTEGER NOT NULL DEFAULT 0,     -- 0 = not derived
  changed_ts TEXT,
  PRIMARY KEY(project_id, baseline_id));

-- charge breakdown structure
CREATE TABLE charge_element(
  project_id TEXT NOT NULL,
  plan_id TEXT NOT NULL,
  ce_id TEXT NOT NULL,                         -- at most 8 characters, never "." or "_"
  description TEXT NOT NULL DEFAULT '',
  ce_type INTEGER NOT NULL,                    -- 1 WBS element ... 4 work package, 5 milestone
  parent_ce_id TEXT NOT NULL DEFAULT '',
  linked_ce_id TEXT NOT NULL DEFAULT '',       -- milestones: the element they belong to
  obs_element_id TEXT NOT NULL DEFAULT '',
  connectable INTEGER NOT NULL DEFAULT 1,      -- 1 = a plan may connect to it
  sched_start_ts TEXT, sched_finish_ts TEXT,
  actual_start_ts TEXT, actual_finish_ts TEXT,
  percent_complete REAL NOT NULL DEFAULT 0,
  derived_from_sce TEXT NOT NULL DEFAULT '',
  ev_as_milestone INTEGER NOT NULL DEFAULT 0,
  has_costs INTEGER NOT NULL DEFAULT 0,        -- costs booked: the element cannot be deleted
  sort INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(project_id, plan_id, ce_id),
  FOREIGN KEY(project_id, plan_id) REFERENCES plan(project_id, plan_id));

CREATE TABLE external_schedule_link(
  project_id TEXT NOT NULL,
  plan_id TEXT NOT NULL,
  ce_id TEXT NOT NULL,                         -- the connection node; '' = the whole plan
  ownership INTEGER NOT NULL DEFAULT 0,        -- 1 ERP owns, 2 plan owns, 3/4 transfer pending
  external_schedule TEXT NOT NULL DEFAULT '',  -- the plan file's name
  PRIMARY KEY(project_id, plan_id, ce_id),
  FOREIGN KEY(project_id, plan_id) REFERENCES plan(project_id, plan_id));

CREATE TABLE standard_charge_element(
  code TEXT PRIMARY KEY,
  description TEXT NOT NULL DEFAULT '',
  ce_type TEXT NOT NULL DEFAULT '',            -- "1" to "5"
  sort INTEGER NOT NULL DEFAULT 0);

-- counters behind generated codes, so that the same requests give the same codes
CREATE TABLE code_counter(
  prefix TEXT PRIMARY KEY,
  next INTEGER NOT NULL);

-- budget lines of the five cost types (1 material, 2 labor, 3 equipment, 4 subcontracting, 5 sundry)
CREATE TABLE budget_line(
  project_id TEXT NOT NULL,
  plan_id TEXT NOT NULL,
  ce_id TEXT NOT NULL,
  cost_type INTEGER NOT NULL,
  seq_no INTEGER NOT NULL,                     -- unique within the charge element
  cost_object TEXT NOT NULL DEFAULT '',
  cost_object_project TEXT NOT NULL DEFAULT '',-- '' = a standard cost object
  reference_type INTEGER NOT NULL DEFAULT 2,   -- 1 = the project's own cost object
  employee TEXT NOT NULL DEFAULT '',
  trade_group TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  quantity REAL NOT NULL DEFAULT 0,
  required_quantity REAL NOT NULL DEFAULT 0,
  net_quantity REAL NOT NULL DEFAULT 0,
  duration REAL NOT NULL DEFAULT 0,
  required_duration REAL NOT NULL DEFAULT 0,
  cost_amount REAL NOT NULL DEFAULT 0,
  start_ts TEXT, finish_ts TEXT,
  schedule_link INTEGER NOT NULL DEFAULT 1,    -- 1 no link, 2 waiting to be scheduled, 3 linked
  external_schedule TEXT NOT NULL DEFAULT '',
  refuse_message TEXT NOT NULL DEFAULT '',     -- not empty: an update of the line is refused with it
  PRIMARY KEY(project_id, plan_id, ce_id, seq_no),
  FOREIGN KEY(project_id, plan_id, ce_id) REFERENCES charge_element(project_id, plan_id, ce_id));

-- resources and cost objects
CREATE TABLE cost_object(
  kind TEXT NOT NULL,                          -- MAT LAB SUB SUN EQP
  project_id TEXT NOT NULL DEFAULT '',         -- '' = standard
  code TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  cost_price REAL NOT NULL DEFAULT 0,
  cost_rate REAL NOT NULL DEFAULT 0,
  calendar TEXT NOT NULL DEFAULT '',
  available_units REAL NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(kind, project_id, code));

CREATE TABLE employee(
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL DEFAULT '',
  department TEXT NOT NULL DEFAULT '',
  calendar_code TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0);

CREATE TABLE trade_group(
  code TEXT PRIMARY KEY,
  description TEXT NOT NULL DEFAULT '',
  calendar TEXT NOT NULL DEFAULT '',
  cost_rate REAL NOT NULL DEFAULT 0,
  number_of_employees REAL NOT NULL DEFAULT 0,
  sort INTEGER NOT NULL DEFAULT 0);

CREATE TABLE obs_element(
  element_id TEXT PRIMARY KEY,
  parent_id TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0);

-- calendars
CREATE TABLE calendar(
  code TEXT NOT NULL,
  availability_type TEXT NOT NULL DEFAULT '',  -- '' = the default availability
  start_date TEXT NOT NULL DEFAULT '',
  end_date TEXT NOT NULL DEFAULT '',
  parent_code TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(code, availability_type));

CREATE TABLE standard_calendar_line(
  availability_type TEXT NOT NULL,
  line_no INTEGER NOT NULL,
  day_name TEXT NOT NULL,                      -- "1" Sunday to "7" Saturday
  start_time INTEGER NOT NULL,
  end_time INTEGER NOT NULL,
  PRIMARY KEY(availability_type, line_no));

CREATE TABLE calendar_exception_line(
  calendar_code TEXT NOT NULL,
  availability_type TEXT NOT NULL DEFAULT '',
  line_no INTEGER NOT NULL,
  date TEXT NOT NULL,
  start_time INTEGER NOT NULL DEFAULT 0,
  end_time INTEGER NOT NULL DEFAULT 0,
  working INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(calendar_code, availability_type, line_no));

CREATE TABLE actual_calendar_line(
  calendar_code TEXT NOT NULL,
  availability_type TEXT NOT NULL DEFAULT '',
  line_no INTEGER NOT NULL,
  line_availability_type TEXT NOT NULL DEFAULT '',
  start_date TEXT NOT NULL DEFAULT '',
  end_date TEXT NOT NULL DEFAULT '',
  start_time INTEGER NOT NULL DEFAULT 0,
  end_time INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(calendar_code, availability_type, line_no));
)sql";

// Indexes on keys without the padding they may carry: the managers look budget lines, charge elements,
// cost objects, employees and trade groups up that way, once for every budget line they read or create.
struct TrimmedKeyIndex {
    // The name HasIndex looks for. It must match the name in the sql, or EnsureSchema would run
    // the statement again at every opening.
    const char* name;
    // IF NOT EXISTS makes running the statement harmless when the index is already there.
    const char* sql;
};
// This name is used both in the table below and in the check before the old index is dropped, so
// the drop depends on the replacement that is actually created.
constexpr const char* kBudgetLineIndex = "budget_line_by_trimmed_plan_and_type";
// These are expression indexes. SQLite uses them only for queries that write the same trim(column,
// ' ') expressions.
constexpr TrimmedKeyIndex kTrimmedKeyIndexes[] = {
    // Budget lines are read by cost type: all of a plan's, or those of one charge element.
    {kBudgetLineIndex, "CREATE INDEX IF NOT EXISTS budget_line_by_trimmed_plan_and_type ON budget_line("
                       "trim(project_id, ' '), trim(plan_id, ' '), cost_type, trim(ce_id, ' '))"},
    // The element's own code leads, so that the reading of a plan's whole structure keeps to the table's
    // order.
    {"charge_element_by_trimmed_keys",
     "CREATE INDEX IF NOT EXISTS charge_element_by_trimmed_keys ON charge_element("
     "trim(ce_id, ' '), trim(project_id, ' '), trim(plan_id, ' '))"},
    {"cost_object_by_trimmed_keys", "CREATE INDEX IF NOT EXISTS cost_object_by_trimmed_keys ON cost_object("
                                    "kind, trim(project_id, ' '), trim(code, ' '))"},
    {"employee_by_trimmed_code",
     "CREATE INDEX IF NOT EXISTS employee_by_trimmed_code ON employee(trim(code, ' '))"},
    {"trade_group_by_trimmed_code",
     "CREATE INDEX IF NOT EXISTS trade_group_by_trimmed_code ON trade_group(trim(code, ' '))"},
};

// This index is never created here; its name is only looked up so that it can be dropped.
constexpr const char* kOldBudgetLineIndex = "budget_line_by_trimmed_keys";

// Looks the name up among the indexes in sqlite_master. A table with the same name does not count.
bool HasIndex(Database& db, const char* name) {
    return !db.Scalar("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?", {std::string(name)})
                .IsEmpty();
}

} // namespace

// The number is kept in SQLite's user_version, which is 0 on a database where it was never set.
int SchemaVersion(Database& db) {
    return static_cast<int>(platform::automation::CLng(db.Scalar("PRAGMA user_version")));
}

void CreateSchema(Database& db) {
    // Every step below runs in this transaction, which is committed only after the version stamp
    // is written.
    Database::Transaction tx(db);
    // kSchemaV1 holds many statements, so Exec runs it as a whole script.
    db.Exec(kSchemaV1);
    // All indexes are created here too, so EnsureSchema finds nothing to add on a new database.
    for (const TrimmedKeyIndex& index : kTrimmedKeyIndexes)
        db.Exec(index.sql);
    // The release table starts with exactly one row, kDefaultReleaseId.
    db.Run("INSERT INTO erp_release(release_id) VALUES (?)", {kDefaultReleaseId});
    // The version stamp comes last, so only a database that got every step above carries a
    // non-zero version.
    db.Exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    tx.Commit();
}

void EnsureSchema(Database& db) {
    int version = SchemaVersion(db);
    // A version of 0 means the file was never stamped by CreateSchema, for example an empty or
    // foreign SQLite file.
    if (version == 0) throw DatabaseError(db.path().string() + " is not a backend database");
    // A file stamped with a number above kSchemaVersion is refused, and the message names the
    // number found.
    if (version > kSchemaVersion)
        throw DatabaseError(db.path().string() + " was made by a newer version (schema " +
                            std::to_string(version) + ")");
    // Upgrades from older versions go here, one step per version.
    // Indexes added within a version: a backend made before one was added gets it at its first opening
    // (a database that cannot be written then goes on without it, only slower).
    for (const TrimmedKeyIndex& index : kTrimmedKeyIndexes) {
        // The check is by name only, so an index of that name with another definition is left as
        // it is.
        if (HasIndex(db, index.name)) continue;
        try {
            // Only DatabaseError is caught; any other exception still ends the opening.
            db.Exec(index.sql);
        } catch (const DatabaseError&) {
        }
    }
    // The budget lines' first index led with the charge element, so that a plan's lines of one cost type
    // were read among those of all types; the index above replaces it (each index costs every write).
    if (HasIndex(db, kOldBudgetLineIndex) && HasIndex(db, kBudgetLineIndex)) {
        // The old index is dropped only when the replacement exists, so if creating the new one
        // failed, the budget lines keep the old one.
        try {
            // If the drop fails, both indexes are still there at the next opening, so the drop is
            // tried again then.
            db.Exec(std::string("DROP INDEX ") + kOldBudgetLineIndex);
        } catch (const DatabaseError&) {
        }
    }
}

} // namespace platform::middleware
