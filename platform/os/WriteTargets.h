#pragma once
// The one rule for every file the planning program and its host write on the user's behalf (Save As,
// the transcript, the copy kept of unsaved changes, a command's log): none of them ever writes over
// - a plan's lock mark (".PLAN.mpp.lock"), journal ("PLAN.jnl"), log ("PLAN.log", except the log's
//   own writer) or caches ("PLAN.lco", "PLAN.bce", "PLAN.obs"), found by their names beside the plan file
//   they belong to, whether the plan is open or not,
// - a plan the program has open (except a Save As onto the plan's own file, which the caller allows),
// - a file of the machine folder: the registry, the ERP's databases, the planning program's files
//   (its global template GLOBAL.MPT), the files of the integration and of the setup.
// Links are followed: a link to one of those is refused as the file itself.
#include <filesystem>
#include <string>
#include <vector>

namespace platform::os {

enum class FileWriter { SaveAs, Transcript, KeptCopy, Log };

// Why `writer` must not write `target`, naming the file it is ("it is the journal of the plan ..."),
// or "" when it may. `openPlans` are the plan files the program has open.
std::string RefusedWriteTarget(const std::filesystem::path& target, FileWriter writer,
                               const std::vector<std::filesystem::path>& openPlans = {});

} // namespace platform::os
