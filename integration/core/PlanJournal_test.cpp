// The plan's journal file: its records survive a round trip whatever their values hold, each append is
// on disk when it returns, a record cut off while it was written is left out, and a damaged journal
// is refused with its file and line named.
#include "integration/core/PlanJournal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/os/TestSupport.h"

namespace Grantry {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PlanJournalTest : public ::testing::Test {
protected:
    void SetUp() override { CloseJournal(); } // what an earlier test of the process kept open
    void TearDown() override { CloseJournal(); }
    std::string Path() const { return (home.path() / "Bridge.jnl").string(); }
    platform::os::TempKovaHome home;
};

TEST_F(PlanJournalTest, RecordsComeBackAsTheyWereWrittenInOrder) {
    const JournalRecord first = JournalRecord("create-line")
                                    .Set("task", 12)
                                    .Set("assignment", 3)
                                    .Set("ce", "BR12")
                                    .Set("object", "SURVEY")
                                    .Set("quantity", "9.5");
    const JournalRecord odd = JournalRecord("save-baseline")
                                  .Set("description", "tab\there, line\r\nend, back\\slash, a=b, Zürich €")
                                  .Set("empty", "");
    std::string error;
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {first}, error)) << error;
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {odd, JournalRecord("connected")}, error)) << error;

    std::vector<JournalRecord> records;
    ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, "create-line");
    EXPECT_EQ(records[0].fields, first.fields);
    EXPECT_EQ(records[1].Get("description"), odd.Get("description"));
    EXPECT_TRUE(records[1].Has("empty"));
    EXPECT_EQ(records[2].kind, "connected");

    // Readable text, one record a line, the header naming the plan, in the side files' code page.
    const std::string bytes = ReadBytes(Path());
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "Kova plan journal 1\tplan=Bridge.mpp");
    EXPECT_NE(bytes.find("\ncreate-line\ttask=12\tassignment=3\tce=BR12\tobject=SURVEY\tquantity=9.5\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("description=tab\\there, line\\r\\nend, back\\\\slash, a=b, Z\xFCrich \x80"),
              std::string::npos);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);
}

TEST_F(PlanJournalTest, AMissingJournalIsEmptyAndRemovingOneThatIsGoneIsNoFailure) {
    std::vector<JournalRecord> records{JournalRecord("stale")};
    std::string error;
    EXPECT_TRUE(ReadJournal(Path(), records, error));
    EXPECT_TRUE(records.empty());
    RemoveJournal(Path());
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error));
    RemoveJournal(Path());
    EXPECT_FALSE(fs::exists(Path()));
}

// A record whose write was cut off has no line end: the step it announced never started.
TEST_F(PlanJournalTest, ARecordCutOffWhileItWasWrittenIsLeftOut) {
    std::string error;
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connect").Set("project", "BRIDGE")}, error));
    WriteBytes(Path(), ReadBytes(Path()) + "create-line\ttask=1\tce=BR");
    std::vector<JournalRecord> records;
    ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get("project"), "BRIDGE");
}

