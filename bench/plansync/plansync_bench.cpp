// Times "Synchronize ChBS/Budget/Schedule" on a plan that owns its structure and its budget quantities,
// each run set against the floor: the planning program's open and save of the same plan, in the same
// process. The plan is that of the connect run on a project of ELEMENTS charge elements with LINES
// waiting budget lines (as bench/budget lays them out: material, labour and sundry as subtasks,
// equipment and subcontracting as assignments); it is saved, then made the plan's: ownership 2.
//   1. the floor: the plan closed, opened, one task changed and saved;
//   2. nothing to do: the plan opened and the command run through its dialog (structure and budget, net
//      change off), which ends with the plan's save;
//   3. for each NEW count: a tenth of the plan's budget lines get a quantity typed and NEW lines are
//      made in the plan (material subtasks below the work packages, as the budget-line dialog makes
//      them), the plan saved and closed; then the plan opened and the command run as in 2.
// Each run also gives its processor time. Prints the digests of the plan, the plan's log and the ERP's
// rows after the connect and after each run; with --expect FILE fails when one differs from FILE's.
//   plansync-bench [ELEMENTS] [LINES] [NEW ... | -] [--expect FILE]     (default 2000 20000 1000 10000;
//                                                                    "-": no run with new lines)
//   --cost-objects N: N more cost objects of each kind and N more employees that no line names, as in
//   budget-bench's fourth word.
//   --write-seed FILE: only writes the ERP seed of that project to FILE (for `kova-erp create --seed`),
//   as plansync_process.sh uses it to time the command as whole processes.
// The machine folder goes under TMPDIR (else /tmp) and is removed at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/BenchOutputs.h"
#include "bench/common/BudgetSeed.h"
#include "bench/common/LargePlan.h"
#include "dataobjects/KovaConnection.h"
#include "integration/budget/KovaBudgetLineTasks.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/budget/frmSyncOptions.h"
#include "integration/chargestructure/ChargeStructureTransfer.h"
#include "integration/connect/LaborCostObjectsFile.h"
#include "integration/connect/ResourcesAndCostObjects.h"
#include "integration/core/CommandFrame.h"
#include "integration/core/KovaMSP.h"
#include "platform/forms/MsgBox.h"

namespace {

namespace msp = platform::msproject;
namespace mw = platform::middleware;
using bench::Check;
using bench::Clock;
using bench::MsSince;
using platform::automation::Err;
using platform::automation::Variant;

struct Timed {
    double wall = 0, processor = 0;
};

// The command as the menu runs it, its dialog answered: structure and budget, net change off; the log
// is not shown. False when the dialogs went otherwise.
bool RunCommand() {
    using namespace platform::forms;
    return bench::RunAnswered(
        [](ScriptedUser& user) {
            user.Add(steps::Click("frmSyncOptions.cmdSync"));
            user.Add(steps::Answer(vbNo, Grantry::kLogOfferMessage));
        },
        [] { Grantry::KovaMSP().SynchronizeBudgetSchedule(); });
}

// A quantity typed into every tenth budget line of the plan (subtasks and assignments), in plan order:
// the quantity field of a material, subcontracting or sundry subtask, the work of a labour or equipment
// subtask or assignment, the units of another assignment. `round` makes each round's values its own.
int TypeQuantities(msp::Project plan, int round) {
    int seen = 0, typed = 0;
    for (const msp::Task& t : plan.Tasks().Snapshot()) {
        if (!t) continue;
        if (Grantry::IsBudgetLine(t) && seen++ % 10 == 0) {
            msp::Task task = t;
            const std::string type = task.Text(2);
            if (type == "2" || type == "3")
                task.SetWork(Variant(60.0 * (8 + round + typed % 5)));
            else
                task.SetText(6, std::to_string(20 + round + typed % 7));
            ++typed;
        }
        for (const msp::Assignment& a : t.Assignments().Snapshot()) {
            if (!Grantry::IsBudgetLine(a) || seen++ % 10 != 0) continue;
            msp::Assignment assignment = a;
            if (assignment.Text(2) == "3")
                assignment.SetWork(Variant(60.0 * (4 + round + typed % 5)));
            else
                assignment.SetUnits(Variant(1.0 + (round + typed % 3)));
            ++typed;
        }
    }
    Err().Clear();
    return typed;
}

// `count` material lines made in the plan, spread over the work packages (tasks coded W...), each a
// subtask waiting to be created in the ERP, as the budget-line dialog leaves it.
int AddNewLines(msp::Project plan, int count, int round) {
    std::vector<msp::Task> packages;
    for (const msp::Task& t : plan.Tasks().Snapshot())
        if (t && t.Text(1).rfind("W", 0) == 0) packages.push_back(t);
    if (packages.empty()) return 0;
    msp::Tasks tasks = plan.Tasks();
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const msp::Task& ce = packages[static_cast<size_t>(i) % packages.size()];
        msp::Task line =
            tasks.Add("New line " + std::to_string(round) + "." + std::to_string(i), Grantry::BudgetLineSubtaskPosition(ce));
        line.SetOutlineLevel(ce.OutlineLevel() + 1);
        line.SetText(2, "1");
        line.SetText(3, i % 2 ? "MAT.REBAR" : "MAT.CONCRETE");
        line.SetText(6, std::to_string(1 + i % 9));
        line.SetText(7, i % 2 ? "t" : "m3");
        line.SetText(8, Grantry::kLinkStateCreate);
        ++made;
    }
    Err().Clear();
    return made;
}

} // namespace

