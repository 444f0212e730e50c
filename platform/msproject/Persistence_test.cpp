// Plans and the global template on disk: saving, reopening, the Saved flag, server plans, and the
// global template shared by separate processes.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include "platform/msproject/KeptText_test.h"
#include "platform/msproject/TestFixture.h"
#include "platform/os/KovaHome.h"

namespace platform::msproject::testing {
namespace {

namespace fs = std::filesystem;

// Test fixture for plans on disk; GlobalTemplate derives from it, so every test in the file gets
// Folder and Reopen on top of the MsProjectTest instance held in app and the scratch home
// directory in home.
class Persistence : public MsProjectTest {
protected:
    // Returns home/plans and creates it on every call, so a test may call it before writing its
    // first file; create_directories does nothing when the folder already exists.
    fs::path Folder() const {
        fs::path f = home.path() / "plans";
        fs::create_directories(f);
        return f;
    }
    // Quits, starts a fresh instance and opens the plan again, so that everything comes from the file.
    void Reopen(const fs::path& file, ApplicationOptions options = {}) {
        // The running instance is quit first, so nothing edited in memory can reach the checks
        // that follow; options lets a test reopen with its own prompts.
        QuitApplication();
        app = StartApplication(options);
        app->FileOpen(file.string());
        // ASSERT inside a void helper only returns from Reopen, so a failed open still ends the
        // test through the gtest failure it records.
        ASSERT_EQ(Err().Number, 0) << Err().Description;
    }
};

TEST_F(Persistence, PlanRoundTrip) {
    // Each pair is a task name and its outline level; the unnamed pair at level 0 becomes the
    // blank row that Layout later shows as "-".
    Build({{"Top", 1}, {"Child", 2}, {"", 0}, {"Leaf", 2}, {"Other", 1}});
    Project p = Plan();
    Task child = Named("Child"), leaf = Named("Leaf"), other = Named("Other");
    child.SetText1("CE01");
    child.SetText20("A100_2_15");
    child.SetFlag3(true);
    child.SetNumber20(42.5);
    // Date9 takes the text "NA" and Date10 a real date, so both kinds of date-field value are
    // written and read back.
    child.SetDate9("NA");
    child.SetDate10(At(2024, 6, 7, 8, 0));
    child.SetStart(At(2024, 6, 7, 8, 0));
    // Duration is in minutes: 960 is two days of 480 minutes, and the same 960 is expected after
    // reopening.
    child.SetDuration(960.0);
    child.SetConstraintType(4);
    child.SetConstraintDate(At(2024, 6, 7, 8, 0));
    child.SetActualStart(At(2024, 6, 7, 9, 0));
    child.SetNotes("line one\r\nline two");
    leaf.SetMilestone(true);
    leaf.SetDuration(0.0);
    // The lag is given here as the text "2" and on the next link as the number -60; after
    // reopening the first reads 2 * 480 = 960 minutes and the second stays -60 minutes.
    leaf.LinkPredecessors(child, pjStartToStart, "2");
    other.LinkPredecessors(leaf, pjFinishToStart, -60.0);
    // Row 1 is Top, so the italic font and colour 1 set here are checked on Named("Top") after
    // reopening.
    app->SelectRow(1, false);
    app->Font({.Italic = true, .Color = 1});

    Resource crane = p.Resources().Add("EQP.CR20 Crane");
    crane.SetText2("EQP.CR20");
    crane.SetMaxUnits(2);
    crane.SetStandardRate(55);
    // A blank resource row can only be inserted from the Resource Sheet view; Gantt Chart is
    // applied again afterwards so the remaining calls run in the task view.
    app->ViewApply("Resource Sheet", true);
    app->SelectRow(2, false);
    // This blank row is why the reopened plan has two resources and Item(2) tests false.
    app->EditInsert(); // a blank resource row
    app->ViewApply("Gantt Chart", true);
    app->BaseCalendarCreate("CX");
    app->BaseCalendarEditDays({.Name = "CX", .StartDate = At(2024, 6, 10), .Working = false});
    crane.SetBaseCalendar("CX");
    // The assignment links child to crane by its Id; after reopening it must still name the crane
    // and carry its Work, Text4 and Flag1.
    Assignment a = child.Assignments().Add(crane.Id(), 0.0);
    a.SetWork(240.0);
    a.SetText4("17");
    a.SetFlag1(true);

    // One custom property of each type: string, number and boolean. The reopened checks cover the
    // value of the first two and the type of the third.
    p.CustomDocumentProperties().Add("OBSCode", false, msoPropertyTypeString, "OBS1");
    p.CustomDocumentProperties().Add("KovaCompany", false, msoPropertyTypeNumber, int32_t{100});
    p.CustomDocumentProperties().Add("Owned", false, msoPropertyTypeBoolean, true);
    p.SetCurrencySymbol("EUR");
    p.SetHonorConstraints(false);
    // The project calendar is set to CX, the calendar created above with 2024-06-10 as a
    // non-working day, so both the choice and the day edit must be written.
    app->ProjectSummaryInfo({.Calendar = "CX"});
    // The UniqueID is read before saving so the reopened task can be matched to it, and so new
    // tasks can be shown to number above it.
    int32_t childUid = child.UniqueID();
    ASSERT_EQ(Err().Number, 0) << Err().Description;

    fs::path file = Folder() / "Round.mpp";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // Saving as clears the Saved flag's dirty state and renames the plan after the file, extension
    // included.
    EXPECT_TRUE(Plan().Saved());
    EXPECT_EQ(Plan().Name(), "Round.mpp");
    // Saved atomically: the plan file, the mark that this instance has it open, and nothing
    // half-written beside it.
    std::vector<std::string> files;
    // Every name in the plans folder is collected and sorted, so the comparison does not depend on
    // directory order.
    for (const auto& e : fs::directory_iterator(Folder()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    // The sorted list puts the dot-prefixed lock name before Round.mpp; any temporary file left
    // behind by the write would add a third name and fail this check.
    EXPECT_EQ(files, (std::vector<std::string>{".Round.mpp.lock", "Round.mpp"}));

    // The reopen replaces the instance, so every handle obtained before it is stale and must be
    // fetched again below.
    Reopen(file);
    p = Plan();
    EXPECT_TRUE(p.Saved());
    EXPECT_EQ(p.Name(), "Round.mpp");
    // Layout writes each task as its name followed by its level, with "-" for the blank row, so
    // the outline and the blank row both survived.
    EXPECT_EQ(Layout(), "Top1 Child2 - Leaf2 Other1");
    child = Named("Child");
    leaf = Named("Leaf");
    EXPECT_EQ(child.UniqueID(), childUid);
    EXPECT_EQ(child.Text1(), "CE01");
    EXPECT_EQ(child.Text20(), "A100_2_15");
    EXPECT_TRUE(child.Flag3());
    EXPECT_DOUBLE_EQ(child.Number20(), 42.5);
    // A date field holding "NA" comes back as the text Variant, not as a date.
    EXPECT_EQ(child.Date9(), Variant("NA"));
    EXPECT_EQ(child.Date10(), Variant(At(2024, 6, 7, 8, 0)));
    EXPECT_EQ(child.Start(), At(2024, 6, 7, 8, 0));
    EXPECT_DOUBLE_EQ(child.Duration(), 960);
    EXPECT_EQ(child.ConstraintType(), 4);
    EXPECT_EQ(child.ActualStart(), Variant(At(2024, 6, 7, 9, 0)));
    // ActualFinish was never set, yet it must read "NA" after ActualStart was set and the plan
    // reopened.
    EXPECT_EQ(child.ActualFinish(), Variant("NA"));
    EXPECT_EQ(child.Notes(), "line one\r\nline two");
    EXPECT_TRUE(leaf.Milestone());
    EXPECT_TRUE(Named("Top").FontItalic());
    EXPECT_EQ(Named("Top").FontColor(), 1);
    auto deps = leaf.TaskDependencies();
    ASSERT_EQ(deps.Count(), 1);
    EXPECT_EQ(deps.Item(1).From, child);
    EXPECT_EQ(deps.Item(1).Type, pjStartToStart);
    EXPECT_DOUBLE_EQ(deps.Item(1).Lag, 2 * 480);
    EXPECT_DOUBLE_EQ(Named("Other").TaskDependencies().Item(1).Lag, -60);

    // Two resources: the crane and the blank row inserted in the Resource Sheet.
    ASSERT_EQ(p.Resources().Count(), 2);
    EXPECT_FALSE(p.Resources().Item(2));
    // The lookup uses a lower-case name, so finding the crane relies on resource names matching
    // regardless of case.
    Resource r = p.Resources().Item("eqp.cr20 crane");
    EXPECT_EQ(r.Text2(), "EQP.CR20");
    EXPECT_DOUBLE_EQ(r.MaxUnits(), 2);
    EXPECT_EQ(r.BaseCalendar(), "CX");
    ASSERT_EQ(child.Assignments().Count(), 1);
    Assignment back = child.Assignments().Item(1);
    EXPECT_EQ(back.ResourceName(), "EQP.CR20 Crane");
    EXPECT_DOUBLE_EQ(back.Work(), 240);
    EXPECT_EQ(back.Text4(), "17");
    EXPECT_TRUE(back.Flag1());
    // TaskID of the assignment must equal the reopened child's Id, which links it back to the
    // right row.
    EXPECT_EQ(back.TaskID(), child.Id());

    // The property is looked up as "obscode" while it was added as "OBSCode", so property names
    // also match regardless of case.
    EXPECT_EQ(p.CustomDocumentProperties().Item("obscode").Value(), Variant("OBS1"));
    EXPECT_EQ(p.CustomDocumentProperties().Item("KovaCompany").Value(), Variant(int32_t{100}));
    EXPECT_EQ(p.CustomDocumentProperties().Item("Owned").Type(), msoPropertyTypeBoolean);
    EXPECT_EQ(p.CurrencySymbol(), "EUR");
    EXPECT_FALSE(p.HonorConstraints());
    EXPECT_EQ(p.Calendar().Name(), "CX");
    // The day edit made on CX before saving must still hold for the same date after reopening.
    EXPECT_FALSE(p.BaseCalendars().Item("CX").IsWorkingDay(At(2024, 6, 10)));
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // New tasks go on from the stored counter.
    EXPECT_GT(p.Tasks().Add("New").UniqueID(), childUid);
}

TEST_F(Persistence, SavedFlagAndTheSaveAsAnswer) {
    // answer is what the save-as prompt returns each time it is asked: nullopt cancels, a path
    // saves there; asked counts how often the prompt runs.
    std::optional<std::string> answer;
    int asked = 0;
    // The fixture's instance is replaced by one started with the counting prompt; options are
    // fixed when an instance starts.
    QuitApplication();
    ApplicationOptions o;
    o.saveAsPrompt = [&](const Project& p) {
        ++asked;
        // Every prompt here is for the new plan, which still has its default name Project1.
        EXPECT_EQ(p.Name(), "Project1");
        return answer;
    };
    app = StartApplication(o);
    app->FileNew(false);
    // A plan created by FileNew has no file yet, so it starts unsaved.
    EXPECT_FALSE(Plan().Saved());
    Plan().Tasks().Add("A");

    // Cancel: nothing written, still unsaved, no error.
    app->FileSave();
    // The first save of a plan without a file asks for a name; the answer is still nullopt here,
    // so the save is cancelled.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Err().Number, 0);
    EXPECT_FALSE(Plan().Saved());

    // The answer has no extension; the plan is expected as Answered.mpp on disk and by name, so
    // ".mpp" is added.
    answer = (Folder() / "Answered").string();
    app->FileSave();
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(Plan().Saved());
    EXPECT_EQ(Plan().Name(), "Answered.mpp");
    EXPECT_TRUE(fs::exists(Folder() / "Answered.mpp"));

    // Changing a field marks the plan unsaved again.
    Named("A").SetText1("X");
    EXPECT_FALSE(Plan().Saved());
    app->FileSave();
    EXPECT_EQ(asked, 2); // a plan with a file is saved without asking
    EXPECT_TRUE(Plan().Saved());
    // Looking does not change anything.
    app->SelectRow(1, false);
    // Selecting a row and running Find read the plan only; the Saved flag must stay true.
    app->Find("Text1", "equals", "X");
    EXPECT_TRUE(Plan().Saved());
}

TEST_F(Persistence, ServerPlansLiveUnderTheMachineFolder) {
    Build({{"A", 1}});
    // A path starting with "<>" names the machine folder: the file lands under home/server and the
    // plan keeps the "<>" form as its Path.
    app->FileSaveAs("<>/Kova Plans/Server Plan.mpp");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(Plan().Path(), "<>/Kova Plans");
    EXPECT_TRUE(fs::exists(home.path() / "server" / "Kova Plans" / "Server Plan.mpp"));
    // Closing without saving leaves no plan open, so the FileOpen below is the only source of the
    // task shown by Layout.
    app->FileClose(pjDoNotSave);
    EXPECT_EQ(app->Projects().Count(), 0);
    app->FileOpen("<>/Kova Plans/Server Plan.mpp");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    // Reopened from the "<>" path, the plan's Path still begins with '<' rather than the folder on
    // disk.
    EXPECT_EQ(Plan().Path().front(), '<');
    EXPECT_EQ(Layout(), "A1");
}

TEST_F(Persistence, FileFailures) {
    struct Case {
        const char* title;
        std::function<void()> call;
    };
    // A file with the plan extension whose contents cannot be read as a plan.
    std::ofstream(Folder() / "garbage.mpp") << "not a plan";
    // Each case calls one operation that must fail with error 1004: a missing file, unreadable
    // contents, a folder that does not exist, a save in another format, and an unknown window
    // name.
    const Case cases[] = {
        {"OpenMissing", [&] { app->FileOpen((Folder() / "missing.mpp").string()); }},
        {"OpenNotAPlan", [&] { app->FileOpen((Folder() / "garbage.mpp").string()); }},
        {"SaveIntoMissingFolder", [&] { app->FileSaveAs((Folder() / "no" / "such" / "x.mpp").string()); }},
        {"SaveInAnotherFormat", [&] { app->FileSaveAs((Folder() / "x.xml").string(), "MSProject.XML"); }},
        {"ActivateMissingWindow", [&] { app->WindowActivate("nowhere"); }},
    };
    for (const auto& c : cases) {
        // Err keeps its last value between calls, so it is cleared before each case; otherwise a
        // number left by an earlier case would satisfy the check.
        Err().Clear();
        c.call();
        EXPECT_EQ(Err().Number, 1004) << c.title;
    }
    // None of the failures added or closed a plan: only the plan the fixture started with is open.
    EXPECT_EQ(app->Projects().Count(), 1);
    // The save in the other format wrote no file.
    EXPECT_FALSE(fs::exists(Folder() / "x.xml"));
}

TEST_F(Persistence, OpenPlansAndWindows) {
    Build({{"A", 1}});
    app->FileSaveAs((Folder() / "KovaProject.mpp").string());
    app->FileNew(false);
    EXPECT_EQ(app->Projects().Count(), 2);
    // A second new plan is named Project2 and becomes the active one.
    EXPECT_EQ(Plan().Name(), "Project2");
    // A window is found by the plan's name without extension and regardless of case; the call with
    // the extension below must also succeed.
    app->WindowActivate("kovaproject");
    EXPECT_EQ(Plan().Name(), "KovaProject.mpp");
    app->WindowActivate("kovaproject.mpp");
    EXPECT_EQ(Err().Number, 0);
    Task a = Named("A");
    // This closes the active plan, KovaProject.mpp, so the remaining plan Project2 becomes active.
    app->FileClose(pjDoNotSave);
    EXPECT_EQ(Plan().Name(), "Project2");
    // Objects of a closed plan are gone.
    EXPECT_EQ(a.Name(), "");
    EXPECT_EQ(Err().Number, 91);
    Err().Clear();
    // After everything is closed there is no active plan, and error 1004 is expected.
    app->FileCloseAll(pjDoNotSave);
    EXPECT_EQ(app->Projects().Count(), 0);
    EXPECT_FALSE(app->ActiveProject());
    EXPECT_EQ(Err().Number, 1004);
}

// Runs `body` in a child process, as a separate program of the machine would, and returns its exit code.
int InChildProcess(const std::function<int()>& body) {
    // The child gets a copy of the whole process, including the test's instance and handles, so
    // body can use what the test set up before the fork.
    pid_t pid = fork();
    if (pid == 0) {
        // 99 is the exit code when body throws, because the catch leaves code unchanged.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        // _exit ends the child without running atexit handlers or flushing the stdio buffers it
        // copied from the parent, so the test framework's teardown runs only in the parent.
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status, and -1 is returned for it; -1 cannot collide
    // with an exit code from 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}


// Whole file contents as a string, used to compare files byte for byte before and after an
// operation.
std::string Bytes(const fs::path& file) {
    std::string text;
    platform::os::ReadWholeFile(file, text);
    return text;
}

// Plans that the program could not have written, and a file of a newer format: each is refused with
// the file, the row and the field in the message, and stays on disk byte for byte.
TEST_F(Persistence, DamagedPlansAreRefusedWithTheReasonAndLeftAsTheyAre) {
    // The fixture plan has two tasks, a resource and one assignment, so every edit below has a
    // task, a level, a link from task to resource and a project record to damage.
    Build({{"Design", 1}, {"Drawings", 2}});
    Resource crane = Plan().Resources().Add("Crane");
    PlanTasks().Item(2).Assignments().Add(crane.Id(), 1.0);
    const fs::path good = Folder() / "Good.mpp";
    app->FileSaveAs(good.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // The saved plan is JSON; each case edits a copy of this parsed document, so every damaged
    // file differs from the good one only by its own edit.
    const auto original = nlohmann::json::parse(Bytes(good));

    using Edit = std::function<void(nlohmann::json&)>;
    struct Case {
        const char* name;
        Edit edit;
        const char* says;
    };
    // Each case holds a name, an edit to the JSON and a phrase the error text must contain: most
    // phrases name the task by row, name and unique id, then the field and the bad value.
    const Case cases[] = {
        {"level0", [](auto& j) { j["tasks"][0]["level"] = 0; }, "task 1 (\"Design\", unique id 1): Outline Level 0"},
        {"levelNegative", [](auto& j) { j["tasks"][1]["level"] = -5; }, "task 2 (\"Drawings\", unique id 2): Outline Level -5"},
        {"levelSkipped", [](auto& j) { j["tasks"][1]["level"] = 3; }, "Outline Level 3 must be from 1 to 2"},
        {"startFarBack", [](auto& j) { j["tasks"][0]["start"] = -1e300; }, "task 1 (\"Design\", unique id 1): Start -1e+300 is outside"},
        {"startFarAhead", [](auto& j) { j["tasks"][1]["start"] = 1e300; }, "Start 1e+300 is outside"},
        {"projectStart", [](auto& j) { j["project"]["start"] = 1e300; }, "the project: Start 1e+300"},
        {"startIn2200", [](auto& j) { j["tasks"][0]["start"] = 109575; }, "Start 2200-01-01 00:00:00 is outside"},
        {"duration", [](auto& j) { j["tasks"][0]["duration"] = 1e300; }, "Duration 1e+300 minutes"},
        {"sameUid", [](auto& j) { j["tasks"][1]["uid"] = 1; }, "task 2 (\"Drawings\", unique id 1): the unique id is used by another task"},
        {"nextUidNegative", [](auto& j) { j["project"]["nextTaskUid"] = -1; }, "the next task unique id -1 must be above"},
        {"nextUidInUse", [](auto& j) { j["project"]["nextResourceUid"] = 1; }, "the next resource unique id 1"},
        {"shiftBackwards", [](auto& j) { j["calendars"][0]["week"][1]["shifts"][0] = {600, 480}; },
         "calendar \"Standard\": the shift 600 to 480"},
        {"wrongType", [](auto& j) { j["tasks"][1]["name"] = 5; }, "task 2 cannot be read"},
        {"missingResource", [](auto& j) { j["tasks"][1]["assignments"][0]["resource"] = 9; },
         "task 2 (\"Drawings\", unique id 2), assignment 1: resource unique id 9 is not in the plan"},
        {"noResource", [](auto& j) { j["tasks"][1]["assignments"][0].erase("resource"); },
         "task 2 (\"Drawings\", unique id 2), assignment 1: resource unique id 0 is not in the plan"},
        {"newerFormat", [](auto& j) { j["formatVersion"] = 99; }, "newer file format (version 99)"},
    };
    // SCOPED_TRACE puts the case name on every failure inside the loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto doc = original;
        c.edit(doc);
        const fs::path file = Folder() / (std::string(c.name) + ".mpp");
        // dump(1) writes with an indent of one space, and the file is written in binary mode so
        // the bytes read back match exactly what was dumped.
        std::ofstream(file, std::ios::binary) << doc.dump(1);
        const std::string before = Bytes(file);
        // The number of open plans before the open, so a refused file can be shown to add none.
        const int32_t open = app->Projects().Count();
        app->FileOpen(file.string());
        EXPECT_EQ(Err().Number, 1004);
        // The error text must name the file's full path as well as the reason.
        EXPECT_NE(Err().Description.find(file.string()), std::string::npos) << Err().Description;
        EXPECT_NE(Err().Description.find(c.says), std::string::npos) << Err().Description;
        Err().Clear();
        EXPECT_EQ(app->Projects().Count(), open);
        // The refused file must be unchanged on disk, so a failed open never writes back to it.
        EXPECT_EQ(Bytes(file), before);
    }
    // Cut short anywhere, a plan is refused as damaged.
    const std::string text = Bytes(good);
    // Half of a valid plan: truncated JSON must give the damage message rather than any other
    // error.
    std::ofstream(Folder() / "Cut.mpp", std::ios::binary) << text.substr(0, text.size() / 2);
    app->FileOpen((Folder() / "Cut.mpp").string());
    EXPECT_NE(Err().Description.find("is damaged or cut short"), std::string::npos) << Err().Description;
    Err().Clear();
    // After quitting, the newer-format file still holds its version key as dump(1) wrote it, with
    // ": " between key and value, so neither the open nor the quit rewrote it.
    QuitApplication();
    EXPECT_EQ(Bytes(Folder() / "newerFormat.mpp").find("\"formatVersion\": 99") != std::string::npos, true);
}

// A plan written by a newer version of the program may hold keys this one does not know anywhere in
// it, also inside the objects it does know: a calendar and its days, a document property, the views,
// tables, filters, toolbars and macro project, a link, and numbered fields past the numbers this
// version has. Opened, changed elsewhere and saved, the file is the one the same change makes of the
// plan without the key, with the key and its value as they were written, in the same object.
TEST_F(Persistence, KeysOfANewerVersionInsideKnownObjectsSurviveAnEdit) {
    // The plan gets one of every object the places list below reaches into: a link, text fields, a
    // resource with an assignment, a second calendar, a document property, a table and a filter.
    Build({{"Design", 1}, {"Drawings", 2}});
    Project p = Plan();
    Named("Drawings").LinkPredecessors(Named("Design"), pjFinishToStart, 0.0);
    Named("Drawings").SetText1("CE01");
    Resource crane = p.Resources().Add("Crane");
    crane.SetText2("EQP.CR20");
    Named("Drawings").Assignments().Add(crane.Id(), 1.0).SetText4("17");
    app->BaseCalendarCreate("Night");
    app->BaseCalendarEditDays({.Name = "Night", .StartDate = At(2024, 6, 10), .Working = false});
    p.CustomDocumentProperties().Add("KovaProject", false, msoPropertyTypeString, "P100");
    app->TableEdit("Kova Table", true, true, {"ID", "Name"});
    app->FilterEdit("Kova Filter", true, true, "Text1", "equals", "P100");
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const fs::path saved = Folder() / "Base.mpp";
    app->FileSaveAs(saved.string());
    app->FileClose(pjDoNotSave);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // The saved plan serves as the known layout into which unknown keys are placed one at a time.
    nlohmann::json base = nlohmann::json::parse(Bytes(saved));
    // A plan may hold toolbars of its own.
    base["items"]["commandBars"] =
        nlohmann::json::parse(R"([{"builtIn": false, "controls": [{"beginGroup": false,
        "builtIn": false, "caption": "&Connect", "enabled": true, "id": 1, "onAction": "Connect", "parameter": "",
        "tag": "", "type": 1, "visible": true}], "name": "Kova", "type": 0, "visible": true}])");

    // Returns the list position of a named item as text for a JSON pointer; when the name is
    // missing it records a failure and returns "0" so a pointer can still be formed.
    auto indexOf = [&](const char* list, const std::string& name) {
        const auto& items = base["items"][list];
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i]["name"] == name) return std::to_string(i);
        ADD_FAILURE() << "no " << name << " in " << list;
        return std::string("0");
    };
    // One value with a string holding a quote and a newline, a null, an integer and a fraction,
    // and an empty object, so a kept value must come back exactly, not just in shape.
    const nlohmann::json nested = {
        {"kind", "risk"}, {"levels", {1, 2.5, nullptr, "high \"x\"\n"}}, {"empty", nlohmann::json::object()}};
    const std::string filter = "/items/filters/" + indexOf("filters", "Kova Filter");
    // Each entry is a JSON pointer to a key this version does not write, and the value to put
    // there; calendars/1 is Night, since Standard comes first.
    const std::pair<std::string, nlohmann::json> places[] = {
        {"/calendars/1/colour", nested},
        {"/calendars/1/week/0/label", "Sunday off"},
        {"/calendars/1/week/3/aaFirst", nested},
        {"/calendars/1/exceptions/0/reason", nested},
        {"/properties/0/linkSource", nested},
        {"/items/groups", nested},
        {"/items/views/" + indexOf("views", "Gantt Chart") + "/screen", nested},
        {"/items/tables/" + indexOf("tables", "Kova Table") + "/widths", {6, 30}},
        {filter + "/showRelatedSummaryRows", true},
        {filter + "/criteria/0/orWithNext", nested},
        {"/items/commandBars/0/position", 2},
        {"/items/commandBars/0/controls/0/style", nested},
        {"/items/vbProject/protection", nested},
        {"/items/vbProject/components/0/attributes", nested},
        {"/items/vbProject/references/0/guid", "{000204EF-0000-0000-C000-000000000046}"},
        {"/tasks/0/text/31", "a task without text fields"},
        {"/tasks/1/text/31", "Text31"},
        {"/tasks/1/text/0", "before Text1"},
        {"/tasks/1/flag/21", true},
        {"/tasks/1/number/21", 21.5},
        {"/tasks/1/date/11", 45000.5},
        {"/tasks/1/startN/11", 45001},
        {"/tasks/1/finishN/11", 45002},
        {"/tasks/1/links/0/lagFormat", nested},
        {"/tasks/1/assignments/0/text/31", "Text31"},
        {"/tasks/1/assignments/0/number/21", 7},
        {"/resources/0/text/31", "Text31"},
        {"/resources/0/date/11", 45003},
    };
    // Opened, changed and saved; the same change made to the plan without any unknown key gives what the
    // saved file must be.
    auto openEditSave = [&](const nlohmann::json& doc, const std::string& name) {
        // The document is written to its own file, opened, changed, saved and closed, and the
        // file's new bytes are returned.
        const fs::path file = Folder() / name;
        std::ofstream(file, std::ios::binary) << doc.dump(1);
        app->FileOpen(file.string());
        PlanTasks().Add("Added");
        p = Plan();
        p.SetHoursPerDay(7);
        // Drawings already has Text1 from the base plan; the kept numbered fields such as text/31
        // sit next to it in the same object.
        Named("Drawings").SetText1("CE02"); // beside the numbered fields kept of it
        p.Resources().Item(1).SetText2("EQP.CR30");
        app->FileSave();
        app->FileClose(pjDoNotSave);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        Err().Clear();
        return Bytes(file);
    };
    // The control run uses the base plan with no unknown keys; its output is the saved file that
    // every other run must match apart from the key it carries.
    const nlohmann::json edited = nlohmann::json::parse(openEditSave(base, "Control.mpp"));
    // The control started with two tasks and the edit added one.
    ASSERT_EQ(edited["tasks"].size(), 3u);
    for (const auto& [place, value] : places) {
        SCOPED_TRACE(place);
        const nlohmann::json::json_pointer at(place);
        // Every pointer must reach into an object the base plan has, possibly through an object
        // that is still missing, and must name a key it does not have; a bad entry in places fails
        // here instead of passing for the wrong reason.
        ASSERT_TRUE(base.contains(at.parent_pointer().parent_pointer())) << "the fixture has no such object";
        ASSERT_FALSE(base.contains(at));
        // A numbered field's object may be missing (no field set): made an object, as the pointer would
        // make an array of it.
        auto put = [&](nlohmann::json& doc) {
            if (!doc.contains(at.parent_pointer())) doc[at.parent_pointer()] = nlohmann::json::object();
            doc[at] = value;
        };
        // The key goes both into the document that is opened and into the control result, so the
        // expected output is the control plus that one key.
        nlohmann::json newer = base, expected = edited;
        put(newer);
        put(expected);
        const std::string text = openEditSave(newer, "Newer.mpp");
        const nlohmann::json written = nlohmann::json::parse(text);
        // "<dropped>" stands in for a missing key; no value in places is that string, so a dropped
        // key always fails the comparison.
        EXPECT_EQ(written.contains(at) ? written[at] : nlohmann::json("<dropped>"), value);
        // The whole file is compared as text against the form KeptCompactly builds from the
        // expected document and the pointer, and on a mismatch the JSON diff is printed.
        EXPECT_TRUE(text == KeptCompactly(expected.dump(1), expected, {place}))
            << "changed from what was expected: " << nlohmann::json::diff(expected, written);
    }