// A journal is made whole, its header with its first record, so that one that holds less is damaged, never
// "no journal"; so is anything that is no regular file of the plan's folder, refused without waiting.
TEST_F(PlanJournalTest, AJournalWithoutHeaderAndRecordOrNoFileOfThePlansFolderIsDamaged) {
    const std::string header = "Kova plan journal 1\tplan=Bridge.mpp\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"empty", "", "(line 1: it is empty, and a journal is never written without its header and a record)"},
        {"cut inside its header", "Kova plan jour", "(line 1: it ends inside its header"},
        {"cut inside its plan's name", "Kova plan journal 1\tplan=Bri", "(line 1: it ends inside its header"},
        {"header only", header, "(line 1: it holds its header and no whole record"},
        {"header and a cut record", header + "create-line\ttask=1", "(line 1: it holds its header and no whole record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(), c.bytes);
        std::vector<JournalRecord> records;
        std::string error;
        EXPECT_FALSE(ReadJournal(Path(), records, error));
        EXPECT_NE(error.find("The journal " + Path() + " of this plan is damaged " + c.why), std::string::npos) << error;
    }
    const fs::path outside = home.path() / "elsewhere";
    for (const platform::os::SideFileInTheWay& row : platform::os::SideFilesInTheWay()) {
        SCOPED_TRACE(row.kind);
        platform::os::LaySideFileInTheWay(Path(), row.kind, outside);
        std::vector<JournalRecord> records;
        std::string error;
        EXPECT_FALSE(ReadJournal(Path(), records, error));
        EXPECT_NE(error.find("of this plan is damaged (" + std::string(row.kind == std::string("dangling") ||
                                                                        row.kind == std::string("outside")
                                                                    ? "it is a symbolic link to " + (outside / "Bridge.jnl").string()
                                                                    : "")),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        // Nor is a record written there: not through the dangling link, not into another folder's file.
        EXPECT_FALSE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error));
        EXPECT_NE(error.find("The journal " + Path() + " could not be written: "), std::string::npos) << error;
        EXPECT_NE(error.find(row.reason), std::string::npos) << error;
        EXPECT_FALSE(SyncJournal(Path(), error));
        if (row.kind == std::string("dangling")) { EXPECT_FALSE(fs::exists(outside / "Bridge.jnl")); }
        if (row.kind == std::string("outside")) { EXPECT_EQ(ReadBytes((outside / "Bridge.jnl").string()), "another folder's file\n"); }
    }
    // A journal past its bound is refused before it is read.
    fs::remove(Path());
    WriteBytes(Path(), header + "connected\n");
    fs::resize_file(Path(), kJournalSizeLimit + 1);
    std::vector<JournalRecord> records;
    std::string error;
    EXPECT_FALSE(ReadJournal(Path(), records, error));
    EXPECT_NE(error.find("(it holds " + std::to_string(kJournalSizeLimit + 1) + " bytes, more than the"), std::string::npos) << error;
    // A link to a journal of the plan's own folder is no journal either.
    fs::remove(Path());
    WriteBytes((home.path() / "kept.jnl").string(), header + "connected\n");
    fs::create_symlink("kept.jnl", Path());
    EXPECT_FALSE(ReadJournal(Path(), records, error));
    EXPECT_NE(error.find("a side file is never written through a link"), std::string::npos) << error;
}

TEST_F(PlanJournalTest, ADamagedJournalIsRefusedNamingTheFileAndTheLine) {
    const std::string header = "Kova plan journal 1\tplan=Bridge.mpp\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"no header", "create-line\ttask=1\n", "line 1: it does not begin with \"Kova plan journal 1\""},
        {"junk header", std::string("\x01\x02junk\n", 7), "line 1: it does not begin"},
        {"field without =", header + "create-line\ttask\n", "line 2: field 1 is not name=value"},
        {"no kind", header + "\ttask=1\n", "line 2: the record has no kind"},
        {"kind with blanks", header + "created line\tline=4\n", "line 2: \"created line\" is no record kind"},
        {"unknown escape", header + "created-line\tline=4\\q\n", "line 2: an unknown escape \\q"},
        {"control byte", header + "connected\n" + std::string("created-line\tline=\0", 19) + "\n",
         "line 3: a control character in a value"},
        {"field twice", header + "created-line\tline=4\tline=5\n", "line 2: the field line is given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(Path(), c.bytes);
        std::vector<JournalRecord> records{JournalRecord("stale")};
        std::string error;
        EXPECT_FALSE(ReadJournal(Path(), records, error));
        EXPECT_NE(error.find("The journal " + Path() + " of this plan is damaged ("), std::string::npos) << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << error;
        EXPECT_TRUE(records.empty());
    }
}

