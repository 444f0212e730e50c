// The programs as a person or a script runs them: kova-setup lays out a temporary machine folder,
// winproj runs on it with a script, and its transcript and dump are compared with the expected files
// in testdata/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/automation/Error.h"
#include "platform/msproject/KeptText_test.h"
#include "platform/msproject/MSProject.h"
#include "platform/os/FileVersion.h"
#include "platform/os/TestSupport.h"

namespace winproj {
namespace {

namespace automation = platform::automation;
namespace msp = platform::msproject;
namespace fs = std::filesystem;
using automation::Date;
using automation::Err;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Result {
    int exitCode = -1;
    std::string out, err;
};

// Runs a program with `input` on its standard input, in `folder`.
Result RunProgram(const std::vector<std::string>& args, const fs::path& folder,
                  const std::string& input = {}) {
    const fs::path in = folder / "stdin.txt", out = folder / "stdout.txt", err = folder / "stderr.txt";
    std::ofstream(in, std::ios::binary) << input;
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::dup2(::open(in.c_str(), O_RDONLY), 0);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Result result;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

// The machine folder's paths vary from run to run; expected files write them as $HOME.
std::string Portable(std::string text, const fs::path& home) {
    const std::string path = home.string();
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), "$HOME");
    return text;
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Result setup = RunProgram({KOVA_SETUP_COMMAND, "--home", home.path().string()}, home.path());
        ASSERT_EQ(setup.exitCode, 0) << setup.out << setup.err;
    }

    std::string Expected(const std::string& name) const {
        return ReadFile(fs::path(WINPROJ_TESTDATA) / name);
    }
    std::string Script(const std::string& name) const { return (fs::path(WINPROJ_TESTDATA) / name).string(); }
    fs::path TranscriptFile() const { return home.path() / "transcript.txt"; }

    Result Winproj(std::vector<std::string> args, const std::string& input = {}) {
        args.insert(args.begin(), {KOVA_WINPROJ_COMMAND, "--home", home.path().string()});
        return RunProgram(args, home.path(), input);
    }

    // The integration installed by its installer and the demo ERP as the machine's default backend;
    // `change`, when given, changes the demo's seed first.
    void InstallWithDemoErp(const std::function<void(nlohmann::json&)>& change = {}) {
        Result installed = RunProgram({"/usr/bin/env", "KOVA_HOME=" + home.path().string(), KOVA_TOLVANE_COMMAND},
                                      home.path(), "click cmdContinue\nOK\n");
        ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
        fs::path seed = fs::path(WINPROJ_TESTDATA) / ".." / ".." / ".." / "testdata" / "demo-erp.json";
        if (change) {
            nlohmann::json changed = nlohmann::json::parse(ReadFile(seed));
            change(changed);
            seed = home.path() / "seed.json";
            std::ofstream(seed) << changed.dump(1);
        }
        Result erp = RunProgram({"/usr/bin/env", "KOVA_HOME=" + home.path().string(), KOVA_ERP_COMMAND, "create",
                                 "DEMO", "--seed", seed.string(), "--default"},
                                home.path());
        ASSERT_EQ(erp.exitCode, 0) << erp.out << erp.err;
    }

    // The installer's reference to the integration in the global template, made as it makes it. The
    // program file gets a version of the test's own, so that the About dialog shows a known one.
    void InstallServerReference(int32_t language = 1033) {
        const fs::path server = home.path() / "kova" / "Grantry.exe";
        ASSERT_TRUE(platform::os::StampFileVersion(KOVA_STAMP_VERSION_COMMAND, server, 3, 1, 4, 15))
            << Err().Description;
        msp::ApplicationOptions options;
        options.uiLanguage = language;
        auto app = msp::StartApplication(options);
        app->VBE().VBProjects(1).References().AddFromFile(server.string());
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        msp::QuitApplication();
    }

    // The integration's menu in the File menu, as the installer adds it (only the first and the last
    // item enabled).
    void InstallMenu(int32_t language) {
        msp::ApplicationOptions options;
        options.uiLanguage = language;
        auto app = msp::StartApplication(options);
        msp::CommandBarControl menu = app->CommandBars("File").Controls().Add(msp::msoControlPopup, 5);
        menu.SetCaption("&KovaProject");
        menu.SetBeginGroup(true);
        const std::pair<const char*, const char*> items[] = {
            {"&Connect Project", "ConnectProject"},
            {"Co&nnection Details", "ConnectionDetails"},
            {"Synchronize &Master Data", "SynchronizeMasterData"},
            {"Save &Baseline", "SaveBaseline"},
            {"&Synchronize ChBS/Budget/Schedule", "SynchronizeBudgetSchedule"},
            {"&Disconnect Project", "DisconnectProject"},
            {"About...", "OrbelAbout"},
        };
        for (const auto& [caption, macro] : items) {
            msp::CommandBarControl item = menu.Controls().Add(msp::msoControlButton);
            item.SetCaption(caption);
            item.SetEnabled(menu.Controls().Count() == 1 || menu.Controls().Count() == 7);
            item.SetOnAction(macro);
        }
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        msp::QuitApplication();
    }

    // A plan with what the dump shows: an outline with a blank row, the integration's fields, a link,
    // a resource with an assignment, a calendar with a holiday, and document properties.
    fs::path WriteFixturePlan() {
        const fs::path file = home.path() / "Fixture.mpp";
        auto app = msp::StartApplication();
        app->FileNew(false);
        msp::Project plan = app->ActiveProject();
        plan.SetStart(Date::FromParts(2024, 3, 4, 8));
        plan.SetTitle("Fixture");
        msp::Tasks tasks = plan.Tasks();
        msp::Task top = tasks.Add("Top Charge Element");
        top.SetText(1, "P100");
        top.SetText(2, "Project Cost Account");
        top.SetFlag(1, true);
        top.SetFlag(2, true);
        top.SetNumber(20, 7);
        msp::Task work = tasks.Add("Work Package");
        work.SetOutlineLevel(2);
        work.SetText(1, "P100.10");
        work.SetStart(Date::FromParts(2024, 3, 5, 8));
        work.SetDuration(960.0);
        work.SetDateField(9, Date::FromParts(2024, 3, 1));
        msp::Task milestone = tasks.Add("Gate");
        milestone.SetMilestone(true);
        milestone.SetDuration(0.0);
        milestone.LinkPredecessors(work);
        app->SelectRow(tasks.Count() + 1, false);
        app->EditInsert();
        app->SelectRow(1, false);
        app->BaseCalendarCreate("C1.HOLIDAYS");
        app->BaseCalendarEditDays({.Name = "C1.HOLIDAYS",
                                   .StartDate = Date::FromParts(2024, 3, 29),
                                   .EndDate = Date::FromParts(2024, 4, 1),
                                   .Working = false});
        msp::Resource welder = plan.Resources().Add("Welder");
        welder.SetText(1, "EQ-7");
        welder.SetStandardRate(42.5);
        work.Assignments().Add(welder.Id(), 0.5);
        plan.CustomDocumentProperties().Add("KovaProject", false, msp::msoPropertyTypeString, "P100");
        plan.CustomDocumentProperties().Add("KovaScheduleBase", false, msp::msoPropertyTypeNumber, 2);
        plan.CustomDocumentProperties().Add("KovaProjectStartDate", false, msp::msoPropertyTypeDate,
                                            Date::FromParts(2024, 3, 4));
        app->FileSaveAs(file.string());
        EXPECT_EQ(Err().Number, 0) << Err().Description;
        msp::QuitApplication();
        return file;
    }