    // What is kept of a day stays with the day when the day is set anew and goes to a copy of the
    // calendar; an exception set back to the week's day is gone with what was kept of it.
    nlohmann::json newer = base;
    // Night's Monday gets a label, its first exception a reason, and the calendar itself a colour.
    newer["calendars"][1]["week"][1]["label"] = "Monday";
    newer["calendars"][1]["exceptions"][0]["reason"] = "Holiday";
    newer["calendars"][1]["colour"] = "blue";
    const fs::path file = Folder() / "Days.mpp";
    std::ofstream(file, std::ios::binary) << newer.dump(1);
    app->FileOpen(file.string());
    // Weekday 2 is written as week index 1, the day labelled above; 9:00 AM and 5:00 PM are stored
    // as minutes from midnight, 540 and 1020.
    app->BaseCalendarEditDays({.Name = "Night", .Weekday = 2, .From1 = "9:00 AM", .To1 = "5:00 PM"});
    // Copy is made from Night after the day was set anew, so it must take the Monday label and the
    // exception reason too.
    app->BaseCalendarCreate("Copy", "Night");
    // Setting the exception day back to default removes it together with its reason; the
    // non-working edit after it makes a new exception with nothing kept.
    app->BaseCalendarEditDays({.Name = "Night", .StartDate = At(2024, 6, 10), .Default = true});
    app->BaseCalendarEditDays({.Name = "Night", .StartDate = At(2024, 6, 10), .Working = false});
    app->FileSave();
    app->FileClose(pjDoNotSave);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const auto days = nlohmann::json::parse(Bytes(file))["calendars"];
    // Three calendars: Standard, Night and Copy.
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[1]["week"][1]["label"], "Monday");
    EXPECT_EQ(days[1]["week"][1]["shifts"], nlohmann::json::parse("[[540, 1020]]"));
    EXPECT_EQ(days[1]["colour"], "blue");
    // The new exception has only day, shifts and working; the reason of the exception that was
    // removed does not come back.
    EXPECT_EQ(days[1]["exceptions"],
              nlohmann::json::parse(R"([{"day": 45453, "shifts": [], "working": false}])"));
    EXPECT_EQ(days[2]["name"], "Copy");
    EXPECT_EQ(days[2]["week"][1]["label"], "Monday");
    EXPECT_EQ(days[2]["exceptions"][0]["reason"], "Holiday");
    // The copy is a new calendar: it takes the days of Night but not what was kept on the calendar
    // object itself.
    EXPECT_FALSE(days[2].contains("colour")) << "a new calendar, not the one copied";
}

