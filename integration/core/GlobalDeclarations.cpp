/*
 * Holds the process-wide state shared by the integration's commands: the planning program, the
 * Kova project data and connection, the connector name, the log path and the cached application
 * path.
 */
#include "integration/core/GlobalDeclarations.h"

#include "dataobjects/KovaConnection.h"
#include "dataobjects/KovaProjectData.h"
#include "integration/core/ProcessState.h"
#include "platform/msproject/Application.h"

namespace Grantry {

std::shared_ptr<platform::msproject::Application> MSProjectApplication;
std::shared_ptr<KovaDataObjects::KovaProjectData> CurrentProjectData;
std::shared_ptr<KovaDataObjects::KovaConnection> CurrentConnection;
std::string BOIConnector;
std::string LogFilePath;

std::string ApplicationPathCache;

namespace {
// Registered at static initialization; the reset empties every global above.
const bool globalsReset = AddProcessStateReset([] {
    MSProjectApplication.reset();
    CurrentProjectData.reset();
    CurrentConnection.reset();
    BOIConnector.clear();
    LogFilePath.clear();
    ApplicationPathCache.clear();
});
} // namespace

} // namespace Grantry
