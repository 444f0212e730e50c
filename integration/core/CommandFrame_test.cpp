// The commands' shared frame and the connect command, through the planning program and the ERP
// stand-ins, with the user's answers scripted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "dataobjects/ClassRegistration.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/CoreTestSupport.h"
#include "integration/core/KovaMSP.h"
#include "integration/core/PlanTestSupport.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/middleware/TestBackend.h"
#include "platform/os/TextFiles.h"

namespace Grantry {
namespace {

namespace automation = platform::automation;
namespace fs = std::filesystem;
namespace msp = platform::msproject;
using automation::Err;
using namespace platform::forms;
using platform::middleware::TestBackend;

std::string Seed(const std::string& release) {
    return R"({"release": ")" + release +
           R"(", "company": {"number": 4711}, "planningParameters": {"currency": "EUR"}})";
}

// Expected transcript entries are written as "title|prompt", the form Boxes() produces. The offer
// and the save-first question carry the integration's common title.
constexpr char kOfferBox[] =
    "Kova Project - MsProject Integration|Messages have been added to the log file... "
    "Would you like to view it now?";
constexpr char kSaveFirstBox[] =
    "Kova Project - MsProject Integration|The Project must be saved first for this operation.";
// The view-missing box has its own title rather than the integration's, so it is spelled out in
// full here.
constexpr char kViewMissingBox[] =
    "View missing|The \"Kova Proj Gantt\"-view is missing. Please reinstall the Orbel.";

// Puts an environment variable back as it was.
class ScopedVariable {
public:
    // Keeps the variable's earlier value, if there was one, before overwriting it. The third
    // argument of setenv (1) makes it replace an existing value.
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // Puts the earlier value back, or removes the variable when there was none. Setting it to an
    // empty string would leave it defined.
    ~ScopedVariable() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object. Callers pass string
    // literals.
    const char* name_;
    // Empty when the variable was unset before the constructor ran.
    std::optional<std::string> old_;
};

class CommandFrameTest : public test::PlanFixture {
protected:
    // The release decides which seed the ERP starts from. The default matches the integration's
    // release, so a connect gets past its release check.
    explicit CommandFrameTest(const std::string& release = "tt7.1_a") : erp(Seed(release)) {}
    void SetUp() override {
        // The plan fixture is set up first, because everything below uses its application and the
        // ERP's home folder.
        test::PlanFixture::SetUp();
        KovaDataObjects::RegisterKovaDataObjects();
        // A scripted answer that does not match the box shown becomes a test failure instead of
        // stopping the run.
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        plans = erp.home() / "Plans";
        // The viewer writes the arguments it got, one a line, and appears only once complete.
        viewer = erp.home() / "viewer.sh";
        viewed = erp.home() / "viewed.txt";
        // Each argument goes on its own line, so a path with blanks shows up as one line exactly
        // when it reached the viewer as one argument. Writing to ".part" and then renaming means
        // Viewed() never reads a half-written file.
        test::WriteFile(viewer, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                    viewed.string() + ".part\"\nmv \"" + viewed.string() + ".part\" \"" +
                                    viewed.string() + "\"\n");
        // Gives the owner read, write and execute, so the script can be started as the viewer.
        fs::permissions(viewer, fs::perms::owner_all);
        // The variable is set through ScopedVariable, so TearDown's reset restores whatever the
        // environment held before.
        viewerVariable.emplace("KOVA_LOG_VIEWER", viewer.string());
    }
    void TearDown() override {
        // ShowConnectDialog is process-wide. It is emptied so that a dialog set by one test cannot
        // run in the next.
        ShowConnectDialog = nullptr;
        viewerVariable.reset();
        test::PlanFixture::TearDown();
    }
    // The Save As dialog of a never-saved plan is the user's, as in the host.
    msp::ApplicationOptions Options() override {
        msp::ApplicationOptions options;
        // Stands in for the host's Save As dialog by asking the scripted user. Both a cancel and
        // an empty answer become nullopt, which the application treats as a cancelled Save As.
        options.saveAsPrompt = [](const msp::Project&) -> std::optional<std::string> {
            std::optional<std::string> answer = AskText(SaveAsPrompt);
            if (!answer || answer->empty()) return std::nullopt;
            return answer;
        };
        return options;
    }

