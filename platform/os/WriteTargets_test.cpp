#include "platform/os/WriteTargets.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/os/TestSupport.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

// Writers x targets: each writer is refused every file that is not its own to write, links to them
// included, and may write what is.
TEST(WriteTargets, EachWriterIsRefusedTheFilesThatAreNotItsOwn) {
    TempKovaHome home;
    const fs::path plans = home.path() / "plans";
    const fs::path plan = plans / "Bridge.mpp";
    Touch(plan);
    Touch(plans / ".Bridge.mpp.lock");
    Touch(plans / "Bridge.jnl");
    Touch(plans / "Bridge.log");
    Touch(home.path() / "registry.json");
    Touch(home.path() / "erp" / "DEMO.db");
    Touch(home.path() / "msproject" / "1033" / "GLOBAL.MPT");
    Touch(plans / "Open.txt"); // a plan whose name has no ".mpp", open in the program
    Touch(plans / "Closed.mpp"); // plans of the folder the program does not have open
    Touch(plans / "Plain");
    fs::create_symlink(home.path() / "registry.json", plans / "link-to-registry");
    fs::create_symlink(plans / "Bridge.jnl", plans / "notes.txt");
    // Span.mpp is open in the program though its file is not on the disk (removed or moved meanwhile).
    const std::vector<fs::path> open = {plan, plans / "Open.txt", plans / "Span.mpp"};

    const FileWriter all[] = {FileWriter::SaveAs, FileWriter::Transcript, FileWriter::KeptCopy, FileWriter::Log};
    struct Case {
        fs::path target;
        std::string why; // "" where every writer may write it
        std::vector<FileWriter> allowed = {};
    } cases[] = {
        {plans / ".Bridge.mpp.lock", "the lock mark of the plan " + plan.string()},
        {plans / "Bridge.jnl", "the journal of the plan " + plan.string()},
        {plans / "Bridge.log", "the log of the plan " + plan.string(), {FileWriter::Log}},
        {plans / "Open.txt.log", "the log of the plan " + (plans / "Open.txt").string(), {FileWriter::Log}},
        {plans / "Span.jnl", "the journal of the plan " + (plans / "Span.mpp").string()},
        {plans / "Span.log", "the log of the plan " + (plans / "Span.mpp").string(), {FileWriter::Log}},
        {plans / "Bridge.lco", "the cost-object cache of the plan " + plan.string()},
        {plans / "Bridge.bce", "the charge-element cache of the plan " + plan.string()},
        {plans / "Bridge.obs", "the organisation cache of the plan " + plan.string()},
        // The side files of a plan that is not open are found by the plan file beside them.
        {plans / "Closed.jnl", "the journal of the plan " + (plans / "Closed.mpp").string()},
        {plans / "Closed.log", "the log of the plan " + (plans / "Closed.mpp").string(), {FileWriter::Log}},
        {plans / "Closed.lco", "the cost-object cache of the plan " + (plans / "Closed.mpp").string()},
        {plans / "Closed.bce", "the charge-element cache of the plan " + (plans / "Closed.mpp").string()},
        {plans / "Closed.obs", "the organisation cache of the plan " + (plans / "Closed.mpp").string()},
        {plans / "Plain.jnl", "the journal of the plan " + (plans / "Plain").string()},
        {plans / "Plain.obs", "the organisation cache of the plan " + (plans / "Plain").string()},
        {plans / "Culvert.bce", ""},
        {home.path() / "registry.json", "the machine's registry"},
        {plans / "link-to-registry", "the machine's registry"},
        {plans / "notes.txt", "the journal of the plan"},
        {home.path() / "erp" / "DEMO.db", "the ERP's databases"},
        {home.path() / "erp" / "NEW.db", "the ERP's databases"},
        {home.path() / "msproject" / "1033" / "GLOBAL.MPT", "global template"},
        {plan, "it is the plan " + plan.string(), {FileWriter::SaveAs}},
        {plans / "Open.txt", "open in this program", {FileWriter::SaveAs}},
        {plans / "Other.mpp", ""},
        {plans / "Bridge.unsaved.mpp", ""},
        {plans / "Culvert.log", ""}, // no plan of that name
        {plans / "Culvert.jnl", ""},
        {home.path() / "Bridge.transcript", ""},
    };
    for (const Case& c : cases) {
        for (FileWriter writer : all) {
            SCOPED_TRACE(c.target.string() + " by writer " + std::to_string(static_cast<int>(writer)));
            const bool allowed =
                c.why.empty() || std::find(c.allowed.begin(), c.allowed.end(), writer) != c.allowed.end();
            const std::string why = RefusedWriteTarget(c.target, writer, open);
            if (allowed)
                EXPECT_EQ(why, "");
            else
                EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    // A plan taken for writing by any program keeps its lock mark: never the target of a transcript or log.
    EXPECT_NE(RefusedWriteTarget(plan, FileWriter::Transcript).find("open in the planning program"), std::string::npos);
}

} // namespace
} // namespace platform::os
