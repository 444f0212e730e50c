// Opening the ERP connection and the release and company checks, against the ERP stand-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "dataobjects/ClassRegistration.h"
#include "dataobjects/KovaConnection.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/AdapterConfig.h"
#include "platform/middleware/TestBackend.h"
#include "platform/os/KovaHome.h"

namespace Grantry {
namespace {

namespace automation = platform::automation;
namespace msp = platform::msproject;
using automation::Err;
using namespace platform::forms;
using platform::middleware::TestBackend;

std::string Seed(const std::string& release) {
    return R"({"release": ")" + release +
           R"(", "company": {"number": 4711}, "planningParameters": {"currency": "EUR"}})";
}

// The ERP stand-in's machine folder is the one of the whole test.
class ConnectionTest : public test::PlanFixture {
protected:
    // The default release has spaces around it, which the release check accepts because it
    // compares trimmed; WrongReleaseTest passes "tt7.0" instead.
    explicit ConnectionTest(const std::string& release = " tt7.1_a ") : erp(Seed(release)) {}
    void SetUp() override {
        test::PlanFixture::SetUp();
        // Opening the connection needs the data objects registered; the loop below registers them
        // again for each case, since one case unregisters them.
        KovaDataObjects::RegisterKovaDataObjects();
        // An unexpected box, or a scripted step that does not match, becomes a test failure at
        // once.
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
    }
    // The boxes the user saw, as "title|text".
    std::vector<std::string> Boxes() const {
        // Each box becomes "title|prompt", the form that kReleaseMessage and CompanyMessage are
        // written in.
        std::vector<std::string> out;
        for (const auto& b : user.transcript().Boxes())
            out.push_back(b.box.title + "|" + b.box.prompt);
        return out;
    }
    TestBackend erp;
    ScriptedUser user;
    // This member is declared after user, so it is built after the scripted user and gone before
    // it.
    ScopedUser on{user};
};

