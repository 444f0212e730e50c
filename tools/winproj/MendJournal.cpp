/*
 * Walks the active plan's journal line by line, printing each record beside what Kova and the plan
 * hold now, and offers to set a damaged or foreign journal aside. MendJournal reads and splits the
 * journal and checks its head against the plan's name. It then snapshots the plan in a PlanView
 * and opens Kova once in a KovaView before the main loop. Each line ends up cut off, unreadable,
 * another plan's, or carried; carried records pass through a JournalRecordCheck in journal order.
 * When anything is lost, a records-lost mark is appended, and the journal is rewritten only after
 * a Yes.
 */
#include "tools/winproj/MendJournal.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "dataobjects/KovaBudget.h"
#include "dataobjects/KovaProjectData.h"
#include "dataobjects/LibrarySupport.h"
#include "integration/budget/KovaUpdateBudgetSchedule.h"
#include "integration/core/CommandJournal.h"
#include "integration/core/GlobalDeclarations.h"
#include "integration/core/IntegrationFunctions.h"
#include "integration/core/PlanJournal.h"
#include "platform/automation/Error.h"
#include "platform/forms/MsgBox.h"
#include "platform/msproject/MSProject.h"

namespace winproj {

namespace ko = KovaDataObjects;
namespace msp = platform::msproject;
using ko::Trim;
using platform::automation::Err;

namespace {

constexpr char kTitle[] = "Kova Project - MsProject Integration";

// Reads a document property of the active plan as trimmed text. A missing or unreadable property
// gives an empty string, and the error the read raised is cleared so it never reaches the caller.
std::string PlanProperty(const char* name) {
    platform::automation::Variant value;
    std::string text;
    if (Grantry::ReadDocumentProperty(name, value)) text = Trim(platform::automation::CStr(value));
    Err().Clear();
    return text;
}

// Names match exactly, or once a trailing lower-case ".mpp" is dropped. For example, "Bridge.mpp"
// matches "Bridge", but "Bridge.MPP" does not match "Bridge", because the suffix comparison is
// case-sensitive.
bool SamePlanFile(const std::string& a, const std::string& b) {
    auto bare = [](const std::string& name) {
        return name.size() > 4 && name.compare(name.size() - 4, 4, ".mpp") == 0 ? name.substr(0, name.size() - 4) : name;
    };
    return a == b || bare(a) == bare(b);
}

// Maps the trimmed link-state text to words. Any value other than 1, 2 or 3, an empty one
// included, reads as no budget line.
std::string LinkStateName(const std::string& state) {
    const std::string s = Trim(state);
    if (s == "1") return "detached (link state 1)";
    if (s == "2") return "waits to be created in Kova (link state 2)";
    if (s == "3") return "linked (link state 3)";
    return "no budget line";
}

// The plan as the journal's records name it: tasks and assignments by unique id, and the Kova lines its
// linked lines hold, by their key (charge element, cost type, number).
class PlanView {
public:
    // Snapshots every task and assignment of the active plan once, so each record's lookup is a
    // map find rather than a walk of the plan. Only lines in link state 3 enter held_, keyed by
    // charge element, cost type and number.
    PlanView() {
        for (const msp::Task& task : Grantry::MSProjectApplication->ActiveProject().Tasks().Snapshot()) {
            if (!task) continue;
            tasks_[task.UniqueID()] = task;
            for (const msp::Assignment& a : task.Assignments().Snapshot()) {
                if (!a) continue;
                assignments_[{task.UniqueID(), a.UniqueID()}] = a;
                // An assignment's key takes the task's text field 1 as the charge element and the
                // assignment's own fields 2 and 4 as cost type and number.
                if (Trim(a.Text(8)) == "3") held_[Key(task.Text(1), a.Text(2), a.Text(4))] = Describe(task, &a);
            }
        }
        // A subtask holds the line of the charge element above it.
        for (const auto& [id, task] : tasks_)
            if (Trim(task.Text(8)) == "3")
                held_[Key(Grantry::GetParentChargeElement(task), task.Text(2), task.Text(4))] = Describe(task, nullptr);
        // Any error left by the reads above is cleared, so a later check of Err().Number sees only
        // its own call.
        Err().Clear();
    }

