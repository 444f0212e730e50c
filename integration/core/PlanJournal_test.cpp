// The plan's journal file: its records survive a round trip whatever their values hold, each append is
// on disk when it returns, a record cut off while it was written is left out, and a damaged journal
// is refused with its file and line named.
#include "integration/core/PlanJournal.h"

#include <gtest/gtest.h>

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
    // Not even the header whole: nothing was recorded yet.
    WriteBytes(Path(), "Kova plan jour");
    EXPECT_TRUE(ReadJournal(Path(), records, error)) << error;
    EXPECT_TRUE(records.empty());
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

TEST_F(PlanJournalTest, AJournalThatCannotBeWrittenIsNamed) {
    fs::create_directories(Path()); // a folder where the file should be
    std::string error;
    EXPECT_FALSE(AppendJournalRecords(Path(), "Bridge.mpp", {JournalRecord("connected")}, error));
    EXPECT_NE(error.find("The journal " + Path() + " could not be written"), std::string::npos) << error;
}

} // namespace
} // namespace Grantry
