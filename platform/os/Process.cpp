/*
 * Starts other programs with posix_spawnp, passing argv straight through, and reaps each child on
 * a detached waiter thread. StartLogViewer splits the configured viewer command on blanks and adds
 * the path as one last argument. It then either hands off to StartProgram or, when
 * SetLogViewerWaits turned waiting on, spawns the viewer itself and waits with SIGINT and SIGQUIT
 * ignored. Any failure records FileNotFound, and for viewers it also calls the notice set by
 * SetLogViewerNotice. AppActivate only checks whether the process still exists.
 */
#include "platform/os/Process.h"

#include "platform/automation/Error.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <utility>

extern char** environ;

namespace platform::os {

using platform::automation::Err;

namespace {

// Splits on spaces and tabs only, with no quoting. "vim  -R " gives {"vim", "-R"}, and runs of
// blanks never yield empty words.
std::vector<std::string> SplitBlanks(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t')
            ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Returns the first of the three variables that is set and not empty; an empty one passes on to
// the next.
std::string ConfiguredViewer() {
    for (const char* name : {"KOVA_LOG_VIEWER", "VISUAL", "EDITOR"})
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

} // namespace

int32_t StartProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        Err().Raise(platform::automation::errors::FileNotFound);
        return 0;
    }
    std::vector<char*> args;
    // posix_spawnp takes non-const char pointers. The strings in argv outlive the call.
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // Any nonzero result, whatever its cause, is reported as FileNotFound.
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        Err().Raise(platform::automation::errors::FileNotFound);
        return 0;
    }
    // One small waiter per child instead of a SIGCHLD handler, which would take the exit status away
    // from any other code of the process that waits for its own children.
    std::thread([pid] {
        // waitpid is retried only when a signal interrupted it; any other failure ends the thread.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return static_cast<int32_t>(pid);
}

namespace {
bool g_viewerWaits = false;

// Waits for a program that has the terminal, as a shell waits for its foreground job: the keys the
// person types are the program's, and so is Ctrl-C (Ctrl-\\) meanwhile.
void WaitInForeground(pid_t pid) {
    struct sigaction ignore {}, previousInt {}, previousQuit {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGINT, &ignore, &previousInt);
    ::sigaction(SIGQUIT, &ignore, &previousQuit);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGINT, &previousInt, nullptr);
    ::sigaction(SIGQUIT, &previousQuit, nullptr);
}

LogViewerNotice& Notice() {
    static LogViewerNotice notice;
    return notice;
}
} // namespace

LogViewerNotice SetLogViewerNotice(LogViewerNotice notice) {
    return std::exchange(Notice(), std::move(notice));
}

int32_t StartLogViewer(const std::string& path) {
    std::vector<std::string> argv = SplitBlanks(ConfiguredViewer());
    if (argv.empty()) {
        // The notice is called before the error is recorded, and only when one is set.
        if (Notice()) Notice()(path, "no program to show it is set (KOVA_LOG_VIEWER, VISUAL or EDITOR)");
        Err().Raise(platform::automation::errors::FileNotFound);
        return 0;
    }
    // The program name is copied out for the failure message before the path is appended to argv.
    const std::string program = argv.front();
    argv.push_back(path);
    int32_t task = 0;
    if (g_viewerWaits) {
        std::vector<char*> args;
        for (auto& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0) {
            WaitInForeground(pid);
            task = static_cast<int32_t>(pid);
        } else {
            Err().Raise(platform::automation::errors::FileNotFound);
        }
    } else {
        task = StartProgram(argv);
    }
    // task stays 0 after a failure on either branch, so one check covers both.
    if (task == 0 && Notice()) Notice()(path, "the program to show it, " + program + ", cannot be started");
    return task;
}

bool SetLogViewerWaits(bool waits) {
    return std::exchange(g_viewerWaits, waits);
}

bool AppActivate(int32_t taskId) {
    // kill with signal 0 only tests whether the process exists. EPERM means it exists but belongs
    // to someone else. Ids of 0 or below are rejected first, because kill would treat them as
    // process groups.
    return taskId > 0 && (::kill(taskId, 0) == 0 || errno == EPERM);
}

} // namespace platform::os
