/*
 * Tests a terminal-driven user. A TerminalUser reads actions and answers line by line from one
 * stream and prints the forms, boxes, prompts and repaints it is shown to another, once it is put
 * in place through ScopedUser. frmTerminal gives the tests a form with a label, text boxes, a
 * combo, a hidden frame holding a check box, and two buttons: one raises a box and a text prompt,
 * the other unloads the form. Each test builds its own streams, so the printed text can be matched
 * exactly and the transcript checked beside it.
 */
#include "platform/forms/TerminalUser.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sstream>

#include "platform/forms/TestForms.h"

namespace platform::forms {
namespace {

using test::FormsTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// fraHidden is made invisible, so chkHidden inside it must never reach the printed listing.
class frmTerminal : public Form {
public:
    frmTerminal() : Form("frmTerminal", "Connect") {
        lblName.Caption = "User Name";
        txtPW.PasswordChar = "*";
        cboPlan.AddItem("P100");
        cboPlan.AddItem("P200");
        fraHidden.Visible = false;
        cmdAsk.Caption = "&Ask";
        // Stores the box's answer and the prompt's text in fields, so the test can check what the
        // typed lines chose.
        cmdAsk.Click = [this] {
            answer = MsgBox("Connect now?\r\nThe plan is saved first.", vbYesNo + vbQuestion, "Kova");
            path = AskText(SaveAsPrompt);
        };
        cmdClose.Click = [this] { Unload(); };
    }
    Label lblName{*this, "lblName"};
    TextBox txtName{*this, "txtName"};
    TextBox txtPW{*this, "txtPW"};
    ComboBox cboPlan{*this, "cboPlan"};
    Frame fraHidden{*this, "fraHidden"};
    CheckBox chkHidden{*this, "chkHidden", &fraHidden};
    CommandButton cmdAsk{*this, "cmdAsk"};
    CommandButton cmdClose{*this, "cmdClose"};
    int32_t answer = 0;
    std::optional<std::string> path;
};

class TerminalUserTest : public FormsTest {};

TEST_F(TerminalUserTest, APersonDrivesAFormLineByLine) {
    // Each line exercises one path: "help" lists the actions, "frobnicate" is refused, and a
    // TextBox cannot be ticked. Quotes keep "Jo Ann" as one value, and a name may be qualified by
    // its form. "#1" picks the second item, P200. "maybe" is no button, so the box asks again
    // until "n" gives No. The next line answers the Save As prompt, space included, and the close
    // button ends the modal show.
    std::istringstream in("help\n"
                          "frobnicate\n"
                          "tick txtName\n"
                          "type txtName \"Jo Ann\"\n"
                          "type frmTerminal.txtPW secret\n"
                          "pick cboPlan #1\n"
                          "click cmdAsk\n"
                          "maybe\n"
                          "n\n"
                          "/plans/new plan.mpp\n"
                          "click cmdClose\n");
    std::ostringstream out;
    TerminalUser person(in, out);
    ScopedUser on(person);
    frmTerminal& f = DefaultInstance<frmTerminal>();
    // Returns only after cmdClose unloads the form, so every input line has been consumed by the
    // checks below.
    f.Show(vbModal);

    EXPECT_EQ(f.txtName.Text(), "Jo Ann");
    EXPECT_EQ(f.txtPW.Text(), "secret");
    EXPECT_EQ(f.cboPlan.Text(), "P200");
    EXPECT_EQ(f.answer, vbNo);
    EXPECT_EQ(f.path, "/plans/new plan.mpp");
    EXPECT_FALSE(f.IsLoaded());

    std::string shown = out.str();
    // The first listing: txtName holds the focus, captions are quoted, and the combo shows its
    // items. Neither the hidden frame nor its check box appears.
    EXPECT_THAT(shown, HasSubstr("[frmTerminal] Connect\n"
                                 "  lblName: Label \"User Name\"\n"
                                 "  txtName: TextBox \"\" focus\n"
                                 "  txtPW: TextBox \"\"\n"
                                 "  cboPlan: ComboBox \"\" [\"P100\", \"P200\"]\n"
                                 "  cmdAsk: CommandButton \"&Ask\"\n"
                                 "  cmdClose: CommandButton \"\"\n"
                                 "action> "));
    EXPECT_THAT(shown, HasSubstr("actions: type CONTROL"));
    EXPECT_THAT(shown, HasSubstr("! unknown action frobnicate"));
    EXPECT_THAT(shown, HasSubstr("! cannot tick txtName, a TextBox\n"));
    // "secret" typed into a box whose PasswordChar is "*" is listed as six asterisks.
    EXPECT_THAT(shown, HasSubstr("  txtPW: TextBox \"******\""));
    // The box's CR LF splits its text into two "| " lines, and its footer names the button an
    // empty line chooses.
    EXPECT_THAT(shown, HasSubstr("+-- Kova [Question]\n"
                                 "| Connect now?\n"
                                 "| The plan is saved first.\n"
                                 "+-- [Yes] [No] (empty line: Yes)\n"
                                 "answer> "));
    EXPECT_THAT(shown, HasSubstr("! answer with one of the buttons"));
    EXPECT_THAT(shown, HasSubstr("Save As (an empty line cancels)\ntext> "));
    EXPECT_EQ(shown.find("chkHidden"), std::string::npos);
    // What the person saw is in the transcript as for a scripted user.
    EXPECT_TRUE(person.transcript().Contains("> type frmTerminal.txtName \"Jo Ann\""));
    EXPECT_TRUE(person.transcript().Contains("-> No"));
}

// An empty line takes the default button, the first or the second with vbDefaultButton2. Names
// match without regard to case, and a single letter names a button. "y" is no button of OK/Cancel,
// so it is asked again. Input that has ended answers Cancel.
TEST_F(TerminalUserTest, BoxAnswersByNameLetterOrTheDefaultButton) {
    struct Case {
        int32_t flags;
        const char* input;
        int32_t answer;
    };
    const Case cases[] = {
        {vbYesNo, "\n", vbYes},
        {vbYesNo + vbDefaultButton2, "\n", vbNo},
        {vbYesNo, "NO\n", vbNo},
        {vbOKCancel, "c\n", vbCancel},
        {vbOKCancel, "y\nok\n", vbOK},
        {vbOKCancel, "", vbCancel}, // the input ended: backed out
        {vbAbortRetryIgnore, "i\n", vbIgnore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::istringstream in(c.input);
        std::ostringstream out;
        TerminalUser person(in, out);
        ScopedUser on(person);
        EXPECT_EQ(MsgBox("Proceed?", c.flags, "T"), c.answer);
    }
}

// A box's text from outside (a description, a name, an answer of the ERP) holding a control character:
// the person sees it escaped on the line it belongs to, and no byte that steers the terminal; the box's
// own line breaks (CR LF) stay line breaks.
TEST_F(TerminalUserTest, ControlCharactersInABoxAreShownEscapedOnTheirLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    } cases[] = {
        {"line feed", "a\nFORGED", "| a\\nFORGED\n"},
        {"carriage return", "a\rFORGED", "| a\\rFORGED\n"},
        {"ESC", "a\x1B[2Jb", "| a\\u{1B}[2Jb\n"},
        {"BEL", "a\x07" "b", "| a\\u{7}b\n"},
        {"NUL", std::string("a\0b", 3), "| a\\u{0}b\n"},
        {"tab", "a\tb", "| a\\tb\n"},
        {"DEL", "a\x7F" "b", "| a\\u{7F}b\n"},
        {"CSI", "a\xC2\x9B" "2Jb", "| a\\u{9B}2Jb\n"},
        {"the box's own line break", "first\r\nsecond", "| first\n| second\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One empty line answers the OK-only box, so MsgBox returns.
        std::istringstream in("\n");
        std::ostringstream out;
        TerminalUser person(in, out);
        ScopedUser on(person);
        MsgBox(c.text, vbOKOnly, "T");
        const std::string shown = out.str();
        EXPECT_NE(shown.find(c.shown), std::string::npos) << shown;
        // Counts bytes that could steer a terminal: C0 controls other than newline, DEL, and 0xC2,
        // the UTF-8 lead byte of the CSI case. None may be printed.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](char b) {
                                    const auto u = static_cast<unsigned char>(b);
                                    return (u < 0x20 && b != '\n') || u == 0x7F || u == 0xC2;
                                }),
                  0)
            << shown;
    }
}