    void DefineGanttView() {
        // Creates the view in the active plan with the exact name the integration looks for, based
        // on the "Entry" table.
        app->ViewEditSingle("Kova Proj Gantt", true, true, "Entry");
        ASSERT_EQ(Err().Number, 0) << Err().Description;
    }
    // A plan stored on disk with the integration's view and every integration property: nothing is
    // left unsaved for the command to ask about.
    void StoredPlan(const std::string& project = "") {
        // Every integration property is added with its initial value, and the plan is saved under
        // plans/Bridge.mpp. The command's log is therefore Bridge.log beside it, and the plan
        // starts out saved.
        DefineGanttView();
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            Properties().Add(d.name, false, d.type, d.initial);
        // With a project code, the plan counts as already connected. KovaCompany gets the seed's
        // company number.
        if (!project.empty()) {
            Properties().Item("KovaProject").SetValue(project);
            Properties().Item("KovaCompany").SetValue(int32_t(4711));
        }
        SaveAs(plans / "Bridge.mpp");
        ASSERT_TRUE(Plan().Saved());
    }
    // The log sits beside the plan under the plan's name with ".log", as the connect tests expect.
    fs::path LogPath() const { return plans / "Bridge.log"; }
    // Splits the log on CRLF. A final CRLF adds no empty entry, but a blank last line does. For
    // example, "a\r\n\r\n" gives "a" (start 0, end 1), then "" (start 3, end 3), and stops at
    // start 5. The failed-run case relies on that "".
    std::vector<std::string> LogLines(const fs::path& path) const {
        std::string text = test::ReadFile(path);
        std::vector<std::string> lines;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    // One entry per message box the scripted user answered, in the order the boxes were shown.
    std::vector<std::string> Boxes() const {
        std::vector<std::string> out;
        for (const auto& b : user.transcript().Boxes())
            out.push_back(b.box.title + "|" + b.box.prompt);
        return out;
    }
    // Uses at(), so asking for a box that was never shown throws. Tests assert the box count
    // first.
    const MsgBoxSpec& Box(size_t index) const { return user.transcript().Boxes().at(index).box; }
    void Connect() {
        // Runs the command the way a menu macro does, by its macro name.
        test::RunAsMacro("connectProject");
    }
    // What the viewer received, once it ran.
    std::string Viewed() const {
        // The viewer is started without waiting, so this polls up to 1000 times 10 ms, about ten
        // seconds. If the viewer never runs, the returned text makes the comparison fail readably.
        for (int i = 0; i < 1000 && !fs::exists(viewed); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return fs::exists(viewed) ? test::ReadFile(viewed) : "<viewer did not run>";
    }

    // Declared first, so the ERP exists before the constructor's other members and SetUp use its
    // home folder.
    TestBackend erp;
    ScriptedUser user;
    // Constructed after user and destroyed before it, so the scripted user is installed for
    // exactly the fixture's lifetime.
    ScopedUser on{user};
    fs::path plans, viewer, viewed;
    // An optional, so a test can replace the variable with emplace. Emplace first destroys the old
    // object, which restores the original value, and the new one then saves that original.
    std::optional<ScopedVariable> viewerVariable;
};

TEST_F(CommandFrameTest, HasKovaGanttViewLooksForTheViewByItsExactName) {
    // With a plan open but no such view, the answer is false and Err() stays clear.
    EXPECT_FALSE(HasKovaGanttView());
    EXPECT_EQ(Err().Number, 0);
    // A view whose name differs only in case does not count.
    app->ViewEditSingle("kova proj gantt", true, true, "Entry");
    EXPECT_FALSE(HasKovaGanttView());
    // A second plan is opened and given the exact view. The answer concerns the active plan only.
    app->FileNew(false);
    DefineGanttView();
    EXPECT_TRUE(HasKovaGanttView());

    // Without a plan the views cannot be read: the answer is false and the failure is the caller's.
    app->FileCloseAll(msp::pjDoNotSave);
    EXPECT_FALSE(HasKovaGanttView());
    EXPECT_NE(Err().Number, 0);
}

TEST_F(CommandFrameTest, TheFrameRefusesAMissingPlanAndAMissingView) {
    user.Add(steps::Answer(vbOK));
    // The missing view is refused with a critical box brought to the front.
    EXPECT_FALSE(RequireKovaGanttView());
    ASSERT_EQ(Boxes(), std::vector<std::string>{kViewMissingBox});
    EXPECT_EQ(Box(0).Icon(), vbCritical);
    EXPECT_TRUE(Box(0).Foreground());

    DefineGanttView();
    // Another view is applied first, so the check below shows that RequireKovaGanttView switches
    // to the integration's view.
    app->ViewApply("Gantt Chart");
    EXPECT_TRUE(RequireKovaGanttView());
    EXPECT_EQ(Plan().CurrentView(), "Kova Proj Gantt");
    // With a plan open, RequireOpenPlan shows nothing; the box count stays at one.
    EXPECT_TRUE(RequireOpenPlan());
    EXPECT_EQ(Boxes().size(), 1u);

    app->FileCloseAll(msp::pjDoNotSave);
    user.transcript().Clear();
    user.Add(steps::Answer(vbOK));
    EXPECT_FALSE(RequireOpenPlan());
    ASSERT_EQ(Boxes(), std::vector<std::string>{"Kova Project - MsProject Integration|No active project "
                                                "found\r\n\r\nPlease open a new/existing project before "
                                                "selecting this button"});
    EXPECT_EQ(Box(0).Icon(), vbExclamation);
    EXPECT_EQ(Box(0).Buttons(), vbOKOnly);
    EXPECT_TRUE(user.Finish());
}

TEST_F(CommandFrameTest, TheLogOfferStartsTheViewerOnlyOnYes) {
    // A folder with a blank and a file name with a space check that the path reaches the viewer as
    // a single argument.
    const fs::path log = erp.home() / "with blank" / "Plan one.log";
    test::WriteFile(log, "line\r\n");
    user.Add(
        steps::Answer(vbNo, "Messages have been added to the log file... Would you like to view it now?"));
    OfferLogView(log.string());
    // Gives a wrongly started viewer time to write its file before the test checks that No started
    // nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(fs::exists(viewed));

    user.Add(steps::Answer(vbYes));
    OfferLogView(log.string());
    EXPECT_EQ(Viewed(), log.string() + "\n");
    ASSERT_EQ(Boxes(), (std::vector<std::string>{kOfferBox, kOfferBox}));
    EXPECT_EQ(Box(1).Icon(), vbQuestion);
    EXPECT_EQ(Box(1).Buttons(), vbYesNo);
    EXPECT_TRUE(Box(1).Foreground());
    EXPECT_TRUE(user.Finish());
}

TEST_F(CommandFrameTest, AViewerThatCannotStartIsIgnored) {
    // Points the viewer at a file that does not exist. On Yes the start fails, yet Err() is left
    // clear and no further box appears.
    viewerVariable.emplace("KOVA_LOG_VIEWER", (erp.home() / "no such viewer").string());
    user.Add(steps::Answer(vbYes));
    OfferLogView((erp.home() / "x.log").string());
    EXPECT_EQ(Err().Number, 0);
    EXPECT_TRUE(user.Finish());
}

// The dialog's part of a successful run: it prints to the open log and writes the connection.
void ConnectingDialog() {
    // Runs while file 9 is open, so its line lands between the header and the command's closing
    // lines. Setting KovaProject to P100 is what makes the command log the connection as
    // established.
    PrintLog("Building the Kova Project Plan List.....");
    MSProjectApplication->ActiveProject().CustomDocumentProperties().Item("KovaProject").SetValue("P100");
}

TEST_F(CommandFrameTest, AConnectRunIsLoggedSavedAndOffered) {
    StoredPlan();
    ShowConnectDialog = ConnectingDialog;
    user.Add(steps::Answer(vbYes));
    Connect();
    // The log order is: header, the dialog's progress, the established line naming the project,
    // and the save result.
    EXPECT_EQ(LogLines(LogPath()),
              (std::vector<std::string>{"*** Process *** Connect Microsoft Project to Kova Project",
                                        "Building the Kova Project Plan List.....",
                                        "Connection Established with Kova Project : P100",
                                        "The Microsoft Project file is saved"}));
    EXPECT_EQ(Boxes(), std::vector<std::string>{kOfferBox});
    EXPECT_EQ(Viewed(), LogPath().string() + "\n");
    EXPECT_TRUE(app->ActiveProject().Saved());
    // The log is closed and the command's objects are gone.
    EXPECT_FALSE(platform::os::PrintLine(platform::os::LogFileNumber, "late"));
    // The failed print leaves an error behind. It is cleared so it does not carry into the checks
    // that follow.
    Err().Clear();
    // The log's path outlives the command.
    EXPECT_EQ(LogFilePath, LogPath().string());
    EXPECT_FALSE(MSProjectApplication);
    EXPECT_FALSE(CurrentConnection);
    EXPECT_FALSE(CurrentProjectData);
    EXPECT_TRUE(user.Finish());
}

// A step that fails says why in the log at once, and the command remembers the failure until it starts
// over.
TEST_F(CommandFrameTest, AFailedStepIsLoggedAndRemembered) {
    StoredPlan();
    ResetStepFailures();
    // File 9 is closed directly below instead of through CloseCommandLog, so no log offer appears
    // and no answer needs scripting.
    OpenCommandLog("Synchronize");
    EXPECT_FALSE(StepFailed());
    LogStepFailure("The charge structure could not be read");
    EXPECT_TRUE(StepFailed());
    PrintLog("Next step");
    platform::os::CloseFile(platform::os::LogFileNumber);
    EXPECT_EQ(LogLines(LogPath()), (std::vector<std::string>{"*** Process *** Synchronize",
                                                             "The charge structure could not be read",
                                                             "Next step"}));
    ResetStepFailures();
    EXPECT_FALSE(StepFailed());
}

TEST_F(CommandFrameTest, TheEndOfTheLogTellsHowTheDialogEnded) {
    // Each case gives the dialog's behaviour, the log lines expected after the header, and whether
    // the plan counts as saved afterwards.
    struct Case {
        const char* name;
        std::function<void()> dialog;
        std::vector<std::string> tail; // after the header
        bool saved;                    // the plan afterwards
    } cases[] = {
        {"no dialog", nullptr, {"Process Cancelled"}, true},
        {"left without connecting",
         [] { PrintLog("Building the Kova Project List..."); },
         {"Building the Kova Project List...", "Process Cancelled"},
         true},
        {"failed run",
         [] {
             // Connects the plan first and then raises. The plan is therefore changed, yet the log
             // ends with the failure line and a blank line instead of a save result.
             ConnectingDialog();
             Err().Raise(777, "KovaDataObjects", "refused");
         },
         {"Building the Kova Project Plan List.....", "Connection to Kova Project failed.........", ""},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh stored plan, so one case's connection or unsaved changes
        // cannot reach the next.
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        StoredPlan();
        ShowConnectDialog = c.dialog;
        user.transcript().Clear();
        // No is answered to the log offer in every case, which is why the viewer never runs
        // (checked after the loop).
        user.Add(steps::Answer(vbNo));
        Connect();
        std::vector<std::string> expected{"*** Process *** Connect Microsoft Project to Kova Project"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(LogLines(LogPath()), expected);
        EXPECT_EQ(Boxes(), std::vector<std::string>{kOfferBox});
        // A failed run changed the plan but the command does not save it.
        EXPECT_EQ(app->ActiveProject().Saved(), c.saved);
        EXPECT_TRUE(user.Finish());
    }
    EXPECT_FALSE(fs::exists(viewed));
}

// A log that cannot be written is said before the run, naming the file and why; the run goes on, the
// log is not offered as if it held the run's messages, and the command counts as failed. (A folder or
// anything else that is no file in the log's place stops the command: SideFiles_test.cpp.)
TEST_F(CommandFrameTest, ALogThatCannotBeWrittenIsSaidAtTheStartAndNotOffered) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        std::string why;
    } cases[] = {
        {"the log is read-only",
         [](const fs::path& log) {
             // The earlier content is kept and the file made read-only. The check below shows that
             // the run did not truncate or extend it.
             test::WriteFile(log, "an earlier run\r\n");
             fs::permissions(log, fs::perms::owner_read);
         },
         "the file is read-only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        StoredPlan();
        // Removes any log left by earlier tests, so the case starts from the state spoil creates.
        fs::remove_all(LogPath());
        c.spoil(LogPath());
        const std::string before = fs::is_regular_file(LogPath()) ? test::ReadFile(LogPath()) : "";
        ShowConnectDialog = ConnectingDialog;
        user.transcript().Clear();
        const int32_t failed = FailedCommands();
        // The single OK answers the cannot-write warning. No offer follows, so no other answer is
        // scripted.
        user.Add(steps::Answer(vbOK));
        Connect();
        ASSERT_EQ(Boxes(), std::vector<std::string>{"Kova Project - MsProject Integration|The log file " +
                                                    LogPath().string() + " (" + c.why +
                                                    ") cannot be written. The command goes on, but none of "
                                                    "its messages can be kept."});
        EXPECT_EQ(Box(0).Icon(), vbExclamation);
        // The run went on: the plan is connected and saved.
        EXPECT_EQ(automation::CStr(Properties().Item("KovaProject").Value()), "P100");
        EXPECT_TRUE(app->ActiveProject().Saved());
        EXPECT_EQ(FailedCommands(), failed + 1);
        EXPECT_EQ(LastCommandFailure(), "The log file " + LogPath().string() + " (" + c.why + ") cannot be written");
        if (!before.empty()) { EXPECT_EQ(test::ReadFile(LogPath()), before); }
        EXPECT_TRUE(user.Finish());
        // Write permission is given back so the file can be removed or rewritten by what follows.
        fs::permissions(LogPath(), fs::perms::owner_all);
    }
    // The next run with a log that can be written offers it again.
    fs::remove_all(LogPath());
    app->FileCloseAll(msp::pjDoNotSave);
    app->FileNew(false);
    StoredPlan();
    user.transcript().Clear();
    user.Add(steps::Answer(vbNo));
    const int32_t failed = FailedCommands();
    Connect();
    EXPECT_EQ(Boxes(), std::vector<std::string>{kOfferBox});
    EXPECT_EQ(FailedCommands(), failed);
    EXPECT_TRUE(user.Finish());
}

// A failed connect run counts as a failed command; a cancelled one does not.
TEST_F(CommandFrameTest, OnlyAFailedConnectRunCountsAsFailed) {
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        StoredPlan();
        // A dialog that neither connects nor raises ends as cancelled, which does not count. A
        // raising dialog counts, and the last failure text is the connect's failure line.
        ShowConnectDialog = [fails] {
            if (fails) Err().Raise(777, "KovaDataObjects", "refused");
        };
        user.Add(steps::Answer(vbNo));
        const int32_t failed = FailedCommands();
        Connect();
        EXPECT_EQ(FailedCommands(), failed + (fails ? 1 : 0));
        if (fails) { EXPECT_EQ(LastCommandFailure(), "Connection to Kova Project failed........."); }
        EXPECT_TRUE(user.Finish());
    }
}

// A server plan keeps its log in its folder under the application; a folder left by an earlier
// connection is no failure of this run.
TEST_F(CommandFrameTest, AServerPlansLogGoesIntoItsFolder) {
    // The application folder is pointed into the ERP's home, so the server plan's log folder lands
    // there.
    ApplicationPathCache = (erp.home() / "kova").string();
    fs::create_directories(ApplicationPathCache);
    const fs::path folder = erp.home() / "kova" / "Bridge.mpp";
    for (bool folderExists : {false, true}) {
        SCOPED_TRACE(folderExists);
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        DefineGanttView();
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            Properties().Add(d.name, false, d.type, d.initial);
        // The plan is saved under this server-style path. Its log goes into a folder named after
        // the plan file, under the application folder, as "Bridge.mpp.log".
        SaveAs("<>/Kova Plans/Bridge.mpp");
        fs::remove_all(folder);
        // The second pass leaves the folder in place beforehand; the log must still be written
        // into it.
        if (folderExists) fs::create_directories(folder);
        ShowConnectDialog = ConnectingDialog;
        user.Add(steps::Answer(vbNo));
        Connect();
        EXPECT_EQ(LogLines(folder / "Bridge.mpp.log"),
                  (std::vector<std::string>{"*** Process *** Connect Microsoft Project to Kova Project",
                                            "Building the Kova Project Plan List.....",
                                            "Connection Established with Kova Project : P100",
                                            "The Microsoft Project file is saved"}));
        EXPECT_TRUE(user.Finish());
    }
}

TEST_F(CommandFrameTest, AnAlreadyConnectedPlanIsRefusedWithoutLogOrSave) {
    StoredPlan("P100");
    // The plan is changed after its last save, so a save by the command would show.
    Properties().Item("OBSCode").SetValue("X");
    ShowConnectDialog = [] { ADD_FAILURE() << "the dialog must not open"; };
    // The only box is the refusal, answered OK. It is critical and OK-only, no log file is
    // created, and the plan stays unsaved.
    user.Add(steps::Answer(vbOK));
    Connect();
    ASSERT_EQ(Boxes(),
              std::vector<std::string>{"Kova Project - MsProject Integration|Connection already exists "
                                       "with the following Kova Project\r\n\r\nProject Code : P100     "
                                       "Company : 4711"});
    EXPECT_EQ(Box(0).Icon(), vbCritical);
    EXPECT_EQ(Box(0).Buttons(), vbOKOnly);
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_FALSE(app->ActiveProject().Saved());
    EXPECT_TRUE(user.Finish());
}

// A connected plan that lost its company is refused all the same, and is not given company 0.
TEST_F(CommandFrameTest, AnAlreadyConnectedPlanWithoutCompanyIsNotGivenOne) {
    StoredPlan("P100");
    // With the company property removed, the refusal shows nothing after "Company : " and does not
    // create the property.
    Properties().Item("KovaCompany").Delete();
    ShowConnectDialog = [] { ADD_FAILURE() << "the dialog must not open"; };
    user.Add(steps::Answer(vbOK));
    Connect();
    ASSERT_EQ(Boxes(),
              std::vector<std::string>{"Kova Project - MsProject Integration|Connection already exists "
                                       "with the following Kova Project\r\n\r\nProject Code : P100     "
                                       "Company : "});
    EXPECT_FALSE(HasProperty("KovaCompany"));
    EXPECT_TRUE(user.Finish());
}

TEST_F(CommandFrameTest, AnUnsavedPlanMustBeSavedFirst) {
    // Each case lists the scripted answers in order and whether the run got as far as writing a
    // log.
    struct Case {
        const char* name;
        std::vector<Step> answers;
        bool logged;
    } cases[] = {
        {"cancel at the question", {steps::Answer(vbCancel)}, false},
        {"cancel in Save As", {steps::Answer(vbOK), steps::CancelSaveAs()}, false},
        {"saved",
         {steps::Answer(vbOK), steps::SaveAs((plans / "New.mpp").string()), steps::Answer(vbNo)},
         true},
    };
    // The folder is made here because no StoredPlan runs in this test, and the scripted Save As
    // writes into it.
    fs::create_directories(plans);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app->FileCloseAll(msp::pjDoNotSave);
        app->FileNew(false);
        DefineGanttView();
        user.transcript().Clear();
        for (const Step& s : c.answers)
            user.Add(s);
        Connect();
        ASSERT_GE(Boxes().size(), 1u);
        EXPECT_EQ(Boxes()[0], kSaveFirstBox);
        EXPECT_EQ(Box(0).Buttons(), vbOKCancel);
        EXPECT_EQ(Box(0).Icon(), vbInformation);
        EXPECT_TRUE(Box(0).Foreground());
        // Only the "saved" case reaches the log offer, so it alone shows a second box and gets
        // New.log beside the plan.
        EXPECT_EQ(Boxes().size(), c.logged ? 2u : 1u);
        EXPECT_EQ(fs::exists(plans / "New.log"), c.logged);
        EXPECT_TRUE(user.Finish());
        // Stopped before the plan was saved, the connect takes away the properties it added.
        for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
            EXPECT_EQ(HasProperty(d.name), c.logged) << d.name;
        if (c.logged) {
            EXPECT_TRUE(app->ActiveProject().Saved());
            EXPECT_EQ(LogLines(plans / "New.log").at(0),
                      "*** Process *** Connect Microsoft Project to Kova Project");
        }
    }
}

// With no plan open the command adds one and goes on to connect it; the view comes from the global
// template, as installed.
TEST_F(CommandFrameTest, WithNoPlanOpenANewPlanIsConnected) {
    DefineGanttView();
    // Moving the view into the global template makes it available to the plan the command creates
    // once every plan is closed.
    app->OrganizerMoveItem(msp::pjViews, Plan().Name(), "GLOBAL.MPT", "Kova Proj Gantt");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    app->FileCloseAll(msp::pjDoNotSave);
    ASSERT_EQ(app->Projects().Count(), 0);
    fs::create_directories(plans);
    // The answers are, in order: OK to save first, the Save As file, and No to the offer. No
    // dialog is set, so the run logs "Process Cancelled".
    user.Add(steps::Answer(vbOK));
    user.Add(steps::SaveAs((plans / "Fresh.mpp").string()));
    user.Add(steps::Answer(vbNo));
    Connect();
    EXPECT_EQ(app->Projects().Count(), 1);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{kSaveFirstBox, kOfferBox}));
    EXPECT_EQ(LogLines(plans / "Fresh.log"),
              (std::vector<std::string>{"*** Process *** Connect Microsoft Project to Kova Project",
                                        "Process Cancelled"}));
    for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
        EXPECT_TRUE(HasProperty(d.name)) << d.name;
    EXPECT_TRUE(user.Finish());
}

