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
// line feed and a carriage return are written "\\", "\t", "\n" and "\r", any other control character and
// a character the code page lacks "\u{hex}" with its code point. A last line without its line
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

// The most a journal may hold: a run of 100,000 new lines writes about 40 MB.
inline constexpr int64_t kJournalSizeLimit = int64_t(256) << 20;

// Reads the journal at `path`. A missing file is an empty journal. A journal that is no regular file
// of the plan's folder (SideFile.h), is larger than kJournalSizeLimit, or holds no header and whole
// record after it is damaged: a journal is always made with both. False, with a text naming the file
// and the line, when the file is damaged; nothing is taken from a damaged journal.
bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& error);
// The same, also giving the plan file its header names ("" for a journal cut off before its header).
bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 std::string& error);

// The pieces of the reading, for a program that shows a damaged journal line by line.
struct JournalLine {
    int number = 0;
    std::string text;   // UTF-8, without the line end
    bool whole = false; // false for a last line cut off before its line end
};
// The journal's bytes, read without blocking and within kJournalSizeLimit; `exists` false when there
// is no file. False, with why, when it is no usable side file or cannot be read.
bool ReadJournalBytes(const std::string& path, std::string& bytes, bool& exists, std::string& why);
std::vector<JournalLine> SplitJournal(const std::string& bytes);
// Whether the lines begin with a whole header (its plan file to `planName`) and a whole line after it;
// else why not (the damage is on line 1).
bool ReadJournalHead(const std::vector<JournalLine>& lines, std::string& planName, std::string& why);
bool ParseJournalHeader(const std::string& line, std::string& planName, std::string& why);

// The same, giving the damaged line (0 when the file as a whole is damaged) and why, for a caller that
// words the message itself.
bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 int& damagedLine, std::string& why);

// Sets the damaged journal at `path` aside, kept as it is under a free name beside it (`asideAt`:
// PATH.damaged, else PATH.damaged-2, ...; never deleted), and puts a journal of `records` for `planName`
// in its place (none: no journal), so that the next command finishes what could be read of it. At every
// moment the one or the other is at `path`. False, with `error`, when it could not be done.
bool SetJournalAside(const std::string& path, const std::string& planName, const std::vector<JournalRecord>& records,
                     std::string& asideAt, std::string& error);

// The journal stays open for appending from a command's first record until it is removed or this is
// called, at the end of the command.
void CloseJournal();
// How many times the journals of this process were opened (or made) for appending.
int64_t JournalOpens();

// Removes the journal at `path`; a journal that is not there is no failure.
void RemoveJournal(const std::string& path);

// What the user and the log are told of a damaged journal of the plan file `planFile`: the damage
// (`lineNumber` 0 for the file as a whole) and the program that shows and sets it aside.
std::string DamagedJournalText(const std::string& path, int lineNumber, const std::string& why,
                               const std::string& planFile = {});
// That program's command line for `planFile`, quoted for a shell.
inline constexpr char kMendJournalProgram[] = "winproj --mend-journal";
std::string MendJournalCommand(const std::string& planFile);

} // namespace Grantry