// The whole text a user reads: it names the file and the line, and advises nothing that would lose
// what the journal holds (removing it makes the next run unlink and make again what the cut run made).
TEST_F(PlanJournalTest, TheDamagedJournalTextIsWholeAndAdvisesNoRemoval) {
    EXPECT_EQ(DamagedJournalText("/plans/Bridge.jnl", 3, "field 1 is not name=value", "/plans/Bridge's.mpp"),
              "The journal /plans/Bridge.jnl of this plan is damaged (line 3: field 1 is not name=value). It records "
              "what a run of this plan that was not saved wrote to Kova; nothing is sent to Kova while it cannot be "
              "read. Do not remove or empty it: without it the next command cannot tell the lines, links and "
              "baselines that run made in Kova, and would unlink them or make them twice. A journal of another "
              "plan goes back beside that plan, under its name. Any other is mended with the plan closed, by "
              "running: winproj --mend-journal '/plans/Bridge'\\''s.mpp' It shows each record next to what Kova "
              "and the plan hold for it and, once you agree, sets the journal aside (it is kept); the next command "
              "finishes what can be read of it, and the lines it cannot tell wait on both sides.");
    EXPECT_NE(DamagedJournalText("/plans/Bridge.jnl", 0, "it is a folder, not a file")
                  .find("is damaged (it is a folder, not a file). "),
              std::string::npos);
}

// Kova takes text the side files' code page lacks: the journal keeps it whole, so that a description is
// compared as Kova received it, and the header gives back the plan file it names.
TEST_F(PlanJournalTest, TextOutsideTheCodePageAndThePlanNameComeBackWhole) {
    const std::string greek = "\xCE\x93\xCE\xAD\xCF\x86\xCF\x85\xCF\x81\xCE\xB1 \xE2\x82\xAC \xE2\x89\xA5 \xE0\xB8\x81 \xEF\xBC\xA1 \xF0\x9F\x8C\x89 ?"; // Γέφυρα € ≥ ก Ａ 🌉 ?
    std::string error;
    ASSERT_TRUE(AppendJournalRecords(Path(), "Br\xC3\xBC" "cke \xCE\xA9.mpp",
                                     {JournalRecord("save-baseline").Set("description", greek)}, error))
        << error;
    const std::string bytes = ReadBytes(Path());
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')), "Kova plan journal 1\tplan=Br\xFC" "cke \\u{3A9}.mpp");
    EXPECT_NE(bytes.find("description=\\u{393}\\u{3AD}\\u{3C6}\\u{3C5}\\u{3C1}\\u{3B1} \x80 \\u{2265} \\u{E01} \\u{FF21} \\u{1F309} ?\n"),
              std::string::npos)
        << bytes;
    std::vector<JournalRecord> records;
    std::string plan;
    ASSERT_TRUE(ReadJournal(Path(), records, plan, error)) << error;
    EXPECT_EQ(plan, "Br\xC3\xBC" "cke \xCE\xA9.mpp");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Get("description"), greek);
    // An escape that names no character is damage, not text.
    for (const char* bad : {"\\u{}", "\\u{D800}", "\\u{110000}", "\\u{41}", "\\u{3a9}", "\\u3A9", "\\u{3A9",
                            "\\u(3A9}", "\\u{00003A9}"}) {
        SCOPED_TRACE(bad);
        WriteBytes(Path(), std::string("Kova plan journal 1\tplan=Bridge.mpp\nsave-baseline\tdescription=") + bad + "\n");
        EXPECT_FALSE(ReadJournal(Path(), records, plan, error));
        EXPECT_NE(error.find("(line 2: a \\u escape that names no character)"), std::string::npos) << error;
    }
}

