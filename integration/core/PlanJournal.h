#pragma once
// The plan's journal: a side file beside the plan (".jnl") that records, while a command runs, what the
// command is about to write to Kova and what Kova answered. Each record is on disk before the step
// after it starts, so that a run that is cut off before the plan is saved leaves behind exactly what
// Kova may hold for the plan and the plan does not; the next command on the plan finishes it from
// these records and the journal is removed once the plan is saved.
//
// The file is Windows-1252 text, one record a line:
//   Kova plan journal 1<TAB>plan=Bridge.mpp
//   create-line<TAB>task=12<TAB>assignment=3<TAB>ce=BR12<TAB>type=4<TAB>object=SURVEY<TAB>...
// A record is its kind and then name=value fields separated by tabs; in a value a backslash, a tab, a
// line feed and a carriage return are written "\\", "\t", "\n" and "\r", and a character the code page
// lacks "\u{hex}" with its code point. A last line without its line
// end is a record whose write was cut off: the step it announced never started, and it is left out.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Grantry {

struct JournalRecord {
    std::string kind;
    std::vector<std::pair<std::string, std::string>> fields;

    JournalRecord() = default;
    explicit JournalRecord(std::string k) : kind(std::move(k)) {}
    JournalRecord& Set(const std::string& name, const std::string& value);
    JournalRecord& Set(const std::string& name, int32_t value) { return Set(name, std::to_string(value)); }
    // The field's value; "" when the record has none.
    std::string Get(const std::string& name) const;
    bool Has(const std::string& name) const;
};

inline constexpr char kJournalHeader[] = "Kova plan journal 1";

// One record as its line (without the line end), and back. Parsing fails, with `why`, for a line that
// is no record: no kind, a field without "=", an unknown escape, a character that is no text.
std::string FormatJournalRecord(const JournalRecord& record);
bool ParseJournalRecord(const std::string& line, JournalRecord& record, std::string& why);

// Appends records to the journal at `path`, creating the file with its header for `planName` when it
// does not exist; the records are flushed and synced to the disk before it returns. False, with a text
// naming the file, when they cannot be written.
bool AppendJournalRecords(const std::string& path, const std::string& planName,
                          const std::vector<JournalRecord>& records, std::string& error, bool sync = true);
// Appended with `sync` false, the records are in the file (a process killed after it loses nothing)
// but only on the disk after SyncJournal: a system that stops before may lose them.
bool SyncJournal(const std::string& path, std::string& error);
// How many times the journals of this process were synced to the disk (files and their folder).
int64_t JournalDiskSyncs();

// Reads the journal at `path`. A missing file is an empty journal. False, with a text naming the file
// and the line, when the file is damaged; nothing is taken from a damaged journal.
bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& error);
// The same, also giving the plan file its header names ("" for a journal cut off before its header).
bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 std::string& error);

// Removes the journal at `path`; a journal that is not there is no failure.
void RemoveJournal(const std::string& path);

// What the user and the log are told of a damaged journal.
std::string DamagedJournalText(const std::string& path, int lineNumber, const std::string& why);

} // namespace Grantry
