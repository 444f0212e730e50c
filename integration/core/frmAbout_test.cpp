/*
 * Tests the About dialog's version display and its update check. Each test installs a program with
 * a four-part file version and starts a loopback FTP server with accounts and an update file. It
 * then points the registry setting at the server and drives the dialog with a scripted user: Check
 * for Update, the account dialog, the message box, and OK. WatchingUser records what each form
 * showed at every wait and what About showed behind every box, and Sight and Shows pick single
 * control lines out of those records. The assertions cover the version comparison, the labels, the
 * order of status texts, the FTP commands sent, the failure texts, the timeout against a trickling
 * server, and that the password appears nowhere afterwards.
 */
#include "integration/core/frmAbout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>

#include "integration/core/AboutUpdate.h"
#include "integration/core/CoreTestSupport.h"
#include "integration/core/frmLoginDetails.h"
#include "platform/forms/MsgBox.h"
#include "platform/forms/ScriptedUser.h"
#include "platform/os/Ftp.h"

namespace Grantry {
namespace {

using namespace platform::forms;
using platform::automation::Err;
using test::ApplicationFolder;
using test::LoopbackFtpServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;
namespace os = platform::os;
namespace st = steps;

// The test account's password. The last test searches every recorded sight, box, status text and
// file for it.
const std::string kPassword = "Pw:s3cr@t/9";

// Builds a section header, then Version and Solution lines, each ending in CR LF. The default
// solution "123456" is the one the cases expect when they give only a version.
std::string UpdateFile(const std::string& version, const std::string& solution = "123456") {
    return "[KovaMsPMeridane]\r\nVersion=" + version + "\r\nSolution=" + solution + "\r\n";
}

// A loopback port on which nothing listens.
uint16_t ClosedPort() {
    // Bound to loopback port 0, so the system picks a free port. Once the socket is closed nothing
    // listens there, and a connection to it fails.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    // getsockname filled in the chosen port in network order; ntohs gives the number in host
    // order.
    return ntohs(address.sin_port);
}

// A scripted user that also notes what the dialogs showed each time one waited and each time a box
// appeared (the About dialog behind the box).
class WatchingUser : public ScriptedUser {
public:
    using ScriptedUser::ScriptedUser;

    // One wait: the form's name and its description lines at that moment.
    struct Wait {
        std::string form;
        std::vector<std::string> shown;
    };
    // One box: its spec, plus what About showed behind it (empty when About was not loaded).
    struct Box {
        MsgBoxSpec box;
        std::vector<std::string> about;
    };
    std::vector<Wait> waits;
    std::vector<Box> boxes;

    // Recorded before the script chooses its action, so the record shows the form as the user saw
    // it.
    UserAction NextAction(Form& form) override {
        waits.push_back({form.Name(), DescribeForm(form)});
        return ScriptedUser::NextAction(form);
    }
    int32_t AnswerBox(const MsgBoxSpec& box) override {
        // When About is not loaded, an empty list is stored rather than describing a form that
        // does not exist.
        boxes.push_back({box, IsFormLoaded<frmAbout>() ? DescribeForm(DefaultInstance<frmAbout>())
                                                       : std::vector<std::string>{}});
        return ScriptedUser::AnswerBox(box);
    }
    // What `form` showed the n-th time it waited (0 = when it opened; -1 = the last time).
    const std::vector<std::string>& Sight(const std::string& form, int n = 0) const {
        // Collects the waits of that form in order.
        std::vector<const Wait*> of;
        for (const Wait& wait : waits)
            if (wait.form == form) of.push_back(&wait);
        // Static, so a reference can be returned even when the form never waited.
        static const std::vector<std::string> none;
        if (of.empty()) return none;
        // Example: with three waits, n = -1 picks index 2 and n = 0 picks the opening sight.
        return of[n < 0 ? of.size() - 1 : static_cast<size_t>(n)]->shown;
    }
};

// How a control looked in a sight: `Label "text"`, or "hidden" when it was not shown.
std::string Shows(const std::vector<std::string>& sight, const std::string& control) {
    for (const std::string& line : sight)
        if (line.rfind(control + ": ", 0) == 0) return line.substr(control.size() + 2);
    return "hidden";
}

class AboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        Err().Clear();
        // Every test starts from program version 1.2.3.45. The login globals are cleared, so a
        // login confirmed in one test does not carry over into the next.
        app_.InstallProgram(1, 2, 3, 45);
        app_.RegisterAppPath();
        LoginUserName.clear();
        LoginPassword.clear();
        LoginDomain.clear();
        LoginConfirmed = false;
    }
    // Discards every form, so a failed test leaves no dialog loaded for the next one.
    void TearDown() override { DiscardAllForms(); }