    // Finds the record's task by its "task" field and, when the record has an "assignment" field,
    // that assignment within the task. A task or assignment that is not there is described by its
    // id instead of failing.
    std::string Line(const Grantry::JournalRecord& r) const {
        const int32_t task = platform::automation::CLng(platform::automation::Variant(r.Get("task")));
        // Whatever error the conversion left is cleared; a value that converts to no known id
        // simply is not found.
        Err().Clear();
        auto t = tasks_.find(task);
        if (t == tasks_.end()) return "no task of unique id " + r.Get("task");
        if (!r.Has("assignment")) return Describe(t->second, nullptr);
        const int32_t id = platform::automation::CLng(platform::automation::Variant(r.Get("assignment")));
        Err().Clear();
        auto a = assignments_.find({task, id});
        if (a == assignments_.end()) return "task \"" + t->second.Name() + "\" has no assignment of unique id " + r.Get("assignment");
        return Describe(t->second, &a->second);
    }

    // Tells which line of the plan holds a Kova line. It uses the same trimmed key the constructor
    // built, so " 12" and "12" match.
    std::string Holder(const std::string& ce, const std::string& costType, const std::string& number) const {
        auto h = held_.find(Key(ce, costType, number));
        return h == held_.end() ? "no line of the plan holds it" : "held by " + h->second;
    }

private:
    // Joins the three trimmed values with underscores. For example, "CE1 ", "2" and "7" give
    // "CE1_2_7".
    static std::string Key(const std::string& ce, const std::string& costType, const std::string& number) {
        return Trim(ce) + "_" + Trim(costType) + "_" + Trim(number);
    }
    // Describes a task, or one of its assignments when a is given. State and line number then come
    // from the assignment, otherwise from the task.
    static std::string Describe(const msp::Task& task, const msp::Assignment* a) {
        std::string text = "task " + std::to_string(task.Id()) + " \"" + task.Name() + "\"";
        const std::string state = a ? a->Text(8) : task.Text(8);
        const std::string number = Trim(a ? a->Text(4) : task.Text(4));
        if (a) text += ", its assignment of " + a->ResourceName();
        text += ": " + LinkStateName(state);
        if (!number.empty()) text += ", Kova line " + number;
        return text;
    }
    std::map<int32_t, msp::Task> tasks_;
    std::map<std::pair<int32_t, int32_t>, msp::Assignment> assignments_;
    std::map<std::string, std::string> held_;
};

// What Kova holds now, read with the integration's own reads; "" when Kova is not connected.
class KovaView {
public:
    // Connects to Kova once for the whole run. On success it replaces the current project data and
    // loads it from the plan's properties, so lookups default to the plan's own Kova project and
    // plan.
    KovaView() {
        connected_ = Grantry::OpenKovaConnection();
        Err().Clear();
        if (!connected_) return;
        Grantry::CurrentProjectData = std::make_shared<ko::KovaProjectData>();
        Grantry::LoadProjectDataFromProperties();
        Err().Clear();
    }

