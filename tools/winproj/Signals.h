#pragma once
// SIGINT, SIGTERM and SIGHUP in the host. Between commands a signal ends the session as the end of the
// input does, without a question: what the person has not saved is kept beside the plan, the plans are
// released, and the program exits with 128 + the signal's number.
//
// While a macro runs, what a signal does depends on whether its command has written to Kova yet (the
// steps recorded in the plan's journal, Grantry::JournalStepsRecorded, and the writes committed to a
// backend, platform::middleware::CommittedWrites, tell):
// - before its first write the command is cancelled: the input ends (a dialog waiting for the person
//   sees its end and closes), and the host ends the command at its next step towards Kova or when it
//   returns, keeping the plans as they were at the prompt (Host: the copy kept before the command);
// - after it, the command is cut off as a killed program's is (its journal stays for the next command
//   on the plan, the plan's file is as it was last saved): only the marks of the plans taken for
//   writing are removed, and the program ends at once.
#include <istream>
#include <streambuf>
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

// A macro starts (true) or the last one running returns (false).
void MacroRunning(bool running);
// A signal came while a macro ran, before its command wrote to Kova: the command is to be cancelled.
bool CommandCancelled();
// Whether the running command has written to Kova (a step recorded in the journal, or a write committed
// to a backend: not every write is a journaled step) since the macro began.
bool CommandWroteToKova();
// Ends the program as a signal does that comes after the command's first write to Kova.
[[noreturn]] void CutOffCommand();

// The person's input as the host reads it: at its end once a signal came, even where lines read
// before the signal are still buffered.
class SignalEndedInput : private std::streambuf, public std::istream {
public:
    explicit SignalEndedInput(std::istream& in);

private:
    std::streambuf::int_type underflow() override;
    std::streambuf* source_;
    char c_ = 0;
};

} // namespace winproj