    void StartServer(const std::string& served = UpdateFile("1.2.3.46")) {
        server_.AddAccount("KOVA\\jdoe", kPassword);
        server_.AddAccount("\\jdoe", kPassword);
        if (!served.empty()) server_.Serve(kUpdateFileRemotePath, served);
        server_.Start();
        ConfigureServer(server_.Address());
    }
    // ASSERT_TRUE in a helper returns only from the helper, so a failed registry write still lets
    // the test go on and fail later.
    void ConfigureServer(const std::string& address) {
        ASSERT_TRUE(
            os::RegistrySetString(os::HKEY_CURRENT_USER, kUpdateServerKey, kUpdateServerValue, address));
    }

    // The account steps up to OK.
    static std::vector<Step> Account(const std::string& password = kPassword,
                                     const std::string& domain = "KOVA") {
        // The account steps: user name, password and domain typed, then OK.
        return {st::Type("frmLoginDetails.txtLoginName", "jdoe"),
                st::Type("frmLoginDetails.txtLoginPW", password),
                st::Type("frmLoginDetails.txtLoginDomain", domain), st::Click("frmLoginDetails.cmdOK")};
    }
    // Opens the About dialog and runs `middle` between "Check for Update" and closing it.
    void Check(WatchingUser& user, std::vector<Step> middle) {
        // The script runs in this order: Check for Update, then `middle`, then OK, which closes
        // About.
        user.Add(st::Click("frmAbout.btnUpdate"));
        for (Step& step : middle)
            user.Add(std::move(step));
        user.Add(st::Click("frmAbout.btnOK"));
        // A script that cannot match the dialogs becomes a test failure instead of passing
        // silently.
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << "script failure: " << message; });
        // Installs `user` as the answering user for this scope only.
        ScopedUser on(user);
        frmAbout& about = DefaultInstance<frmAbout>();
        about.Load();
        // Modal, so this returns only once OK has closed the dialog.
        about.Show(vbModal);
        // Finish is true only when the script was used up. Both dialogs must then be unloaded.
        EXPECT_TRUE(user.Finish());
        EXPECT_FALSE(IsFormLoaded<frmAbout>());
        EXPECT_FALSE(IsFormLoaded<frmLoginDetails>());
        // Releases the unloaded forms, so the next loop iteration gets fresh default instances.
        ReleaseUnloadedForms();
    }
    static std::vector<Step> With(std::vector<Step> steps, Step last) {
        steps.push_back(std::move(last));
        return steps;
    }
    // Where the downloaded update file lands. Each check must remove it.
    fs::path LocalFile() const { return app_.folder() / kUpdateFileName; }

    ApplicationFolder app_;
    LoopbackFtpServer server_;
};