// What the reader refuses cannot be set: a plan the program saves can always be opened again.
TEST_F(Persistence, ValuesTheReaderRefusesAreRefusedWhenSet) {
    Build({{"Design", 1}, {"Drawings", 2}});
    Task task = PlanTasks().Item(2);
    // The serial that the damaged-plan messages show as 2200-01-01 00:00:00 is the date used here.
    const Date in2200 = Date::FromParts(2200, 1, 1);
    struct Case {
        const char* field;
        Variant value;
        const char* says;
    };
    // Each case names a field, a value the plan reader would refuse, and a phrase of the error:
    // dates outside the range, a duration too long, a NaN number, and extreme values in the Date
    // and Start fields.
    const Case cases[] = {
        {"Start", Variant(in2200), "The date 2200-01-01 00:00:00 is outside the dates the program schedules"},
        {"Start", Variant(Date(1e300)), "The date 1e+300 is outside"},
        {"Start", Variant(Date::FromParts(1970, 1, 1)), "is outside"},
        {"Finish", Variant(in2200), "is outside"},
        {"ConstraintDate", Variant(in2200), "is outside"},
        {"ActualStart", Variant(Date::FromParts(1970, 1, 1)), "is outside"},
        {"Duration", Variant(1e300), "The duration cannot be negative or end after 2149-12-31"},
        {"Number1", Variant(std::nan("")), "The argument value is not valid"},
        {"Date1", Variant(Date(1e300)), "is not a valid date"},
        {"Start1", Variant(Date(-1e300)), "is not a valid date"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.says);
        // The field is read as text before the set so the refused set can be shown to leave it
        // exactly as it was.
        const std::string before = automation::CStr(task.GetField(c.field));
        task.SetField(c.field, c.value);
        EXPECT_NE(Err().Number, 0);
        EXPECT_NE(Err().Description.find(c.says), std::string::npos) << Err().Description;
        Err().Clear();
        EXPECT_EQ(automation::CStr(task.GetField(c.field)), before);
    }
    // A start near the end of the dates takes no duration that ends after them.
    task.SetField("Duration", Variant(int32_t(480)));
    task.SetField("Start", Variant(Date::FromParts(2149, 12, 31, 8)));
    EXPECT_NE(Err().Number, 0);
    Err().Clear();
    // The project start is also checked when set directly and from the summary info; neither
    // refused value must be taken.
    Plan().SetStart(Date::FromParts(1900, 1, 1));
    EXPECT_NE(Err().Description.find("is outside"), std::string::npos) << Err().Description;
    Err().Clear();
    app->ProjectSummaryInfo({.Start = in2200});
    EXPECT_NE(Err().Description.find("The date 2200-01-01 00:00:00 is outside"), std::string::npos)
        << Err().Description;
    Err().Clear();
    // The project start is still inside the range after all the refused sets.
    EXPECT_GT(Plan().Start().Serial(), Date::FromParts(1984, 1, 1).Serial());

    const fs::path file = Folder() / "Edited.mpp";
    // After all the refusals the plan must save and reopen without error, which is the point of
    // refusing on set.
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    app->FileClose(pjDoNotSave);
    app->FileOpen(file.string());
    EXPECT_EQ(Err().Number, 0) << Err().Description;
}