// The highest planes (U+40000 and up: four bytes whose lead byte carries the code point's top bits) and
// control characters (a description from Kova may hold an ESC, a BEL, a NUL) come back whole, and the
// file holds no control character but its tabs and line ends.
TEST_F(PlanJournalTest, HighPlanesAndControlCharactersComeBackWhole) {
    struct Case {
        const char* name;
        std::string value;
        std::string written;
    } cases[] = {
        {"U+40000", "\xF1\x80\x80\x80", "\\u{40000}"},
        {"U+4F600", "\xF1\x8F\x98\x80", "\\u{4F600}"},
        {"U+E0041", "\xF3\xA0\x81\x81", "\\u{E0041}"},
        {"U+10FFFD", "\xF4\x8F\xBF\xBD", "\\u{10FFFD}"},
        {"ESC", "a\x1B[31mb", "a\\u{1B}[31mb"},
        {"BEL", "a\x07" "b", "a\\u{7}b"},
        {"NUL", std::string("a\0b", 3), "a\\u{0}b"},
        {"DEL", "a\x7F" "b", "a\\u{7F}b"},
        {"CSI", "a\xC2\x9B" "b", "a\\u{9B}b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemoveJournal(Path());
        std::string error;
        ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("save-baseline").Set("description", c.value)},
                                         error))
            << error;
        const std::string bytes = ReadBytes(Path());
        EXPECT_NE(bytes.find("\tdescription=" + c.written + "\n"), std::string::npos) << bytes;
        EXPECT_EQ(std::count_if(bytes.begin(), bytes.end(),
                                [](char b) { return (static_cast<unsigned char>(b) < 0x20 && b != '\t' && b != '\n') || b == 0x7F; }),
                  0)
            << bytes;
        std::vector<JournalRecord> records;
        ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].Get("description"), c.value);
    }
}

// A program started with its standard input closed gets descriptor 0 for the journal: the journal is made,
// kept open, appended to, synced, read and closed on it as on any other.
TEST_F(PlanJournalTest, TheJournalOnDescriptorZeroIsWrittenKeptAndClosed) {
    const int input = ::dup(0);
    ASSERT_GE(input, 0);
    ::close(0);
    std::string error;
    std::vector<JournalRecord> records;
    const int64_t opens = JournalOpens();
    const bool made = AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error);
    const bool onZero = ::fcntl(0, F_GETFD) != -1; // the journal kept open there
    const bool appended = AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("created-line").Set("line", 4)}, error);
    const bool synced = SyncJournal(Path(), error);
    const bool read = ReadJournal(Path(), records, error);
    const int64_t opened = JournalOpens() - opens;
    CloseJournal();
    const bool closed = ::fcntl(0, F_GETFD) == -1;
    ::dup2(input, 0);
    ::close(input);
    EXPECT_TRUE(made) << error;
    EXPECT_TRUE(onZero);
    EXPECT_TRUE(appended) << error;
    EXPECT_TRUE(synced) << error;
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Get("line"), "4");
    EXPECT_TRUE(closed) << "the journal's descriptor 0 was left open";
    EXPECT_EQ(opened, 1) << "the journal kept open on descriptor 0 was opened again for each record";
    const std::string bytes = ReadBytes(Path());
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 3);
}

// Each append and read gives back every descriptor it opened: a command writes a record a step.
TEST_F(PlanJournalTest, NoFileDescriptorIsLeftOpen) {
    auto open = [] {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
        return n;
    };
    const int before = open();
    std::string error;
    std::vector<JournalRecord> records;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("created-line").Set("line", i)}, error));
        ASSERT_TRUE(ReadJournal(Path(), records, error));
    }
    RemoveJournal(Path());
    fs::create_directories(Path());
    EXPECT_FALSE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error));
    EXPECT_EQ(open(), before);
}