    // Looks up one Kova line by charge element, cost type and number. It first looks for the line
    // as linked to some plan file, then asks only whether the number is in use. Any Kova error
    // becomes a "could not say" text instead of reaching the caller.
    std::string Line(const Grantry::JournalRecord& r, const std::string& ce, const std::string& costType,
                     const std::string& number) {
        if (!connected_) return "Kova could not be reached";
        auto budget = std::make_shared<ko::KovaBudget>();
        // A record's own project and plan fields take precedence over the plan's properties, so
        // the record is checked against what it named.
        budget->Project = r.Has("project") ? r.Get("project") : Grantry::CurrentProjectData->ProjectCode;
        budget->Plan = r.Has("plan") ? r.Get("plan") : Grantry::CurrentProjectData->Plan;
        // atoi gives 0 for text that is not a number, so a malformed cost type or line number is
        // looked up as 0.
        const int32_t type = std::atoi(costType.c_str()), line = std::atoi(number.c_str());
        ko::KovaBudgetLine held;
        std::string linkedTo;
        Err().Clear();
        const bool linked = budget->findLinkedBudgetLine(Grantry::BOIConnector, ce, type, line, held, linkedTo);
        if (Err().Number != 0) return Failure();
        const std::string name = "line " + number + " of charge element " + ce + ", cost type " + costType;
        if (linked) {
            char quantity[40];
            // Cost types 2 and 3 report work, any other type reports the physical quantity. %g
            // prints 8.0 as "8" and 2.5 as "2.5".
            std::snprintf(quantity, sizeof quantity, "%g", type == 2 || type == 3 ? held.Work : held.PhysicalQuantity);
            return name + ", cost object " + Trim(held.CostObject) + ", quantity " + quantity + ", linked to the plan file " +
                   Trim(linkedTo);
        }
        // A negative answer means the check itself failed. An answer of 1 means the number exists
        // but no linked line matched; any other value means no line of that number exists.
        const int32_t used = budget->budgetLineNumberInUse(Grantry::BOIConnector, ce, line);
        if (used < 0) return Failure();
        return used == 1 ? name + " is there and linked to no plan file (it waits, or was detached)"
                         : "no " + name + " (none of any cost type)";
    }