TEST_F(TerminalUserTest, AtTheEndOfInputFormsAreAbandonedAndPromptsCancelled) {
    // After this one action the input ends. The modal form is then abandoned and unloaded with its
    // typed value kept, and a later prompt is cancelled.
    std::istringstream in("type txtName x\n");
    std::ostringstream out;
    TerminalUser person(in, out);
    ScopedUser on(person);
    frmTerminal& f = DefaultInstance<frmTerminal>();
    f.Show(vbModal);
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(f.txtName.Text(), "x");
    EXPECT_EQ(AskText("Name"), std::nullopt);
    EXPECT_THAT(out.str(), HasSubstr("(end of input)"));
    EXPECT_TRUE(person.transcript().Contains("abandon frmTerminal"));
}

TEST_F(TerminalUserTest, ProgressTextsArePrintedAsTheyAreRepainted) {
    std::istringstream in("\n");
    std::ostringstream out;
    TerminalUser person(in, out);
    ScopedUser on(person);
    frmTerminal& f = DefaultInstance<frmTerminal>();
    // A non-modal Show prints nothing, so the output holds exactly the first repaint.
    f.Show();
    const std::string calendars = "refresh frmTerminal.lblName: Label \"Transferring Base Calendars ...\"\n";
    f.lblName.Caption = "Transferring Base Calendars ...";
    f.lblName.Refresh();
    EXPECT_EQ(out.str(), calendars);

    // A run repaints its label after each step as well: the screen shows no change, nothing is printed.
    f.lblName.Refresh();
    f.lblName.Refresh();
    EXPECT_EQ(out.str(), calendars);
    // Another control's repaint leaves the label's as it was on the screen.
    f.cmdAsk.Refresh();
    f.lblName.Refresh();
    const std::string ask = "refresh frmTerminal.cmdAsk: CommandButton \"&Ask\"\n";
    EXPECT_EQ(out.str(), calendars + ask);
    f.lblName.Caption = "Transferring Resources/Cost Objects...";
    f.lblName.Refresh();
    const std::string resources = "refresh frmTerminal.lblName: Label \"Transferring Resources/Cost Objects...\"\n";
    EXPECT_EQ(out.str(), calendars + ask + resources);
    // Once something else was printed, the same repaint shows again.
    MsgBox("Done", vbOKOnly, "T");
    out.str("");
    f.lblName.Refresh();
    EXPECT_EQ(out.str(), resources);
    // Six lblName repaints were made, and the transcript keeps every one, including those that
    // printed nothing.
    EXPECT_EQ(person.transcript().Progress("frmTerminal.lblName").size(), 6u); // the transcript keeps each one
}

