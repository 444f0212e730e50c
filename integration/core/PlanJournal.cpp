#include "integration/core/PlanJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/os/SideFile.h"
#include "platform/os/Windows1252.h"

namespace Grantry {

JournalRecord& JournalRecord::Set(const std::string& name, const std::string& value) {
    for (auto& [n, v] : fields)
        if (n == name) {
            v = value;
            return *this;
        }
    fields.emplace_back(name, value);
    return *this;
}

std::string JournalRecord::Get(const std::string& name) const {
    for (const auto& [n, v] : fields)
        if (n == name) return v;
    return {};
}

bool JournalRecord::Has(const std::string& name) const {
    for (const auto& field : fields)
        if (field.first == name) return true;
    return false;
}

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsName(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsNameChar(c)) return false;
    return true;
}

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none.
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2) return 2;
    return 1;
}

uint32_t CodePoint(const std::string& sequence) {
    const auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(sequence[i])); };
    switch (sequence.size()) {
    case 2: return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3: return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    case 4: return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    default: return b(0);
    }
}

// A value as the journal holds it. The file is in the side files' code page; a character the code page
// lacks is written "\u{hex}" with its code point, so that the value comes back as it was sent to Kova
// (a description in Greek must not come back as "??").
std::string Escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (c == '\\') {
            out += "\\\\";
            ++i;
            continue;
        }
        // A control character would end the record's line or make it unreadable.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            out += platform::os::EscapedControlCharacter(static_cast<unsigned char>(c));
            ++i;
            continue;
        }
        const size_t length = SequenceLength(static_cast<unsigned char>(c));
        const std::string sequence = value.substr(i, length);
        i += sequence.size();
        if (sequence.size() == length && length > 1 && platform::os::Utf8ToWindows1252(sequence) == "?") {
            char text[16];
            std::snprintf(text, sizeof text, "\\u{%X}", CodePoint(sequence));
            out += text;
        } else {
            out += sequence;
        }
    }
    return out;
}

bool Unescape(const std::string& text, std::string& value, std::string& why) {
    value.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x20 || b == 0x7F) {
            why = "a control character in a value";
            return false;
        }
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        if (++i == text.size()) {
            why = "a value ends in a lone backslash";
            return false;
        }
        switch (text[i]) {
        case '\\': value += '\\'; break;
        case 't': value += '\t'; break;
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 'u': {
            const size_t close = text.find('}', i);
            uint32_t cp = 0;
            bool ok = i + 1 < text.size() && text[i + 1] == '{' && close != std::string::npos && close > i + 2 &&
                      close - i - 2 <= 6;
            for (size_t k = i + 2; ok && k < close; ++k) {
                const char h = text[k];
                const int digit = (h >= '0' && h <= '9') ? h - '0' : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
                ok = digit >= 0;
                cp = cp * 16 + static_cast<uint32_t>(std::max(digit, 0));
            }
            if (!ok || (cp < 0x80 && !platform::os::IsControlCharacter(cp)) || cp > 0x10FFFF ||
                (cp >= 0xD800 && cp <= 0xDFFF)) {
                why = "a \\u escape that names no character";
                return false;
            }
            value += platform::os::Utf8Of(cp);
            i = close;
            break;
        }
        default: why = std::string("an unknown escape \\") + text[i]; return false;
        }
    }
    return true;
}

std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        parts.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) return parts;
        start = tab + 1;
    }
}

} // namespace

std::string FormatJournalRecord(const JournalRecord& record) {
    std::string line = record.kind;
    for (const auto& [name, value] : record.fields)
        line += "\t" + name + "=" + Escape(value);
    return line;
}

bool ParseJournalRecord(const std::string& line, JournalRecord& record, std::string& why) {
    record = JournalRecord();
    const std::vector<std::string> parts = SplitTabs(line);
    if (!IsName(parts[0])) {
        why = parts[0].empty() ? "the record has no kind" : "\"" + parts[0] + "\" is no record kind";
        return false;
    }
    record.kind = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        const size_t eq = parts[i].find('=');
        if (eq == std::string::npos || !IsName(parts[i].substr(0, eq))) {
            why = "field " + std::to_string(i) + " is not name=value";
            return false;
        }
        std::string value;
        if (!Unescape(parts[i].substr(eq + 1), value, why)) return false;
        const std::string name = parts[i].substr(0, eq);
        if (record.Has(name)) {
            why = "the field " + name + " is given twice";
            return false;
        }
        record.fields.emplace_back(name, value);
    }
    return true;
}

