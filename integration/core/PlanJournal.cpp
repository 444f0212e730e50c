#include "integration/core/PlanJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

std::string Escape(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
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
           "until it is mended or removed.";
}

bool AppendJournalRecords(const std::string& path, const std::string& planName,
                          const std::vector<JournalRecord>& records, std::string& error) {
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
    if (::fsync(fd) != 0) {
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
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

bool ReadJournal(const std::string& path, std::vector<JournalRecord>& records, std::string& error) {
    records.clear();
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
            if (line.rfind(prefix, 0) != 0) {
                error = DamagedJournalText(path, number, "it does not begin with \"" + std::string(kJournalHeader) + "\"");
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