TEST_F(AboutTest, AnUpdateShowsTheLatestVersionAndSolutionAndTheFileIsGone) {
    StartServer();
    WatchingUser user;
    Check(user, With(Account(), st::Answer(vbOK, "An update is available on the Kova Support site.")));

    const auto& opened = user.Sight("frmAbout");
    // Only these five controls appear when the dialog opens, so the four latest-version labels
    // start hidden. The Check for Update button holds the focus.
    EXPECT_THAT(opened,
                ElementsAre("lblCurrTxt: Label \"Current Orbel Version:\"", "lblCurrVer: Label \"1.2.3.45\"",
                            "lblStatusTxt: Label \"\"", "btnUpdate: CommandButton \"Check for Update\" focus",
                            "btnOK: CommandButton \"OK\""));
    EXPECT_TRUE(user.transcript().Contains("show frmAbout \"About the Orbel MS Project  \" modal"));

    const auto& login = user.Sight("frmLoginDetails");
    EXPECT_EQ(Shows(login, "lblExplain"),
              "Label \"To connect to " + server_.Address() +
                  " your account information is needed. Please enter your user name, Password and Domain\"");
    EXPECT_EQ(Shows(login, "lblLoginName"), "Label \"User Name\"");
    EXPECT_EQ(Shows(login, "lblLoginPW"), "Label \"Password\"");
    EXPECT_EQ(Shows(login, "lblLoginDomain"), "Label \"Domain\"");
    EXPECT_TRUE(user.transcript().Contains("show frmLoginDetails \"Account Details\" modal"));
    // Typed characters of the password are shown as "*".
    EXPECT_EQ(Shows(user.Sight("frmLoginDetails", -1), "txtLoginPW"),
              "TextBox \"" + std::string(kPassword.size(), '*') + "\"");

    // The status texts in the order they were shown, ending with the comparison step.
    EXPECT_THAT(user.transcript().Progress("frmAbout.lblStatusTxt"),
                ElementsAre("One moment...", "Connecting to " + server_.Address() + "...",
                            "Searching for update info...", "Checking version information..."));

    // Exactly one box: the update notice.
    ASSERT_EQ(user.boxes.size(), 1u);
    const MsgBoxSpec& box = user.boxes[0].box;
    EXPECT_EQ(box.title, "Update Available");
    EXPECT_EQ(box.Icon(), vbInformation);
    EXPECT_EQ(box.Buttons(), vbOKOnly);
    EXPECT_TRUE(box.Foreground());

    const auto& after = user.Sight("frmAbout", -1);
    EXPECT_EQ(Shows(after, "lblAvlbTxt"), "Label \"Latest Orbel Version:\"");
    EXPECT_EQ(Shows(after, "lblAvlbVer"), "Label \"1.2.3.46\"");
    EXPECT_EQ(Shows(after, "lblAvlbSolTxt"), "Label \"Solution number:\"");
    EXPECT_EQ(Shows(after, "lblAvlbSolNo"), "Label \"123456\"");
    EXPECT_EQ(Shows(after, "lblStatusTxt"), "Label \"\"");
    // After the check the local update file no longer exists.
    EXPECT_FALSE(fs::exists(LocalFile()));

    const std::string log = server_.Log();
    // The server saw the domain-qualified login, passive mode, an ASCII transfer type and the
    // retrieval of the update file.
    for (const char* command :
         {"<- USER KOVA\\jdoe", "<- PASV", "<- TYPE A", "<- RETR /updates/K50_c/KovaMsP.ini"})
        EXPECT_THAT(log, HasSubstr(command));
}

