/*
 * Keeps the resets in a function-local static built on first use, so other files' static
 * initializers can register; ResetProcessState runs them in registration order.
 */
#include "integration/core/ProcessState.h"

#include <vector>

namespace Grantry {

namespace {
std::vector<std::function<void()>>& Resets() {
    static std::vector<std::function<void()>> resets;
    return resets;
}
} // namespace

bool AddProcessStateReset(std::function<void()> reset) {
    Resets().push_back(std::move(reset));
    return true;
}

void ResetProcessState() {
    for (const std::function<void()>& reset : Resets()) reset();
}

} // namespace Grantry