// A planner who is not root writes the journal and reads it back; nobody else may change it. The tests
// run as root, so this case runs in a child as an unprivileged user.
TEST_F(PlanJournalTest, ThePlannersJournalIsReadableByTheOwnerWhenNotRoot) {
    if (::geteuid() != 0) GTEST_SKIP() << "runs as root only, to take an unprivileged user's place";
    const passwd* user = ::getpwnam("nobody");
    if (!user) GTEST_SKIP() << "no user \"nobody\" on this machine to run the case as";
    const fs::path folder = home.path() / "planner";
    fs::create_directories(folder);
    // The way to the planner's folder is open to everyone, as a home folder's is.
    for (fs::path up = home.path(); !up.empty() && up != up.root_path(); up = up.parent_path())
        fs::permissions(up, fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(::chown(folder.c_str(), user->pw_uid, user->pw_gid), 0);
    const std::string path = (folder / "Bridge.jnl").string();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::umask(077);
        if (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0) ::_exit(10);
        std::string error;
        if (!AppendJournalRecords(path, "Bridge.mpp", {JournalRecord("connect").Set("project", "BRIDGE")}, error))
            ::_exit(11);
        if (!AppendJournalRecords(path, "Bridge.mpp", {JournalRecord("connected")}, error)) ::_exit(12);
        std::vector<JournalRecord> records;
        std::string plan;
        if (!ReadJournal(path, records, plan, error)) ::_exit(13);
        if (records.size() != 2 || records[0].Get("project") != "BRIDGE" || plan != "Bridge.mpp") ::_exit(14);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no user change, 11/12: not written, 13: not read, 14: read wrong";
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user->pw_uid);
    EXPECT_EQ(info.st_mode & 0022, 0u) << "others may change the journal";
}

// A new journal is the owner's to read and write, and others' to read at most: as the umask leaves it.
TEST_F(PlanJournalTest, ANewJournalHasTheModeTheUmaskLeaves) {
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002), mode_t(0)}) {
        SCOPED_TRACE(mask);
        RemoveJournal(Path());
        const mode_t before = ::umask(mask);
        std::string error;
        const bool made = AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error);
        ::umask(before);
        ASSERT_TRUE(made) << error;
        struct stat info {};
        ASSERT_EQ(::stat(Path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644 & ~mask);
    }
}

