/*
 * Tests the FTP layer against a local test server, covering downloads, connection errors, transfer
 * time-outs and which library calls the layer reports as present. The FtpTest fixture starts a
 * server with one account and one served file for each test. Its Download helper runs the whole
 * sequence: open a session, connect, fetch into a temporary folder, then close both handles. The
 * result, error code, server reply and login-callback data come back in an Outcome, which the
 * tests check along with the server's command log and the local folder.
 */
#include "platform/os/Ftp.h"

#include "platform/os/KovaHome.h"
#include "platform/os/TestFtpServer.h"
#include "platform/os/TestSupport.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace platform::os {
namespace {

namespace fs = std::filesystem;

const std::string kUser = "dom\\user";
const std::string kPassword = "Pw:s3cr@t/9";
const std::string kRemote = "/updates/K50_c/KovaMsP.ini";
// The served text uses CRLF line ends, so the ASCII-transfer test can see them converted.
const std::string kServedIni = "[KovaMsPMeridane]\r\nVersion=1.2.3.46\r\nSolution=123456\r\n";

// A file that cannot be opened reads as an empty string, so localAtLogin is empty when no local
// file existed.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory is read in.
    std::sort(names.begin(), names.end());
    return names;
}

// A loopback port on which nothing listens.
uint16_t ClosedPort() {
    // Binding to port 0 lets the system pick a free loopback port, and getsockname reads that port
    // back. The socket is then closed, so nothing listens there.
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

class FtpTest : public ::testing::Test {
protected:
    // Each test of the fixture starts with the server holding the account and serving kServedIni
    // at kRemote.
    void SetUp() override {
        server_.AddAccount(kUser, kPassword);
        server_.Serve(kRemote, kServedIni);
        server_.Start();
    }

    fs::path LogPath() const { return server_.log(); }
    std::string Host() const { return server_.Address(); }
    fs::path Local() const { return download_.path() / "KovaMsP.ini"; }

    struct Outcome {
        bool ok = false;
        int32_t code = 0;
        std::string response;
        int loggedIn = 0;
        // This is empty when no local file existed at login.
        std::string localAtLogin; // the local file when the login callback ran
    };

    // The update check's sequence: session, connection, download, then both handles closed.
    Outcome Download(const std::string& password, const std::string& remote = kRemote) {
        Outcome outcome;
        // Any failure after this point still reaches the closes below, so no handle outlives the
        // helper.
        HINTERNET session = InternetOpen("OrbelMsP", INTERNET_OPEN_TYPE_DIRECT);
        EXPECT_NE(session, 0u);
        HINTERNET connection = InternetConnect(session, Host(), INTERNET_INVALID_PORT_NUMBER, kUser, password,
                                               INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE, 0, [&] {
                                                   // The callback counts logins and copies the local
                                                   // file as it stands at that moment. This shows
                                                   // whether the login was reported before the transfer
                                                   // touched the file.
                                                   ++outcome.loggedIn;
                                                   outcome.localAtLogin = ReadFile(Local());
                                               });
        // On a failed connect nothing is fetched, and the code and reply below are the connect's.
        if (connection)
            outcome.ok = FtpGetFile(connection, remote, Local().string(), false, FILE_ATTRIBUTE_NORMAL,
                                    FTP_TRANSFER_TYPE_ASCII);
        // Both are read before the handles are closed, so they describe the connect or download,
        // not the closes.
        outcome.code = GetLastError();
        outcome.response = InternetGetLastResponseInfo();
        if (connection) {
            EXPECT_TRUE(InternetCloseHandle(connection));
        }
        EXPECT_TRUE(InternetCloseHandle(session));
        return outcome;
    }

    TempKovaHome home_;
    TestFtpServer server_;
    TempFolder download_;
};

TEST_F(FtpTest, DownloadsInAsciiOverPlainPassiveReplacingAnExistingFile) {
    const std::string older = "an older copy that is longer than the new one, to be replaced whole\n";
    // The old copy is longer than the new text, so a download that only overwrote the front of the
    // file would leave a tail behind.
    WriteFile(Local(), older);
    Outcome outcome = Download(kPassword);
    ASSERT_TRUE(outcome.ok) << FormatInternetError(outcome.code) << " / " << outcome.response;
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.loggedIn, 1);
    EXPECT_EQ(outcome.localAtLogin, older); // told of the login before the transfer
    // ASCII transfer: the server's CRLF lines arrive with this system's line ends.
    EXPECT_EQ(ReadFile(Local()), "[KovaMsPMeridane]\nVersion=1.2.3.46\nSolution=123456\n");
    // Only the target file is left, so no temporary or partial file remains beside it.
    EXPECT_EQ(Listing(download_.path()), std::vector<std::string>{"KovaMsP.ini"});

    std::string log = ReadFile(LogPath());
    for (const char* command :
         {"<- USER dom\\user", "<- PASV", "<- TYPE A", "<- RETR /updates/K50_c/KovaMsP.ini"})
        EXPECT_NE(log.find(command), std::string::npos) << command << " missing from the server's log:\n"
                                                        << log;
    // Passive mode must use PASV, never EPSV.
    EXPECT_EQ(log.find("EPSV"), std::string::npos);
    // The download reuses the connection that logged in.
    EXPECT_EQ(log.find("<- USER"), log.rfind("<- USER")) << log;
}