std::string DamagedJournalText(const std::string& path, int lineNumber, const std::string& why,
                               const std::string& planFile) {
    const std::string where = lineNumber > 0 ? "line " + std::to_string(lineNumber) + ": " : std::string();
    return "The journal " + path + " of this plan is damaged (" + where + why +
           "). It records what a run of this plan that was not saved wrote to Kova; nothing is sent to Kova "
           "while it cannot be read. Do not remove or empty it: without it the next command cannot tell the "
           "lines, links and baselines that run made in Kova, and would unlink them or make them twice. A "
           "journal of another plan goes back beside that plan, under its name. Any other is mended with the "
           "plan closed, by running: " + MendJournalCommand(planFile) +
           " It shows each record next to what Kova and the plan hold for it and, once you agree, sets the "
           "journal aside (it is kept); the next command finishes what can be read of it, and the lines it "
           "cannot tell wait on both sides.";
}

std::string MendJournalCommand(const std::string& planFile) {
    std::string quoted = "'";
    for (char c : planFile.empty() ? std::string("PLAN.mpp") : planFile)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return std::string(kMendJournalProgram) + " " + quoted + "'";
}

namespace {
int64_t diskSyncs = 0;
int Sync(int fd) {
    ++diskSyncs;
    return ::fsync(fd);
}
} // namespace

int64_t JournalDiskSyncs() {
    return diskSyncs;
}

namespace {

std::string WriteFailure(const std::string& path, const std::string& why) {
    return "The journal " + path + " could not be written: " + why;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

void SyncFolder(const std::string& path) {
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        Sync(dir);
        ::close(dir);
    }
}

// The journal a command appends to stays open from its first record to its removal, so that a run of
// many steps does not open and close it for each: it is used again only while it is still the file at
// the journal's name (a journal set aside, removed or replaced meanwhile is opened anew, as a side file).
struct OpenJournal {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
};
OpenJournal openJournal;

void CloseOpenJournal() {
    if (openJournal.fd >= 0) ::close(openJournal.fd);
    openJournal = OpenJournal();
}

int64_t journalOpens = 0;

void KeepOpen(const std::string& path, int fd) {
    ++journalOpens;
    CloseOpenJournal();
    struct stat file;
    if (::fstat(fd, &file) != 0) {
        ::close(fd);
        return;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_APPEND);
    openJournal = OpenJournal{path, fd, file.st_dev, file.st_ino};
}

// The journal at `path` open for appending; -1 with errno, and why when it is no usable side file.
int JournalForAppending(const std::string& path, std::string& why) {
    struct stat entry;
    if (openJournal.fd >= 0 && openJournal.path == path && ::lstat(path.c_str(), &entry) == 0 &&
        S_ISREG(entry.st_mode) && entry.st_dev == openJournal.device && entry.st_ino == openJournal.inode)
        return openJournal.fd;
    CloseOpenJournal();
    const int fd = platform::os::OpenSideFile(path, O_WRONLY | O_APPEND, 0644, why);
    if (fd >= 0) KeepOpen(path, fd);
    return openJournal.fd;
}

enum class Made { Yes, Exists, Failed };

// A new journal appears whole or not at all: its header and first records are written to a file without
// a name in the plan's folder, which is given the journal's name only then. A journal is therefore never
// empty, cut inside its header or without a record; and a name already there, a dangling link included,
// is never replaced or written through.
Made MakeJournal(const std::string& path, const std::string& text, bool sync, std::string& error) {
    const std::string folder = FolderOf(path);
    std::string temporary;
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        temporary = (std::filesystem::path(folder) / ".journal-XXXXXX").string();
        fd = ::mkstemp(temporary.data());
        if (fd < 0) {
            error = WriteFailure(path, std::strerror(errno));
            return Made::Failed;
        }
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0644 & ~mask);
    }
    auto fail = [&](int code) {
        error = WriteFailure(path, std::strerror(code));
        ::close(fd);
        if (!temporary.empty()) ::unlink(temporary.c_str());
        return Made::Failed;
    };
    if (!WriteAll(fd, text)) return fail(errno);
    if (sync && Sync(fd) != 0) return fail(errno);
    int linked;
    if (temporary.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    } else {
        linked = ::link(temporary.c_str(), path.c_str());
    }
    const int code = errno;
    if (!temporary.empty()) ::unlink(temporary.c_str());
    if (linked != 0) {
        ::close(fd);
        if (code == EEXIST) return Made::Exists;
        error = WriteFailure(path, std::strerror(code));
        return Made::Failed;
    }
    // The file written is the journal now: the command's next records go to it.
    KeepOpen(path, fd);
    // The new file's name must be on the disk too, or a cut-off run could leave no journal at all.
    SyncFolder(path);
    return Made::Yes;
}

} // namespace