// Answers are appended unsynced and synced later: the sync of a journal that is there reaches the disk
// and is no failure, nor is one of a journal already gone; one that cannot be opened is named.
TEST_F(PlanJournalTest, ASyncOfAnswersReachesTheDiskAndFailsOnlyWhenTheJournalCannotBeOpened) {
    std::string error;
    EXPECT_TRUE(SyncJournal(Path(), error)) << error;
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("created-line").Set("line", 4)}, error, false));
    const int64_t before = JournalDiskSyncs();
    EXPECT_TRUE(SyncJournal(Path(), error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(JournalDiskSyncs(), before + 1);
    RemoveJournal(Path());
    fs::create_directories(Path());
    EXPECT_FALSE(SyncJournal(Path(), error));
    EXPECT_EQ(error, "The journal " + Path() + " could not be written: it is a folder, not a file");
}

// The line a planner reads names the journal and the system's reason, whether the file cannot be opened
// or the disk takes no more of it.
TEST_F(PlanJournalTest, AJournalThatCannotBeWrittenIsNamed) {
    fs::create_directories(Path()); // a folder where the file should be
    std::string error;
    EXPECT_FALSE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error));
    EXPECT_EQ(error, "The journal " + Path() + " could not be written: it is a folder, not a file");
    // A disk that takes no more of it: a file-size limit stands in for a full disk.
    fs::remove(Path());
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error)) << error;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(fs::file_size(Path()) + 10), RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        std::string failure;
        const bool written = AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("created-line").Set("description", std::string(100, 'x'))}, failure);
        ::_exit(!written && failure == "The journal " + Path() + " could not be written: File too large" ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// A damaged journal set aside keeps every byte under a name of its own, never over another file, and
// the records that can be read take its place whole; whatever stood there (a pipe, a folder, a link)
// is kept as it was.
TEST_F(PlanJournalTest, AJournalSetAsideIsKeptWholeAndItsReadableRecordsTakeItsPlace) {
    const std::string damaged = "Kova plan journal 1\tplan=Bridge.mpp\ncreate-line\ttask=4\nthis line is garbage\n";
    WriteBytes(Path(), damaged);
    WriteBytes(Path() + ".damaged", "an earlier one");
    std::string asideAt, error;
    const std::vector<JournalRecord> readable{JournalRecord("create-line").Set("task", 4)};
    // The journal put in place has the mode a new one has, and the process's umask is left as it was.
    const mode_t before = ::umask(027);
    const bool setAside = SetJournalAside(Path(), "Bridge.mpp", readable, asideAt, error);
    EXPECT_EQ(::umask(before), mode_t(027));
    ASSERT_TRUE(setAside) << error;
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(asideAt, Path() + ".damaged-2");
    EXPECT_EQ(ReadBytes(asideAt), damaged);
    EXPECT_EQ(ReadBytes(Path() + ".damaged"), "an earlier one");
    EXPECT_EQ(ReadBytes(Path()), "Kova plan journal 1\tplan=Bridge.mpp\ncreate-line\ttask=4\n");
    std::vector<JournalRecord> records;
    ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
    EXPECT_EQ(records.size(), 1u);

    const fs::path outside = home.path() / "elsewhere";
    for (const platform::os::SideFileInTheWay& row : platform::os::SideFilesInTheWay()) {
        SCOPED_TRACE(row.kind);
        for (const auto& entry : fs::directory_iterator(home.path()))
            if (entry.path().filename().string().rfind("Bridge.jnl", 0) == 0) fs::remove_all(entry.path());
        platform::os::LaySideFileInTheWay(Path(), row.kind, outside);
        const fs::file_type was = fs::symlink_status(Path()).type();
        ASSERT_TRUE(SetJournalAside(Path(), "Bridge.mpp", {}, asideAt, error)) << error;
        EXPECT_EQ(asideAt, Path() + ".damaged");
        EXPECT_EQ(fs::symlink_status(asideAt).type(), was);
        EXPECT_FALSE(fs::exists(fs::symlink_status(Path()))) << "no journal is left without records";
        if (row.kind == std::string("outside")) { EXPECT_EQ(ReadBytes((outside / "Bridge.jnl").string()), "another folder's file\n"); }
    }
}

// A run of many steps opens its journal once, and its records still go to the file at the journal's
// name: one removed, set aside or replaced meanwhile is opened anew, never written through the old one.
TEST_F(PlanJournalTest, TheJournalIsOpenedOnceForARunAndAgainOnlyWhenItWasReplaced) {
    const int64_t before = JournalOpens();
    std::string error;
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("created-line").Set("line", i)}, error));
    ASSERT_TRUE(SyncJournal(Path(), error)) << error;
    EXPECT_EQ(JournalOpens(), before + 1);
    std::vector<JournalRecord> records;
    ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
    EXPECT_EQ(records.size(), 100u);

    // Replaced under its name (as a journal set aside is): the next record goes to the new file.
    std::string asideAt;
    ASSERT_TRUE(SetJournalAside(Path(), "Bridge.mpp", {JournalRecord("connected")}, asideAt, error)) << error;
    const std::string aside = ReadBytes(asideAt);
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("disconnected")}, error)) << error;
    EXPECT_EQ(ReadBytes(asideAt), aside);
    ASSERT_TRUE(ReadJournal(Path(), records, error)) << error;
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].kind, "disconnected");
    // Renamed away by hand and another file put there: the same.
    fs::rename(Path(), Path() + ".moved");
    WriteBytes(Path(), "Kova plan journal 1\tplan=Bridge.mpp\nconnected\n");
    ASSERT_TRUE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("disconnected")}, error)) << error;
    EXPECT_EQ(ReadBytes(Path()), "Kova plan journal 1\tplan=Bridge.mpp\nconnected\ndisconnected\n");
    EXPECT_EQ(ReadBytes(Path() + ".moved"), "Kova plan journal 1\tplan=Bridge.mpp\nconnected\ndisconnected\n");
    EXPECT_EQ(JournalOpens(), before + 3);
}

} // namespace
} // namespace Grantry
