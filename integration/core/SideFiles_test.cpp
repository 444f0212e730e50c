// Where a plan's side files lie, the folder of a server plan, the OBS cache, and the frame's refusal of a
// side file that is no regular file of the plan's folder.
#include <gtest/gtest.h>

#include "dataobjects/ClassRegistration.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/CoreTestSupport.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/TestBackend.h"
#include "platform/os/TestSupport.h"

namespace Grantry {
namespace {

namespace automation = platform::automation;
namespace fs = std::filesystem;
namespace msp = platform::msproject;
using automation::Err;
using namespace platform::forms;

// KOVA_HOME is a temporary folder held as a member, so it exists before SetUp as PlanFixture
// requires; the application path lies inside it, so server plans' folders land there too.
class SideFilesTest : public test::PlanFixture {
protected:
    void SetUp() override {
        test::PlanFixture::SetUp();
        // Server plans keep their side files under this folder, so it must be set and created
        // before any test saves one.
        ApplicationPathCache = (home.path() / "kova").string();
        fs::create_directories(ApplicationPathCache);
    }
    std::string Plans() const { return (home.path() / "Plans").string(); }
    platform::os::TempKovaHome home;
};

// Only a lowercase ".mpp" at the end is cut from the name: "Plan.MPP" keeps its whole name and
// "a.mpp.mpp" loses just the last one, so its log is "a.mpp.log".
TEST_F(SideFilesTest, PathsOfAStoredPlanLieBesideIt) {
    struct Case {
        const char* file;
        const char* base; // the side files' name without extension
    } cases[] = {{"Bridge.mpp", "Bridge"},
                 {"Plan.MPP", "Plan.MPP"},
                 {"a.mpp.mpp", "a.mpp"},
                 {"Two words.mpp", "Two words"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A new plan for each case, so that each save names a different active plan.
        app->FileNew(false);
        SaveAs(fs::path(Plans()) / c.file);
        ASSERT_EQ(Plan().Name(), c.file);
        const std::string base = Plans() + "/" + c.base;
        EXPECT_FALSE(IsServerProject());
        EXPECT_EQ(GetLogFilePath(), base + ".log");
        EXPECT_EQ(GetLcoFilePath(), base + ".lco");
        EXPECT_EQ(GetBceFilePath(), base + ".bce");
        EXPECT_EQ(GetObsFilePath(), base + ".obs");
    }
}

TEST_F(SideFilesTest, AServerPlanKeepsItsFilesInItsFolderUnderTheApplication) {
    // A path starting with '<' is a server plan, and SaveAs makes no folder for it. Its side files
    // keep the full name "Bridge.mpp" and lie in ApplicationPathCache + "/Bridge.mpp/" rather than
    // beside the plan.
    SaveAs("<>/Kova Plans/Bridge.mpp");
    const std::string folder = ApplicationPathCache + "/Bridge.mpp";
    EXPECT_TRUE(IsServerProject());
    EXPECT_EQ(GetServerProjectFolder(), folder + "/");
    EXPECT_EQ(GetLogFilePath(), folder + "/Bridge.mpp.log");
    EXPECT_EQ(GetObsFilePath(), folder + "/Bridge.mpp.obs");
    EXPECT_FALSE(fs::exists(folder)); // the path functions create nothing

    CreateServerProjectFolder();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_TRUE(fs::is_directory(folder));
    // A second call fails, and the folder is left as it was.
    CreateServerProjectFolder(); // reconnecting: the folder exists, the caller ignores the failure
    EXPECT_NE(Err().Number, 0);
    EXPECT_TRUE(fs::is_directory(folder));
}

// Without a plan the path is empty and the error is set. PlanSideFiles relies on that when it
// skips empty paths.
TEST_F(SideFilesTest, PathsWithoutAPlanFail) {
    app->FileCloseAll(msp::pjDoNotSave);
    EXPECT_EQ(GetLogFilePath(), "");
    EXPECT_NE(Err().Number, 0);
    EXPECT_FALSE(IsServerProject());
}

// The question names the .lco, .bce and .log files only. The folder goes only when nothing else is
// left in it: an .obs file keeps it and reports a failure, while a listed file that is missing
// does not.
TEST_F(SideFilesTest, DeletingAServerPlansFilesAsksFirst) {
    SaveAs("<>/Kova Plans/Bridge.mpp");
    const fs::path folder = fs::path(ApplicationPathCache) / "Bridge.mpp";
    const char* question = "Do you want to delete the .lco, .bce and .log files for project Bridge.mpp?\r\n"
                           "The Project file itself will not be deleted.";
    struct Case {
        const char* name;
        int32_t answer;
        std::vector<const char*> files; // in the folder beforehand
        bool folderGone;
        bool fails;
    } cases[] = {
        {"No keeps everything", vbNo, {".lco", ".bce", ".log"}, false, false},
        {"Yes deletes all", vbYes, {".lco", ".bce", ".log"}, true, false},
        {"missing files are no failure", vbYes, {".log"}, true, false},
        {"another file keeps the folder", vbYes, {".log", ".obs"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder, so that files from an earlier case cannot change
        // the outcome.
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (const char* extension : c.files)
            test::WriteFile(folder / (std::string("Bridge.mpp") + extension), "x");
        // The scripted user expects exactly this one box with this prompt and gives the case's
        // answer.
        ScriptedUser user({steps::Answer(c.answer, question)});
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        ScopedUser on(user);
        // Cleared so that only a failure of DeleteProjectSideFiles itself shows in the check
        // below.
        Err().Clear();
        DeleteProjectSideFiles();
        EXPECT_EQ(Err().Number != 0, c.fails);
        EXPECT_TRUE(user.Finish());
        // One box per call, even when some of the listed files are missing.
        ASSERT_EQ(user.transcript().Boxes().size(), 1u);
        EXPECT_EQ(user.transcript().Boxes()[0].box.title, "Confirm Deletion");
        EXPECT_EQ(user.transcript().Boxes()[0].box.Icon(), vbInformation);
        EXPECT_EQ(!fs::exists(folder), c.folderGone);
        if (c.answer == vbNo)
            for (const char* extension : c.files)
                { EXPECT_TRUE(fs::exists(folder / (std::string("Bridge.mpp") + extension))); }
        if (c.fails) { EXPECT_TRUE(fs::exists(folder / "Bridge.mpp.obs")); }
    }
}

// Before a command sends anything, the frame looks at each side file of the plan: what is there in place
// of one and is no regular file of the plan's folder stops the command, named with its reason, in a box
// and in the count of failed commands; no step is recorded in a journal that is none.
TEST_F(SideFilesTest, ASideFileThatIsNoFileOfThePlansFolderStopsTheCommandNamingIt) {
    SaveAs(fs::path(Plans()) / "Bridge.mpp");
    const fs::path outside = home.path() / "elsewhere";
    // The journal is included, although PlanSideFiles checks only the other four: the journal is
    // checked as it is read, and its message begins differently.
    for (const char* extension : {".jnl", ".log", ".lco", ".bce", ".obs"}) {
        const fs::path path = fs::path(Plans()) / (std::string("Bridge") + extension);
        // Each kind of obstacle from the platform's list is laid at the side file's path in turn;
        // `outside` lies beyond the plan's folder for the kinds that need a place elsewhere.
        for (const platform::os::SideFileInTheWay& row : platform::os::SideFilesInTheWay()) {
            SCOPED_TRACE(path.string() + " " + row.kind);
            platform::os::LaySideFileInTheWay(path, row.kind, outside);
            const std::string lead = extension == std::string(".jnl") ? "The journal " + path.string() + " of this plan is damaged ("
                                                                      : "The file " + path.string() + " beside this plan is damaged (";
            ScriptedUser user({steps::Answer(vbOK)});
            ScopedUser on(user);
            const int32_t failed = FailedCommands();
            // The frame refuses before anything is sent: one box, which the user answers with OK,
            // and one more failed command.
            EXPECT_FALSE(FinishEarlierRun());
            ASSERT_EQ(user.transcript().Boxes().size(), 1u);
            const std::string& text = user.transcript().Boxes()[0].box.prompt;
            // rfind at 0 checks that the prompt starts with the lead.
            EXPECT_EQ(text.rfind(lead, 0), 0u) << text;
            EXPECT_NE(text.find(row.reason), std::string::npos) << text;
            EXPECT_NE(text.find("nothing is sent to Kova"), std::string::npos) << text;
            EXPECT_EQ(FailedCommands(), failed + 1);
            // A journal in the way must not take a step either, so JournalStep has to fail as
            // well.
            if (extension == std::string(".jnl"))
                { EXPECT_FALSE(JournalStep(JournalRecord(kJournalConnect))) << "a step was recorded through it"; }
            // Both the obstacle and anything it placed outside are removed, so the next kind
            // starts clean.
            fs::remove_all(path);
            fs::remove_all(outside);
        }
    }
    // With the side files in order the command goes on.
    ScriptedUser user;
    ScopedUser on(user);
    EXPECT_TRUE(FinishEarlierRun());
}

// The ERP stand-in's machine folder is the one of the whole test.
class ObsFileTest : public test::PlanFixture {
protected:
    // The CONS description is longer than 30 characters, so the test can see it cut; the project's
    // OBS root is ORG.
    ObsFileTest()
        : erp(R"({"release": "tt7.1_a", "company": {"number": 4711}, "planningParameters": {"currency": "EUR"},
                  "obs": [{"id": "ORG", "description": "Company"},
                          {"id": "ENGINEERING", "parent": "ORG", "description": "Eng"},
                          {"id": "CONS", "parent": "ORG", "description": "Construction and site supervision dept"}],
                  "projects": [{"id": "BRIDGE", "description": "Bridge", "obs": "ORG"}]})") {}
    void SetUp() override {
        test::PlanFixture::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        fs::create_directories(erp.home() / "Plans");
        SaveAs(erp.home() / "Plans" / "Bridge.mpp");
        ASSERT_TRUE(OpenKovaConnection());
        record = test::InstallProjectData();
        record->ProjectCode = "BRIDGE";
        record->OBSCode = "ORG";
    }
    fs::path Obs() const { return erp.home() / "Plans" / "Bridge.obs"; }
    platform::middleware::TestBackend erp;
    std::shared_ptr<KovaDataObjects::KovaProjectData> record;
};

TEST_F(ObsFileTest, TheCacheHoldsOneFixedRecordPerElement) {
    // 200 bytes is more than the 3 × 38 = 114 the new cache holds, so what is left of the old file
    // would show if it were only overwritten.
    test::WriteFile(Obs(), std::string(200, 'z')); // an older, longer cache is replaced
    WriteObsElementsFile();
    EXPECT_EQ(Err().Number, 0);
    std::string bytes = test::ReadFile(Obs());
    // Each record is 38 bytes: an 8-byte code then a 30-byte description. "ENGINEERING" is cut to
    // "ENGINEER", and "ORG" is padded with five spaces.
    ASSERT_EQ(bytes.size() % 38, 0u);
    std::vector<std::string> records;
    for (size_t at = 0; at < bytes.size(); at += 38)
        records.push_back(bytes.substr(at, 38));
    // Codes cut at 8, descriptions padded (or cut) to 30.
    EXPECT_EQ(records, (std::vector<std::string>{"ORG     Company                       ",
                                                 "ENGINEEREng                           ",
                                                 "CONS    Construction and site supervis"}));
}

// With no OBS code nothing is read or written, so the old contents stay.
TEST_F(ObsFileTest, WithoutAnObsCodeAnExistingCacheStays) {
    test::WriteFile(Obs(), "old");
    record->OBSCode = "";
    WriteObsElementsFile();
    EXPECT_EQ(test::ReadFile(Obs()), "old");
}

TEST_F(ObsFileTest, AFailedReadLeavesAnEmptyCache) {
    test::WriteFile(Obs(), "old");
    automation::UnregisterClass("OrganizationBreakdownStructure.OrganizationBreakdownStructureManager");
    erp.Control().UnregisterProgId("OrganizationBreakdownStructure.OrganizationBreakdownStructureManager");
    WriteObsElementsFile();
    EXPECT_EQ(Err().Number, 0);
    EXPECT_TRUE(fs::exists(Obs()));
    EXPECT_EQ(test::ReadFile(Obs()), "");
}

} // namespace
} // namespace Grantry