bool AppendJournalRecords(const std::string& path, const std::string& planName,
                          const std::vector<JournalRecord>& records, std::string& error, bool sync) {
    std::string text;
    for (const JournalRecord& record : records)
        text += FormatJournalRecord(record) + "\n";
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0 && errno == ENOENT) {
        // The header's blanks are part of its kind: it is written as it is, not as a parsed kind.
        const std::string header = std::string(kJournalHeader) + "\tplan=" + Escape(planName) + "\n";
        switch (MakeJournal(path, platform::os::Utf8ToWindows1252(header + text), sync, error)) {
        case Made::Yes: return true;
        case Made::Failed: return false;
        case Made::Exists: break;
        }
    }
    text = platform::os::Utf8ToWindows1252(text);
    std::string why;
    const int fd = JournalForAppending(path, why);
    if (fd < 0) {
        error = WriteFailure(path, why.empty() ? std::strerror(errno) : why);
        return false;
    }
    if (!WriteAll(fd, text) || (sync && Sync(fd) != 0)) {
        error = WriteFailure(path, std::strerror(errno));
        CloseOpenJournal();
        return false;
    }
    return true;
}

bool SyncJournal(const std::string& path, std::string& error) {
    std::string why;
    const int fd = JournalForAppending(path, why);
    if (fd < 0 && why.empty() && errno == ENOENT) return true;
    const bool ok = fd >= 0 && Sync(fd) == 0;
    if (!ok) error = WriteFailure(path, why.empty() ? std::strerror(errno) : why);
    return ok;
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& error) {
    std::string planName;
    return ReadJournal(path, records, planName, error);
}

bool ReadJournalBytes(const std::string& path, std::string& bytes, bool& exists, std::string& why) {
    bytes.clear();
    why = platform::os::SideFileDamage(path, kJournalSizeLimit);
    struct stat entry;
    exists = ::lstat(path.c_str(), &entry) == 0;
    if (!why.empty() || !exists) return why.empty();
    const int fd = platform::os::OpenSideFile(path, O_RDONLY, 0, why);
    if (fd < 0) {
        exists = !(why.empty() && errno == ENOENT);
        if (why.empty() && exists) why = std::string("it cannot be read: ") + std::strerror(errno);
        return why.empty();
    }
    // Read within the bound whatever the file claims, so that a file that grows while it is read cannot
    // grow this program.
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = std::string("it cannot be read: ") + std::strerror(errno);
            break;
        }
        if (n == 0) break;
        if (static_cast<int64_t>(bytes.size()) + n > kJournalSizeLimit) {
            why = "it holds more than the " + std::to_string(kJournalSizeLimit) + " bytes a journal may hold";
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    if (!why.empty()) bytes.clear();
    return why.empty();
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 std::string& error) {
    int line = 0;
    std::string why;
    if (ReadJournal(path, records, planName, line, why)) return true;
    error = DamagedJournalText(path, line, why);
    return false;
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 int& damagedLine, std::string& why) {
    records.clear();
    planName.clear();
    damagedLine = 0;
    std::string bytes;
    bool exists = false;
    if (!ReadJournalBytes(path, bytes, exists, why)) return false;
    if (!exists) return true;
    const std::vector<JournalLine> lines = SplitJournal(bytes);
    if (!ReadJournalHead(lines, planName, why)) {
        damagedLine = 1;
        return false;
    }
    for (size_t i = 1; i < lines.size() && lines[i].whole; ++i) {
        JournalRecord record;
        if (!ParseJournalRecord(lines[i].text, record, why)) {
            damagedLine = lines[i].number;
            records.clear();
            return false;
        }
        records.push_back(std::move(record));
    }
    return true;
}