    // Matches Kova baselines by number, or by trimmed description when the record gave no number.
    // All matches are listed, comma separated.
    std::string Baseline(const std::string& number, const std::string& description) {
        if (!connected_) return "Kova could not be reached";
        Err().Clear();
        auto baselines = Grantry::CurrentProjectData->getKovaBaselines(Grantry::BOIConnector, 0);
        if (Err().Number != 0) return Failure();
        std::string found;
        if (baselines)
            for (const auto& b : *baselines)
                if (b && (std::to_string(b->Number) == number || (number.empty() && Trim(b->Description) == Trim(description))))
                    found += (found.empty() ? "baseline " : ", baseline ") + std::to_string(b->Number) + " \"" +
                             Trim(b->Description) + "\"";
        return found.empty() ? "no such baseline" : found;
    }

private:
    // Returns Kova's error text and clears the error, so the next lookup starts clean.
    std::string Failure() {
        const std::string text = "Kova could not say: " + Err().Description;
        Err().Clear();
        return text;
    }
    bool connected_ = false;
};

std::string Fields(const Grantry::JournalRecord& r) {
    std::string text;
    for (const auto& [name, value] : r.fields)
        text += " " + name + "=" + value;
    return text;
}

} // namespace

// Returns 0 when there is nothing to mend or the journal was set aside. Returns 1 when the plan
// cannot be reached or is read-only, when the user does not answer Yes, or when setting the
// journal aside fails.
int MendJournal(std::ostream& out, std::ostream& err) {
    Err().Clear();
    if (!Grantry::AttachMSProject()) {
        err << "grantry: the plan cannot be reached\n";
        return 1;
    }
    msp::Project plan = Grantry::MSProjectApplication->ActiveProject();
    const std::string planFile = plan.FullName(), planName = plan.Name();
    // Another program that has the plan open may be writing its journal.
    if (plan.ReadOnly()) {
        Err().Clear();
        err << "grantry: " << planFile << " is open in another program: close it there, then mend its journal\n";
        return 1;
    }
    const std::string path = Grantry::GetJournalFilePath();
    Err().Clear();
    struct stat entry;
    // Uses lstat rather than stat, so a journal path that is a dangling link still counts as a
    // journal to mend.
    if (path.empty() || ::lstat(path.c_str(), &entry) != 0) {
        out << "The plan " << planFile << " has no journal: nothing to mend.\n";
        return 0;
    }

    std::string bytes, why, header;
    bool exists = false;
    std::vector<Grantry::JournalLine> lines;
    // A journal that cannot be read still goes on to the report and the question, with no lines
    // and a non-empty why, so whole starts false.
    if (Grantry::ReadJournalBytes(path, bytes, exists, why)) lines = Grantry::SplitJournal(bytes);
    else out << "The journal " << path << " cannot be read as a journal: " << why << ". It holds no record that can be shown.\n";
    out << "The journal " << path << " of the plan " << planFile << ", line by line, with what Kova and the plan hold now:\n";
    // An unreadable head or an empty journal also clears whole, and a journal that is not whole
    // always leads to the set-aside question.
    bool ours = true, whole = why.empty();
    if (!lines.empty()) {
        std::string headerWhy;
        whole = whole && Grantry::ReadJournalHead(lines, header, headerWhy);
        // An empty header means the head line could not be read at all. A header naming another
        // plan file makes ours false, so every record then counts as another plan's.
        if (header.empty()) {
            out << "line 1: cannot be read (" << headerWhy << "): " << lines[0].text << "\n";
        } else {
            ours = SamePlanFile(header, planName);
            out << "line 1: the journal of the plan file " << header
                << (ours ? std::string() : ", not of " + planName + ": its records go back beside that plan")
                << (headerWhy.empty() ? std::string() : " (" + headerWhy + ")") << "\n";
        }
    } else if (why.empty()) {
        // An empty journal that was read without error is still not whole, so the user is offered
        // a mark in its place.
        out << "(it is empty)\n";
        whole = false;
    }

    PlanView planView;
    KovaView kova;
    // These are the plan's Kova project and Kova plan. When the project is empty, records are not
    // checked against either.
    const std::string project = PlanProperty("KovaProject"), erpPlan = PlanProperty("KovaProjectPlan");
    std::vector<Grantry::JournalRecord> carried;
    std::map<std::string, const Grantry::JournalRecord*> creates; // by task/assignment
    // Each parsed record has a fixed slot per line, and the vector is never resized, so the
    // pointers kept in creates stay valid through the loop.
    std::vector<Grantry::JournalRecord> parsed(lines.size());
    // Kova's answers, by the task and assignment that asked, so that a request is shown with what came of it.
    std::map<std::string, Grantry::JournalRecord> answers;
    for (size_t i = 1; i < lines.size(); ++i) {
        Grantry::JournalRecord answer;
        std::string ignored;
        if (lines[i].whole && Grantry::ParseJournalRecord(lines[i].text, answer, ignored) &&
            (answer.kind == Grantry::kJournalCreatedLine || answer.kind == Grantry::kJournalCreateRefused))
            answers[answer.Get("task") + "/" + answer.Get("assignment")] = answer;
    }
    int unreadable = 0, foreign = 0;
    std::set<std::string> asideKinds; // the kinds of the readable records set aside, for the mark
    Grantry::JournalRecordCheck check;
    for (size_t i = 1; i < lines.size(); ++i) {
        const Grantry::JournalLine& line = lines[i];
        std::string n = "line " + std::to_string(line.number) + ": ";
        // A line cut off while it was written is reported, but it is neither counted nor carried.
        if (!line.whole) {
            out << n << "cut off while it was written; the step it announced never started: " << line.text << "\n";
            continue;
        }
        Grantry::JournalRecord& r = parsed[i];
        std::string recordWhy;
        if (!Grantry::ParseJournalRecord(line.text, r, recordWhy)) {
            ++unreadable;
            out << n << "cannot be read (" << recordWhy << "); it stays only in the journal set aside: " << line.text << "\n";
            continue;
        }
        const std::string kindWhy = Grantry::JournalRecordCheck::UnknownKind(r.kind);
        if (!kindWhy.empty()) {
            ++unreadable;
            out << n << "cannot be read (" << kindWhy << "); it stays only in the journal set aside: " << line.text << "\n";
            continue;
        }
        out << n << r.kind << Fields(r) << "\n";
        // A record is this plan's only when the head names this plan and each of its file, project
        // and plan fields, where present, matches. With no Kova project recorded, only the file is
        // compared.
        const bool thisPlan = ours && (!r.Has("file") || SamePlanFile(r.Get("file"), planName)) &&
                              (project.empty() || !r.Has("project") || r.Get("project") == project) &&
                              // The Kova plan too, as the commands refuse a journal naming another one.
                              (project.empty() || erpPlan.empty() || !r.Has("plan") || r.Get("plan") == erpPlan);
        if (!thisPlan) {
            ++foreign;
            asideKinds.insert(r.kind);
            out << "    of another plan or project: not carried over\n";
            continue;
        }
        // A plan never saved connected: a connect record names the Kova plan the run connected, which Kova
        // then links the plan file to.
        if (project.empty() && r.kind == Grantry::kJournalConnect) {
            // A non-empty result names the Kova plan that Kova links this plan file to instead,
            // which makes the record another plan's.
            const std::string linked = Grantry::PlanLinkedUnderAnotherPlan(r, planName);
            if (!linked.empty()) {
                ++foreign;
                asideKinds.insert(r.kind);
                out << "    Kova links this plan file to plan " << linked << " of Kova Project " << r.Get("project")
                    << ", not to plan " << r.Get("plan") << ": of another plan, not carried over\n";
                continue;
            }
        }
        // check takes the records in journal order, so its verdict on one may depend on those
        // before it. A non-empty text sets the record aside and counts it as unreadable, even
        // though it was printed above.
        const std::string answersNothing = check.Next(r);
        if (answersNothing.empty()) carried.push_back(r);
        else ++unreadable, asideKinds.insert(r.kind);
        const std::string identity = r.Get("task") + "/" + r.Get("assignment");
        if (r.kind == Grantry::kJournalCreateLine) {
            // Only the most recent create request per task/assignment is kept, so a created-line
            // record is paired with the last request before it.
            creates[identity] = &r;
            auto answer = answers.find(identity);
            if (answer == answers.end())
                out << "    Kova:     no answer is recorded; the next command looks Kova up for a line of this plan with "
                       "exactly the values sent\n";
            else if (answer->second.kind == Grantry::kJournalCreateRefused)
                out << "    Kova:     refused the line\n";
            else
                out << "    Kova:     made " << kova.Line(r, r.Get("ce"), r.Get("type"), answer->second.Get("line")) << "\n";
            out << "    the plan: " << planView.Line(r) << "\n";
        } else if (r.kind == Grantry::kJournalCreatedLine) {
            auto ask = creates.find(identity);
            const std::string ce = ask == creates.end() ? std::string() : ask->second->Get("ce");
            const std::string type = ask == creates.end() ? std::string() : ask->second->Get("type");
            // A created-line record carries no charge element or cost type of its own, so they
            // come from its request. Without a request, Kova is not asked.
            out << "    Kova:     " << (ce.empty() ? "its request is not in the journal" : kova.Line(r, ce, type, r.Get("line"))) << "\n";
            out << "    the plan: " << planView.Line(r) << "\n";
        } else if (r.kind == Grantry::kJournalReadLine || r.kind == Grantry::kJournalReturnedLine) {
            out << "    Kova:     " << kova.Line(r, r.Get("ce"), r.Get("type"), r.Get("line")) << "\n";
            out << "    the plan: " << planView.Holder(r.Get("ce"), r.Get("type"), r.Get("line")) << "\n";
        } else if (r.kind == Grantry::kJournalSaveBaseline || r.kind == Grantry::kJournalSavedBaseline) {
            out << "    Kova:     " << kova.Baseline(r.Get("number"), r.Get("description")) << "\n";
            const std::string held = PlanProperty("KovaBaseline");
            // The property holds 0 until a Save Baseline records one.
            out << "    the plan: " << (held.empty() || held == "0" ? "records no Kova baseline" : "records Kova baseline " + held)
                << "\n";
        } else {
            out << "    Kova and the plan: " << (project.empty() ? "the plan is connected to no Kova project"
                                                              : "the plan is connected to Kova Project " + project)
                << "\n";
        }
        if (!answersNothing.empty()) out << "    not carried over: " << answersNothing << "; it stays only in the journal set aside\n";
    }
    // The counts cover the whole loop. A cut-off line adds to none of them, and the mark is not
    // yet among the carried records.
    out << carried.size() << " record(s) can be read and are carried over; " << unreadable
        << " line(s) cannot be read and " << foreign << " record(s) are another plan's: those stay only in the journal set aside.\n";

    // Only a whole journal of this plan, with no line unreadable or foreign, leaves nothing to
    // mend; the function returns 0 without asking.
    if (whole && unreadable == 0 && foreign == 0 && ours) {
        out << "The journal can be read whole and is this plan's: it is not damaged, and the next command on the "
               "plan finishes it. Nothing to mend.\n";
        return 0;
    }
    // What could not be read of what the run wrote to Kova is lost: a mark of that goes with the records
    // carried (alone, when none can be read), so that the next command does not act as if the run had
    // written nothing more. So too where records set aside name another plan file or Kova plan: they may
    // be this plan's, copied or renamed, and nothing else is left to tell what that run did in Kova.
    const bool lost = carried.empty();
    if (!whole || unreadable > 0 || foreign > 0) {
        // With the kinds of the readable records it sets aside: the next command tells what such a step
        // would have left in Kova (a disconnect Kova never took leaves the plan connected).
        Grantry::JournalRecord mark(Grantry::kJournalRecordsLost);
        // The mark records the unreadable count and the kinds of readable records set aside. The
        // kinds are comma separated and sorted, because asideKinds is a set.
        mark.Set("unreadable", unreadable);
        std::string kinds;
        for (const std::string& kind : asideKinds) kinds += (kinds.empty() ? "" : ",") + kind;
        if (!kinds.empty()) mark.Set("kinds", kinds);
        carried.push_back(mark);
    }
    // When records are carried, the question states their count, which includes the mark once one
    // is appended. For example, three readable records plus a mark read as 4.
    const std::string question =
        "Set the journal " + path + " aside (it is kept beside it, under its name and \".damaged\") and put " +
        (lost ? std::string("a mark that its records were lost") : "the " + std::to_string(carried.size()) + " record(s) that can be read") +
        " in its place?\r\n\r\n" +
        (lost ? std::string("The next command on the plan names each line Kova links to this plan that no line of the plan holds, "
                            "with what the plan asks for instead; it takes such a line only where both show the same "
                            "line, and any other waits on both sides (in Kova it comes into the plan with the next "
                            "synchronization, in the plan it waits to be created).")
              : std::string("The next command on the plan finishes them as it finishes "
                            "any run that was not saved: a line both Kova and the plan show as made is taken once, a line that "
                            "cannot be told waits on both sides (in Kova it comes into the plan with the next synchronization, in "
                            "the plan it waits to be created), and its log names each line."));
    // The default button is No, so pressing Enter keeps the journal. Any answer other than Yes
    // changes nothing and returns 1.
    if (platform::forms::MsgBox(question, platform::forms::vbYesNo + platform::forms::vbQuestion + platform::forms::vbDefaultButton2, kTitle) !=
        platform::forms::vbYes) {
        Err().Clear();
        out << "The journal is kept as it is; nothing was changed.\n";
        return 1;
    }
    Err().Clear();
    std::string asideAt, error;
    // Gets the plan name and the carried records, with any mark last, and reports in asideAt where
    // the old journal was set aside.
    if (!Grantry::SetJournalAside(path, planName, carried, asideAt, error)) {
        err << "grantry: " << error << "\n";
        return 1;
    }
    out << "The journal is set aside as " << asideAt << ". Run the command again: its log names the lines.\n";
    return 0;
}

} // namespace winproj
