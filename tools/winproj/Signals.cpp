#include "tools/winproj/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "integration/core/CommandJournal.h"
#include "platform/middleware/Database.h"
#include "platform/msproject/Application.h"

namespace winproj {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
volatile sig_atomic_t g_signal = 0;
volatile sig_atomic_t g_inMacro = 0;
volatile sig_atomic_t g_stepsAtStart = 0;  // the steps recorded when the macro began
volatile sig_atomic_t g_writesAtStart = 0; // the writes committed to Kova then
volatile sig_atomic_t g_cancelled = 0;
struct sigaction g_previous[3];

const char* Name(int signal) {
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

void Say(const char* text) {
    for (size_t left = std::strlen(text); left > 0;) {
        const ssize_t n = ::write(STDERR_FILENO, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Whether the running command has written to Kova, or recorded that it is about to.
bool Wrote() {
    return Grantry::JournalStepsRecorded() != g_stepsAtStart ||
           platform::middleware::CommittedWrites() != g_writesAtStart;
}

// The command wrote to Kova after all: it is cut off as a killed program is.
[[noreturn]] void CutOff(int signal) {
    Say("\nwinproj: ended by ");
    Say(Name(signal));
    Say(" while a macro ran: the command was cut off; the plan's file is as it was last saved "
        "and the next command on the plan finishes what the command's journal holds\n");
    platform::msproject::ReleasePlansNow();
    ::_exit(128 + signal);
}

// Only async-signal-safe calls here.
void OnSignal(int signal) {
    const int saved = errno;
    const bool written = g_inMacro && Wrote();
    // A command that wrote to Kova is cut off where it stands: nothing of the integration runs any
    // more, as when the program is killed.
    if (written) CutOff(signal);
    if (g_signal != 0) { // the person insists
        Say("\nwinproj: ended by ");
        Say(Name(signal));
        Say(": nothing more is kept\n");
        platform::msproject::ReleasePlansNow();
        ::_exit(128 + signal);
    }
    g_signal = signal;
    if (g_inMacro) g_cancelled = 1;
    // The input ends here: a read waiting for it, or the next one, sees its end.
    const int null = ::open("/dev/null", O_RDONLY);
    if (null >= 0) {
        ::dup2(null, STDIN_FILENO);
        ::close(null);
    }
    errno = saved;
}

} // namespace

SignalGuard::SignalGuard() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals)
        sigaddset(&action.sa_mask, s);
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

SignalGuard::~SignalGuard() {
    for (size_t i = 0; i < std::size(kSignals); ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

int EndingSignal() {
    return g_signal;
}

std::string SignalName(int signal) {
    return Name(signal);
}

void MacroRunning(bool running) {
    if (running && !g_inMacro) {
        g_stepsAtStart = Grantry::JournalStepsRecorded();
        g_writesAtStart = platform::middleware::CommittedWrites();
    }
    g_inMacro = running ? 1 : 0;
}

bool CommandCancelled() {
    return g_cancelled != 0;
}

bool CommandWroteToKova() {
    return g_inMacro && Wrote();
}

void CutOffCommand() {
    CutOff(g_signal);
}

SignalEndedInput::SignalEndedInput(std::istream& in) : std::istream(this), source_(in.rdbuf()) {}

std::streambuf::int_type SignalEndedInput::underflow() {
    if (g_signal != 0 || !source_) return std::streambuf::traits_type::eof();
    const std::streambuf::int_type c = source_->sbumpc();
    if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof()) || g_signal != 0) return std::streambuf::traits_type::eof();
    c_ = std::streambuf::traits_type::to_char_type(c);
    setg(&c_, &c_, &c_ + 1);
    return c;
}

} // namespace winproj