// What the dialog shows after the check, for the file's "Version" against the running version.
TEST_F(AboutTest, TheOutcomeFollowsTheVersionInTheFile) {
    // No file is served at first; each case serves its own.
    StartServer("");
    // 120 characters, more than the 100-character buffer, so only the first 99 are shown.
    const std::string longSolution(120, '7');
    const std::string versionError =
        "There was an error in the determining the version of the latest integration."
        "\r\nPlease try again later or contact Kova Support.";
    const std::string noUpdate = "No updates are available. You are running the latest version of the Orbel.";
    struct Case {
        std::array<uint16_t, 4> current;
        std::string served;
        std::string title;
        int32_t flags;
        std::string text;
        std::string statusAfter;
        std::string latestShown; // lblAvlbVer, "hidden" when the four labels stay hidden
        std::string solutionShown;
    };
    const Case cases[] = {
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.46"),
         "Update Available",
         vbInformation + vbMsgBoxSetForeground,
         "An update is available on the Kova Support site.",
         "",
         "1.2.3.46",
         "123456"},
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.100", "SOL-9"),
         "Update Available",
         vbInformation + vbMsgBoxSetForeground,
         "An update is available on the Kova Support site.",
         "",
         "1.2.3.100",
         "SOL-9"},
        // The solution is read through a buffer of 100 characters.
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.46", longSolution),
         "Update Available",
         vbInformation + vbMsgBoxSetForeground,
         "An update is available on the Kova Support site.",
         "",
         "1.2.3.46",
         longSolution.substr(0, 99)},
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.45"),
         "No Updates available",
         vbOKOnly,
         noUpdate,
         "No updates available",
         "hidden",
         ""},
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.44"),
         "No Updates available",
         vbOKOnly,
         noUpdate,
         "No updates available",
         "hidden",
         ""},
        {{1, 2, 3, 45},
         UpdateFile("1.2.4.1"),
         "Version error",
         vbCritical + vbMsgBoxSetForeground,
         versionError,
         "",
         "hidden",
         ""},
        {{1, 2, 3, 45},
         UpdateFile("1.3.0.1"),
         "Version error",
         vbCritical + vbMsgBoxSetForeground,
         versionError,
         "",
         "hidden",
         ""},
        {{1, 2, 3, 45},
         "[KovaMsPMeridane]\r\nSolution=1\r\n",
         "Version error",
         vbCritical + vbMsgBoxSetForeground,
         versionError,
         "",
         "hidden",
         ""},
        {{1, 2, 3, 45},
         UpdateFile("1.2.3.4x"),
         "Version error",
         vbCritical + vbMsgBoxSetForeground,
         versionError,
         "",
         "hidden",
         ""},
        // Numbers of more than one digit compare as numbers, whatever their length.
        {{1, 2, 10, 5},
         UpdateFile("1.2.10.6"),
         "Update Available",
         vbInformation + vbMsgBoxSetForeground,
         "An update is available on the Kova Support site.",
         "",
         "1.2.10.6",
         "123456"},
        {{1, 2, 3, 450},
         UpdateFile("1.2.3.1000"),
         "Update Available",
         vbInformation + vbMsgBoxSetForeground,
         "An update is available on the Kova Support site.",
         "",
         "1.2.3.1000",
         "123456"},
        {{1, 2, 3, 450},
         UpdateFile("1.2.3.46"),
         "No Updates available",
         vbOKOnly,
         noUpdate,
         "No updates available",
         "hidden",
         ""},
        {{12, 0, 0, 1},
         UpdateFile("1.2.0.0"),
         "Version error",
         vbCritical + vbMsgBoxSetForeground,
         versionError,
         "",
         "hidden",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.served);
        // Reinstalled for each case, so `current` sets the version being compared.
        app_.InstallProgram(c.current[0], c.current[1], c.current[2], c.current[3]);
        // Replaces the served file for this case.
        server_.Serve(kUpdateFileRemotePath, c.served);
        WatchingUser user;
        Check(user, With(Account(), st::Answer(vbOK, c.text)));
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].box.title, c.title);
        // The flags are compared whole. The update and error boxes carry their icon plus the
        // foreground flag, while the no-update box is a plain vbOKOnly.
        EXPECT_EQ(user.boxes[0].box.flags, c.flags);
        // Behind the box: the status of the comparison.
        EXPECT_EQ(Shows(user.boxes[0].about, "lblStatusTxt"),
                  c.title == "No Updates available" ? "Label \"No updates available\""
                                                    : "Label \"Checking version information...\"");
        const auto& after = user.Sight("frmAbout", -1);
        EXPECT_EQ(Shows(after, "lblStatusTxt"), "Label \"" + c.statusAfter + "\"");
        // In cases that are not updates, all four latest-version labels stay hidden.
        if (c.latestShown == "hidden") {
            for (const char* label : {"lblAvlbTxt", "lblAvlbVer", "lblAvlbSolTxt", "lblAvlbSolNo"})
                EXPECT_EQ(Shows(after, label), "hidden") << label;
        } else {
            EXPECT_EQ(Shows(after, "lblAvlbVer"), "Label \"" + c.latestShown + "\"");
            EXPECT_EQ(Shows(after, "lblAvlbSolNo"), "Label \"" + c.solutionShown + "\"");
        }
        // The downloaded file is removed in every outcome.
        EXPECT_FALSE(fs::exists(LocalFile()));
    }
}

