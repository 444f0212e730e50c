#pragma once
// The active plan's side files as the command frame checks them before a command sends anything to
// Kova: each of the log and the caches (".lco", ".bce", ".obs") is either missing or a regular file of
// the plan's folder within its bound (platform/os/SideFile.h). The journal is checked as it is read.
#include <cstdint>
#include <string>

namespace Grantry {

// The most a cache may hold; the largest plans write a few megabytes.
inline constexpr int64_t kSideFileSizeLimit = int64_t(256) << 20;

// The text the user and the log are told of the first side file of the active plan that is damaged;
// "" when none is.
std::string DamagedPlanSideFileText();

// The text for the side file at `path`, damaged for the reason `why`.
std::string DamagedPlanSideFileText(const std::string& path, const std::string& why);

} // namespace Grantry