std::vector<JournalLine> SplitJournal(const std::string& bytes) {
    std::vector<JournalLine> lines;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        JournalLine line;
        line.number = ++number;
        line.whole = end != std::string::npos;
        line.text = platform::os::Windows1252ToUtf8(bytes.substr(start, line.whole ? end - start : std::string::npos));
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

bool ReadJournalHead(const std::vector<JournalLine>& lines, std::string& planName, std::string& why) {
    static const std::string kNever = ", and a journal is never written without its header and a record";
    const std::string prefix = std::string(kJournalHeader) + "\tplan=";
    if (lines.empty()) {
        why = "it is empty" + kNever;
        return false;
    }
    if (!lines[0].whole) {
        const std::string& head = lines[0].text;
        why = prefix.compare(0, std::min(head.size(), prefix.size()), head, 0, std::min(head.size(), prefix.size())) == 0
                  ? "it ends inside its header" + kNever
                  : "it does not begin with \"" + std::string(kJournalHeader) + "\"";
        return false;
    }
    if (!ParseJournalHeader(lines[0].text, planName, why)) return false;
    // A last line without its line end was being written when the run was cut off; a journal is made
    // with its first record, so a whole record follows the header.
    if (lines.size() < 2 || !lines[1].whole) {
        why = "it holds its header and no whole record" + kNever;
        return false;
    }
    return true;
}

bool ParseJournalHeader(const std::string& line, std::string& planName, std::string& why) {
    const std::string prefix = std::string(kJournalHeader) + "\tplan=";
    if (line.rfind(prefix, 0) != 0) {
        why = "it does not begin with \"" + std::string(kJournalHeader) + "\"";
        return false;
    }
    return Unescape(line.substr(prefix.size()), planName, why);
}

namespace {

// Puts `text` in place of the file at `path` in one step (a file written beside it, then renamed over it).
bool ReplaceWith(const std::string& path, const std::string& text, std::string& error) {
    std::string temporary = (std::filesystem::path(FolderOf(path)) / ".journal-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = WriteFailure(path, std::strerror(errno));
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0644 & ~mask);
    const bool written = WriteAll(fd, text) && Sync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = WriteFailure(path, std::strerror(written ? errno : code));
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

bool SetJournalAside(const std::string& path, const std::string& planName, const std::vector<JournalRecord>& records,
                     std::string& asideAt, std::string& error) {
    if (openJournal.path == path) CloseOpenJournal();
    struct stat entry;
    if (::lstat(path.c_str(), &entry) != 0) {
        error = "The journal " + path + " is not there: " + std::strerror(errno);
        return false;
    }
    // The journal keeps its bytes under a name of its own: a hard link to it (to the link itself, when it
    // is one), or the folder itself renamed, never replacing anything.
    for (int n = 1;; ++n) {
        asideAt = path + ".damaged" + (n == 1 ? std::string() : "-" + std::to_string(n));
        const int kept = S_ISDIR(entry.st_mode) ? ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, asideAt.c_str(), RENAME_NOREPLACE)
                                                : ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, asideAt.c_str(), 0);
        if (kept == 0) break;
        if (errno != EEXIST || n == 1000) {
            error = "The journal " + path + " could not be set aside as " + asideAt + ": " + std::strerror(errno);
            return false;
        }
    }
    // Then the records that can be read take its place, whole; without any, no journal is left.
    bool done = true;
    if (!records.empty()) {
        std::string text = std::string(kJournalHeader) + "\tplan=" + Escape(planName) + "\n";
        for (const JournalRecord& record : records)
            text += FormatJournalRecord(record) + "\n";
        done = ReplaceWith(path, platform::os::Utf8ToWindows1252(text), error);
    } else if (!S_ISDIR(entry.st_mode) && ::unlink(path.c_str()) != 0) {
        error = "The journal " + path + " could not be removed after it was set aside: " + std::strerror(errno);
        done = false;
    }
    SyncFolder(path);
    return done;
}

int64_t JournalOpens() {
    return journalOpens;
}

void CloseJournal() {
    CloseOpenJournal();
}

void RemoveJournal(const std::string& path) {
    if (path.empty()) return;
    if (openJournal.path == path) CloseOpenJournal();
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace Grantry