TEST_F(AboutTest, AnEmptyDomainStillSendsTheBackslash) {
    StartServer();
    WatchingUser user;
    Check(user,
          With(Account(kPassword, ""), st::Answer(vbOK, "An update is available on the Kova Support site.")));
    // With an empty domain, the login sent is a backslash followed by the user name.
    EXPECT_THAT(server_.Log(), HasSubstr("<- USER \\jdoe\n"));
    EXPECT_EQ(user.boxes.at(0).box.title, "Update Available");
}

TEST_F(AboutTest, EnterInTheDomainBoxActsLikeOK) {
    StartServer();
    WatchingUser user;
    Check(user, {st::Type("frmLoginDetails.txtLoginName", "jdoe"),
                 st::Type("frmLoginDetails.txtLoginPW", kPassword),
                 st::Type("frmLoginDetails.txtLoginDomain", "KOVA"),
                 st::PressKey("frmLoginDetails.txtLoginDomain", vbKeyReturn),
                 st::Answer(vbOK, "An update is available on the Kova Support site.")});
    EXPECT_THAT(server_.Log(), HasSubstr("<- USER KOVA\\jdoe\n"));
    EXPECT_EQ(Shows(user.Sight("frmAbout", -1), "lblAvlbVer"), "Label \"1.2.3.46\"");
}

// Cancel, or closing the account dialog, makes no connection, even after an earlier confirmed check.
TEST_F(AboutTest, LeavingTheAccountDialogWithoutOKConnectsNowhere) {
    StartServer();
    // Runs once with Cancel and once with closing the account dialog.
    for (const Step& leave : {st::Click("frmLoginDetails.cmdCancel"), st::CloseForm("frmLoginDetails")}) {
        SCOPED_TRACE(leave.Describe());
        // Values as a confirmed earlier check would have left them. The dialog must still not
        // reuse them.
        LoginConfirmed = true; // as an earlier check left it
        LoginUserName = "jdoe";
        LoginDomain = "KOVA";
        LoginPassword = kPassword;
        WatchingUser user;
        Check(user, {st::Type("frmLoginDetails.txtLoginName", "other"), leave});
        EXPECT_TRUE(user.boxes.empty());
        EXPECT_TRUE(user.transcript().Progress("frmAbout.lblStatusTxt").empty());
        EXPECT_EQ(Shows(user.Sight("frmAbout", -1), "lblStatusTxt"), "Label \"\"");
        // The name typed before leaving is not stored.
        EXPECT_EQ(LoginUserName, "jdoe"); // the values stay as they were
        // The server log shows no session, so no connection was attempted.
        EXPECT_THAT(server_.Log(), Not(HasSubstr("FTP session opened")));
    }
}