TEST_F(CommandFrameTest, APlanWithoutTheViewIsLeftAsItWas) {
    // The plan is saved without the view and holds one property of its own.
    SaveAs(plans / "Bridge.mpp");
    Properties().Add("Mine", false, kPropertyText, "kept");
    user.Add(steps::Answer(vbOK));
    Connect();
    ASSERT_EQ(Boxes(), std::vector<std::string>{kViewMissingBox});
    EXPECT_EQ(Box(0).Icon(), vbCritical);
    EXPECT_TRUE(Box(0).Foreground());
    // A count of one shows that the command added none of the integration's properties before
    // refusing.
    EXPECT_EQ(Properties().Count(), 1);
    EXPECT_FALSE(fs::exists(LogPath()));
    EXPECT_TRUE(user.Finish());
}

class ConnectWrongReleaseTest : public CommandFrameTest {
protected:
    // A release that differs from the integration's, so the connect stops before any dialog, log
    // or property.
    ConnectWrongReleaseTest() : CommandFrameTest("tt7.0") {}
};

TEST_F(ConnectWrongReleaseTest, ConnectStopsAtTheRelease) {
    StoredPlan();
    ShowConnectDialog = [] { ADD_FAILURE() << "the dialog must not open"; };
    const auto before = Properties().Count();
    user.Add(steps::AnswerContaining(vbOK, "Version does not match with Kova Release version."));
    Connect();
    EXPECT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Properties().Count(), before);
    EXPECT_FALSE(fs::exists(LogPath()));
    // No connector is left set after the release refusal.
    EXPECT_EQ(BOIConnector, "");
    EXPECT_TRUE(user.Finish());
}

// The macros call the command late-bound, with the menu's spelling.
TEST_F(CommandFrameTest, TheCommandIsInTheClassesMemberTable) {
    StoredPlan("P100");
    user.Add(steps::AnswerContaining(vbOK, "Project Code : P100"));
    // The command object is made through the registered class and called by its member name with
    // the menu's capitalisation. An already connected plan is used, so only the refusal box
    // appears.
    automation::Object command = automation::MakeObject<KovaMSP>();
    automation::Call(command, "ConnectProject");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Box(0).title, kMessageTitle);
    EXPECT_TRUE(user.Finish());
}

} // namespace
} // namespace Grantry
