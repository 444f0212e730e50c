/*
 * Decides whether a writer may write a path and, when it may not, returns a sentence naming what
 * the file is. RefusedWriteTarget resolves the target once and checks in turn: the machine folder
 * (MachineFile), the side files of a plan found by name beside it (PlanOfSideFile), and, for every
 * writer except Save As, the open plans and any plan with a lock mark beside it. The first check
 * that finds something ends the search, and an empty string means the write may go ahead. All
 * comparisons use resolved paths, so a link is judged by the file it leads to.
 */
#include "platform/os/WriteTargets.h"

#include "platform/os/KovaHome.h"

namespace platform::os {

namespace fs = std::filesystem;

namespace {

// The path as the system will reach it: links followed as far as they lead, "." and ".." gone.
fs::path Resolved(const fs::path& path) {
    // If absolute fails, the path is kept as given. weakly_canonical follows links through the
    // part that exists and normalizes the rest; if it fails, only lexical normalization is done
    // and links stay unfollowed. Example: "plans/./x/../Bridge.jnl" becomes the absolute
    // ".../plans/Bridge.jnl".
    std::error_code ec;
    fs::path full = fs::absolute(path, ec);
    if (ec) full = path;
    fs::path resolved = fs::weakly_canonical(full, ec);
    return ec ? full.lexically_normal() : resolved;
}

// Compares element by element: every element of `folder` must equal the path's element at the same
// place, and the path needs at least one element more. So home/erp/DEMO.db is inside home/erp,
// home/erp itself is not, and home/erp2/x is not either.
bool Inside(const fs::path& path, const fs::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty()) continue; // a trailing separator
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

bool IsFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// The text must be strictly longer than the tail, so a name that is only ".jnl" or ".lock" never
// counts as ending with it.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The plan beside `folder` whose side file is named `base` + extension: "Bridge" -> Bridge.mpp (or a
// plan named Bridge without an extension); "" when there is none.
std::string PlanOfSideFile(const fs::path& folder, const std::string& base,
                           const std::vector<fs::path>& openPlans) {
    // Open plans are searched first, so a plan that is open but missing on disk (removed or moved)
    // still owns its side files. An open plan named "Open.txt" keeps its whole name as the base,
    // so its log is "Open.txt.log". `folder` must already be resolved, because it is compared with
    // the resolved parent of each open plan.
    for (const fs::path& plan : openPlans) {
        std::string name = plan.filename().string();
        if (EndsWith(name, ".mpp")) name.resize(name.size() - 4);
        if (name == base && Resolved(plan.parent_path()) == folder) return plan.string();
    }
    // On disk, base.mpp is tried before a plan file named exactly `base`, and only regular files
    // count.
    for (const std::string& name : {base + ".mpp", base})
        if (IsFile(folder / name)) return (folder / name).string();
    return {};
}

// `target` must already be resolved, because it is compared with the resolved home folder; both
// sides then name links and "." or ".." the same way.
std::string MachineFile(const fs::path& target) {
    const fs::path home = Resolved(KovaHomePath());
    struct Part {
        const char* name;
        const char* what;
    };
    static const Part kFolders[] = {{"erp", "the ERP's databases"},
                                    {"msproject", "the planning program's files (its global template)"},
                                    {"windows", "the machine's system files"}};
    for (const Part& part : kFolders)
        if (Inside(target, home / part.name))
            return "it is a file of the machine folder " + home.string() + " (" + part.what + ")";
    // Only files lying directly in the machine folder are checked here. rfind(..., 0) == 0 is a
    // prefix test, so "registry.json" and any name starting with it are refused.
    if (target.parent_path() == home) {
        const std::string name = target.filename().string();
        if (name.rfind("registry.json", 0) == 0)
            return "it is the machine's registry in the machine folder " + home.string();
        if (name == SetupUnfinishedMark().filename().string())
            return "it is kova-setup's mark in the machine folder " + home.string();
    }
    return {};
}

} // namespace

std::string RefusedWriteTarget(const fs::path& target, FileWriter writer, const std::vector<fs::path>& openPlans) {
    // The machine folder is checked first, so a link from a plans folder into it is reported as
    // the machine file.
    const fs::path file = Resolved(target);
    if (std::string why = MachineFile(file); !why.empty()) return why;
    // Side files are named after the file the user names, and after what a link leads to.
    for (const fs::path& named : {Resolved(fs::absolute(target).parent_path()) / target.filename(), file}) {
        // Two names are checked: the name the user gave, placed in its resolved folder (so a link
        // named notes.txt is judged as notes.txt), and the file the link leads to (notes.txt
        // leading to Bridge.jnl is judged as Bridge.jnl).
        const std::string n = named.filename().string();
        const fs::path at = named.parent_path();
        // A lock mark is refused whether or not its plan exists. The check size > 6 leaves at
        // least one character between the dot and ".lock". Example: ".Bridge.mpp.lock" has 16
        // characters, and substr(1, 10) gives "Bridge.mpp".
        if (n.size() > 6 && n.front() == '.' && EndsWith(n, ".lock"))
            return "it is the lock mark of the plan " + (at / n.substr(1, n.size() - 6)).string();
        struct Side {
            const char* extension;
            const char* what;
        };
        static const Side kSides[] = {{".jnl", "the journal"},
                                      {".log", "the log"},
                                      {".lco", "the cost-object cache"},
                                      {".bce", "the charge-element cache"},
                                      {".obs", "the organisation cache"}};
        for (const Side& side : kSides) {
            // Only the log writer may write ".log" side files. Every extension has four
            // characters, so n.size() - 4 is the plan's base name: "Bridge.jnl" gives "Bridge".
            if (!EndsWith(n, side.extension) || (writer == FileWriter::Log && std::string(side.extension) == ".log"))
                continue;
            const std::string plan = PlanOfSideFile(at, n.substr(0, n.size() - 4), openPlans);
            // When no plan of that base name exists, the side-file name belongs to nobody and the
            // write is allowed, as with Culvert.jnl.
            if (!plan.empty()) return std::string("it is ") + side.what + " of the plan " + plan;
        }
    }
    // Save As skips both checks, because the caller decides about a Save As onto a plan's own
    // file.
    if (writer != FileWriter::SaveAs) {
        std::error_code ec;
        // A plan is matched by its resolved path. When the file exists, it is also matched by
        // fs::equivalent, which catches the same file reached under another name. The lock-mark
        // check uses symlink_status, so a lock mark that is itself a link counts even when it
        // leads nowhere.
        for (const fs::path& plan : openPlans)
            if (Resolved(plan) == file || (fs::exists(file, ec) && fs::equivalent(plan, file, ec)))
                return "it is the plan " + plan.string() + ", open in this program";
        // A plan some instance of the program has taken for writing keeps its lock mark beside it.
        if (IsFile(file) && fs::exists(fs::symlink_status(file.parent_path() / ("." + file.filename().string() + ".lock"), ec)))
            return "it is the plan " + file.string() + ", open in the planning program";
    }
    // No rule applies, so any writer may write the file.
    return {};
}

} // namespace platform::os