// A failed session, login or transfer: the library's or the server's text, then "Connection error.".
TEST_F(AboutTest, AFailedConnectionShowsTheReasonThenConnectionError) {
    StartServer();
    // The loopback address with a port nothing listens on.
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    // The library's text for an extended error. In the wrong-password case it comes before the
    // server's 530 reply, and in the missing-file case before the 550 reply.
    const std::string refused = os::FormatInternetError(os::ERROR_INTERNET_EXTENDED_ERROR);
    struct Case {
        const char* what;
        std::string address;
        std::string password;
        bool serveFile;
        std::vector<std::string> progress; // the status texts in order; "530 " etc. as prefixes
    };
    const Case cases[] = {
        {"wrong password", server_.Address(), "wrong", true, {"One moment...", refused, "530 "}},
        {"unreachable server",
         closed,
         kPassword,
         true,
         {"One moment...", os::FormatInternetError(os::kInternetLibraryErrorBase + 7)}},
        {"no update file",
         server_.Address(),
         kPassword,
         false,
         {"One moment...", "Connecting to " + server_.Address() + "...", refused, "550 "}},
    };
    // The library's text for its base plus 7 is the one expected for the unreachable server.
    ASSERT_EQ(cases[1].progress[1], "Couldn't connect to server");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is served again or removed, so the missing-file case does not depend on the
        // earlier cases.
        if (c.serveFile)
            server_.Serve(kUpdateFileRemotePath, UpdateFile("1.2.3.46"));
        else
            fs::remove(server_.root() / "updates/K50_c/KovaMsP.ini");
        ConfigureServer(c.address);
        WatchingUser user;
        Check(user,
              With(Account(c.password), st::Answer(vbOK, "Connecting failed, please try again later.")));
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_EQ(user.boxes[0].box.title, "Connection error.");
        EXPECT_EQ(user.boxes[0].box.flags, vbCritical);
        const auto progress = user.transcript().Progress("frmAbout.lblStatusTxt");
        ASSERT_EQ(progress.size(), c.progress.size()) << ::testing::PrintToString(progress);
        // Each status must start with its expected text, so the server replies are matched only by
        // their code.
        for (size_t i = 0; i < progress.size(); ++i)
            EXPECT_EQ(progress[i].rfind(c.progress[i], 0), 0u) << progress[i];
        // The status keeps what the failure put there, behind the box and after it.
        EXPECT_EQ(Shows(user.boxes[0].about, "lblStatusTxt"), "Label \"" + progress.back() + "\"");
        EXPECT_EQ(Shows(user.Sight("frmAbout", -1), "lblStatusTxt"), "Label \"" + progress.back() + "\"");
        EXPECT_EQ(Shows(user.Sight("frmAbout", -1), "lblAvlbVer"), "hidden");
        EXPECT_FALSE(fs::exists(LocalFile()));
    }
}

// A server that sends the update file a byte at a time does not hold the dialog: the download gives up
// at the low-speed limit and the check ends as any failed connection does.
TEST_F(AboutTest, AServerThatTricklesTheFileEndsAsAFailedConnection) {
    // Transfer limits are lowered for this test; the previous limits are kept so they can be
    // restored.
    const os::FtpTransferLimits before = os::SetFtpTransferLimits({50, 2, 120});
    // The server sends at most one byte at a time.
    server_.SendAtMost(1);
    // A 300-character solution gives the trickle many bytes to send.
    StartServer(UpdateFile("1.2.3.46", std::string(300, '9')));
    WatchingUser user;
    const auto start = std::chrono::steady_clock::now();
    Check(user, With(Account(), st::Answer(vbOK, "Connecting failed, please try again later.")));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    // Restored before the ASSERT below, which can return early, so later tests get the normal
    // limits.
    os::SetFtpTransferLimits(before);
    // The check ends well before the whole file could arrive at this pace.
    EXPECT_LT(seconds, 20);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0].box.title, "Connection error.");
    EXPECT_THAT(user.transcript().Progress("frmAbout.lblStatusTxt"),
                ElementsAre("One moment...", "Connecting to " + server_.Address() + "...", "Timeout was reached"));
    EXPECT_FALSE(fs::exists(LocalFile()));
}

