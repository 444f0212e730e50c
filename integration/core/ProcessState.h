#pragma once
// What the integration keeps for the life of its process outside any object: the failures and journal
// use of the running command, the steps and dialogs the host wires in, the memory of a run in progress.
// Each file that keeps such state registers, beside it, how to put it back as a fresh process has it;
// ResetProcessState() does so for all of them at once. A host that runs one command after another in the
// same process never calls it (each command starts its own state); a test calls it before each case, so
// that no case sees what another left behind.
#include <functional>

namespace Grantry {

// Registers `reset`; true, so that a file can register from the initializer of a variable of its own.
bool AddProcessStateReset(std::function<void()> reset);

// Puts the state of every registered file back as a fresh process has it.
void ResetProcessState();

} // namespace Grantry
