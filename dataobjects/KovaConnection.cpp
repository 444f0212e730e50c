/*
 * Connects to the middleware backend and reads reference lists from it. The constructor creates a
 * planning-parameter manager, checks that a company object can be made and that the manager can be
 * shown, and stores the current backend name in Connector. If either check fails it raises 777 or
 * 888 and leaves Connector empty. Most methods clear the error state, create a manager into
 * CurrentManager, report failures through RaiseAbove with their own text, and release what they
 * made. Lists come back as optional collections with no value when nothing was read. Members
 * exposes the properties and two of the methods to automation callers by name.
 */
#include "dataobjects/KovaConnection.h"

#include "dataobjects/Main.h"
#include "platform/automation/ClassRegistry.h"

namespace KovaDataObjects {

using namespace platform::automation;

namespace {

// Class names given to CreateObject; each method creates the manager it needs from one of these.
constexpr const char* kPlanningParameterManager = "ProjectPlanningParameter.ProjectPlanningParameterManager";
constexpr const char* kCompany = "GetCompany.GetCompany";
constexpr const char* kAvailabilityTypeManager = "AvailabilityType.AvailabilityTypeManager";
constexpr const char* kStandardChargeElementManager = "StandardChargeElement.StandardChargeElementManager";
constexpr const char* kProjectManager = "Project.ProjectManager";
constexpr const char* kReleaseIdManager = "KovaReleaseId.KovaReleaseIdManager";
constexpr const char* kObsManager = "OrganizationBreakdownStructure.OrganizationBreakdownStructureManager";

// Source and messages for raised failures, passed to Raise or RaiseAbove as the method's own text.
constexpr const char* kStartUpSource = "KovaDataObjects";
constexpr const char* kNotMaintained = "BusComponent/Default Backend not maintained.";
constexpr const char* kNotStarted = "BusComponent not started in the Backend Server.";
constexpr const char* kNotMaintainedInAdapter =
    "BusComponent/Default Backend not maintained in the Meridane Adapter.";
constexpr const char* kNoMiddleware = "Connection with the MiddleWare could not be Achieved";
constexpr const char* kNoConnectionProperties =
    "Connection properties cannot be retreived for the Default Backend set in the Meridane Adapter.";
constexpr const char* kNoSceManager = "StandardChargeElement Manager Object could not be created";
constexpr const char* kNoSceList = "SCE List could not be created";
constexpr const char* kNoProjectManager = "ProjectManager Object could not be created";
constexpr const char* kNoProjectList = "ProjectList could not be created";
constexpr const char* kNoObsManager = "OBS Manager Object could not be created";

} // namespace

KovaConnection::KovaConnection() {
    // Cleared first because the tests below read Err().Number, which keeps a failure until it is
    // cleared; an older failure would otherwise be taken for one of these steps.
    Err().Clear();
    CurrentManager = CreateObject(kPlanningParameterManager);
    // Comes back empty when the manager creation, the backend query or the company creation left a
    // failure, since GetCompanyObject tests Err only after all of them.
    Object company = GetCompanyObject(CurrentManager);
    Object record;
    if (company.IsNothing()) {
        // 777 is raised over whatever GetCompanyObject reported.
        Err().Raise(777, kStartUpSource, kNotMaintained);
        Connector = "";
    } else {
        // Show checks that the backend server runs the component; on failure its message is kept
        // in StartFailure before 888 replaces the error.
        record = ObjectOf(Call(CurrentManager, "Show"));
        if (Err().Number != 0) {
            StartFailure = ExtractErrorMessage(Err().Description);
            Err().Raise(888, kStartUpSource, kNotStarted);
            Connector = "";
        } else {
            // Connector is set only when Assign could read the backend name.
            Assign(Connector, [&] { return Trim(CStr(Call(CurrentManager, "getCurrentBackend"))); });
        }
    }
    // All three references are released on every path; record is still empty unless Show was
    // reached.
    company.Release();
    CurrentManager.Release();
    record.Release();
}

KovaConnection::~KovaConnection() {
    Connector = "";
}

// Queries the manager's current backend, discarding the answer, then creates the company object.
// Err is tested after both, so a failure in either, or any earlier one since the last clear, gives
// an empty Object with the adapter text raised.
Object KovaConnection::GetCompanyObject(const Object& manager) {
    Call(manager, "getCurrentBackend");
    Object company = CreateObject(kCompany);
    if (Err().Number != 0) {
        RaiseAbove(kNotMaintainedInAdapter);
        return Object();
    }
    return company;
}

// Stores the company number of the current backend in CompanyNumber, passing the backend name by
// reference to getCompanyNumberFromBusComponent. When the company cannot be made, CompanyNumber
// keeps its old value and the connection-properties text is raised.
void KovaConnection::getConnectorProperties(std::string /*BOIConnector*/) {
    Err().Clear();
    CurrentManager = CreateObject(kAvailabilityTypeManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoMiddleware);
        return;
    }
    Variant backend = Call(CurrentManager, "getCurrentBackend");
    // GetCompanyObject queries the backend a second time; the value already held in backend is the
    // one sent on.
    Object company = GetCompanyObject(CurrentManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoConnectionProperties);
    } else {
        Assign(CompanyNumber,
               [&] { return CLng(Call(company, "getCompanyNumberFromBusComponent", {ByRef(backend)})); });
    }
    // hostname_ is emptied on every path past the manager creation, whether the number was read or
    // not.
    hostname_ = "";
    company.Release();
    // The manager stays in CurrentManager until the next method replaces it.
}