TEST_F(AboutTest, ThePasswordIsNeitherShownNorWrittenNorKept) {
    StartServer();
    // Runs once with the right password and once with a wrong one. Neither may appear anywhere
    // afterwards.
    for (const std::string& password : {kPassword, std::string("Wr0ng:pass")}) {
        WatchingUser user;
        Check(user, With(Account(password), st::Answer(vbOK)));
        // The global password is empty once the check ends.
        EXPECT_EQ(LoginPassword, "");
        for (const auto& wait : user.waits)
            for (const std::string& line : wait.shown)
                EXPECT_THAT(line, Not(HasSubstr(password)));
        for (const auto& box : user.boxes)
            EXPECT_THAT(box.box.prompt, Not(HasSubstr(password)));
        for (const std::string& shown : user.transcript().Progress("frmAbout.lblStatusTxt"))
            EXPECT_THAT(shown, Not(HasSubstr(password)));
        // Searches every file under the program's home and around the server's root.
        for (const fs::path& folder : {app_.home(), server_.root().parent_path()})
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.is_regular_file()) {
                    EXPECT_THAT(test::ReadFile(entry.path()), Not(HasSubstr(password))) << entry.path();
                }
    }
}

// Each part is printed as an unsigned decimal from 0 to 65535.
TEST_F(AboutTest, TheDialogShowsTheFileVersionOfTheProgram) {
    struct Case {
        std::array<uint16_t, 4> stamp;
        const char* shown;
    } cases[] = {
        {{1, 2, 3, 45}, "1.2.3.45"}, {{65535, 0, 10, 200}, "65535.0.10.200"}, {{0, 0, 0, 0}, "0.0.0.0"}};
    for (const Case& c : cases) {
        app_.InstallProgram(c.stamp[0], c.stamp[1], c.stamp[2], c.stamp[3]);
        // The script only clicks OK, so no check runs and only the opening sight matters.
        WatchingUser user({st::Click("frmAbout.btnOK")});
        user.OnFailure([](const std::string& message) { ADD_FAILURE() << message; });
        ScopedUser on(user);
        DefaultInstance<frmAbout>().Show(vbModal);
        EXPECT_TRUE(user.Finish());
        EXPECT_EQ(Shows(user.Sight("frmAbout"), "lblCurrVer"), "Label \"" + std::string(c.shown) + "\"");
    }
}

// A program file without a version shows none; a check then cannot match the server's version.
TEST_F(AboutTest, WithoutAVersionTheCheckGivesAVersionError) {
    StartServer();
    // Replaces the program with a plain script that carries no version stamp.
    test::WriteFile(app_.program(), "#!/bin/sh\nexit 0\n");
    WatchingUser user;
    Check(user, With(Account(),
                     st::Answer(vbOK, "There was an error in the determining the version of the latest "
                                      "integration.\r\nPlease try again later or contact Kova Support.")));
    EXPECT_EQ(Shows(user.Sight("frmAbout"), "lblCurrVer"), "Label \"\"");
    // The Check for Update button is still offered and focused when no version is shown.
    EXPECT_EQ(Shows(user.Sight("frmAbout"), "btnUpdate"), "CommandButton \"Check for Update\" focus");
    EXPECT_FALSE(fs::exists(LocalFile()));
}

TEST(AboutWords, HighAndLowWordsAreUnsigned16BitHalves) {
    struct Case {
        uint32_t value;
        int32_t high, low;
    } cases[] = {{0x0001002Du, 1, 45}, {0xFFFF0001u, 65535, 1}, {0x8000FFFFu, 32768, 65535}, {0, 0, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(frmAbout::HIWORD(static_cast<int32_t>(c.value)), c.high) << std::hex << c.value;
        EXPECT_EQ(frmAbout::LOWORD(static_cast<int32_t>(c.value)), c.low) << std::hex << c.value;
    }
}

} // namespace
} // namespace Grantry