// The first date the program schedules is 1984-01-01 00:00: a minute before it is refused wherever a
// date the schedule uses comes in (a field set, the project's start, the summary's, a plan file read),
// the first minute itself is taken.
TEST_F(Persistence, TheFirstDateTheProgramSchedulesIsTheBoundary) {
    Build({{"Design", 1}});
    Task task = PlanTasks().Item(1);
    // before is the last minute of 1983, one minute before first.
    const Date first = Date::FromParts(1984, 1, 1), before = Date::FromParts(1983, 12, 31, 23, 59);
    // Every path by which a schedule date enters, other than a file, is tried with the same pair
    // of dates.
    const std::pair<const char*, std::function<void(const Date&)>> ways[] = {
        {"Start", [&](const Date& d) { task.SetField("Start", Variant(d)); }},
        {"ConstraintDate", [&](const Date& d) { task.SetField("ConstraintDate", Variant(d)); }},
        {"ActualStart", [&](const Date& d) { task.SetField("ActualStart", Variant(d)); }},
        {"the project's start", [&](const Date& d) { Plan().SetStart(d); }},
        {"the summary's start", [&](const Date& d) { app->ProjectSummaryInfo({.Start = d}); }},
    };
    for (const auto& [way, set] : ways) {
        SCOPED_TRACE(way);
        Err().Clear();
        set(before);
        // The whole message is compared, so the date text and the range it names must appear
        // exactly like this.
        EXPECT_EQ(Err().Description,
                  "The date 1983-12-31 23:59:00 is outside the dates the program schedules "
                  "(1984-01-01 to 2149-12-31).");
        Err().Clear();
        set(first);
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        Err().Clear();
    }

    const fs::path file = Folder() / "Early.mpp";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    app->FileClose(pjDoNotSave);
    // The saved plan is edited in JSON so that the reader sees the same two dates at the project
    // start and at the first task's start.
    nlohmann::json saved = nlohmann::json::parse(Bytes(file));
    for (const char* at : {"/project/start", "/tasks/0/start"}) {
        SCOPED_TRACE(at);
        nlohmann::json early = saved;
        early[nlohmann::json::json_pointer(at)] = before.Serial();
        // trunc rewrites the same file for each try; the refused open leaves nothing open, so the
        // file can be rewritten for the next try.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << early.dump(1);
        app->FileOpen(file.string());
        EXPECT_NE(
            Err().Description.find("Start 1983-12-31 23:59:00 is outside the dates the program schedules"),
            std::string::npos)
            << Err().Description;
        Err().Clear();
        early[nlohmann::json::json_pointer(at)] = first.Serial();
        std::ofstream(file, std::ios::binary | std::ios::trunc) << early.dump(1);
        // At the first minute the file opens and is closed again, so the next pointer starts with
        // no plan open.
        app->FileOpen(file.string());
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        app->FileClose(pjDoNotSave);
        Err().Clear();
    }
}

