#pragma once
// SIGINT, SIGTERM and SIGHUP in the host. Between commands a signal ends the session as the end of the
// input does, without a question: what the person has not saved is kept beside the plan, the plans are
// released, and the program exits with 128 + the signal's number. While a macro runs, the command is
// cut off as a killed program's is (its journal stays for the next command on the plan, the plan's
// file is as it was last saved): only the marks of the plans taken for writing are removed, and the
// program ends at once.
#include <string>

namespace winproj {

// Installs the handlers; the earlier ones come back when the guard ends.
class SignalGuard {
public:
    SignalGuard();
    ~SignalGuard();
    SignalGuard(const SignalGuard&) = delete;
    SignalGuard& operator=(const SignalGuard&) = delete;
};

// The signal that asked the program to end, or 0. From then on the standard input is at its end.
int EndingSignal();
// "SIGINT", "SIGTERM", "SIGHUP".
std::string SignalName(int signal);

// While a macro runs a signal ends the program at once.
void MacroRunning(bool running);

} // namespace winproj
