// The two programs as the setup wizard and a person run them, in processes of their own that share
// only the machine folder with this test.
#include "platform/os/WindowSearch.h"
#include "setup/SetupTestSupport.h"

namespace setup::test {
namespace {

class ProgramsTest : public MachineTest {};

TEST_F(ProgramsTest, InstallSilentlyThenRemoveByHandThenAgainSilently) {
    {
        os::PublishedWindow wizard(basMsPComp::kInstallerWindowTitle);
        ProgramRun run = RunProgram(TOLVANE_PROGRAM, "", home.path());
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
    // A new start of the planning program sees the menu.
    {
        auto app = basMsPComp::CreateProjectApplication();
        ASSERT_TRUE(app);
        msp::CommandBarControl menu = app->CommandBars("File").Controls().Item(5);
        EXPECT_EQ(menu.Caption(), "&KovaProject");
        EXPECT_EQ(menu.Controls().Count(), 7);
        msp::QuitApplication();
    }
    ProgramRun removal = RunProgram(DREMICA_PROGRAM, "click cmdContinue\nYes\nOK\n", home.path());
    EXPECT_EQ(removal.exitCode, 0) << removal.output;
    EXPECT_NE(removal.output.find("Kova Integration components successfully removed from"), std::string::npos)
        << removal.output;
    EXPECT_TRUE(Global().Menus().empty());
    EXPECT_EQ(Global().ActivateProcedures(), 0);

    os::PublishedWindow wizard(basMsPComp::kInstallerWindowTitle);
    ProgramRun again = RunProgram(DREMICA_PROGRAM, "", home.path());
    EXPECT_EQ(again.exitCode, 0) << again.output;
}

// At the terminal the removal needs Continue and Yes: cancelled, answered No or left at the end of the
// input before the answer, nothing is removed and the exit code says so.
TEST_F(ProgramsTest, RemovalByHandEndsWithItsOutcome) {
    ProgramRun install = RunProgram(TOLVANE_PROGRAM, "click cmdContinue\nOK\n", home.path());
    ASSERT_EQ(install.exitCode, 0) << install.output;
    const struct {
        const char* input;
        int exitCode;
        const char* said;
    } cases[] = {
        {"", 1,
         "dremica: nothing was removed: the input ended before \"Are you sure ...?\" was answered Yes."},
        {"click cmdContinue\n", 1,
         "dremica: nothing was removed: the input ended before \"Are you sure ...?\" was answered Yes."},
        {"click cmdContinue\nNo\n", 1, "dremica: nothing was removed"},
        {"click cmdCancel\n", 1, "dremica: nothing was removed"},
        {"click cmdContinue\nYes\nOK\n", 0, "Kova Integration components successfully removed from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const bool removes = c.exitCode == 0;
        ProgramRun run = RunProgram(DREMICA_PROGRAM, c.input, home.path());
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.said), std::string::npos) << run.output;
        EXPECT_EQ(Global().Menus().size(), removes ? 0u : 1u);
    }
}

TEST_F(ProgramsTest, InstallByHandAtTheTerminal) {
    ProgramRun run = RunProgram(TOLVANE_PROGRAM, "click cmdContinue\nOK\n", home.path());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("The Kova Integration Components have been installed succesfully."),
              std::string::npos)
        << run.output;
    EXPECT_EQ(Global().Menus().size(), 1u);
    ProgramRun cancelled = RunProgram(TOLVANE_PROGRAM, "click cmdCancel\n", home.path());
    EXPECT_EQ(cancelled.exitCode, 1);
}

} // namespace
} // namespace setup::test