// A form put before the person scrolls the repaints away too: the same repaint, made while the form
// is shown, is printed once more.
TEST_F(TerminalUserTest, AFormShownLetsTheSameRepaintShowAgain) {
    // "click cmdAsk" runs the replaced handler, repainting the label while the modal form is
    // listed. "click cmdClose" then unloads the form.
    std::istringstream in("click cmdAsk\nclick cmdClose\n");
    std::ostringstream out;
    TerminalUser person(in, out);
    ScopedUser on(person);
    frmTerminal& f = DefaultInstance<frmTerminal>();
    f.cmdAsk.Click = [&f] { f.lblName.Refresh(); };
    f.Show();
    f.lblName.Refresh();
    f.Hide();
    // Showing the form prints its listing after the first repaint, so the identical repaint from
    // the handler must be printed again.
    f.Show(vbModal);
    const std::string repaint = "refresh frmTerminal.lblName: Label \"User Name\"\n";
    const std::string shown = out.str();
    const size_t first = shown.find(repaint);
    // Nothing was printed before the first repaint, since the non-modal Show printed nothing, so
    // it sits at offset 0.
    ASSERT_EQ(first, 0u) << shown;
    EXPECT_NE(shown.find(repaint, first + 1), std::string::npos) << shown;
}

} // namespace
} // namespace platform::forms