// Reads each standard charge element the List call returns into Code, Description and SCEType. The
// result has no value when nothing was read, including when the manager or the list cannot be
// made.
OptionalCollection<KovaSCE> KovaConnection::getKovaSCEList(std::string& /*BOIConnector*/) {
    Err().Clear();
    OptionalCollection<KovaSCE> result;
    Collection<KovaSCE> collection;
    CurrentManager = CreateObject(kStandardChargeElementManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoSceManager);
    } else {
        // The list is held in CurrentList so the release at the end covers it.
        CurrentList = ObjectOf(Call(CurrentManager, "List", {ByVal(""), ByVal("zzzz")}));
        if (Err().Number != 0) {
            RaiseAbove(kNoSceList);
        } else {
            for (const Object& element : ReadEnumeration(CurrentList)) {
                auto sce = std::make_shared<KovaSCE>();
                sce->Code = Trim(CStr(Call(element, "getChargeElementID")));
                sce->Description = Trim(CStr(Call(element, "getDescription")));
                sce->SCEType = Trim(CStr(Call(element, "getChargeElementType")));
                collection.push_back(sce);
            }
        }
        // releaseAll runs whenever the manager was made, even after a failed List.
        Call(CurrentManager, "releaseAll");
    }
    // An empty collection becomes no value, so callers test presence rather than size.
    if (!collection.empty()) result = std::move(collection);
    CurrentList.Release();
    CurrentManager.Release();
    return result;
}

// Reads each project the List call returns into Code and Description. As with the charge element
// list, the result has no value when nothing was read or a step failed.
OptionalCollection<KovaData> KovaConnection::getKovaProjectList(std::string& /*BOIConnector*/) {
    Err().Clear();
    OptionalCollection<KovaData> result;
    Collection<KovaData> collection;
    CurrentManager = CreateObject(kProjectManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoProjectManager);
    } else {
        // Wraps a number as a 16-bit integer passed by value, the type given for the four numeric
        // List arguments.
        auto i2 = [](int16_t v) { return ByVal(Variant(v)); };
        CurrentList = ObjectOf(
            Call(CurrentManager, "List", {ByVal(""), ByVal("zzzz"), i2(0), i2(999), i2(0), i2(999)}));
        if (Err().Number != 0) {
            RaiseAbove(kNoProjectList);
        } else {
            for (const Object& element : ReadEnumeration(CurrentList)) {
                auto project = std::make_shared<KovaData>();
                project->Code = Trim(CStr(Call(element, "getProjectID")));
                project->Description = Trim(CStr(Call(element, "getProjectDescription")));
                collection.push_back(project);
            }
        }
        Call(CurrentManager, "releaseAll");
    }
    if (!collection.empty()) result = std::move(collection);
    CurrentList.Release();
    CurrentManager.Release();
    return result;
}

// Reads the release id through a release object returned by the manager and stores its trimmed
// text in KovaRelease. Err is not tested between the steps. KovaRelease changes only when Assign
// could read the value.
void KovaConnection::getReleaseId() {
    Err().Clear();
    CurrentManager = CreateObject(kReleaseIdManager);
    Object release = ObjectOf(Call(CurrentManager, "getKovaReleaseId"));
    Assign(KovaRelease, [&] { return Trim(CStr(Call(release, "getKovaReleaseId"))); });
    release.Release();
    CurrentManager.Release();
}

