/*
 * Words the warning for a damaged side file of the active plan. The no-argument form asks
 * platform::os::SideFileDamage about the log (with no size bound) and then the three caches
 * (bounded by kSideFileSizeLimit), stops at the first with a reason, and wraps that reason with
 * the two-argument form. An empty result means none is damaged.
 */
#include "integration/core/PlanSideFiles.h"

#include "integration/core/IntegrationFunctions.h"
#include "platform/automation/Error.h"
#include "platform/os/SideFile.h"

namespace Grantry {

std::string DamagedPlanSideFileText(const std::string& path, const std::string& why) {
    return "The file " + path + " beside this plan is damaged (" + why +
           "). The integration reads and writes it there, so nothing is sent to Kova while it is in the way. "
           "Move it out of the plan's folder (the integration makes the file anew), then run the command "
           "again.";
}

std::string DamagedPlanSideFileText() {
    // Getting a path without an active plan sets the error, so the error is saved here and put
    // back at the end, and the check leaves the caller's error state as it was.
    platform::automation::ErrObject before = platform::automation::Err();
    std::string text;
    struct SideFile {
        std::string path;
        int64_t limit;
    };
    for (const SideFile& file : {SideFile{GetLogFilePath(), platform::os::kAnySize},
                                 SideFile{GetLcoFilePath(), kSideFileSizeLimit},
                                 SideFile{GetBceFilePath(), kSideFileSizeLimit},
                                 SideFile{GetObsFilePath(), kSideFileSizeLimit}}) {
        if (file.path.empty()) continue;
        const std::string why = platform::os::SideFileDamage(file.path, file.limit);
        if (!why.empty()) {
            text = DamagedPlanSideFileText(file.path, why);
            break;
        }
    }
    platform::automation::Err() = before;
    return text;
}

} // namespace Grantry