int main(int argc, char** argv) {
    using namespace Grantry;
    std::filesystem::path expect, seedFile;
    std::vector<int> numbers;
    bool noNew = false;
    int extraCostObjects = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--expect") == 0 && i + 1 < argc)
            expect = argv[++i];
        else if (std::strcmp(argv[i], "--write-seed") == 0 && i + 1 < argc)
            seedFile = argv[++i];
        else if (std::strcmp(argv[i], "--cost-objects") == 0 && i + 1 < argc)
            extraCostObjects = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-") == 0)
            noNew = true;
        else
            numbers.push_back(std::atoi(argv[i]));
    }
    const int elements = numbers.size() > 0 ? numbers[0] : 2000;
    const int lines = numbers.size() > 1 ? numbers[1] : 20000;
    std::vector<int> news(numbers.size() > 2 ? numbers.begin() + 2 : numbers.end(), numbers.end());
    if (numbers.size() <= 2 && !noNew) news = {1000, 10000};

    if (!seedFile.empty()) {
        // A machine laid out by kova-erp has the company's planning parameters only from its seed.
        nlohmann::json seed = bench::MakeSeed(elements, lines, extraCostObjects);
        seed["planningParameters"] = {{"transferEquipment", 1},      {"transferTradeGroups", 1},
                                      {"transferEmployees", 1},      {"transferLabor", 1},
                                      {"transferSubcontracting", 1}, {"transferSundry", 1},
                                      {"transferMaterial", 1},       {"dateTypeForScheduling", 1},
                                      {"currency", "EUR"},           {"defaultAvailabilityType", "STANDARD"}};
        seed["availabilityTypes"] =
            nlohmann::json::array({{{"code", "STANDARD"}, {"description", "Standard"}}});
        // Its calendars too: a working week of five days, eight hours each.
        nlohmann::json week = nlohmann::json::array();
        for (const char* day : {"2", "3", "4", "5", "6"}) {
            week.push_back({{"day", day}, {"start", 800}, {"end", 1200}});
            week.push_back({{"day", day}, {"start", 1300}, {"end", 1700}});
        }
        seed["standardWeeks"] = nlohmann::json::array({{{"availabilityType", "STANDARD"}, {"lines", week}}});
        seed["calendars"] =
            nlohmann::json::array({{{"code", "STD"}, {"start", "2024-01-01"}, {"end", "2027-12-31"}}});
        std::ofstream out(seedFile);
        out << seed.dump();
        return out ? 0 : 1;
    }
    platform::os::TempKovaHome home;
    mw::RegisterMiddleware();
    KovaDataObjects::RegisterKovaDataObjects();
    InstallSyncOptionsDialog();
    InstallBudgetScheduleRun();
    mw::BackendConfig config = mw::CreateBackend(mw::BackendConfig("DEMO"), true);
    config = mw::SeedBackend(config, bench::MakeSeed(elements, lines, extraCostObjects));
    std::unique_ptr<mw::Database> db = mw::OpenBackendDatabase(config);
    db->Run("INSERT OR IGNORE INTO planning_parameters(company_number, currency, default_availability_type) "
            "VALUES (7, 'EUR', 'STANDARD')");

    auto app = msp::StartApplication({});
    app->FileNew(false);
    MSProjectApplication = app;
    app->ActiveProject().SetStart(platform::automation::Date::FromParts(2025, 1, 6, 8, 0));
    BOIConnector = "DEMO";
    std::filesystem::create_directories(home.path() / "plans");
    const std::filesystem::path file = home.path() / "plans" / "Big.mpp";
    app->FileSaveAs(file.string());
    app->ViewEditSingle(kKovaGanttView, true, true, "Entry");
    app->FilterEdit(kAllKovaProjectTasksFilter, true, true);
    msp::CustomDocumentProperties properties = app->ActiveProject().CustomDocumentProperties();
    for (const DocumentPropertyDefinition& d : IntegrationDocumentProperties())
        properties.Add(d.name, false, d.type, d.initial);
    auto set = [&](const char* name, Variant value) { properties.Item(name).SetValue(value); };
    set("KovaProject", Variant("BIG"));
    set("KovaProjectPlan", Variant("MAIN"));
    set("KovaCompany", Variant(int32_t(7)));
    set("KovaConnectionNode", Variant("T"));
    set("KovaTransferChargeStructure", Variant(true));
    set("SortTasksOnCECode", Variant(false));
    set("KovaMatBudgLnAsSubTask", Variant(true));
    set("KovaLabBudgLnAsSubTask", Variant(true));
    set("KovaSunBudgLnAsSubTask", Variant(true));
    platform::os::OpenFile(platform::os::LogFileNumber, (home.path() / "plans" / "Big.log").string(),
                           platform::os::FileMode::Output);
    CurrentConnection = std::make_shared<KovaDataObjects::KovaConnection>();
    CurrentProjectData = std::make_shared<KovaDataObjects::KovaProjectData>();
    CurrentProjectData->ProjectCode = "BIG";
    CurrentProjectData->Plan = "MAIN";
    CurrentProjectData->ConnectedCE = "T";
    if (!Check("set-up")) return 1;

    // The connect run's steps after its dialog (as bench/budget times them).
    Clock::time_point start = Clock::now();
    double processor = bench::ProcessorMs();
    TransferResourcesAndCostObjects("", true, true, true, true, true, true, false, false, false, false);
    WriteLaborCostObjectsFile(true, false);
    CurrentProjectData->getChBSFromKova(BOIConnector, "T");
    TransferChargeStructureToProject();
    CreateBudgetLineTasksFromKova(true, true, false, false, true);
    const Timed connect{MsSince(start), bench::ProcessorMs() - processor};
    if (!Check("connect")) return 1;
    set("OwnershipChBSAndBudgQty", Variant(int32_t(2)));
    // Kova's link of the connection, as the connect makes it, with the ownership the plan's was made.
    db->Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, external_schedule) "
            "VALUES ('BIG', 'MAIN', 'T', 2, 'Big.mpp')");
    app->FileSave();
    platform::os::CloseAllFiles();
    CurrentProjectData.reset();
    CurrentConnection.reset();
    std::printf("%d elements, %d budget lines: connect steps %.0f ms (processor %.0f ms), plan of %d tasks\n",
                elements, lines, connect.wall, connect.processor, app->ActiveProject().Tasks().Count());

    bench::Outputs outputs;
    const std::string size = std::to_string(elements) + "/" + std::to_string(lines);
    const std::filesystem::path log = home.path() / "plans" / "Big.log";
    auto digests = [&](const std::string& part) {
        outputs.Set(size + " " + part + "-plan", bench::PlanDigest(app->ActiveProject()));
        outputs.Set(size + " " + part + "-erp", bench::ErpDigest(*db));
        outputs.Set(size + " " + part + "-log", bench::FileDigest(log));
    };
    digests("connect");

    // The floor, then the command on the plan as it is on disk.
    auto openAndRun = [&](const char* what) -> Timed {
        app->FileClose(0);
        Err().Clear();
        Clock::time_point begin = Clock::now();
        const double cpu = bench::ProcessorMs();
        app->FileOpen(file.string());
        if (!RunCommand() || !Check(what)) return {-1, -1};
        return {MsSince(begin), bench::ProcessorMs() - cpu};
    };
    // The floor: the plan as it is on disk closed, opened, one task changed and saved.
    auto openAndSave = [&]() -> Timed {
        app->FileClose(0);
        Clock::time_point begin = Clock::now();
        const double cpu = bench::ProcessorMs();
        app->FileOpen(file.string());
        app->ActiveProject().Tasks().Item(1).SetText2("saved again");
        app->FileSave();
        return {MsSince(begin), bench::ProcessorMs() - cpu};
    };
    const Timed floor = openAndSave();
    if (!Check("open and save")) return 1;
    std::printf("the floor: open and save of the plan %.0f ms (processor %.0f ms)\n", floor.wall, floor.processor);

    const Timed idle = openAndRun("nothing to do");
    if (idle.wall < 0) return 1;
    std::printf("nothing to do: %.0f ms (processor %.0f ms), %.2fx the floor\n", idle.wall, idle.processor,
                idle.wall / floor.wall);
    digests("idle");
    std::vector<Timed> runs, owns;
    for (size_t round = 0; round < news.size(); ++round) {
        const int typed = TypeQuantities(app->ActiveProject(), static_cast<int>(round));
        const int made = AddNewLines(app->ActiveProject(), news[round], static_cast<int>(round));
        app->FileSave();
        if (!Check("typing")) return 1;
        const Timed run = openAndRun("typed and new lines");
        if (run.wall < 0) return 1;
        int created = 0;
        for (const msp::Task& t : app->ActiveProject().Tasks().Snapshot())
            if (t && t.Name().rfind("New line " + std::to_string(round) + ".", 0) == 0 &&
                t.Text(8) == kLinkStateLinkExists)
                ++created;
        digests("new" + std::to_string(news[round]));
        // The plan has grown by the new lines: its own floor, once the digests are taken (the change the
        // floor saves is the one the first floor saved, so the next round's plan is the same).
        const Timed own = openAndSave();
        if (!Check("open and save")) return 1;
        std::printf("%d quantities typed, %d new lines (%d created in the ERP): %.0f ms (processor %.0f ms), "
                    "%.2fx the floor, %.2fx this plan's floor (%.0f ms), %.2f ms a new line beyond the idle run\n",
                    typed, made, created, run.wall, run.processor, run.wall / floor.wall, run.wall / own.wall,
                    own.wall, (run.wall - idle.wall) / std::max(made, 1));
        runs.push_back(run);
        owns.push_back(own);
    }
    std::printf("\n| %s | %.2f s | %.2f s (%.1fx) | %.2f s (%.1fx) |", size.c_str(), floor.wall / 1000,
                connect.wall / 1000, connect.wall / floor.wall, idle.wall / 1000, idle.wall / floor.wall);
    for (size_t i = 0; i < runs.size(); ++i)
        std::printf(" %d new: %.2f s (%.1fx; %.1fx its plan's %.2f s) |", news[i], runs[i].wall / 1000,
                    runs[i].wall / floor.wall, runs[i].wall / owns[i].wall, owns[i].wall / 1000);
    std::printf("\n");

    const bool same = expect.empty() || outputs.Matches(expect);
    db.reset();
    platform::os::CloseAllFiles();
    CurrentProjectData.reset();
    CurrentConnection.reset();
    MSProjectApplication.reset();
    msp::QuitApplication();
    return same ? 0 : 1;
}
