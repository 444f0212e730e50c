/*
 * Writes the labor cost objects side file for the current project. It first deletes any earlier
 * file at the path GetLcoFilePath gives, then asks a new KovaResourceData to transfer labor cost
 * objects through BOIConnector, and puts one fixed-length record per labor, followed by an end
 * record. Errors are cleared after nearly every step, so an empty path, an unopened log or a
 * failed open only skips that write. A failed transfer is written to the log instead of records,
 * and the end record is still put.
 */
#include "integration/connect/LaborCostObjectsFile.h"

#include <memory>
#include <string>

#include "dataobjects/KovaProjectData.h"
#include "dataobjects/KovaResource.h"
#include "dataobjects/KovaResourceData.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/automation/Error.h"
#include "platform/os/FileSystem.h"
#include "platform/os/RandomFile.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

namespace os = platform::os;
using KovaDataObjects::KovaResource;
using KovaDataObjects::KovaResourceData;
using platform::automation::Err;

namespace {

// A log line; a log that is not open is no reason to stop.
void LogLine(const std::string& text) {
    os::PrintLine(os::LogFileNumber, LogText(text));
    Err().Clear();
}

// A null text only refreshes the label, so the caption set before the transfer stays shown.
void ShowStatus(const std::string* text) {
    frmIntegrationStatus& status = platform::forms::DefaultInstance<frmIntegrationStatus>();
    if (text) status.lblStatus.Caption = *text;
    status.lblStatus.Refresh();
    Err().Clear();
}

} // namespace

void WriteLaborCostObjectsFile(bool transferLabor, bool transferProjectLabor) {
    Err().Clear();
    std::string project = CurrentProjectData ? CurrentProjectData->ProjectCode : std::string();
    // With neither flag set, the earlier file is neither deleted nor rewritten.
    if (!transferLabor && !transferProjectLabor) return;

    std::string path = GetLcoFilePath();
    Err().Clear();
    // An empty path removes nothing and opens nothing; records are still built, but IsOpen stops
    // every Put.
    if (!path.empty()) os::Kill(path);
    Err().Clear();

    auto resources = std::make_shared<KovaResourceData>();
    const std::string status = "Transferring Labor Cost Objects ...";
    ShowStatus(&status);
    if (transferLabor) LogLine("Transferring Labor Cost Object Information...");
    if (transferProjectLabor) LogLine("Transferring Project Labor");

    os::RandomFile file;
    if (!path.empty()) file.Open(path, LaborCostObjectRecord::kLength, os::RandomAccess::Write);
    Err().Clear();

    resources->TransferLaborCostObjects(BOIConnector, project, transferLabor, transferProjectLabor);
    // Number and Description are read before ShowStatus, which clears Err().
    const bool failed = Err().Number != 0;
    const std::string description = Err().Description;
    ShowStatus(nullptr);

    // The buffer is not cleared between records: the end record keeps the last description and unit.
    os::FixedRecord record(LaborCostObjectRecord::kLength);
    if (failed) {
        LogLine(description);
    } else if (resources->Labors) {
        for (const std::shared_ptr<KovaResource>& labor : *resources->Labors) {
            // Null entries in the list are skipped without a record.
            if (!labor) continue;
            record.SetText(LaborCostObjectRecord::Project, labor->Project);
            record.SetText(LaborCostObjectRecord::Code, labor->Code);
            record.SetText(LaborCostObjectRecord::Description, labor->Description);
            record.SetText(LaborCostObjectRecord::Unit, labor->Unit);
            if (file.IsOpen()) file.Put(record);
            Err().Clear();
        }
    }

    // The end record follows the labors, or stands alone after a failure: an empty code and
    // project "." mark it.
    record.SetText(LaborCostObjectRecord::Code, "");
    record.SetText(LaborCostObjectRecord::Project, ".");
    if (file.IsOpen()) file.Put(record);
    file.Close();
    resources.reset();
    Err().Clear();
}

} // namespace Grantry