TEST_F(Persistence, ASaveLeavesNoTemporaryFileAndRemovesThoseOfKilledWriters) {
    const fs::path file = Folder() / "Plan.mpp";
    // A writer that was killed: its process is gone. A writer still at work keeps its file.
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    const fs::path stale = Folder() / ("Plan.mpp.tmp." + std::to_string(gone));
    // getppid is the process that ran this test, which is still running, so this file stands for a
    // writer still at work.
    const fs::path busy = Folder() / ("Plan.mpp.tmp." + std::to_string(getppid()));
    std::ofstream(stale) << "half a plan";
    std::ofstream(busy) << "another writer's plan";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // Saving removes the dead writer's temporary file and leaves the live one's alone.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(busy));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(Folder()))
        ++entries;
    EXPECT_EQ(entries, 3); // the plan, the mark that it is open here and the busy writer's file
}

TEST_F(Persistence, AReadOnlyPlanIsNotReplaced) {
    const fs::path file = Folder() / "Plan.mpp";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0);
    const std::string before = Bytes(file);
    // Write permission is removed for everyone, so replacing the file must fail.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    PlanTasks().Add("More");
    app->FileSave();
    EXPECT_EQ(Err().Number, 1004);
    // The error quotes the full path and the system's reason.
    EXPECT_NE(Err().Description.find("\"" + file.string() + "\" could not be saved (Permission denied)"),
              std::string::npos)
        << Err().Description;
    Err().Clear();
    // After the failed save the file still holds the earlier plan byte for byte.
    EXPECT_EQ(Bytes(file), before);
}

// Same fixture under another name; these tests cover the global template and plans shared between
// separate processes.
class GlobalTemplate : public Persistence {};

