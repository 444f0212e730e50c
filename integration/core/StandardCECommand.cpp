/*
 * Runs the standard charge element transfer. It first attaches to Microsoft Project and passes the
 * connection, release and open-plan checks. It then finds the company number and opens that
 * company's log under the application's Data folder. Finally it calls the host-installed
 * TransferStandardCEFile hook with the number as text. The automation error state is cleared after
 * nearly every step, so one failing call does not stop the steps after it, and every exit path
 * ends in ReleaseCommandObjects.
 */
#include "integration/core/StandardCECommand.h"

#include "dataobjects/KovaConnection.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/ProcessState.h"
#include "integration/core/frmIntegrationStatus.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/TextFiles.h"

namespace Grantry {

namespace automation = platform::automation;
namespace os = platform::os;
using automation::Err;
using namespace platform::forms;

// Empty until a host sets it. While it is empty the command still writes the log header and offers
// the log, but transfers nothing.
std::function<void(const std::string& company)> TransferStandardCEFile;

namespace {
// Wired in by the host that installs the integration; a fresh process has none.
const bool hooksReset = AddProcessStateReset([] {
    // Registered as a process-state reset, so after each reset the hook stays unset until a host
    // installs it again.
    TransferStandardCEFile = nullptr;
});
} // namespace

// Example: company 12 gives "<application path>/Data/12.log". When no company is found the number
// is 0, so all such runs write to "Data/0.log".
std::string GetStandardCELogPath(int32_t company) {
    return GetApplicationPath() + "/Data/" + std::to_string(company) + ".log";
}

namespace {

void SetStatus(const std::string& text) {
    frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
    status.lblStatus.Caption = text;
    status.lblStatus.Refresh();
    // The clear keeps an error raised by the label update from reaching the caller's next error
    // check.
    Err().Clear();
}

// The plan's company; the connection's when the plan has no readable company property.
int32_t CompanyNumber() {
    // Cleared first, so the check below sees only this property read's error and not one left over
    // from an earlier call.
    Err().Clear();
    int32_t company = 0;
    automation::Variant value =
        MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaCompany").Value();
    if (Err().Number == 0)
        company = automation::CLng(automation::Variant(KovaDataObjects::Trim(automation::CStr(value))));
    if (Err().Number != 0) {
        Err().Clear();
        company = 0;
        // With no current connection the result stays 0.
        if (CurrentConnection) {
            // The connector properties are reloaded before CompanyNumber is read, so the number
            // belongs to the connection's current connector.
            CurrentConnection->getConnectorProperties(CurrentConnection->Connector);
            company = CurrentConnection->CompanyNumber;
        }
    }
    Err().Clear();
    return company;
}

} // namespace

void KovaMSP::TransferStandardCE() {
    AttachMSProject();
    if (!MSProjectApplication) return ReleaseCommandObjects();
    if (!OpenKovaConnection()) return ReleaseCommandObjects();
    if (!CheckKovaRelease()) return ReleaseCommandObjects();
    if (!RequireOpenPlan()) return ReleaseCommandObjects();

    frmIntegrationStatus& status = DefaultInstance<frmIntegrationStatus>();
    // The status form is hidden again while the company is looked up and the log is opened, and
    // shown again for the transfer.
    status.Show(vbModeless);
    SetStatus(kRetrievingCompanyListLabel);
    status.Hide();
    Err().Clear();

    // Resolved before the log path, because the file name is built from this number.
    const int32_t company = CompanyNumber();
    const std::string logPath = GetStandardCELogPath(company);
    Err().Clear();
    OpenLogFile(logPath);
    PrintLog(kStandardCELogHeader);

    status.Show(vbModeless);
    Err().Clear();
    SetStatus(kRetrievingStandardCELabel + std::to_string(company));

    if (TransferStandardCEFile) TransferStandardCEFile(std::to_string(company));
    Err().Clear();

    // The log is closed before it is offered for viewing and before the status form is unloaded.
    os::CloseFile(os::LogFileNumber);
    Err().Clear();
    OfferLogView(logPath);
    UnloadForm<frmIntegrationStatus>();
    Err().Clear();
    ReleaseCommandObjects();
}

} // namespace Grantry
