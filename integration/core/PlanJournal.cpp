#include "integration/core/PlanJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
        switch (c) {
        case '\\': out += "\\\\"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        default: break;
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
            if (!ok || cp < 0x80 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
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

std::string DamagedJournalText(const std::string& path, int lineNumber, const std::string& why) {
    return "The journal " + path + " of this plan is damaged (line " + std::to_string(lineNumber) + ": " + why +
           "). It records what a run of this plan that was not saved wrote to Kova; nothing is sent to Kova "
           "while it cannot be read. Do not remove or empty it: without it the next command cannot tell the "
           "lines, links and baselines that run made in Kova, and would unlink them or make them twice. A "
           "journal of another plan goes back beside that plan, under its name; any other is mended by your "
           "Kova administrator.";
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

bool AppendJournalRecords(const std::string& path, const std::string& planName,
                          const std::vector<JournalRecord>& records, std::string& error, bool sync) {
    std::error_code ec;
    const bool fresh = !std::filesystem::exists(path, ec);
    std::string text;
    // The header's blanks are part of its kind: it is written as it is, not as a parsed kind.
    if (fresh) text = std::string(kJournalHeader) + "\tplan=" + Escape(planName) + "\n";
    for (const JournalRecord& record : records)
        text += FormatJournalRecord(record) + "\n";
    text = platform::os::Utf8ToWindows1252(text);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "The journal " + path + " could not be written: " + std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "The journal " + path + " could not be written: " + std::strerror(errno);
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (sync && Sync(fd) != 0) {
        error = "The journal " + path + " could not be written: " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    ::close(fd);
    if (fresh) {
        // The new file's name must be on the disk too, or a cut-off run could leave no journal at all.
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            Sync(dir);
            ::close(dir);
        }
    }
    return true;
}

bool SyncJournal(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return true;
    const bool ok = fd >= 0 && Sync(fd) == 0;
    if (!ok) error = "The journal " + path + " could not be written: " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok;
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& error) {
    std::string planName;
    return ReadJournal(path, records, planName, error);
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& planName,
                 std::string& error) {
    records.clear();
    planName.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) return true;
        error = "The journal " + path + " could not be read.";
        return false;
    }
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    if (bytes.empty()) return true;
    size_t start = 0;
    int number = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find('\n', start);
        // A last line without its line end was being written when the run was cut off.
        if (end == std::string::npos) break;
        ++number;
        const std::string line = platform::os::Windows1252ToUtf8(bytes.substr(start, end - start));
        start = end + 1;
        if (number == 1) {
            const std::string prefix = std::string(kJournalHeader) + "\tplan=";
            std::string why;
            if (line.rfind(prefix, 0) != 0) {
                error = DamagedJournalText(path, number, "it does not begin with \"" + std::string(kJournalHeader) + "\"");
                return false;
            }
            if (!Unescape(line.substr(prefix.size()), planName, why)) {
                error = DamagedJournalText(path, number, why);
                return false;
            }
            continue;
        }
        JournalRecord record;
        std::string why;
        if (!ParseJournalRecord(line, record, why)) {
            error = DamagedJournalText(path, number, why);
            records.clear();
            return false;
        }
        records.push_back(std::move(record));
    }
    if (number == 0) {
        // Not even the header was written whole: the run was cut off before its first record.
        if (bytes.rfind(std::string(kJournalHeader).substr(0, std::min(bytes.size(), sizeof(kJournalHeader) - 1)), 0) == 0)
            return true;
        error = DamagedJournalText(path, 1, "it does not begin with \"" + std::string(kJournalHeader) + "\"");
        return false;
    }
    return true;
}

void RemoveJournal(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

} // namespace Grantry