TEST_F(FtpTest, ConnectTakesThePortFromTheHostTextOrTheArgument) {
    // This gives a host text whose own port refuses connections, so only an explicit port argument
    // can make it succeed.
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    struct Case {
        std::string host;
        uint16_t port;
        int32_t code;
    } cases[] = {
        {Host(), 0, 0},
        {"127.0.0.1", server_.port(), 0},
        {closed, server_.port(), 0}, // a port argument wins over the host text
        {closed, 0, kInternetLibraryErrorBase + 7},
        {"127.0.0.1:99999", 0, kInternetLibraryErrorBase + 3},
        {"127.0.0.1:2l", 0, kInternetLibraryErrorBase + 3},
        {"127.0.0.1/x", 0, kInternetLibraryErrorBase + 3},
    };
    HINTERNET session = InternetOpen("OrbelMsP", INTERNET_OPEN_TYPE_DIRECT);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host + " port " + std::to_string(c.port));
        int loggedIn = 0;
        HINTERNET connection =
            InternetConnect(session, c.host, c.port, kUser, kPassword, INTERNET_SERVICE_FTP,
                            INTERNET_FLAG_PASSIVE, 0, [&] { ++loggedIn; });
        EXPECT_EQ(GetLastError(), c.code);
        EXPECT_EQ(connection != 0, c.code == 0);
        EXPECT_EQ(loggedIn, c.code == 0 ? 1 : 0);
        if (c.code != 0) {
            // When the connect fails, no server reply is recorded.
            EXPECT_EQ(InternetGetLastResponseInfo(), "");
        }
        if (connection) {
            EXPECT_TRUE(InternetCloseHandle(connection));
        }
    }
    EXPECT_EQ(FormatInternetError(kInternetLibraryErrorBase + 7), "Couldn't connect to server");

    // Closing the session closes what it opened.
    HINTERNET connection =
        InternetConnect(session, Host(), 0, kUser, kPassword, INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE);
    ASSERT_NE(connection, 0u);
    EXPECT_TRUE(InternetCloseHandle(session));
    // The connection handle no longer works, and the failed call must not create the local file.
    EXPECT_FALSE(FtpGetFile(connection, kRemote, Local().string(), false));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(fs::exists(Local()));
}

