#include "integration/core/CommandJournal.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace Grantry {

using platform::automation::Err;

namespace {

// Whether this command wrote to the journal or finished it: only then may its save remove it.
bool journalInUse = false;

// The journal of the active plan and the plan's name; false when the plan has no folder (never saved).
bool ActiveJournal(std::string& path, std::string& planName) {
    if (!MSProjectApplication) return false;
    platform::automation::ErrObject before = Err();
    Err().Clear();
    platform::msproject::Project plan = MSProjectApplication->ActiveProject();
    const std::string folder = plan.Path();
    planName = plan.Name();
    const bool ok = Err().Number == 0 && !folder.empty();
    path = ok ? GetJournalFilePath() : std::string();
    Err() = before;
    return ok && !path.empty();
}

} // namespace

void CrashPoint(const std::string& point) {
    const char* at = ::getenv("KOVA_CRASH_AT");
    if (!at) return;
    if (point == at) ::kill(::getpid(), SIGKILL);
    // "readonly:POINT": the plan's file is made read-only there, as another program may make it, so
    // that the save after it fails.
    if ("readonly:" + point == at && MSProjectApplication) {
        platform::automation::ErrObject before = Err();
        const std::string file = MSProjectApplication->ActiveProject().FullName();
        Err() = before;
        std::error_code ec;
        std::filesystem::permissions(file,
                                     std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                                     std::filesystem::perm_options::remove, ec);
    }
}

bool JournalSteps(const std::vector<JournalRecord>& records) {
    std::string path, planName;
    if (records.empty() || !ActiveJournal(path, planName)) return true;
    std::string error;
    if (!AppendJournalRecords(path, planName, records, error)) {
        LogStepFailure("   " + error);
        return false;
    }
    journalInUse = true;
    CrashPoint("journal:" + records.back().kind);
    return true;
}

bool JournalStep(const JournalRecord& record) {
    return JournalSteps({record});
}

void JournalPlanSaved() {
    std::string path, planName;
    if (journalInUse && ActiveJournal(path, planName)) RemoveJournal(path);
    journalInUse = false;
}

std::function<void(const std::vector<JournalRecord>&)>& JournalRecovery() {
    static std::function<void(const std::vector<JournalRecord>&)> recovery;
    return recovery;
}

std::vector<JournalRecord>& FinishedThisCommand() {
    static std::vector<JournalRecord> finished;
    return finished;
}

bool FinishEarlierRun() {
    journalInUse = false;
    FinishedThisCommand().clear();
    std::string path, planName;
    if (!ActiveJournal(path, planName)) return true;
    std::vector<JournalRecord> records;
    std::string error;
    if (!ReadJournal(path, records, error)) {
        PrintLog(error);
        platform::forms::MsgBox(error, platform::forms::vbOKOnly + platform::forms::vbCritical, kMessageTitle);
        Err().Clear();
        NoteCommandFailed(error);
        return false;
    }
    std::error_code ec;
    journalInUse = !records.empty() || std::filesystem::exists(path, ec);
    if (!records.empty() && JournalRecovery()) JournalRecovery()(records);
    Err().Clear();
    return true;
}

} // namespace Grantry