TEST_F(ConnectionTest, OpeningTakesTheConnector) {
    // The connector is set to "stale" first, so the test shows that opening replaces it with the
    // backend's name, DEMO, rather than keeping an old value.
    BOIConnector = "stale";
    EXPECT_TRUE(OpenKovaConnection());
    ASSERT_TRUE(CurrentConnection);
    EXPECT_EQ(BOIConnector, "DEMO");
    EXPECT_EQ(Err().Number, 0);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConnectionTest, OpeningFailuresTellTheUserAndEmptyTheConnector) {
    const std::string notStarted =
        "The Default Backend Component maintained in the Kova Meridane Adapter Configuration, \r\n"
        "is not started in the Backend Server.\r\n\r\n"
        "Please start the Component in the Backend Server to work with the Integration.\r\n\r\n"
        "The Default Backend Component did not answer: ";
    const std::filesystem::path database = platform::middleware::DatabasePath(erp.Config());
    const std::string unopened = "The database of the backend DEMO cannot be opened: the file " + database.string();
    // A copy of the intact database, which each case writes back before it arranges its own
    // damage.
    const std::string original = database.string() + ".original";
    std::filesystem::copy_file(database, original);
    // The backend's database file as the owner of the machine may find it.
    auto file = [&](const std::function<void()>& change) {
        // Adapts a change that only touches the file to the arrange signature; the backend
        // argument is ignored.
        return [change](TestBackend&) { change(); };
    };
    struct Case {
        const char* name;
        std::function<void(TestBackend&)> arrange;
        std::string text;
    } cases[] = {
        {"database missing", file([&] { std::filesystem::remove(database); }), notStarted + unopened + " does not exist"},
        {"database read-only",
         file([&] {
             std::filesystem::permissions(database, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                                        std::filesystem::perms::others_write,
                                          std::filesystem::perm_options::remove);
         }),
         notStarted + unopened + " is read-only"},
        {"database empty", file([&] { std::ofstream(database, std::ios::trunc); }), notStarted + unopened + " is empty"},
        {"not maintained",
         [](TestBackend& e) {
             e.Config().maintained = false;
             e.Save();
         },
         "The Default Backend Component is not maintained in the  Kova Meridane Adapter Configuration.\r\n"
         "Please Maintain a  Default Backend Component to work with the Integration."},
        {"not started",
         [](TestBackend& e) {
             e.Config().started = false;
             e.Save();
         },
         notStarted + "The business component DEMO is not started in the backend server."},
        {"library not registered",
         [](TestBackend&) { automation::UnregisterClass(KovaDataObjects::ProgIdOf("KovaConnection")); },
         "ActiveX component can't create object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        erp.Config().maintained = true;
        erp.Config().started = true;
        erp.Save();
        std::error_code ec;
        // The error_code form is used because after the "database missing" case the file is gone,
        // and the throwing form would throw there; the copy below then recreates the file.
        std::filesystem::permissions(database, std::filesystem::perms::owner_write, std::filesystem::perm_options::add, ec);
        std::filesystem::copy_file(original, database, std::filesystem::copy_options::overwrite_existing);
        KovaDataObjects::RegisterKovaDataObjects();
        // Each case starts from a maintained, started backend with an intact, writable database,
        // so it shows only its own failure.
        c.arrange(erp);
        user.transcript().Clear();
        // Exactly one box is expected, with the case's exact text; Finish checks that it came.
        user.Add(steps::Answer(vbOK, c.text));
        BOIConnector = "stale";
        EXPECT_FALSE(OpenKovaConnection());
        // A failed opening empties the connector and leaves no pending error behind.
        EXPECT_EQ(BOIConnector, "");
        EXPECT_EQ(Err().Number, 0);
        ASSERT_EQ(user.transcript().Boxes().size(), 1u);
        EXPECT_EQ(user.transcript().Boxes()[0].box.title, "Kova Project - MS Project Integration");
        EXPECT_EQ(user.transcript().Boxes()[0].box.Icon(), vbCritical);
        EXPECT_TRUE(user.Finish());
    }
}


// A backend whose database is damaged keeps the box's words; the database's own reason is in the plan's
// log.
TEST_F(ConnectionTest, ADamagedDatabaseIsExplainedInThePlansLog) {
    const std::filesystem::path plan = platform::os::KovaHome() / "Damaged" / "Plan.mpp";
    // The plan needs a file, because the log is written beside it as Plan.log (read below).
    SaveAs(plan);
    // The file is not empty, so the "is empty" case is not met, and the backend's own open error
    // reaches the log.
    std::ofstream(platform::middleware::DatabasePath(erp.Config()), std::ios::binary | std::ios::trunc)
        << "this is no database, it only has the length of one......................................"
           "...........................................................................................";
    user.Add(steps::AnswerContaining(vbOK, "is not started in the Backend Server."));
    EXPECT_FALSE(OpenKovaConnection());
    EXPECT_TRUE(user.Finish());
    std::ifstream in(std::filesystem::path(plan).replace_extension(".log"), std::ios::binary);
    std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // rfind at position 0 checks that the log begins with this phrase.
    EXPECT_EQ(log.rfind("The Default Backend Component did not answer: ", 0), 0u) << log;
    EXPECT_NE(log.find("The database of the backend DEMO cannot be opened: "), std::string::npos) << log;
    EXPECT_NE(log.find("file is not a database"), std::string::npos) << log;
}

constexpr char kReleaseMessage[] = "Kova Project - MsProject Integration|KovaProject-MS Project Integration "
                                   "Version does not match with Kova "
                                   "Release version. ";

TEST_F(ConnectionTest, TheReleaseIsComparedTrimmedAndWithItsLetterCase) {
    struct Case {
        const char* release;
        bool accepted;
    } cases[] = {{" tt7.1_a ", true}, {"tt7.1_a", true}, {"TT7.1_A", false}, {"tt7.1_b", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release);
        TestBackend other(Seed(c.release));
        KovaDataObjects::RegisterKovaDataObjects();
        user.transcript().Clear();
        // A box is scripted only for a refused release, because the failure hook turns any box
        // that was not scripted into a failure.
        if (!c.accepted) user.Add(steps::Answer(vbOK));
        ASSERT_TRUE(OpenKovaConnection());
        EXPECT_EQ(CheckKovaRelease(), c.accepted);
        EXPECT_EQ(Boxes(),
                  c.accepted ? std::vector<std::string>{} : std::vector<std::string>{kReleaseMessage});
        EXPECT_EQ(BOIConnector, c.accepted ? "DEMO" : "");
        EXPECT_TRUE(user.Finish());
        // The connection is dropped so that the next case opens its own.
        CurrentConnection.reset();
    }
}

// The plan's company as it appears in the message, next to the connection's fixed company, 4711.
std::string CompanyText(const std::string& planCompany) {
    return "Cannnot continue with the Process\r\n"
           "You are trying to connect with Company Number : 4711\r\n\r\n"
           "The active MsP Project is connected to Company Number : " +
           planCompany +
           "\r\nPlease ensure your Default Backend Component  belongs to the correct Company Numberto "
           "continue with "
           "the process";
}
std::string CompanyMessage(const std::string& planCompany) {
    return "KovaProject - MsProject Integration|" + CompanyText(planCompany);
}

TEST_F(ConnectionTest, TheCompanyCheckPassesOnlyThePlanOfTheConnectionsCompany) {
    struct Case {
        const char* name;
        std::function<void(msp::CustomDocumentProperties)> arrange;
        bool passes;
        const char* shown; // the plan's company in the message
    } cases[] = {
        {"same company", [](auto p) { p.Add("KovaCompany", false, kPropertyNumber, int32_t(4711)); }, true,
         ""},
        {"same company as text", [](auto p) { p.Add("KovaCompany", false, kPropertyText, " 4711 "); }, true,
         ""},
        {"other company", [](auto p) { p.Add("KovaCompany", false, kPropertyNumber, int32_t(12)); }, false,
         "12"},
        {"never connected", [](auto p) { p.Add("KovaCompany", false, kPropertyNumber, int32_t(0)); }, false,
         "0"},
        // A plan that names no company is not passed.
        {"property missing", [](auto) {}, false, ""},
        {"no number", [](auto p) { p.Add("KovaCompany", false, kPropertyText, "Kova"); }, false, "Kova"},
        {"empty text", [](auto p) { p.Add("KovaCompany", false, kPropertyText, ""); }, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh plan for each case, so no KovaCompany property is left over from the one before.
        app->FileNew(false);
        c.arrange(Properties());
        user.transcript().Clear();
        if (!c.passes) user.Add(steps::Answer(vbOK, CompanyText(c.shown)));
        ASSERT_TRUE(OpenKovaConnection());
        // The connector is cleared after opening, so the test shows that a passing company check
        // sets it back to DEMO and a failing one leaves it empty.
        BOIConnector = "";
        EXPECT_EQ(CheckProjectCompany(), c.passes);
        EXPECT_EQ(BOIConnector, c.passes ? "DEMO" : "");
        EXPECT_EQ(Boxes(),
                  c.passes ? std::vector<std::string>{} : std::vector<std::string>{CompanyMessage(c.shown)});
        EXPECT_TRUE(user.Finish());
        CurrentConnection.reset();
    }
}

class WrongReleaseTest : public ConnectionTest {
protected:
    WrongReleaseTest() : ConnectionTest("tt7.0") {}
};

TEST_F(WrongReleaseTest, TheCompanyCheckStopsAtTheRelease) {
    // The company matches, so the check can fail here only because of the release.
    Properties().Add("KovaCompany", false, kPropertyNumber, int32_t(4711));
    user.Add(steps::Answer(vbOK));
    ASSERT_TRUE(OpenKovaConnection());
    EXPECT_FALSE(CheckProjectCompany());
    // Only the release box appears: the company check stops at the release and never shows its own
    // message.
    EXPECT_EQ(Boxes(), std::vector<std::string>{kReleaseMessage});
    EXPECT_EQ(BOIConnector, "");
    EXPECT_TRUE(user.Finish());
}

} // namespace
} // namespace Grantry