    platform::os::TempKovaHome home;
};

// A scripted run: the plan opens, a menu macro runs the server's command in this process (its dialog
// answered by the script), and the dump shows the plan.
TEST_F(EndToEnd, AScriptedRunShowsTheExpectedTranscriptAndDump) {
    InstallServerReference();
    const fs::path plan = WriteFixturePlan();
    Result run = Winproj({"--script", Script("about.script"), "--transcript", TranscriptFile().string(),
                          plan.string(), "--run", "OrbelAbout", "--dump"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Portable(ReadFile(TranscriptFile()), home.path()), Expected("about.transcript"));
    EXPECT_EQ(Portable(run.out, home.path()), Expected("fixture.dump"));
}

// Without the installer's reference the macro cannot create its class: the user is told so, and a
// scripted run that met a failure ends with a non-zero exit code whatever the script answered.
TEST_F(EndToEnd, AMissingReferenceIsReportedAndFailsTheRun) {
    Result run = Winproj({"--script", Script("missing-reference.script"), "--transcript",
                          TranscriptFile().string(), "--run", "ConnectProject"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Portable(ReadFile(TranscriptFile()), home.path()), Expected("missing-reference.transcript"));
}

// Script failures end the run with exit code 1, and a wrong command line with 2.
TEST_F(EndToEnd, FailuresSetTheExitCode) {
    const fs::path script = home.path() / "script.txt";
    struct Case {
        std::string name;
        std::string script; // "" for no --script
        std::vector<std::string> args;
        int exitCode;
        std::string said; // part of the error output
    } cases[] = {
        {"unexpected box", "# nothing expected\n", {"--run", "ConnectProject"}, 1, "unexpected message box"},
        {"steps left over", "box OK\n", {"--dump"}, 1, "1 step(s) left over: `box OK`"},
        {"bad script line", "bogus step\n", {"--dump"}, 2, "line 1"},
        {"no macro name", "", {"--run"}, 2, "--run needs a value"},
        {"unknown view", "", {"--view", "Kova Proj Nothing", "--run", "OrbelAbout"}, 2,
         "cannot apply the view Kova Proj Nothing"},
        {"no view name", "", {"--view"}, 2, "--view needs a value"},
        {"unknown option", "", {"--bogus"}, 2, "unknown option --bogus"},
        {"two plans", "", {"a.mpp", "b.mpp"}, 2, "one plan only"},
        {"plan folder missing", "", {"missing/Plan.mpp", "--dump"}, 2, "cannot open missing/Plan.mpp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        if (!c.script.empty()) {
            std::ofstream(script) << c.script;
            args.insert(args.begin(), {"--script", script.string()});
        }
        Result run = Winproj(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

// A person at the prompt, on a machine set up with another language and version: the banner tells
// them, the File menu shows the integration's items, a disabled one is refused, and "About..." runs
// its macro, whose dialog is answered at the same terminal.
TEST_F(EndToEnd, APersonWorksAtThePrompt) {
    Result setup = RunProgram(
        {KOVA_SETUP_COMMAND, "--home", home.path().string(), "--language", "1031", "--version", "12.0.0.0"},
        home.path());
    ASSERT_EQ(setup.exitCode, 0) << setup.err;
    platform::os::FileVersion version;
    ASSERT_TRUE(platform::os::ReadFileVersion(home.path() / "msproject" / "WinProj.exe", version));
    EXPECT_EQ(version.Text(), "12.0.0.0");
    InstallServerReference(1031);
    InstallMenu(1031);

    Result run = Winproj({}, "menu\nmenu 5.2\nmenu 5.7\nclick btnOK\nplans\nquit\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Portable(run.out, home.path()), Expected("interactive.out"));
}

// A plan a newer version of the planning program wrote, with keys this version does not know inside the
// objects it knows, opened at the prompt, given a task and saved: the saved file is the one the same
// session makes of the plan without those keys, with each key and value where it was written.
TEST_F(EndToEnd, APlanOfANewerVersionKeepsWhatThisOneDoesNotKnow) {
    using nlohmann::json;
    const json fixture = json::parse(ReadFile(WriteFixturePlan()));
    const json risk = {{"kind", "risk"}, {"levels", {1, 2.5, nullptr, "high \"x\"\n"}}};
    const std::pair<const char*, json> places[] = {
        {"/calendars/1/colour", risk},
        {"/calendars/1/week/0/label", "Sunday off"},
        {"/calendars/1/exceptions/0/reason", "Easter"},
        {"/properties/0/linkSource", risk},
        {"/items/groups", risk},
        {"/items/views/0/screen", 3},
        {"/items/tables/0/widths", {6, 30}},
        {"/items/vbProject/protection", risk},
        {"/items/vbProject/references/0/guid", "{000204EF-0000-0000-C000-000000000046}"},
        {"/tasks/0/text/31", "Text31"},
        {"/tasks/0/number/21", 21.5},
        {"/tasks/2/links/0/lagFormat", risk},
        {"/resources/0/text/31", "Text31"},
    };
    json newer = fixture;
    for (const auto& [place, value] : places) {
        const json::json_pointer at(place);
        ASSERT_TRUE(fixture.contains(at.parent_pointer())) << place;
        newer[at] = value;
    }
    const fs::path control = home.path() / "Control.mpp", plan = home.path() / "Newer.mpp";
    std::ofstream(control, std::ios::binary) << fixture.dump(1);
    std::ofstream(plan, std::ios::binary) << newer.dump(1);
    for (const fs::path& file : {control, plan}) {
        Result run = Winproj({file.string()}, "add Added\nsave\nquit\n");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    }
    json expected = json::parse(ReadFile(control));
    ASSERT_EQ(expected["tasks"].back()["name"], "Added");
    const json saved = json::parse(ReadFile(plan));
    for (const auto& [place, value] : places) {
        const json::json_pointer at(place);
        EXPECT_EQ(saved.contains(at) ? saved[at] : json("<dropped>"), value) << place;
        expected[at] = value;
    }
    std::vector<std::string> kept;
    for (const auto& [place, value] : places)
        kept.push_back(place);
    const std::string text = msp::testing::KeptCompactly(expected.dump(1), expected, kept);
    EXPECT_TRUE(ReadFile(plan) == text) << json::diff(expected, saved);
}

// A plan nested past what the program reads is refused as damaged, naming where and how deep, by
// the prompt and by --dump, and left as it is; one nested to the bound opens and is saved compactly.
TEST_F(EndToEnd, APlanNestedTooDeepIsRefusedNamingWhere) {
    using nlohmann::json;
    json fixture = json::parse(ReadFile(WriteFixturePlan()));
    fixture["tasks"][0]["risk"] = "@nested@";
    const auto nestedPlan = [&](size_t levels) {
        std::string value;
        for (size_t i = 0; i < levels; ++i)
            value += "[";
        value += "1" + std::string(levels, ']');
        std::string text = fixture.dump(1);
        text.replace(text.find("\"@nested@\""), 10, value);
        return text;
    };
    const fs::path plan = home.path() / "Deep.mpp";
    for (size_t levels : {70000, 20000, 98}) {
        SCOPED_TRACE(levels);
        const std::string text = nestedPlan(levels);
        std::ofstream(plan, std::ios::binary | std::ios::trunc) << text;
        const std::string refused =
            "The file \"" + plan.string() +
            "\" is not a valid project file: it is damaged: task 1, field \"risk\" is nested " +
            std::to_string(levels + 3) + " levels deep, more than the 100 this program reads.";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--dump", plan.string()}, std::vector<std::string>{plan.string()}}) {
            Result run = Winproj(args, "save\nquit\n");
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.exitCode, 128 + SIGSEGV);
            EXPECT_NE((run.out + run.err).find(refused), std::string::npos) << run.out << run.err;
            EXPECT_TRUE(ReadFile(plan) == text);
        }
    }
    const std::string indented = json::parse(nestedPlan(97)).dump(1); // as the library writes it
    std::ofstream(plan, std::ios::binary | std::ios::trunc) << indented;
    Result run = Winproj({plan.string()}, "add Added\nsave\nquit\n");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string saved = ReadFile(plan);
    EXPECT_NE(saved.find("\"risk\": " + std::string(97, '[') + "1" + std::string(97, ']')),
              std::string::npos);
    EXPECT_LT(saved.size() + 97 * 97 / 2, indented.size());
}

// Every program answers --help and -h with its usage, exit code 0, and does nothing else.
TEST_F(EndToEnd, EveryProgramPrintsItsUsageOnHelp) {
    const std::string registry = ReadFile(home.path() / "registry.json");
    const char* programs[] = {KOVA_WINPROJ_COMMAND, KOVA_SETUP_COMMAND,   KOVA_ERP_COMMAND,
                              KOVA_TOLVANE_COMMAND, KOVA_DREMICA_COMMAND, KOVA_GRANTRY_COMMAND,
                              KOVA_TEMPLATE_PLAN_COMMAND, KOVA_STAMP_VERSION_COMMAND};
    for (const char* program : programs)
        for (const char* option : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(program) + " " + option);
            Result run = RunProgram({program, option}, home.path(), "click cmdContinue\nOK\n");
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_EQ(run.out.rfind("usage:", 0), 0u) << run.out;
            EXPECT_EQ(run.err, "");
        }
    EXPECT_EQ(ReadFile(home.path() / "registry.json"), registry);
    EXPECT_FALSE(fs::exists(home.path() / "-h.mpp"));
}

// A start of the program that changes nothing leaves the registry file as it was: not written again
// (every write replaces the file, and syncs it to the disk twice), with the integration installed and a
// plan opened. The first start on a new machine folder with a backend, which registers the data
// library's classes, writes it once: one file renamed into place.
TEST_F(EndToEnd, AStartThatChangesNothingLeavesTheRegistryFileAsItWas) {
    const fs::path file = home.path() / "registry.json";
    InstallWithDemoErp();
    struct Written {
        ino_t inode;
        timespec changed;
        std::string bytes;
    };
    auto written = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return Written{st.st_ino, st.st_mtim, ReadFile(file)};
    };
    // The first start settles what the installer left to it.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // (The file made before each rename is watched too: like events in a row are told once.)
    ASSERT_GE(::inotify_add_watch(watch, home.path().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    Result first = Winproj({}, "quit\n");
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    int renamed = 0;
    alignas(inotify_event) char events[65536];
    for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
        for (char* at = events; at < events + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            renamed +=
                (event->mask & IN_MOVED_TO) && event->len > 0 && std::string(event->name) == "registry.json";
            at += sizeof(inotify_event) + event->len;
        }
    ::close(watch);
    EXPECT_EQ(renamed, 1) << "times the registry file was written by the first start";
    const fs::path plan = WriteFixturePlan();
    Result opened = Winproj({plan.string()}, "quit\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.out << opened.err;
    const Written before = written();
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{plan.string()}}) {
        Result again = Winproj(args, "quit\n");
        ASSERT_EQ(again.exitCode, 0) << again.out << again.err;
        const Written after = written();
        EXPECT_EQ(after.inode, before.inode) << "the registry file was written again";
        EXPECT_EQ(after.changed.tv_sec, before.changed.tv_sec);
        EXPECT_EQ(after.changed.tv_nsec, before.changed.tv_nsec);
        EXPECT_EQ(after.bytes, before.bytes);
    }
}

// kova-setup links the program files of the build into the machine folder (a copy only for a
// WinProj.exe of another version), so that a folder costs kilobytes; their versions read as before, a
// former copy becomes a link, and a file the folder's program is replaced with leaves the build's as
// it was.
TEST_F(EndToEnd, TheProgramFilesOfAMachineFolderAreLinksToTheBuilds) {
    const std::pair<fs::path, const char*> programs[] = {
        {home.path() / "msproject" / "WinProj.exe", KOVA_WINPROJ_COMMAND},
        {home.path() / "kova" / "Grantry.exe", KOVA_GRANTRY_COMMAND},
        {home.path() / "kova" / "Tolvane.exe", KOVA_TOLVANE_COMMAND},
        {home.path() / "kova" / "Dremica.exe", KOVA_DREMICA_COMMAND},
    };
    const auto version = [](const fs::path& file) {
        platform::os::FileVersion found;
        return platform::os::ReadFileVersion(file, found) ? found.Text() : std::string("none");
    };
    const auto linked = [&](const std::string& when) {
        for (const auto& [placed, built] : programs)
            EXPECT_TRUE(fs::equivalent(placed, built)) << when << ": " << placed;
    };
    linked("laid out");
    EXPECT_EQ(version(programs[0].first), "11.0.0.0");
    EXPECT_EQ(version(programs[1].first), "5.0.0.1");

    // Another version of the planning program: a copy of its own, stamped; the build's stays.
    const auto setup = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {KOVA_SETUP_COMMAND, "--home", home.path().string()});
        Result run = RunProgram(options, home.path());
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    };
    setup({"--version", "12.0.0.0"});
    EXPECT_FALSE(fs::equivalent(programs[0].first, KOVA_WINPROJ_COMMAND));
    EXPECT_EQ(version(programs[0].first), "12.0.0.0");
    EXPECT_EQ(version(KOVA_WINPROJ_COMMAND), "11.0.0.0");
    // Back to the build's version, and over a copy a former kova-setup made: links again.
    fs::remove(programs[1].first);
    fs::copy_file(KOVA_GRANTRY_COMMAND, programs[1].first);
    setup({"--version", "11.0.0.0"});
    linked("laid out again");
    uintmax_t own = 0; // what the folder's own files take
    for (const auto& entry : fs::recursive_directory_iterator(home.path()))
        if (entry.is_regular_file() && fs::hard_link_count(entry.path()) == 1 && !entry.is_symlink())
            own += entry.file_size();
    EXPECT_LT(own, 1u << 20);

    // The program file replaced as the tests and the installer replace it: the build's is left alone.
    ASSERT_TRUE(platform::os::StampFileVersion(KOVA_STAMP_VERSION_COMMAND, programs[1].first, 3, 1, 4, 15));
    EXPECT_EQ(version(programs[1].first), "3.1.4.15");
    EXPECT_EQ(version(KOVA_GRANTRY_COMMAND), "5.0.0.1");
}

// A folder kova-setup did not lay out is named, with how to lay it out.
TEST_F(EndToEnd, AFolderNotLaidOutIsNamedWithHowToLayItOut) {
    platform::os::TempKovaHome bare;
    const std::string folder = bare.path().string();
    Result host = RunProgram({KOVA_WINPROJ_COMMAND, "--home", folder}, bare.path(), "quit\n");
    EXPECT_EQ(host.exitCode, 2);
    EXPECT_NE(host.err.find(folder + " is not a machine folder laid out by kova-setup"), std::string::npos)
        << host.err;
    EXPECT_NE(host.err.find("kova-setup --home " + folder), std::string::npos) << host.err;
    Result installer = RunProgram({"/usr/bin/env", "KOVA_HOME=" + folder, KOVA_TOLVANE_COMMAND}, bare.path(),
                                  "click cmdContinue\nOK\n");
    EXPECT_EQ(installer.exitCode, 1);
    EXPECT_NE(installer.err.find("kova-setup --home " + folder), std::string::npos) << installer.err;
}

// A registry file that is damaged is named by every program, which ends at once and leaves it as it is.
TEST_F(EndToEnd, ADamagedRegistryIsNamedAndNeverWrittenOver) {
    const fs::path file = home.path() / "registry.json";
    const std::string good = ReadFile(file);
    ASSERT_NE(good.find("\"UILanguage\""), std::string::npos);
    const std::string plan = ReadFile(WriteFixturePlan());
    std::string deepKeys = "{\"HKEY_CURRENT_USER\": ";
    for (int i = 0; i < 35000; ++i)
        deepKeys += "{\"keys\": {\"a\": ";
    deepKeys += "{}" + std::string(2 * 35000 + 1, '}');
    const std::pair<const char*, std::string> damages[] = {
        {"no hive", "{}"},
        {"a plan saved over it", plan},
        {"a hive and more", "{\"HKEY_LOCAL_MACHINE\": {}, \"format\": \"kova-msproject-plan\"}"},
        {"keys nested 35,000 deep", deepKeys},
        {"cut short", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"a list", "[]"},
        {"not JSON", "registry"},
        {"wrong type", "{\"HKEY_LOCAL_MACHINE\": {\"values\": {\"x\": {\"type\": \"four\", \"data\": \"\"}}}}"},
        {"ten-byte DWORD",
         "{\"HKEY_LOCAL_MACHINE\": {\"values\": {\"x\": {\"type\": 4, \"data\": \"00000000000000000000\"}}}}"},
    };
    const std::vector<std::string> programs[] = {
        {KOVA_WINPROJ_COMMAND, "--home", home.path().string(), "--dump"},
        {KOVA_ERP_COMMAND, "create", "Z"},
        {KOVA_TOLVANE_COMMAND},
        {KOVA_DREMICA_COMMAND},
        {KOVA_SETUP_COMMAND},
    };
    for (const auto& [name, bytes] : damages)
        for (const auto& program : programs) {
            SCOPED_TRACE(std::string(name) + ": " + program[0]);
            { std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes; }
            Result run = RunProgram(program, home.path(), "click cmdContinue\nOK\n");
            EXPECT_NE(run.exitCode, 0);
            EXPECT_NE(run.err.find("The registry \"" + file.string() + "\" is damaged ("), std::string::npos)
                << run.out << run.err;
            EXPECT_EQ(ReadFile(file), bytes);
        }
}

// What cannot be written is reported as a failure, and nothing is left as if it had worked.
TEST_F(EndToEnd, ARegistryOrTemplateThatCannotBeWrittenIsReported) {
    const fs::path registry = home.path() / "registry.json";
    const auto readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(registry, readOnly);
    Result create = RunProgram({KOVA_ERP_COMMAND, "create", "Z"}, home.path());
    EXPECT_EQ(create.exitCode, 1);
    EXPECT_EQ(create.out, "");
    EXPECT_NE(create.err.find("The registry \"" + registry.string() + "\" could not be written (Permission denied)"),
              std::string::npos)
        << create.err;
    EXPECT_FALSE(fs::exists(home.path() / "erp" / "Z.db"));
    fs::permissions(registry, fs::perms::owner_write, fs::perm_options::add);

    const fs::path global = home.path() / "msproject" / "1033" / "GLOBAL.MPT";
    { msp::StartApplication(); msp::QuitApplication(); }
    const std::string before = ReadFile(global);
    fs::permissions(global, readOnly);
    Result install = RunProgram({KOVA_TOLVANE_COMMAND}, home.path(), "click cmdContinue\nOK\n");
    EXPECT_EQ(install.exitCode, 1);
    EXPECT_EQ(install.out.find("installed succesfully"), std::string::npos) << install.out;
    EXPECT_NE(install.out.find("could not be installed: the global template was not saved"), std::string::npos)
        << install.out;
    EXPECT_NE(install.out.find("\"" + global.string() + "\" could not be written"), std::string::npos)
        << install.out;
    EXPECT_EQ(ReadFile(global), before);
}

// A person who leaves the prompt, or closes a plan, with unsaved changes is asked as the planning
// program asks; where the input ends before an answer, the changes are kept in a copy beside the plan
// and the plan's own file stays as it was, with exit code 1.
TEST_F(EndToEnd, UnsavedChangesAreAskedAboutAndNeverLostSilently) {
    const fs::path plan = home.path() / "Plan.mpp", copy = home.path() / "Plan.unsaved.mpp";
    const std::string question = "Do you want to save changes to Plan.mpp?";
    struct Case {
        std::string name;
        std::string input;     // after the plan is opened
        bool asked;            // the question was shown
        int exitCode;
        bool saved;            // Plan.mpp holds the task "New"
        bool kept;             // Plan.unsaved.mpp holds it
        std::string said = {}; // part of the output
    } cases[] = {
        {"yes saves", "add New\nquit\ny\n", true, 0, true, false},
        {"no lets the changes go", "add New\nquit\nno\n", true, 0, false, false},
        {"cancel goes on", "add New\nquit\ncancel\nplans\nsave\nquit\n", true, 0, true, false, "(not saved)"},
        {"the menu's Exit asks", "add New\nmenu 11\nyes\n", true, 0, true, false},
        {"the input ends at the question", "add New\nquit\n", true, 1, false, true, "are kept in " + copy.string()},
        {"the input ends at the prompt", "add New\n", true, 1, false, true, "own file is as it was"},
        {"close asks too", "add New\nclose\n", true, 1, false, true},
        {"nothing changed", "quit\n", false, 0, false, false},
        {"saved already", "add New\nsave\n", false, 0, true, false},
    };
    // The plan files hold the tasks' names as quoted texts.
    auto holds = [](const fs::path& file, const std::string& task) {
        return ReadFile(file).find("\"" + task + "\"") != std::string::npos;
    };
    const fs::path original = home.path() / "Original.mpp";
    ASSERT_EQ(Winproj({original.string()}, "add Old\nsave\nquit\n").exitCode, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(copy);
        fs::copy_file(original, plan, fs::copy_options::overwrite_existing);
        Result run = Winproj({plan.string()}, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_EQ(run.out.find(question) != std::string::npos, c.asked) << run.out;
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_TRUE(holds(plan, "Old"));
        EXPECT_EQ(holds(plan, "New"), c.saved);
        EXPECT_EQ(fs::exists(copy), c.kept);
        if (c.kept) { EXPECT_TRUE(holds(copy, "Old") && holds(copy, "New")); }
    }
    // A save that fails (the plan's file made read-only) says so, and the session goes on: nothing is
    // left behind without a word.
    fs::copy_file(original, plan, fs::copy_options::overwrite_existing);
    fs::permissions(plan, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Result refused = Winproj({plan.string()}, "add New\nquit\ny\nplans\nquit\nno\n");
    fs::permissions(plan, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(refused.exitCode, 0) << refused.out;
    EXPECT_NE(refused.out.find("Plan.mpp  " + plan.string() + " (not saved)"), std::string::npos) << refused.out;
    EXPECT_FALSE(holds(plan, "New"));
    // A plan never saved is saved through the Save As dialog, or kept in the working folder when the
    // input ends there; a copy never replaces another file.
    Result named = Winproj({}, "add New\nquit\ny\nNamed.mpp\n");
    EXPECT_EQ(named.exitCode, 0) << named.out;
    EXPECT_TRUE(holds(home.path() / "Named.mpp", "New"));
    std::ofstream(home.path() / "Project1.unsaved.mpp") << "someone's file";
    Result unnamed = Winproj({}, "add New\nquit\ny\n");
    EXPECT_EQ(unnamed.exitCode, 1) << unnamed.out;
    EXPECT_EQ(ReadFile(home.path() / "Project1.unsaved.mpp"), "someone's file");
    EXPECT_TRUE(holds(home.path() / "Project1.unsaved-2.mpp", "New")) << unnamed.out;
}

// A plan named on the command line is the plan the prompt's `open` opens: a name without an extension is
// its ".mpp" file, here or on the server, relative or absolute, with or without --dump. Only a name that
// stands for nothing makes a new plan, and a new plan never replaces a file.
TEST_F(EndToEnd, APlanNamedAtStartIsOpenedNeverEmptied) {
    auto holds = [](const fs::path& file, const std::string& task) {
        return ReadFile(file).find("\"" + task + "\"") != std::string::npos;
    };
    const fs::path bridge = home.path() / "Bridge.mpp";
    const fs::path server = home.path() / "server" / "Kova Plans" / "Remote.mpp";
    ASSERT_EQ(Winproj({bridge.string()}, "add Pier\nsave\nquit\n").exitCode, 0);
    ASSERT_EQ(Winproj({"<>/Kova Plans/Remote.mpp"}, "add Deck\nsave\nquit\n").exitCode, 0);
    ASSERT_TRUE(holds(bridge, "Pier") && holds(server, "Deck"));
    const std::string bridgeBytes = ReadFile(bridge), serverBytes = ReadFile(server);
    struct Case {
        std::vector<std::string> args;
        fs::path file;       // the plan the name stands for
        std::string task;    // a task of that plan
    } cases[] = {
        {{"Bridge"}, bridge, "Pier"},
        {{"Bridge", "--dump"}, bridge, "Pier"},
        {{"--dump", "./Bridge"}, bridge, "Pier"},
        {{(home.path() / "Bridge").string()}, bridge, "Pier"},
        {{"Bridge.mpp"}, bridge, "Pier"},
        {{"<>/Kova Plans/Remote"}, server, "Deck"},
        {{"<>/Kova Plans/Remote", "--dump"}, server, "Deck"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        const bool dump = std::find(c.args.begin(), c.args.end(), "--dump") != c.args.end();
        Result run = Winproj(c.args, dump ? "" : "outline\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(c.task), std::string::npos) << run.out;
        EXPECT_EQ(ReadFile(bridge), bridgeBytes);
        EXPECT_EQ(ReadFile(server), serverBytes);
        EXPECT_FALSE(fs::exists(home.path() / "Bridge")) << "a second file beside the plan";
    }
    // A name that stands for nothing yet is a new plan, saved at once under the name the prompt gives it.
    Result fresh = Winproj({"Culvert"}, "add Pipe\nsave\nquit\n");
    EXPECT_EQ(fresh.exitCode, 0) << fresh.out << fresh.err;
    EXPECT_TRUE(holds(home.path() / "Culvert.mpp", "Pipe"));
    EXPECT_EQ(ReadFile(bridge), bridgeBytes);
}

// Every Save As that would replace a file other than the plan's own asks first (the prompt's saveas, the
// menu's Save As, the Save As prompt of a never-saved plan at quit and of "The Project must be saved first
// for this operation."): No, or an empty answer, keeps the file as it was and the plan unsaved, and says
// so; Yes replaces it. A Save As over the plan's own file asks nothing.
TEST_F(EndToEnd, SaveAsAsksBeforeItReplacesAnotherFile) {
    InstallWithDemoErp();
    if (HasFatalFailure()) return;
    auto holds = [](const fs::path& file, const std::string& task) {
        return ReadFile(file).find("\"" + task + "\"") != std::string::npos;
    };
    const fs::path bridge = home.path() / "Bridge.mpp";
    const std::string question = "The file \"" + bridge.string() + "\" already exists. Do you want to replace it?";
    const std::string keptNote = bridge.string() + " is kept as it was: ";
    struct Case {
        std::string name;
        std::vector<std::string> args;
        std::string input;
        bool asked, replaced; // the question came; Bridge.mpp then holds the task "New"
        std::string said = {};
    } cases[] = {
        {"saveas, no", {}, "add New\nsaveas Bridge.mpp\nNo\nplans\nquit\nno\n", true, false,
         keptNote + "Project1 is not saved\n"},
        {"saveas, empty answer is no", {}, "add New\nsaveas Bridge.mpp\n\nquit\nno\n", true, false, keptNote},
        {"saveas without the extension, no", {}, "add New\nsaveas Bridge\nNo\nquit\nno\n", true, false, keptNote},
        {"saveas, yes", {}, "add New\nsaveas Bridge.mpp\nYes\nquit\n", true, true, "Active plan: Bridge.mpp\n"},
        {"the menu's Save As (item 6 beside the integration's menu), no", {}, "add New\nmenu 6\nBridge.mpp\nNo\nquit\nno\n", true, false, keptNote},
        {"the menu's Save As, yes", {}, "add New\nmenu 6\nBridge.mpp\nYes\nquit\n", true, true},
        {"quit's Save As, no: the session goes on", {}, "add New\nquit\nyes\nBridge.mpp\nNo\nplans\nquit\nno\n", true,
         false, "* Project1  Project1 (not saved)"},
        {"quit's Save As, yes", {}, "add New\nquit\nyes\nBridge.mpp\nYes\n", true, true},
        {"saved first for a connect, no: the connect stops", {}, "add New\nmenu 5.1\nOK\nBridge.mpp\nNo\nquit\nno\n",
         true, false, keptNote},
        {"another plan's own file, no", {"Other.mpp"}, "add New\nsaveas Bridge.mpp\nNo\nquit\nno\n", true, false,
         keptNote + "Other.mpp is not saved\n"},
        {"the plan's own file asks nothing", {"Bridge.mpp"}, "add New\nsaveas Bridge.mpp\nquit\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(home.path() / "Other.mpp");
        ASSERT_EQ(Winproj({bridge.string()}, "add Old\nsaveas " + bridge.string() + "\nquit\n").exitCode, 0);
        ASSERT_TRUE(holds(bridge, "Old") && !holds(bridge, "New"));
        Result run = Winproj(c.args, c.input);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_EQ(run.out.find(question) != std::string::npos, c.asked) << run.out;
        EXPECT_EQ(holds(bridge, "New"), c.replaced) << run.out;
        if (c.asked) { EXPECT_NE(holds(bridge, "Old"), c.replaced) << "the file replaced by the plan, or kept whole"; }
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(home.path() / "Project1.unsaved.mpp"));
        fs::remove(bridge);
    }
}

// A winproj at the prompt, fed `input` through a pipe left open, is sent `signal` once its output shows
// `waitFor`; the exit code (-1 when it did not exit) and its output.
Result SignalWinproj(const fs::path& home, const std::vector<std::string>& plan, const std::string& input,
                     const std::string& waitFor, int signal) {
    const fs::path out = home / "stdout.txt", err = home / "stderr.txt";
    std::vector<std::string> args = {KOVA_WINPROJ_COMMAND, "--home", home.string()};
    args.insert(args.end(), plan.begin(), plan.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    fs::remove(out); // what an earlier run showed is not waited for
    int feed[2];
    if (::pipe(feed) != 0) return {};
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(home.c_str()) != 0) ::_exit(126);
        ::dup2(feed[0], 0);
        ::close(feed[1]);
        ::dup2(::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        ::dup2(::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(feed[0]);
    if (::write(feed[1], input.data(), input.size()) != static_cast<ssize_t>(input.size())) ADD_FAILURE() << "input";
    for (int waited = 0; waited < 3000 && ReadFile(out).find(waitFor) == std::string::npos; ++waited)
        ::usleep(10000);
    ::usleep(50000); // the prompt is written before its read starts
    ::kill(pid, signal);
    Result result;
    int status = 0;
    for (int waited = 0; waited < 3000; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
            pid = -1;
            break;
        }
        ::usleep(10000);
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(feed[1]);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

// SIGINT, SIGTERM and SIGHUP at the prompt end the session as the end of the input does, without a
// question: unsaved changes are kept in PLAN.unsaved.mpp (the plan's own file as it was), the plan is
// released (its lock mark goes), and winproj exits with 128 + the signal. A macro waiting in its dialog has
// not written to Kova: it is cancelled and the changes are kept as at the prompt.
TEST_F(EndToEnd, SignalsKeepUnsavedChangesAndReleaseThePlan) {
    InstallServerReference();
    auto holds = [](const fs::path& file, const std::string& task) {
        return ReadFile(file).find("\"" + task + "\"") != std::string::npos;
    };
    const fs::path plan = home.path() / "Plan.mpp", copy = home.path() / "Plan.unsaved.mpp",
                   lock = home.path() / ".Plan.mpp.lock", fresh = home.path() / "Project1.unsaved.mpp";
    ASSERT_EQ(Winproj({plan.string()}, "add Old\nsave\nquit\n").exitCode, 0);
    const std::string saved = ReadFile(plan);
    struct Case {
        std::string name;
        int signal;
        std::vector<std::string> args;
        std::string input, waitFor;
        fs::path kept; // the copy that holds "New"; empty: none
        std::string said;
    } cases[] = {
        {"SIGINT at the prompt", SIGINT, {"Plan.mpp"}, "add New\n", "Added task 2", copy,
         "! winproj was ended by SIGINT: the changes to Plan.mpp are kept in " + copy.string() +
             "; the plan's own file is as it was last saved\n"},
        {"SIGTERM at the prompt", SIGTERM, {"Plan.mpp"}, "add New\n", "Added task 2", copy, "ended by SIGTERM"},
        {"SIGHUP at the prompt", SIGHUP, {"Plan.mpp"}, "add New\n", "Added task 2", copy, "ended by SIGHUP"},
        {"SIGTERM at the question to save", SIGTERM, {"Plan.mpp"}, "add New\nquit\n", "answer> ", copy,
         "ended by SIGTERM"},
        {"SIGTERM with a never-saved plan", SIGTERM, {}, "add New\n", "Added task 1", fresh,
         "the changes to Project1 are kept in " + fresh.string() + "\n"},
        {"SIGTERM with nothing changed", SIGTERM, {"Plan.mpp"}, "outline\n", "Old", {}, "winproj: ended by SIGTERM"},
        // A command waiting in its dialog has written nothing to Kova: it is cancelled, and the changes made
        // before it are kept as at the prompt.
        {"SIGTERM in a macro's dialog", SIGTERM, {"Plan.mpp"}, "add New\nrun OrbelAbout\n", "action> ", copy,
         "winproj: ended by SIGTERM while OrbelAbout ran, before it wrote to Kova: the command was cancelled"},
        {"SIGINT in a macro's dialog", SIGINT, {"Plan.mpp"}, "add New\nrun OrbelAbout\n", "action> ", copy,
         "the changes to Plan.mpp are kept in " + copy.string()},
        // After a command has run and ended, a signal at the prompt is one at the prompt.
        {"SIGHUP at the prompt after a command ran", SIGHUP, {"Plan.mpp"},
         "add New\nrun OrbelAbout\nclick btnOK\noutline\n", "New", copy,
         "! winproj was ended by SIGHUP: the changes to Plan.mpp are kept in " + copy.string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(copy);
        fs::remove(fresh);
        Result run = SignalWinproj(home.path(), c.args, c.input, c.waitFor, c.signal);
        EXPECT_EQ(run.exitCode, 128 + c.signal) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(c.said), std::string::npos) << run.out << run.err;
        EXPECT_EQ(ReadFile(plan), saved);
        EXPECT_FALSE(fs::exists(fs::symlink_status(lock))) << "the plan is still marked taken";
        EXPECT_EQ(fs::exists(copy), c.kept == copy);
        EXPECT_EQ(fs::exists(fresh), c.kept == fresh);
        if (!c.kept.empty()) { EXPECT_TRUE(holds(c.kept, "Old") == (c.kept == copy) && holds(c.kept, "New")); }
    }
    // After any of them the plan opens for writing in the next winproj, without a word about its use.
    Result next = Winproj({"Plan.mpp"}, "add Next\nsave\nquit\n");
    EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
    EXPECT_EQ(next.out.find("in use"), std::string::npos) << next.out;
    EXPECT_TRUE(holds(plan, "Next"));
}

// What went wrong is said as what it is: a dangling symbolic link as a plan's lock mark is no other
// program's use; a machine folder too long for the database library names the length and the limit; a
// full disk under the ERP's database says so and where; "--" ends winproj's options, so that a plan
// whose name begins with "-" can be named.
TEST_F(EndToEnd, CausesAreSaid) {
    const std::string seed = (fs::path(WINPROJ_TESTDATA) / ".." / ".." / ".." / "testdata" / "demo-erp.json").string();
    auto erpCreate = [&](const fs::path& machine) {
        return RunProgram({"/usr/bin/env", "KOVA_HOME=" + machine.string(), KOVA_ERP_COMMAND, "create", "DEMO", "--seed",
                           seed, "--default"},
                          home.path());
    };
    // A lock mark that is a link to nothing.
    ASSERT_EQ(Winproj({"Plan.mpp"}, "add Old\nsave\nquit\n").exitCode, 0);
    fs::create_symlink(home.path() / "gone" / "mark", home.path() / ".Plan.mpp.lock");
    Result linked = Winproj({"Plan.mpp"}, "OK\nquit\n");
    EXPECT_NE(linked.out.find("\"Plan.mpp\" cannot be taken for writing: its lock mark " +
                              (home.path() / ".Plan.mpp.lock").string() + " is a symbolic link to " +
                              (home.path() / "gone" / "mark").string() + ", which does not exist"),
              std::string::npos)
        << linked.out;
    EXPECT_EQ(linked.out.find("in use by another"), std::string::npos) << linked.out;
    fs::remove(home.path() / ".Plan.mpp.lock");
    // "--" ends the options: the plan "-Bridge.mpp" is made, and opened again by its name without ".mpp".
    Result dashed = Winproj({"--", "-Bridge.mpp"}, "add Pier\nsave\nquit\n");
    EXPECT_EQ(dashed.exitCode, 0) << dashed.out << dashed.err;
    EXPECT_NE(ReadFile(home.path() / "-Bridge.mpp").find("\"Pier\""), std::string::npos);
    Result again = Winproj({"--dump", "--", "-Bridge"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("Pier"), std::string::npos) << again.out;
    EXPECT_EQ(Winproj({"--", "a.mpp", "b.mpp"}).exitCode, 2);
    // A machine folder whose path is too long for the database library.
    fs::path deep = home.path();
    for (int i = 0; i < 3; ++i)
        deep /= std::string(200, 'd');
    fs::create_directories(deep);
    ASSERT_EQ(RunProgram({KOVA_SETUP_COMMAND, "--home", deep.string()}, home.path()).exitCode, 0);
    Result longPath = erpCreate(deep);
    EXPECT_EQ(longPath.exitCode, 1);
    const std::string length = std::to_string((deep / "erp" / "DEMO.db.new").string().size());
    EXPECT_NE(longPath.err.find("(its path is " + length + " characters long; the database library takes 511 at most)"),
              std::string::npos)
        << longPath.err;
    // A full disk under the ERP's database: a small file system of its own, where one can be mounted.
    const fs::path erp = home.path() / "erp";
    fs::create_directories(erp);
    if (std::system(("mount -t tmpfs -o size=48k tmpfs '" + erp.string() + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no file system can be mounted here for a full disk";
    Result full = erpCreate(home.path());
    std::system(("umount '" + erp.string() + "'").c_str());
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("(the disk is full: no space left on the device of " + erp.string()), std::string::npos)
        << full.err;
}

// With the global template read-only, a plan's changes kept at the end of the input are said to be kept
// (the copy is written), and the template's own failure is told apart: the menu and toolbar state is
// what is lost.
TEST_F(EndToEnd, AReadOnlyTemplateDoesNotHideThatTheChangesWereKept) {
    Result installed = RunProgram({"/usr/bin/env", "KOVA_HOME=" + home.path().string(), KOVA_TOLVANE_COMMAND},
                                  home.path(), "click cmdContinue\nOK\n");
    ASSERT_EQ(installed.exitCode, 0) << installed.out << installed.err;
    const fs::path global = home.path() / "msproject" / "1033" / "GLOBAL.MPT", copy = home.path() / "Project1.unsaved.mpp";
    const std::string before = ReadFile(global);
    fs::permissions(global, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    Result run = Winproj({}, "add New\n");
    fs::permissions(global, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("the changes to Project1 are kept in " + copy.string() + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("could not be kept"), std::string::npos) << run.out;
    EXPECT_NE(ReadFile(copy).find("\"New\""), std::string::npos);
    EXPECT_NE(run.err.find("the menu and toolbar state of this session is not kept: The global template \"" +
                           global.string() + "\" could not be written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(global), before);
}

// A first connect stopped before its plan is saved (Cancel at "The Project must be saved first", or at
// the Save As prompt) leaves a new plan as untouched as it was: leaving asks nothing. Yes to view the
// log with no program set to show it says so and where the log is.
TEST_F(EndToEnd, AConnectStoppedBeforeTheSaveLeavesANewPlanUntouchedAndAnUnshownLogIsSaidSo) {
    InstallWithDemoErp();
    if (HasFatalFailure()) return;
    for (const char* input : {"menu 5.1\nCancel\nquit\n", "menu 5.1\nOK\n\nquit\n"}) {
        SCOPED_TRACE(input);
        Result run = Winproj({}, input);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("The Project must be saved first for this operation."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Do you want to save changes"), std::string::npos) << run.out;
        EXPECT_FALSE(fs::exists(home.path() / "Project1.unsaved.mpp"));
    }
    const std::string log = (home.path() / "Plan.log").string();
    Result unshown = RunProgram({"/usr/bin/env", "-u", "KOVA_LOG_VIEWER", "-u", "VISUAL", "-u", "EDITOR", KOVA_WINPROJ_COMMAND,
                                 "--home", home.path().string()},
                                home.path(), "menu 5.1\nOK\nPlan.mpp\nclick cmdCancel\nYes\nquit\nno\n");
    EXPECT_NE(unshown.out.find("the log " + log + " is not shown: no program to show it is set (KOVA_LOG_VIEWER, "
                                                 "VISUAL or EDITOR)\n"),
              std::string::npos)
        << unshown.out;
    Result missing = RunProgram({"/usr/bin/env", "KOVA_LOG_VIEWER=/no/such/viewer -R", KOVA_WINPROJ_COMMAND, "--home",
                                 home.path().string(), "Plan.mpp"},
                                home.path(), "menu 5.1\nclick cmdCancel\nYes\nquit\nno\n");
    EXPECT_NE(missing.out.find("the log " + log + " is not shown: the program to show it, /no/such/viewer, cannot be "
                                                  "started\n"),
              std::string::npos)
        << missing.out;
}

// The ERP's night shift starts at midnight on Saturdays and on one exception day: the connect brings the
// shift into the plan's calendars, the plan is saved, and it opens again with the shift as it was.
TEST_F(EndToEnd, AShiftFromMidnightIsSavedAndOpenedAgain) {
    InstallWithDemoErp([](nlohmann::json& seed) {
        for (auto& week : seed.at("standardWeeks"))
            if (week.at("availabilityType") == "SHIFT")
                week.at("lines").insert(week.at("lines").begin(),
                                         nlohmann::json::object({{"day", "7"}, {"start", 0}, {"end", 600}}));
        for (auto& calendar : seed.at("calendars"))
            if (calendar.at("code") == "NIGHT")
                calendar.at("exceptions").push_back(nlohmann::json::object(
                    {{"date", "2024-12-30"}, {"working", 1}, {"start", 0}, {"end", 400}}));
    });
    if (HasFatalFailure()) return;
    const std::string script =
        (fs::path(WINPROJ_TESTDATA) / ".." / ".." / ".." / "testdata" / "demo-connect.script").string();
    Result connect = Winproj({"--script", script, "--transcript", TranscriptFile().string(), "--run",
                              "ConnectProject", "--dump"});
    ASSERT_EQ(connect.exitCode, 0) << connect.out << connect.err << ReadFile(TranscriptFile());
    // The calendars as the dump shows them.
    const auto calendars = [](const std::string& dump) {
        const size_t at = dump.find("\ncalendars ");
        return at == std::string::npos ? std::string() : dump.substr(at);
    };
    const std::string connected = calendars(connect.out);
    const size_t night = connected.find("  \"CSHIFT.NIGHT\"\n");
    ASSERT_NE(night, std::string::npos) << connected;
    EXPECT_NE(connected.find("\n    Sat 00:00-06:00\n", night), std::string::npos) << connected;
    EXPECT_NE(connected.find("\n    2024-12-30 00:00-04:00\n"), std::string::npos) << connected;

    Result reopened = Winproj({"Bridge.mpp", "--dump"});
    EXPECT_EQ(reopened.exitCode, 0) << reopened.err;
    EXPECT_EQ(reopened.err, "");
    EXPECT_EQ(calendars(reopened.out), connected);
    // Saved again at the prompt and opened once more.
    Result saved = Winproj({"Bridge.mpp"}, "set 1 Name Touched\nsave\nquit\n");
    EXPECT_EQ(saved.exitCode, 0) << saved.out << saved.err;
    Result again = Winproj({"Bridge.mpp", "--dump"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("  1 uid 1 level 1 \"Touched\"\n"), std::string::npos) << saved.out;
    EXPECT_EQ(calendars(again.out), connected);
}

// The prompt's own plan commands on a stored plan: open makes it the active one; unassign takes a
// resource off a task, assign puts one on, and assign with a second name puts that one in its place.
TEST_F(EndToEnd, ThePromptOpensAPlanAndChangesItsAssignments) {
    const fs::path plan = WriteFixturePlan();
    {
        auto app = msp::StartApplication();
        app->FileOpen(plan.string());
        app->ActiveProject().Resources().Add("Fitter");
        app->FileSave();
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        msp::QuitApplication();
    }
    // Row 2 is the work package, which the welder works on.
    Result run = Winproj({}, "open " + plan.string() +
                                 "\nplans\nunassign 2 Welder\ndump\nassign 2 Fitter\ndump\n"
                                 "assign 2 Fitter Welder\ndump\nquit\nno\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("* Fixture.mpp"), std::string::npos) << run.out;
    // Each dump's assignments, resource names only.
    std::vector<std::string> dumps;
    for (size_t at = run.out.find("\nassignments "); at != std::string::npos;
         at = run.out.find("\nassignments ", at + 1)) {
        const size_t end = run.out.find("\ncalendars ", at);
        std::string names;
        const std::string part = run.out.substr(at, end - at);
        for (size_t r = part.find(" resource "); r != std::string::npos; r = part.find(" resource ", r + 1))
            names += part.substr(part.find('"', r), part.find('\n', r) - part.find('"', r)) + ";";
        dumps.push_back(names);
    }
    ASSERT_EQ(dumps.size(), 3u) << run.out;
    EXPECT_EQ(dumps[0], "");
    EXPECT_EQ(dumps[1], "\"Fitter\";");
    EXPECT_EQ(dumps[2], "\"Welder\";");
}

// At the prompt set says what the program stored (a duration in minutes, a date with its time), a
// refused value says why and nothing else; view applies a view as --view does, and an unknown one is
// refused with the program's message.
TEST_F(EndToEnd, ThePromptSaysWhatSetStoredAndAppliesViews) {
    const fs::path plan = WriteFixturePlan();
    Result run = Winproj({plan.string()}, "set 2 Text3 \"Site A\"\nset 2 Flag4 TRUE\nset 2 Duration 3d\n"
                                          "set 2 Start \"2024-03-06 09:30\"\nset 2 Nonsense 1\nview \"Task Sheet\"\n"
                                          "view Nowhere\ntask 2\ndump\nquit\nno\n");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    for (const char* said : {"Task 2 \"Work Package\": Text3 \"Site A\"\n", "Task 2 \"Work Package\": Flag4 true\n",
                             "Task 2 \"Work Package\": Duration 1440\n",
                             "Task 2 \"Work Package\": Start 2024-03-06 09:30:00\n",
                             "winproj> ! The field \"Nonsense\" is not valid for tasks. (error 1004)\n",
                             "View: Task Sheet\n", "! There is no view named \"Nowhere\".", "    Text3 \"Site A\"\n",
                             "    Flag4 true\n", "  View \"Task Sheet\"\n"})
        EXPECT_NE(run.out.find(said), std::string::npos) << said << "\n" << run.out;
    EXPECT_EQ(run.out.find("Nonsense 1"), std::string::npos) << run.out;
}

// A menu item or toolbar button that is not there is said to be none, at any level of the number,
// never as the program's "Invalid procedure call or argument"; the lists are named where to look.
TEST_F(EndToEnd, ThePromptSaysWhenAMenuItemOrButtonIsNotThere) {
    InstallMenu(1033);
    {
        auto app = msp::StartApplication();
        msp::CommandBar bar = app->CommandBars().Add("KovaProjectToolBar");
        bar.Controls().Add(msp::msoControlButton).SetCaption("Insert Charge Element");
        msp::CommandBarControl hidden = bar.Controls().Add(msp::msoControlButton);
        hidden.SetCaption("Hidden");
        hidden.SetVisible(false);
        ASSERT_EQ(Err().Number, 0) << Err().Description;
        msp::QuitApplication();
    }
    const struct {
        const char* input;
        const char* said;
    } cases[] = {
        {"menu 99.99", "! no such menu item 99.99 (menu lists them)\n"},
        {"menu 99", "! no such menu item 99 (menu lists them)\n"},
        {"menu 0", "! no such menu item 0 (menu lists them)\n"},
        {"menu 5.99", "! no such menu item 5.99 (menu lists them)\n"},
        {"menu 5.1.1", "! no such menu item 5.1.1 (menu lists them)\n"},
        {"menu Nowhere", "! no such command bar Nowhere (bars lists them)\n"},
        {"toolbar 99", "! no such toolbar button 99 (toolbar lists them)\n"},
        {"toolbar 2", "! no such toolbar button 2 (toolbar lists them)\n"},
        {"toolbar 1.1", "! no such toolbar button 1.1 (toolbar lists them)\n"},
        {"toolbar 1", "! Insert Charge Element is not available here\n"}, // there: pressed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Result run = Winproj({}, std::string(c.input) + "\nquit\n");
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(std::string("winproj> ") + c.said), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("error 5"), std::string::npos) << run.out;
    }
}

// Installer code reads the planning program's major version from its file.
TEST(Program, CarriesItsFileVersion) {
    platform::os::FileVersion version;
    ASSERT_TRUE(platform::os::ReadFileVersion(KOVA_WINPROJ_COMMAND, version));
    EXPECT_EQ(version.major, 11);
    EXPECT_EQ(version.minor, 0);
}

} // namespace
} // namespace winproj