TEST_F(GlobalTemplate, InstallAndRemovalReachTheNextProcess) {
    fs::path server = home.path() / "kova";
    fs::create_directories(server);
    std::ofstream(server / "Grantry.exe") << "program";
    // The template plan with the integration's items.
    app->ViewEditSingle("Kova Proj Gantt", true, true, "KovaProjectIntegration", "");
    app->TableEdit("KovaProjectIntegration", true, true, {"ID", "Name", "Text1"});
    app->FilterEdit("AllKovaProjectTasks", true, true);
    // VBProjects(2) is the plan's project here; the module must end up in the template through the
    // organizer, not directly.
    VBComponent module = app->VBE().VBProjects(2).VBComponents().Add(vbext_ct_StdModule);
    module.SetName("KovaProjectIntegration");
    module.CodeModule().AddFromString("Sub ConnectProject()\r\nEnd Sub");
    CommandBar bar = app->CommandBars().Add("KovaProjectToolBar");
    for (int i = 0; i < 6; ++i)
        bar.Controls().Add(msoControlButton).SetCaption("Button " + std::to_string(i + 1));
    // The toolbar is created in the template first, then moved into the plan and deleted from the
    // template, so only the saved plan holds it.
    app->OrganizerMoveItem(pjToolbars, "GLOBAL.MPT", "Project1", "KovaProjectToolBar");
    app->OrganizerDeleteItem(pjToolbars, "GLOBAL.MPT", "KovaProjectToolBar");
    app->FileSaveAs((server / "KovaProject.mpp").string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // Quitting writes the template as it now stands, without the integration's items.
    QuitApplication();

    // The installer, as a program of its own.
    int installed = InChildProcess([&] {
        auto a = StartApplication();
        a->FileNew(false);
        a->Alerts(false);
        a->FileOpen((server / "KovaProject.mpp").string());
        const std::pair<int32_t, const char*> items[] = {{pjModules, "KovaProjectIntegration"},
                                                         {pjTables, "KovaProjectIntegration"},
                                                         {pjFilters, "AllKovaProjectTasks"},
                                                         {pjViews, "Kova Proj Gantt"},
                                                         {pjToolbars, "KovaProjectToolBar"}};
        // Each item is moved from the plan into GLOBAL.MPT; the last argument is passed as true
        // for every item.
        for (auto [type, name] : items)
            a->OrganizerMoveItem(type, "KovaProject.mpp", "GLOBAL.MPT", name, true);
        a->WindowActivate("kovaproject.mpp");
        a->FileClose(pjDoNotSave);
        // A popup is inserted on the File menu at position 5 with one button under it; the parent
        // checks both by that position.
        CommandBarControl menu = a->CommandBars("File").Controls().Add(msoControlPopup, 5);
        menu.SetCaption("&KovaProject");
        menu.Controls().Add(msoControlButton).SetCaption("&Connect Project");
        a->VBE().VBProjects(1).References().AddFromFile((server / "Grantry.exe").string());
        CodeModule code = a->VBE().VBProjects("ProjectGlobal").VBComponents().Item(1).CodeModule();
        // An Activate event procedure is created in the template's first component and one call
        // inserted after its first line.
        int32_t line = code.CreateEventProc("Activate", "Project");
        code.InsertLines(line + 1, "\r\n   KovaProjectOpen");
        // A plan is saved under a throwaway name and then closed, and any error up to here exits
        // with code 1.
        a->FileSaveAs((server / "ThisFileIsSafeToDelete.mpp").string());
        a->FileClose();
        if (automation::Err().Number != 0) return 1;
        // Quit without saving the plans still keeps the template.
        a->Quit(pjDoNotSave);
        return 0;
    });
    // Exit code 0 means every step of the installer succeeded; 1 means an error was set; 99 that
    // it threw.
    ASSERT_EQ(installed, 0);

    // A new instance in the parent reads the template the installer left on disk.
    app = StartApplication();
    app->FileNew(false);
    EXPECT_EQ(app->CommandBars("File").Controls().Item(5).Caption(), "&KovaProject");
    EXPECT_EQ(app->CommandBars("File").Controls().Item(5).Controls().Item(1).Caption(), "&Connect Project");
    // The toolbar came across with all six buttons.
    EXPECT_EQ(app->CommandBars("KovaProjectToolBar").Controls().Count(), 6);
    auto views = Plan().ViewList();
    EXPECT_NE(std::find(views.begin(), views.end(), "Kova Proj Gantt"), views.end());
    app->ViewApply("Kova Proj Gantt", true);
    app->FilterApply("AllKovaProjectTasks");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    auto refs = app->VBE().VBProjects(1).References();
    // The added reference is the last one in the list and takes its name from the file name
    // without extension.
    EXPECT_EQ(refs.Item(refs.Count()).Name(), "Grantry");
    CodeModule code = app->VBE().VBProjects(1).VBComponents().Item(1).CodeModule();
    EXPECT_EQ(code.ProcStartLine("Project_Activate", 0), 1);
    EXPECT_EQ(code.ProcCountLines("Project_Activate", 0), 5);
    // The moved module keeps the two lines it was given, Sub ConnectProject() and End Sub.
    EXPECT_EQ(
        app->VBE().VBProjects(1).VBComponents().Item("KovaProjectIntegration").CodeModule().CountOfLines(),
        2);
    QuitApplication();

    // The removal program.
    int removed = InChildProcess([&] {
        auto a = StartApplication();
        a->FileNew(false);
        a->Alerts(false);
        // The loop stops at the first control with the installed caption, so only that one popup
        // is deleted.
        for (CommandBarControl c : a->CommandBars("File").Controls())
            if (c.Caption() == "&KovaProject") {
                c.Delete();
                break;
            }
        // Items are deleted from GLOBAL.MPT in the reverse of the order in which they were
        // installed.
        const std::pair<int32_t, const char*> items[] = {{pjToolbars, "KovaProjectToolBar"},
                                                         {pjViews, "Kova Proj Gantt"},
                                                         {pjFilters, "AllKovaProjectTasks"},
                                                         {pjTables, "KovaProjectIntegration"},
                                                         {pjModules, "KovaProjectIntegration"}};
        for (auto [type, name] : items)
            a->OrganizerDeleteItem(type, "GLOBAL.MPT", name, true);
        CodeModule m = a->VBE().VBProjects(1).VBComponents().Item(1).CodeModule();
        int32_t start = m.ProcStartLine("Project_Activate", 0);
        int32_t count = m.ProcCountLines("Project_Activate", 0);
        // All lines of Project_Activate are deleted, found by its start line and line count.
        m.DeleteLines(start, count);
        a->FileCloseAll(pjDoNotSave);
        auto r = a->VBE().VBProjects(1).References();
        // The first reference named Grantry is removed and the loop stops, since Remove changes
        // the list being counted.
        for (int32_t i = 1; i <= r.Count(); ++i)
            if (r.Item(i).Name() == "Grantry") {
                r.Remove(r.Item(i));
                break;
            }
        if (automation::Err().Number != 0) return 1;
        a->Quit(pjDoNotSave);
        return 0;
    });
    ASSERT_EQ(removed, 0);

    // A fresh instance must find every installed item gone.
    app = StartApplication();
    app->FileNew(false);
    for (CommandBarControl c : app->CommandBars("File").Controls())
        EXPECT_NE(c.Caption(), "&KovaProject");
    app->CommandBars("KovaProjectToolBar");
    // A toolbar that no longer exists gives error 5, and applying the removed view gives 1004.
    EXPECT_EQ(Err().Number, 5);
    Err().Clear();
    app->ViewApply("Kova Proj Gantt");
    EXPECT_EQ(Err().Number, 1004);
    Err().Clear();
    for (Reference r : app->VBE().VBProjects(1).References())
        EXPECT_NE(r.Name(), "Grantry");
    // The template's first component is left with no lines and is its only component.
    EXPECT_EQ(app->VBE().VBProjects(1).VBComponents().Item(1).CodeModule().CountOfLines(), 0);
    EXPECT_EQ(app->VBE().VBProjects(1).VBComponents().Count(), 1);
}


// A template that cannot be read is set aside under a new name, with a message, and a fresh one made;
// one that is missing is made afresh without a word.
TEST_F(GlobalTemplate, ADamagedTemplateIsKeptBesideAndReported) {
    // The template's path is taken from a running instance; it is quit so the file can be replaced
    // between starts.
    const fs::path file = app->GlobalTemplatePath();
    QuitApplication();
    const std::string good = Bytes(file);
    // Two readable but unacceptable variants of the good template: a formatVersion of 2, and views
    // given as a string instead of a list.
    auto newer = nlohmann::json::parse(good);
    newer["formatVersion"] = 2;
    auto wrongType = nlohmann::json::parse(good);
    wrongType["items"]["views"] = "Gantt Chart";
    // Each case is written over the template before a start: cut to a third, a JSON array, empty,
    // the newer version, and the wrong type.
    const std::pair<const char*, std::string> cases[] = {
        {"cut short", good.substr(0, good.size() / 3)},
        {"not a template", "[]"},
        {"empty", ""},
        {"newer", newer.dump()},
        {"wrong type", wrongType.dump()},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        app = StartApplication();
        ASSERT_TRUE(app->Running());
        const fs::path kept = file.string() + ".damaged";
        // Each start reports exactly one notice, naming the template's path and the path of the
        // copy it set aside.
        ASSERT_EQ(app->StartNotices().size(), 1u);
        EXPECT_NE(app->StartNotices()[0].find("The global template \"" + file.string() + "\" could not be read"),
                  std::string::npos)
            << app->StartNotices()[0];
        EXPECT_NE(app->StartNotices()[0].find("It was kept as \"" + kept.string() + "\""), std::string::npos)
            << app->StartNotices()[0];
        // The copy set aside holds exactly the bytes that were found.
        EXPECT_EQ(Bytes(kept), bytes);
        QuitApplication();
        // The copy is removed so the next case starts without it.
        fs::remove(kept);
        // The template written at the start before this one reads without a notice.
        app = StartApplication(); // the new one reads
        EXPECT_TRUE(app->StartNotices().empty());
        QuitApplication();
    }
    // With no template at all, a start makes a new one and says nothing.
    fs::remove(file);
    app = StartApplication();
    EXPECT_TRUE(app->StartNotices().empty());
    EXPECT_TRUE(fs::exists(file));
}

// An install (or a removal) made while an instance runs is still there after that instance saved a
// plan and quit.
TEST_F(GlobalTemplate, AnInstallSurvivesAnInstanceThatWasRunning) {
    // The parent's instance has a plan saved and open while another process writes the template.
    app->FileSaveAs((Folder() / "Open.mpp").string());
    int installed = InChildProcess([] {
        auto a = StartApplication();
        a->FileNew(false);
        a->CommandBars().Add("Installed Meanwhile");
        a->Quit(pjDoNotSave);
        // The child adds a toolbar and quits without saving plans, and the toolbar is written to
        // the template.
        return automation::Err().Number == 0 ? 0 : 1;
    });
    ASSERT_EQ(installed, 0);
    PlanTasks().Add("Work goes on");
    // The parent saves and quits after the child's change; the toolbar must still be there for the
    // next start, so these writes must not replace the template with an older copy.
    app->FileSave();
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    QuitApplication();
    app = StartApplication();
    app->CommandBars("Installed Meanwhile");
    EXPECT_EQ(Err().Number, 0) << Err().Description;
}

TEST_F(GlobalTemplate, AReadOnlyTemplateIsReportedAndKept) {
    const fs::path file = app->GlobalTemplatePath();
    const std::string before = Bytes(file);
    // The template is made read-only; a new toolbar then needs the template written at the next
    // plan save.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    app->CommandBars().Add("Cannot Stay");
    app->FileSaveAs((Folder() / "Plan.mpp").string());
    // The plan save reports that the template could not be written, with the path and the system's
    // reason.
    EXPECT_EQ(Err().Number, 1004);
    EXPECT_NE(Err().Description.find("The global template \"" + file.string() +
                                     "\" could not be written (Permission denied)"),
              std::string::npos)
        << Err().Description;
    Err().Clear();
    // The read-only template is unchanged byte for byte.
    EXPECT_EQ(Bytes(file), before);
}


// A plan open in one instance opens read-only in an instance of another process, after its message;
// a save there goes to another file and never over the plan. Once the first closes it, it is free.
TEST_F(GlobalTemplate, APlanOpenElsewhereOpensReadOnly) {
    const fs::path file = Folder() / "Shared.mpp", other = Folder() / "Mine.mpp";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    const std::string before = Bytes(file);
    // Runs another instance in a child process, answering the read-only alert with answer and the
    // save-as prompt with saveAs; exit 0 is the expected result, other codes show where it went
    // wrong.
    auto second = [&](bool answer, std::optional<std::string> saveAs) {
        return InChildProcess([&] {
            std::string said;
            ApplicationOptions o;
            o.alertPrompt = [&](const std::string& m) {
                said = m;
                return answer;
            };
            if (saveAs) o.saveAsPrompt = [&](const Project&) { return saveAs; };
            auto a = StartApplication(o);
            a->FileOpen(file.string());
            // Declining the alert must leave the plan unopened with an "in use" error and no plan
            // open.
            if (!answer) return automation::Err().Description.find("is in use and was not opened") !=
                                           std::string::npos && a->Projects().Count() == 0
                                       ? 0
                                       : 1;
            if (automation::Err().Number != 0) return 2;
            // Accepting, the alert must name the plan and say it opens read-only; 9 means no alert
            // was shown at all, 3 a different one.
            if (said.find("\"Shared.mpp\" is in use by another user or program. It opens read-only") ==
                std::string::npos)
                return said.empty() ? 9 : 3;
            a->ActiveProject().Tasks().Add("Stale change");
            a->FileSave();
            // Without a save-as answer, saving the read-only plan must fail with exactly this
            // message.
            if (!saveAs) {
                return automation::Err().Description == "\"Shared.mpp\" is open read-only: save it under another name."
                           ? 0
                           : 4;
            }
            if (automation::Err().Number != 0) return 5;
            // With an answer, the save goes to the other file, and the plan takes its name.
            return a->ActiveProject().Name() == "Mine.mpp" ? 0 : 6;
        });
    };
    EXPECT_EQ(second(false, std::nullopt), 0);
    EXPECT_EQ(second(true, std::nullopt), 0);
    EXPECT_EQ(second(true, other.string()), 0);
    // None of the three runs changed the shared plan, and the third wrote the other file.
    EXPECT_EQ(Bytes(file), before);
    EXPECT_TRUE(fs::exists(other));
    // Closing the plan in the parent frees it for the next run.
    app->FileClose(pjDoNotSave);
    // Free now: it opens without a word (9 is the exit code for no message).
    EXPECT_EQ(second(true, std::nullopt), 9);
}

// Processes that start together: each waits for the word to go, says what it got, and stays until all
// have said it, so that every plan it opened is still open while the others open theirs.
class Race {
public:
    // Three pipes: go releases the racers, said carries their one-character answers, and done
    // holds them until all have answered.
    explicit Race(int racers) : racers_(racers) {
        EXPECT_EQ(::pipe(go_), 0);
        EXPECT_EQ(::pipe(said_), 0);
        EXPECT_EQ(::pipe(done_), 0);
    }
    ~Race() {
        // The write ends already closed in Run are set to -1, so only the ends still open are
        // closed here.
        for (int fd : {go_[0], go_[1], said_[0], said_[1], done_[0], done_[1]})
            if (fd >= 0) ::close(fd);
    }
    // Starts a racer that runs `body` once all have started; its answer is one character.
    void Enter(const std::function<char()>& body) {
        pid_t pid = fork();
        if (pid == 0) {
            ::close(go_[1]);
            ::close(said_[0]);
            ::close(done_[1]);
            char c = 0;
            // Nothing is ever written to go: the read returns 0 only once every write end is
            // closed, which Run does for the parent's end, so all racers start together.
            while (::read(go_[0], &c, 1) > 0) {
            } // the parent closes its end: all go at once
            // '?' is the answer for a body that throws.
            char answer = '?';
            try {
                answer = body();
            } catch (...) {
            }
            if (::write(said_[1], &answer, 1) != 1) _exit(3);
            // The racer waits here, keeping its instance and any plan it opened, until Run closes
            // done.
            while (::read(done_[0], &c, 1) > 0) {
            }
            // Whatever the child's instance holds is quit before the child exits with 0, which Run
            // checks.
            QuitApplication();
            _exit(0);
        }
        pids_.push_back(pid);
    }
    // Lets them go and returns their answers, sorted.
    std::string Run() {
        ::close(go_[1]);
        go_[1] = -1;
        std::string answers;
        char c = 0;
        // One character is read per racer; the loop also stops if a read fails.
        while (static_cast<int>(answers.size()) < racers_ && ::read(said_[0], &c, 1) == 1)
            answers += c;
        ::close(done_[1]);
        done_[1] = -1;
        for (pid_t pid : pids_) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        // Sorting makes the result independent of arrival order; for example the answers
        // W,R,R,R,R,R become "RRRRRW", since 'R' sorts before 'W'.
        std::sort(answers.begin(), answers.end());
        return answers;
    }

private:
    int racers_;
    int go_[2]{-1, -1}, said_[2]{-1, -1}, done_[2]{-1, -1};
    std::vector<pid_t> pids_;
};

// Options whose alert prompt always accepts, so a plan in use elsewhere opens read-only instead of
// being refused.
ApplicationOptions ReadOnlyIsFine() {
    ApplicationOptions o;
    o.alertPrompt = [](const std::string&) { return true; };
    return o;
}

// Saved under another name, a plan takes the new file and lets the old one go; saved again under its
// own name, it keeps what it has. Another instance finds each file as this says (read-only: 1).
TEST_F(GlobalTemplate, SaveAsTakesTheNewFileAndLetsTheOldOneGo) {
    const fs::path first = Folder() / "First.mpp", second = Folder() / "Second.mpp";
    // Opens the file in another process and returns 2 on error, 1 if it opened read-only, 0 if it
    // opened for writing.
    auto readOnlyElsewhere = [&](const fs::path& file) {
        return InChildProcess([&] {
            auto a = StartApplication(ReadOnlyIsFine());
            a->FileOpen(file.string());
            const int found = automation::Err().Number != 0 ? 2 : a->ActiveProject().ReadOnly() ? 1 : 0;
            QuitApplication(); // closing a plan it had lets it go again
            return found;
        });
    };
    app->FileSaveAs(first.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // Saving as the same name again keeps the plan's hold on the file.
    app->FileSaveAs(first.string());
    EXPECT_EQ(Err().Number, 0) << Err().Description;
    EXPECT_EQ(readOnlyElsewhere(first), 1);
    app->FileSaveAs(second.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    // After saving as Second.mpp, Second is held and First is free, with its lock file gone.
    EXPECT_EQ(readOnlyElsewhere(second), 1);
    EXPECT_EQ(readOnlyElsewhere(first), 0);
    EXPECT_FALSE(fs::exists(Folder() / ".First.mpp.lock"));
    app->FileClose(pjDoNotSave);
    // Closing the plan frees Second and removes its lock file.
    EXPECT_EQ(readOnlyElsewhere(second), 0);
    EXPECT_FALSE(fs::exists(Folder() / ".Second.mpp.lock"));
}

// Instances that open one plan at the same moment: exactly one has it for writing ('W'), the others
// open it read-only ('R'), round after round. Once they are gone the plan is free again.
TEST_F(GlobalTemplate, OfInstancesOpeningAPlanTogetherExactlyOneHasItForWriting) {
    const fs::path file = Folder() / "Shared.mpp";
    app->FileSaveAs(file.string());
    app->FileClose(pjDoNotSave);
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    constexpr int kRacers = 6;
    // Forty rounds of six racers each; in every round exactly one must get the plan for writing,
    // and the sorted answers must be "RRRRRW".
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Race race(kRacers);
        for (int i = 0; i < kRacers; ++i)
            race.Enter([&] {
                auto a = StartApplication(ReadOnlyIsFine());
                a->FileOpen(file.string());
                if (automation::Err().Number != 0) return 'E';
                return a->ActiveProject().ReadOnly() ? 'R' : 'W';
            });
        ASSERT_EQ(race.Run(), std::string(kRacers - 1, 'R') + "W");
    }
    // After every racer has quit, no lock file is left and the parent can open the plan for
    // writing.
    EXPECT_FALSE(fs::exists(Folder() / ".Shared.mpp.lock"));
    app->FileOpen(file.string());
    EXPECT_FALSE(Plan().ReadOnly());
}

// New plans saved under one name at the same moment: one is saved ('S'), the others are told that the
// file is in use ('U') and stay unsaved; the file is the one plan's, never a mix or a later one's.
TEST_F(GlobalTemplate, OfNewPlansSavedUnderOneNameTogetherExactlyOneIsSaved) {
    constexpr int kRacers = 6;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Each round uses a new file name, so every round starts with no file and no holder.
        const fs::path file = Folder() / ("New" + std::to_string(round) + ".mpp");
        Race race(kRacers);
        for (int i = 0; i < kRacers; ++i)
            race.Enter([&, i] {
                auto a = StartApplication(ReadOnlyIsFine());
                a->FileNew(false);
                a->ActiveProject().Tasks().Add("Racer " + std::to_string(i));
                // Err is cleared so the save's own outcome is judged, not anything left by the
                // setup calls.
                automation::Err().Clear();
                a->FileSaveAs(file.string());
                if (automation::Err().Number == 0 && a->ActiveProject().Saved()) return 'S';
                const bool told = automation::Err().Description.find("is in use by another user or program") !=
                                  std::string::npos;
                // A racer that was told the file is in use and whose plan stays unsaved answers
                // 'U'; any other outcome is 'E'.
                return told && !a->ActiveProject().Saved() ? 'U' : 'E';
            });
        // Sorted, 'S' comes before 'U', so one save and five refusals read "SUUUUU".
        ASSERT_EQ(race.Run(), "S" + std::string(kRacers - 1, 'U'));
        app->FileOpen(file.string());
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        EXPECT_FALSE(Plan().ReadOnly());
        // The saved file holds one task, the single "Racer" task of the one plan that was saved,
        // not several plans' tasks.
        EXPECT_EQ(PlanTasks().Count(), 1);
        app->FileClose(pjDoNotSave);
    }
}

// While the instance that has a plan saves it again and again (each save replaces the file), others
// keep opening it: every one of them opens it read-only, and the first keeps it for writing.
TEST_F(GlobalTemplate, APlanBeingSavedStaysWithItsInstance) {
    const fs::path file = Folder() / "Busy.mpp";
    app->FileSaveAs(file.string());
    ASSERT_EQ(Err().Number, 0) << Err().Description;
    constexpr int kOpeners = 4;
    Race race(kOpeners + 1);
    // This racer saves 300 times, adding a task before each save, and must neither fail nor be
    // made read-only.
    race.Enter([&] {
        // The parent's instance, carried into this process, is the one that has the plan.
        for (int i = 0; i < 300; ++i) {
            PlanTasks().Add("Save " + std::to_string(i));
            app->FileSave();
            if (Err().Number != 0 || Plan().ReadOnly()) return 'E';
        }
        return 'S';
    });
    for (int i = 0; i < kOpeners; ++i)
        race.Enter([&] {
            // Each opener tries up to 100 opens; one writable open answers 'W' and ends it,
            // otherwise it answers 'R'.
            auto a = StartApplication(ReadOnlyIsFine());
            for (int n = 0; n < 100; ++n) {
                a->FileOpen(file.string());
                if (automation::Err().Number != 0) {
                    // A save in between may leave nothing to read for a moment: not the point here.
                    automation::Err().Clear();
                    continue;
                }
                if (!a->ActiveProject().ReadOnly()) return 'W';
                a->FileClose(pjDoNotSave);
            }
            return 'R';
        });
    // Sorted answers are the four openers' 'R's followed by the saver's 'S', since 'R' sorts
    // before 'S'.
    EXPECT_EQ(race.Run(), std::string(kOpeners, 'R') + "S");
}

TEST_F(GlobalTemplate, OnePerLanguageFolder) {
    // The template lives under home/msproject in a folder named by the language number, 1033 by
    // default.
    EXPECT_EQ(fs::path(app->GlobalTemplatePath()), home.path() / "msproject" / "1033" / "GLOBAL.MPT");
    EXPECT_TRUE(fs::exists(app->GlobalTemplatePath()));
    app->CommandBars().Add("English Only");
    QuitApplication();
    ApplicationOptions german;
    german.uiLanguage = 1031;
    // Starting with uiLanguage 1031 makes a template in its own folder.
    app = StartApplication(german);
    EXPECT_TRUE(fs::exists(home.path() / "msproject" / "1031" / "GLOBAL.MPT"));
    app->CommandBars("English Only");
    // The toolbar added in the 1033 instance is not in the 1031 template, so asking for it gives
    // error 5.
    EXPECT_EQ(Err().Number, 5);
}

} // namespace
} // namespace platform::msproject::testing