// Collects OBS elements for the trimmed project and OBS codes in pages of up to 500. The call id
// and completion flag go out by reference and are refreshed from each answered set. The loop stops
// on 'Y', on a failed or empty request, or on unreadable paging state. For example, if the third
// set answers 'Y', three pages are read and their elements joined in order. With no elements the
// result is nullopt.
std::optional<std::vector<Object>> KovaConnection::getOBSElements(std::string& i_Project,
                                                                  std::string& i_Obs) {
    Err().Clear();
    std::vector<Object> collection;
    Object manager = CreateObject(kObsManager);
    if (Err().Number != 0) {
        RaiseAbove(kNoObsManager);
    } else if (manager) {
        // Paging starts at call id 0 with flag "N"; the call id travels as a 16-bit value here.
        Variant callId = int16_t(0);
        Variant flag = std::string("N");
        for (;;) {
            // A request that fails ends the list with what the earlier pages gave; so does a set whose call
            // id or flag cannot be read (after its page), as the next request could not be told from this
            // one.
            Object set;
            if (!Assign(set, [&] {
                    return ObjectOf(Call(manager, "getOrganizationBreakdownStructureElements",
                                         {ByVal(Trim(i_Project)), ByVal(Trim(i_Obs)), ByVal(int16_t(500)),
                                          ByRef(callId), ByRef(flag)}));
                }))
                break;
            if (set.IsNothing()) break;
            // The flag's Assign is the left operand of the &&, so it runs even when the call id
            // could not be read; canGoOn is false if either failed.
            bool canGoOn = Assign(callId, [&] { return Variant(CInt(Call(set, "getCallId"))); });
            canGoOn =
                Assign(flag, [&] { return Variant(Trim(CStr(Call(set, "getSetComplete")))); }) && canGoOn;
            Object page = ObjectOf(Call(set, "getOBSElementReference"));
            if (page) {
                int32_t size = CLng(Call(page, "sizeOrganizationBreakdownStructureElement"));
                for (int32_t i = 0; i < size; ++i) {
                    // Indices go out by reference as 16-bit integers. An element that cannot be
                    // fetched is skipped and the rest of the page is still read.
                    Variant index = int16_t(i);
                    Object element;
                    if (Assign(element, [&] {
                            return ObjectOf(
                                Call(page, "organizationBreakdownStructureElementAt", {ByRef(index)}));
                        }))
                        collection.push_back(element);
                }
            }
            if (!canGoOn) break;
            if (CStr(flag) == "Y") break;
        }
        // Runs whenever the manager was made, even if no page was read.
        Call(manager, "releaseAll");
    }
    if (collection.empty()) return std::nullopt;
    return collection;
}

// Maps automation names to handlers. A name is listed twice when it has both a PropertyLet setter
// and a getter; Hostname is read-only. The table is built once, on the first call.
const MemberTable<KovaConnection>& KovaConnection::Members() {
    using K = KovaConnection;
    static const MemberTable<K> table = {
        {"Connector", CallKind::PropertyLet,
         [](K& k, CallArgs& a) -> Variant {
             k.Connector = strict::ToString(a.Value());
             return Variant();
         }},
        {"Connector", [](K& k, CallArgs&) -> Variant { return k.Connector; }},
        {"CompanyNumber", CallKind::PropertyLet,
         [](K& k, CallArgs& a) -> Variant {
             k.CompanyNumber = strict::ToLong(a.Value());
             return Variant();
         }},
        {"CompanyNumber", [](K& k, CallArgs&) -> Variant { return k.CompanyNumber; }},
        {"Hostname", [](K& k, CallArgs&) -> Variant { return k.Hostname(); }},
        {"KovaRelease", [](K& k, CallArgs&) -> Variant { return k.KovaRelease; }},
        {"KovaRelease", CallKind::PropertyLet,
         [](K& k, CallArgs& a) -> Variant {
             k.KovaRelease = strict::ToString(a.Value());
             return Variant();
         }},
        {"getConnectorProperties",
         [](K& k, CallArgs& a) -> Variant {
             // A missing argument becomes an empty string.
             k.getConnectorProperties(a.String(0, ""));
             return Variant();
         }},
        {"getReleaseId",
         [](K& k, CallArgs&) -> Variant {
             k.getReleaseId();
             return Variant();
         }},
    };
    return table;
}

} // namespace KovaDataObjects