TEST_F(FtpTest, WrongPasswordIsTheServersRefusal) {
    Outcome outcome = Download("wrong");
    EXPECT_FALSE(outcome.ok);
    // A refused login is reported as an extended error whose text is the server's 530 reply. The
    // login callback is not run.
    EXPECT_EQ(outcome.code, ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_EQ(outcome.response.substr(0, 4), "530 ") << outcome.response;
    EXPECT_EQ(outcome.loggedIn, 0);
    EXPECT_FALSE(FormatInternetError(outcome.code).empty());
    EXPECT_FALSE(fs::exists(Local()));
}

TEST_F(FtpTest, MissingRemoteFileLeavesNoFileAndKeepsAnExistingOne) {
    // An empty string means no local file beforehand. The second value gives an existing copy,
    // which a 550 reply must leave byte for byte.
    for (std::string existing : {"", "Version=1.0.0.1\n"}) {
        SCOPED_TRACE("existing local file: \"" + existing + "\"");
        fs::remove(Local());
        if (!existing.empty()) WriteFile(Local(), existing);
        Outcome outcome = Download(kPassword, "/updates/K50_c/Missing.ini");
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ(outcome.code, ERROR_INTERNET_EXTENDED_ERROR);
        EXPECT_EQ(outcome.response.substr(0, 4), "550 ") << outcome.response;
        EXPECT_EQ(outcome.loggedIn, 1);
        if (existing.empty()) {
            EXPECT_TRUE(Listing(download_.path()).empty());
        } else {
            EXPECT_EQ(Listing(download_.path()), std::vector<std::string>{"KovaMsP.ini"});
            EXPECT_EQ(ReadFile(Local()), existing);
        }
    }
}

TEST_F(FtpTest, NeverWritesThePassword) {
    // Stderr is captured across a good login, a refused one and a missing file, so every path of
    // the layer's messages is covered.
    testing::internal::CaptureStderr();
    Outcome good = Download(kPassword);
    Outcome wrong = Download("Wr0ng:pass");
    Outcome missing = Download(kPassword, "/nothing/here.ini");
    std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(good.ok);
    ASSERT_FALSE(wrong.ok);
    ASSERT_FALSE(missing.ok);

    for (const std::string& secret : {kPassword, std::string("Wr0ng:pass")}) {
        EXPECT_EQ(printed.find(secret), std::string::npos);
        for (const Outcome& o : {good, wrong, missing}) {
            EXPECT_EQ(o.response.find(secret), std::string::npos);
            EXPECT_EQ(FormatInternetError(o.code).find(secret), std::string::npos);
        }
        // Every regular file under the machine folder and the download folder is searched, which
        // covers the server log and anything the layer writes.
        for (const fs::path& folder : {home_.path(), download_.path()})
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                if (entry.is_regular_file()) {
                    EXPECT_EQ(ReadFile(entry.path()).find(secret), std::string::npos) << entry.path();
                }
    }
}

// The transfer limits a test sets, put back when it ends.
class ScopedFtpLimits {
public:
    // The limits returned by SetFtpTransferLimits are kept and set again when the object is
    // destroyed. A failing case therefore does not leave its short limits to the next one.
    explicit ScopedFtpLimits(const FtpTransferLimits& limits) : before_(SetFtpTransferLimits(limits)) {}
    ~ScopedFtpLimits() { SetFtpTransferLimits(before_); }

private:
    FtpTransferLimits before_;
};

// A server that trickles the file, or sends it steadily but would take minutes, is given up at the
// limits: the library's time-out, long before the file would be complete, and the local copy kept as it
// was.
TEST(FtpLimitsTest, AStalledOrEndlessTransferEndsAtTheLimits) {
    struct Case {
        const char* what;
        long bytesPerSecond;
        size_t size;
        FtpTransferLimits limits;
    } cases[] = {
        {"a byte at a time, under the low-speed limit", 1, 400, {50, 2, 120}},
        {"steady but longer than the total limit", 2000, 400000, {10, 120, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestFtpServer server;
        server.AddAccount(kUser, kPassword);
        server.SendAtMost(c.bytesPerSecond);
        server.Serve(kRemote, std::string(c.size, 'x'));
        server.Start();
        // The limits are set after the server starts and stay in force only for this case's
        // iteration.
        ScopedFtpLimits limits(c.limits);
        TempFolder download;
        const fs::path local = download.path() / "KovaMsP.ini";
        WriteFile(local, "Version=1.0.0.1\n");

        const auto start = std::chrono::steady_clock::now();
        HINTERNET session = InternetOpen("OrbelMsP", INTERNET_OPEN_TYPE_DIRECT);
        HINTERNET connection = InternetConnect(session, server.Address(), INTERNET_INVALID_PORT_NUMBER, kUser,
                                               kPassword, INTERNET_SERVICE_FTP, INTERNET_FLAG_PASSIVE);
        ASSERT_NE(connection, 0u) << FormatInternetError(GetLastError());
        EXPECT_FALSE(FtpGetFile(connection, kRemote, local.string(), false, FILE_ATTRIBUTE_NORMAL,
                                FTP_TRANSFER_TYPE_ASCII));
        const int32_t code = GetLastError();
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
        // Closing the session also closes the connection.
        InternetCloseHandle(session);

        EXPECT_EQ(code, kInternetLibraryErrorBase + 28) << FormatInternetError(code);
        EXPECT_EQ(FormatInternetError(code), "Timeout was reached");
        EXPECT_LT(seconds, 20);
        // The earlier local copy is the only file left, unchanged, so the bytes received before
        // the time-out were not kept.
        EXPECT_EQ(Listing(download.path()), std::vector<std::string>{"KovaMsP.ini"});
        EXPECT_EQ(ReadFile(local), "Version=1.0.0.1\n");
    }
}

TEST(ApiPresenceTest, OnlyTheCallsThisLayerProvides) {
    struct Case {
        const char* function;
        const char* library;
        bool present;
    } cases[] = {
        {"GetFileVersionInfoA", "version.dll", true},   {"InternetOpenA", "wininet.dll", true},
        {"InternetOpenA", "WININET.DLL", true},         {"internetopena", "wininet.dll", false},
        {"InternetOpenA", "version.dll", false},        {"GetFileVersionInfoA", "wininet.dll", false},
        {"RasEnumConnectionsA", "rasapi32.dll", false}, {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(APIFunctionPresent(c.function, c.library), c.present) << c.function << " in " << c.library;
}

} // namespace
} // namespace platform::os
