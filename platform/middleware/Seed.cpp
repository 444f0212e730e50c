/*
 * Loads a JSON seed into a backend database and applies JSON change sets to the charge elements
 * and budget lines of one plan. A private Reader wraps each JSON object, records every key it
 * reads, converts and range-checks values, and throws SeedError with a dotted path such as
 * "projects[0].plans[1]" after the source name; its Done then refuses any key never read. LoadSeed
 * reads the top-level sections in a fixed order inside one transaction, so rows that later
 * sections check or refer to (company, cost objects, employees, trade groups, charge elements) are
 * inserted first, and it turns a DatabaseError into a SeedError. ApplyChangeSet checks that the
 * plan exists, then runs each listed change through ApplyChange in one transaction and collects
 * one line of text per change.
 */
#include "platform/middleware/Seed.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>

#include "platform/automation/Date.h"

namespace platform::middleware {

using platform::automation::CLng;
using platform::automation::Variant;
using Json = nlohmann::json;

namespace {

// Reads one JSON object of the seed, keeping the path for messages and refusing unknown keys.
class Reader {
public:
    // `source` names the file the document was read from ("" when it came from elsewhere).
    Reader(const Json& j, std::string path, std::string source = {})
        : j_(j), path_(std::move(path)), source_(std::move(source)) {
        // A Reader never holds anything but an object: Fail throws, so construction itself is the
        // check.
        if (!j.is_object()) Fail("must be an object");
    }

    // Builds "source: path: what", leaving out empty parts. For example, source "a.json", path
    // "projects[0]" and what "x" give "a.json: projects[0]: x". With an empty path the result is
    // "a.json: x", and with both empty it is "seed: x".
    [[noreturn]] void Fail(const std::string& what) const {
        throw SeedError((source_.empty() ? "" : source_ + ": ") +
                        (path_.empty() ? (source_.empty() ? std::string("seed: ") : std::string()) : path_ + ": ") +
                        what);
    }
    // Top-level keys keep their bare name, and nested ones get the dotted prefix, e.g. "company"
    // then "company.number".
    std::string PathOf(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    // Treats "key": null like an absent key, so every reader falls back to its default for null.
    // Has does not mark the key as read.
    bool Has(const char* key) const { return j_.contains(key) && !j_.at(key).is_null(); }

    // Marks the key as read even when it is absent or null, so Done accepts a null key. The
    // pointer points into the wrapped JSON and lives only as long as it does.
    const Json* Get(const char* key) {
        used_.insert(key);
        if (!Has(key)) return nullptr;
        return &j_.at(key);
    }

    // An integer is accepted and written out, so 42 becomes "42". A fractional number, a boolean,
    // a list or an object fails. Fail is [[noreturn]], so no return is needed after it.
    std::string Text(const char* key, std::string fallback = {}) {
        const Json* v = Get(key);
        if (!v) return fallback;
        if (v->is_string()) return v->get<std::string>();
        if (v->is_number_integer()) return std::to_string(v->get<int64_t>());
        Fail(std::string(key) + " must be a text");
    }
    // The key must be present and not null, but an empty string "" passes and is returned as it
    // is.
    std::string RequiredText(const char* key) {
        if (!Has(key)) Fail(std::string(key) + " is missing");
        return Text(key);
    }
    // A boolean reads as 1 or 0. The unsigned test comes first, so a value such as 3000000000,
    // which JSON holds as unsigned, is refused before any signed conversion.
    int64_t Int(const char* key, int64_t fallback) {
        const Json* v = Get(key);
        if (!v) return fallback;
        if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
        // Every whole number of a seed is stored in 32 bits.
        if (!v->is_number_integer() || (v->is_number_unsigned() && v->get<uint64_t>() > INT32_MAX) ||
            v->get<int64_t>() < INT32_MIN || v->get<int64_t>() > INT32_MAX)
            Fail(std::string(key) + " must be a whole number from -2147483648 to 2147483647");
        // The value is known to fit in 32 bits here, so the int32_t casts that callers make keep
        // it unchanged.
        return v->get<int64_t>();
    }
    // An optional number: Empty when the key is absent (the backend then has no value).
    Variant OptionalInt(const char* key) {
        // Has does not mark keys, so the key is marked here. Without this, an explicit null would
        // be reported by Done as an unknown key.
        if (!Has(key)) {
            used_.insert(key);
            return Variant();
        }
        // Has is true here, so the fallback 0 is never used. A present value goes through the same
        // 32-bit check as Int.
        return Variant(static_cast<int32_t>(Int(key, 0)));
    }
    // Accepts both integer and fractional JSON numbers. An absent or null key gives the fallback.
    double Real(const char* key, double fallback) {
        const Json* v = Get(key);
        if (!v) return fallback;
        if (!v->is_number()) Fail(std::string(key) + " must be a number");
        return v->get<double>();
    }
    // A quantity, duration or amount of a budget line, as the ERP holds one: below kLargestQuantity
    // either way (a return or a credit is negative).
    double Quantity(const char* key) {
        // An absent key reads as 0. Both bounds are strict, and the negated form refuses anything
        // that does not compare inside them.
        const double value = Real(key, 0);
        if (!(value > -kLargestQuantity && value < kLargestQuantity))
            Fail(std::string(key) + " must be a number above -1000000000000000 and below 1000000000000000");
        return value;
    }
    // An absent key reads as 0. Both 0 and 100 themselves are accepted.
    double Percent(const char* key) {
        const double value = Real(key, 0);
        if (!(value >= 0 && value <= 100)) Fail(std::string(key) + " must be a percentage from 0 to 100");
        return value;
    }
    // "YYYY-MM-DD[ hh:mm[:ss]]" (or a 14-digit stamp) as a stamp; Empty when absent or "".
    Variant Stamp(const char* key) {
        // Goes through Text, so a 14-digit JSON integer is read in its written-out form. An absent
        // key or "" gives Empty rather than a failure.
        std::string text = Text(key);
        if (text.empty()) return Variant();
        // The time parts start at 0, so the 10-character date form means midnight and the
        // 16-character form means second 0.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        // tail catches a field that is shorter than its width. Because the length is fixed, a
        // field that sscanf reads short leaves a character over, %c then matches it, and the count
        // comes out one higher than expected, so the text is refused.
        char tail = 0;
        bool ok = false;
        // Only an all-digit text of exactly 14 characters takes this branch. It is read as six
        // fixed-width fields with no separators.
        if (text.size() == 14 && text.find_first_not_of("0123456789") == std::string::npos)
            ok = std::sscanf(text.c_str(), "%4d%2d%2d%2d%2d%2d", &y, &mo, &d, &h, &mi, &s) == 6;
        else if (text.size() == 10)
            ok = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) == 3;
        else if (text.size() == 16)
            ok = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d%c", &y, &mo, &d, &h, &mi, &tail) == 5;
        else if (text.size() == 19)
            ok = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) == 6;
        // Hour 24 is allowed only as exactly 24:00:00. Minutes and seconds above 59 are refused,
        // and so is any length other than 10, 14, 16 or 19, because ok stays false.
        if (!ok || !ValidDate(y, mo, d) || h > 24 || mi > 59 || s > 59 || (h == 24 && (mi || s)))
            Fail(std::string(key) + " is no time: \"" + text + "\"");
        // Every form is rewritten as the zero-padded 14-digit YYYYMMDDhhmmss. This fixed width
        // lets Projects compare two stamps as plain text.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", y, mo, d, h, mi, s);
        return Variant(std::string(buf));
    }
    // The text is checked but returned unchanged as YYYY-MM-DD, not turned into a stamp. An absent
    // key or "" returns "".
    std::string IsoDate(const char* key) {
        std::string text = Text(key);
        if (text.empty()) return text;
        int y = 0, mo = 0, d = 0;
        char tail = 0;
        if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &mo, &d, &tail) != 3 ||
            !ValidDate(y, mo, d))
            Fail(std::string(key) + " is no date (YYYY-MM-DD): \"" + text + "\"");
        return text;
    }
    // A list of objects, each read by `each(reader, index)`.
    template <class F> void List(const char* key, F each) {
        const Json* v = Get(key);
        // A list that is absent or null runs no callback at all.
        if (!v) return;
        if (!v->is_array()) Fail(std::string(key) + " must be a list");
        for (size_t i = 0; i < v->size(); ++i) {
            Reader item(v->at(i), PathOf(key) + "[" + std::to_string(i) + "]", source_);
            // Callers use the zero-based index as the sort column or as a line number.
            each(item, static_cast<int32_t>(i));
            // Runs after the callback has read what it needs, so each list element is checked for
            // unknown keys on its own.
            item.Done();
        }
    }
    // Must be called after every read of the object. A key that was only tested with Has, and
    // never read, still counts as unknown.
    void Done() const {
        for (const auto& [key, value] : j_.items())
            if (!used_.count(key)) Fail("unknown key \"" + key + "\"");
    }

private:
    // Years below 1000, month 0 or 13 and day 0 are refused outright. A larger day is accepted
    // only if the date built from the parts still falls in month m.
    static bool ValidDate(int y, int m, int d) {
        if (y < 1000 || m < 1 || m > 12 || d < 1) return false;
        return platform::automation::Date::FromParts(y, m, d).Month() == m;
    }
    // This is a reference, so a Reader must not outlive the JSON it reads.
    const Json& j_;
    std::string path_;
    std::string source_;
    // Holds every key passed to Get, or marked by OptionalInt, for Done to compare against the
    // object.
    std::set<std::string> used_;
};

// Maps a budget line's costType to the kind under which its cost object is stored. The numbering
// differs from the order of the kinds set in CostObjects. Any other number gives "", and
// BudgetLines refuses that.
std::string CostObjectKind(int costType) {
    switch (costType) {
    case 1: return "MAT";
    case 2: return "LAB";
    case 3: return "EQP";
    case 4: return "SUB";
    case 5: return "SUN";
    }
    return "";
}

// True when the query yields a value. Used as a row-exists test with "SELECT 1".
bool Exists(Database& db, const std::string& sql, const std::vector<Variant>& values) {
    return !db.Scalar(sql, values).IsEmpty();
}

// Called once for the top level with project "" (cost objects shared by all projects) and once per
// project with its id. BudgetLines looks a line's cost object up under one of these two.
void CostObjects(Database& db, Reader& r, const char* key, const std::string& project) {
    r.List(key, [&](Reader& c, int32_t i) {
        std::string kind = c.RequiredText("kind");
        // A function-local static, so the set is built once and then reused by every call.
        static const std::set<std::string> kinds = {"MAT", "LAB", "SUB", "SUN", "EQP"};
        if (!kinds.count(kind)) c.Fail("kind must be one of MAT LAB SUB SUN EQP");
        db.Run("INSERT INTO cost_object(kind, project_id, code, description, unit, cost_price, cost_rate, "
               "calendar, available_units, sort) VALUES (?,?,?,?,?,?,?,?,?,?)",
               {kind, project, c.RequiredText("code"), c.Text("description"), c.Text("unit"),
                c.Real("costPrice", 0), c.Real("costRate", 0), c.Text("calendar"),
                c.Real("availableUnits", 0), i});
    });
}

// Beyond its length and the signs the ERP keeps for its own use, a charge-element id holds what a
// user can type and read back in a fixed-width field: capitals and digits and other signs, no lower-case
// letter (the plan and the ERP's dialogs write ids in capitals), no quote, no ";" and no tab or other
// control character.
constexpr const char* kIdSigns = ", and no lower-case letter, quote, \";\", tab or other control character";

// Each byte is cast to unsigned char first, so bytes from 0x80 upward count as allowed signs.
// Bytes below 0x20, DEL, the letters a to z, both quotes and ";" are refused.
bool HasRefusedSign(const std::string& id) {
    return std::any_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f || (u >= 'a' && u <= 'z') || c == '"' || c == '\'' || c == ';';
    });
}

// The id as the message shows it: quoted, with a tab or control character written out.
std::string ShownId(const std::string& id) {
    // Dumping a JSON string adds the quotes and escapes control characters, so an id holding a tab
    // is shown with \t written out.
    return Json(id).dump();
}

// Parents and linked elements must come earlier in the list, so every reference names a row
// already inserted and the seed cannot build a cycle. firstRoot receives the first element without
// a parent, unless the caller passes it in already set.
void ChargeElements(Database& db, Reader& plan, const std::string& project, const std::string& planId,
                    std::string& firstRoot) {
    // Holds the full ids, trailing blanks included, so a parent or linked reference must match an
    // earlier id exactly.
    std::set<std::string> seen;
    plan.List("chargeElements", [&](Reader& c, int32_t i) {
        std::string id = c.RequiredText("id");
        // Strips only trailing blanks before the length check, so "AB  " counts as 2 characters
        // and is stored with its blanks. For an all-blank id, find_last_not_of gives npos, npos +
        // 1 wraps to 0, bare is empty, and the id is refused.
        std::string bare = id.substr(0, id.find_last_not_of(' ') + 1);
        if (bare.empty() || bare.size() > 8 || id.find_first_of("._") != std::string::npos)
            c.Fail("a charge element id has 1 to 8 characters and no \".\" or \"_\"");
        if (HasRefusedSign(id))
            c.Fail("the charge element id " + ShownId(id) + " is refused: a charge element id has 1 to 8 characters "
                   "and no \".\" or \"_\"" + kIdSigns);
        // The default 0 is out of range, so a missing type fails.
        int64_t type = c.Int("type", 0);
        if (type < 1 || type > 5) c.Fail("type must be 1 to 5");
        std::string parent = c.Text("parent"), linked = c.Text("linked");
        if (!parent.empty() && !seen.count(parent)) c.Fail("the parent " + parent + " must come before it");
        if (!linked.empty() && !seen.count(linked))
            c.Fail("the linked element " + linked + " must come before it");
        // Keeps only the first root. Projects passes a fresh string for each plan, so each plan
        // gets its own first root.
        if (parent.empty() && firstRoot.empty()) firstRoot = id;
        seen.insert(id);
        // Absent stamps go in as Empty values. connectable defaults to 1, and the list index
        // becomes sort.
        db.Run("INSERT INTO charge_element(project_id, plan_id, ce_id, description, ce_type, parent_ce_id, "
               "linked_ce_id, obs_element_id, connectable, sched_start_ts, sched_finish_ts, actual_start_ts, "
               "actual_finish_ts, percent_complete, derived_from_sce, ev_as_milestone, has_costs, sort) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
               {project, planId, id, c.Text("description"), static_cast<int32_t>(type), parent, linked,
                c.Text("obs"), static_cast<int32_t>(c.Int("connectable", 1)), c.Stamp("start"),
                c.Stamp("finish"), c.Stamp("actualStart"), c.Stamp("actualFinish"),
                c.Percent("percentComplete"), c.Text("derivedFrom"),
                static_cast<int32_t>(c.Int("evAsMilestone", 0)), static_cast<int32_t>(c.Int("hasCosts", 0)),
                i});
    });
}

// Runs after ChargeElements for the same plan, because each line must name an element already in
// the database. lastSeq holds, per element, the highest sequence number seen so far.
void BudgetLines(Database& db, Reader& plan, const std::string& project, const std::string& planId) {
    std::map<std::string, int32_t> lastSeq;
    plan.List("budgetLines", [&](Reader& b, int32_t) {
        std::string ce = b.RequiredText("chargeElement");
        if (!Exists(db, "SELECT 1 FROM charge_element WHERE project_id = ? AND plan_id = ? AND ce_id = ?",
                    {project, planId, ce}))
            b.Fail("the charge element " + ce + " is not in the plan");
        int costType = static_cast<int>(b.Int("costType", 0));
        std::string kind = CostObjectKind(costType);
        if (kind.empty()) b.Fail("costType must be 1 to 5");
        // A missing seq takes the highest number so far plus 1. The map starts each element at 0,
        // so its first line gets 1. For example, seq absent, 5, 2, absent gives 1, 5, 2, 6.
        // Duplicate numbers are not checked here.
        int32_t seq = static_cast<int32_t>(b.Int("seq", lastSeq[ce] + 1));
        // std::max keeps an explicit lower seq from moving the counter back.
        lastSeq[ce] = std::max(lastSeq[ce], seq);
        std::string code = b.RequiredText("costObject");
        std::string owner = b.Text("costObjectProject");
        // An empty owner means a shared cost object, stored under project "". Any other owner must
        // be the line's own project.
        if (!owner.empty() && owner != project) b.Fail("costObjectProject must be the line's own project");
        // The lookup checks that the cost object exists and also supplies the default unit for the
        // line.
        Variant unit =
            db.Scalar("SELECT unit FROM cost_object WHERE kind = ? AND project_id = ? AND code = ?",
                      {kind, owner, code});
        if (unit.IsEmpty()) b.Fail("there is no " + kind + " cost object " + code);
        std::string employee = b.Text("employee"), tradeGroup = b.Text("tradeGroup");
        if (!employee.empty() && !Exists(db, "SELECT 1 FROM employee WHERE code = ?", {employee}))
            b.Fail("there is no employee " + employee);
        if (!tradeGroup.empty() && !Exists(db, "SELECT 1 FROM trade_group WHERE code = ?", {tradeGroup}))
            b.Fail("there is no trade group " + tradeGroup);
        // Defaults to 2 (waiting) when the key is absent.
        int64_t link = b.Int("scheduleLink", 2);
        if (link < 1 || link > 3) b.Fail("scheduleLink must be 1 (no link), 2 (waiting) or 3 (linked)");
        db.Run(
            "INSERT INTO budget_line(project_id, plan_id, ce_id, cost_type, seq_no, cost_object, "
            "cost_object_project, reference_type, employee, trade_group, unit, quantity, required_quantity, "
            "net_quantity, duration, required_duration, cost_amount, start_ts, finish_ts, schedule_link, "
            "external_schedule, refuse_message) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
            {project,
             planId,
             ce,
             costType,
             seq,
             code,
             owner,
             owner.empty() ? 2 : 1,
             employee,
             tradeGroup,
             b.Text("unit", platform::automation::CStr(unit)),
             b.Quantity("quantity"),
             b.Quantity("requiredQuantity"),
             b.Quantity("netQuantity"),
             b.Quantity("duration"),
             b.Quantity("requiredDuration"),
             b.Quantity("costAmount"),
             b.Stamp("start"),
             b.Stamp("finish"),
             static_cast<int32_t>(link),
             b.Text("externalSchedule"),
             b.Text("refuseMessage")});
    });
}

// Needs the company number that LoadSeed read before calling it. For each project this runs, in
// order: insert the project, add its cost objects and baselines, then handle each plan (elements,
// default top element, budget lines, links), and finally set a default leading plan.
void Projects(Database& db, Reader& seed, int32_t company, SeedResult& result) {
    seed.List("projects", [&](Reader& p, int32_t i) {
        std::string id = p.RequiredText("id");
        if (id.find_first_of(".#") != std::string::npos) p.Fail("a project id has no \".\" or \"#\"");
        // Any project fails here when the seed gave no company, because companyNumber stays 0.
        if (company == 0) p.Fail("projects need a company");
        std::string leading = p.Text("leadingPlan");
        // Stamps are read here for the order check, and again in the insert. Reading a key twice
        // is harmless to Done.
        const Variant start = p.Stamp("start"), finish = p.Stamp("finish");
        // Stamps of fixed width compare as their texts do.
        if (!start.IsEmpty() && !finish.IsEmpty() && platform::automation::CStr(start) > platform::automation::CStr(finish))
            p.Fail("the project " + id + " starts (" + p.Text("start") + ") after it finishes (" + p.Text("finish") +
                   ")");
        // The leading plan is inserted as given, possibly "", and filled in at the end if it is
        // empty.
        db.Run("INSERT INTO project(project_id, company_number, description, start_ts, finish_ts, "
               "leading_plan_id, "
               "obs_id, budget_type_pb, budget_type_pc, sort) VALUES (?,?,?,?,?,?,?,?,?,?)",
               {id, company, p.Text("description"), p.Stamp("start"), p.Stamp("finish"), leading,
                p.Text("obs"), static_cast<int32_t>(p.Int("budgetTypeProjectBudget", 1)),
                static_cast<int32_t>(p.Int("budgetTypeProjectControl", 1)), i});
        // Counts every project inserted, so the result reports how many the seed held.
        ++result.projects;
        // Cost objects are inserted before the plans, so BudgetLines finds the project's own cost
        // objects.
        CostObjects(db, p, "costObjects", id);
        p.List("baselines", [&](Reader& b, int32_t) {
            // A missing status defaults to 1. The baseline id defaults to 0 when it is absent.
            int64_t status = b.Int("status", 1);
            if (status != 1 && status != 2) b.Fail("status must be 1 (free) or 2 (approved)");
            db.Run("INSERT INTO baseline(project_id, baseline_id, description, status, derived_from, "
                   "changed_ts) "
                   "VALUES (?,?,?,?,?,?)",
                   {id, static_cast<int32_t>(b.Int("id", 0)), b.Text("description"),
                    static_cast<int32_t>(status), static_cast<int32_t>(b.Int("derivedFrom", 0)),
                    b.Stamp("changed")});
        });
        std::string firstPlan;
        p.List("plans", [&](Reader& plan, int32_t j) {
            std::string planId = plan.RequiredText("id");
            // Remembers the first plan in list order, which becomes the leading plan when none was
            // given.
            if (firstPlan.empty()) firstPlan = planId;
            std::string top = plan.Text("topChargeElement");
            // top may be "". It is then filled with the plan's first root element, if the plan has
            // one.
            db.Run("INSERT INTO plan(project_id, plan_id, description, top_ce_id, sort) VALUES (?,?,?,?,?)",
                   {id, planId, plan.Text("description"), top, j});
            std::string firstRoot;
            ChargeElements(db, plan, id, planId, firstRoot);
            if (top.empty() && !firstRoot.empty())
                db.Run("UPDATE plan SET top_ce_id = ? WHERE project_id = ? AND plan_id = ?",
                       {firstRoot, id, planId});
            // Must follow ChargeElements, because each budget line is checked against the elements
            // already inserted.
            BudgetLines(db, plan, id, planId);
            // node is not checked against the elements. ApplyChange treats an empty node as a link
            // of the whole plan.
            plan.List("links", [&](Reader& l, int32_t) {
                db.Run("INSERT INTO external_schedule_link(project_id, plan_id, ce_id, ownership, "
                       "external_schedule) "
                       "VALUES (?,?,?,?,?)",
                       {id, planId, l.Text("node"), static_cast<int32_t>(l.Int("ownership", 0)),
                        l.RequiredText("externalSchedule")});
            });
        });
        // Runs after all plans of the project have been read, so firstPlan is final here.
        if (leading.empty() && !firstPlan.empty())
            db.Run("UPDATE project SET leading_plan_id = ? WHERE project_id = ?", {firstPlan, id});
    });
}

// Standard weeks are inserted before calendars. Lines are numbered from 1 (n + 1) within each
// week, and a day is a single digit from "1" (Sunday) to "7".
void Calendars(Database& db, Reader& seed) {
    seed.List("standardWeeks", [&](Reader& w, int32_t) {
        std::string type = w.Text("availabilityType");
        w.List("lines", [&](Reader& l, int32_t n) {
            std::string day = l.RequiredText("day");
            if (day.size() != 1 || day[0] < '1' || day[0] > '7')
                l.Fail("day must be \"1\" (Sunday) to \"7\"");
            db.Run("INSERT INTO standard_calendar_line(availability_type, line_no, day_name, start_time, "
                   "end_time) "
                   "VALUES (?,?,?,?,?)",
                   {type, n + 1, day, static_cast<int32_t>(l.Int("start", 0)),
                    static_cast<int32_t>(l.Int("end", 0))});
        });
    });
    // A parent calendar must appear earlier in the list, so every parent code names a calendar
    // already inserted.
    std::set<std::string> seen;
    seed.List("calendars", [&](Reader& c, int32_t i) {
        std::string code = c.RequiredText("code"), type = c.Text("availabilityType"),
                    parent = c.Text("parent");
        if (!parent.empty() && !seen.count(parent))
            c.Fail("the parent calendar " + parent + " must come before it");
        seen.insert(code);
        // The start and end dates are stored in YYYY-MM-DD form, not as stamps. An empty text
        // stores "".
        db.Run("INSERT INTO calendar(code, availability_type, start_date, end_date, parent_code, sort) "
               "VALUES (?,?,?,?,?,?)",
               {code, type, c.IsoDate("start"), c.IsoDate("end"), parent, i});
        // Exception lines are numbered from 1 within each calendar. working defaults to 0.
        c.List("exceptions", [&](Reader& e, int32_t n) {
            db.Run("INSERT INTO calendar_exception_line(calendar_code, availability_type, line_no, date, "
                   "start_time, "
                   "end_time, working) VALUES (?,?,?,?,?,?,?)",
                   {code, type, n + 1, e.IsoDate("date"), static_cast<int32_t>(e.Int("start", 0)),
                    static_cast<int32_t>(e.Int("end", 0)), static_cast<int32_t>(e.Int("working", 0))});
        });
        // Each actual line carries its own availability type in addition to the calendar's type.
        c.List("actualLines", [&](Reader& a, int32_t n) {
            db.Run("INSERT INTO actual_calendar_line(calendar_code, availability_type, line_no, "
                   "line_availability_type, "
                   "start_date, end_date, start_time, end_time) VALUES (?,?,?,?,?,?,?,?)",
                   {code, type, n + 1, a.Text("availabilityType"), a.IsoDate("start"), a.IsoDate("end"),
                    static_cast<int32_t>(a.Int("startTime", 0)), static_cast<int32_t>(a.Int("endTime", 0))});
        });
    });
}

} // namespace

// The root Reader has an empty path, so top-level messages read "source: what", or "seed: what"
// when there is no source.
SeedResult LoadSeed(Database& db, const Json& seed, const std::string& source) {
    SeedResult result;
    Reader r(seed, "", source);
    // The format tag is optional, but when it is present it must match the expected tag.
    if (r.Has("seed") && r.Text("seed") != "kova-erp") r.Fail("this is no kova-erp seed");
    // Has does not mark keys, so this Get makes Done accept the tag.
    r.Get("seed");
    // A missing version counts as 1.
    if (r.Int("version", 1) != 1) r.Fail("only version 1 of the seed format is known");
    // Only DatabaseError is caught below. A SeedError from a Reader passes through as it is. Any
    // throw leaves before Commit, so this function commits none of the rows.
    try {
        Database::Transaction tx(db);
        // The statement has no WHERE clause, so it sets the release on every row already in
        // erp_release.
        if (r.Has("release")) db.Run("UPDATE erp_release SET release_id = ?", {r.Text("release")});
        r.Get("release");
        // The company gets its own Reader with the path "company". It is not read through List, so
        // Done is called by hand.
        if (const Json* company = r.Get("company")) {
            Reader c(*company, "company", source);
            result.companyNumber = static_cast<int32_t>(c.Int("number", 0));
            // A number of 0 is taken as missing. Later sections use 0 to mean that there is no
            // company.
            if (result.companyNumber == 0) c.Fail("number is missing");
            db.Run("INSERT INTO company(company_number, name) VALUES (?, ?)",
                   {result.companyNumber, c.Text("name")});
            c.Done();
        }
        if (const Json* params = r.Get("planningParameters")) {
            Reader p(*params, "planningParameters", source);
            // Depends on the company block above, so a seed with planning parameters must also
            // name its company.
            if (result.companyNumber == 0) p.Fail("planning parameters need a company");
            db.Run(
                "INSERT INTO planning_parameters(company_number, transfer_equipment, transfer_trade_groups, "
                "transfer_employees, transfer_labor, transfer_subcontracting, transfer_sundry, "
                "transfer_material, "
                "date_type_for_scheduling, currency, default_availability_type) VALUES "
                "(?,?,?,?,?,?,?,?,?,?,?)",
                {result.companyNumber, p.OptionalInt("transferEquipment"),
                 p.OptionalInt("transferTradeGroups"), p.OptionalInt("transferEmployees"),
                 p.OptionalInt("transferLabor"), p.OptionalInt("transferSubcontracting"),
                 p.OptionalInt("transferSundry"), p.OptionalInt("transferMaterial"),
                 p.OptionalInt("dateTypeForScheduling"), p.Text("currency"),
                 p.Text("defaultAvailabilityType")});
            p.Done();
        }
        r.List("availabilityTypes", [&](Reader& a, int32_t i) {
            db.Run("INSERT INTO availability_type(code, description, sort) VALUES (?,?,?)",
                   {a.RequiredText("code"), a.Text("description"), i});
        });
        // An OBS parent must come earlier in the list, the same ordering rule as for calendars and
        // charge elements.
        std::set<std::string> obsSeen;
        r.List("obs", [&](Reader& o, int32_t i) {
            std::string id = o.RequiredText("id"), parent = o.Text("parent");
            if (!parent.empty() && !obsSeen.count(parent))
                o.Fail("the parent " + parent + " must come before it");
            obsSeen.insert(id);
            db.Run("INSERT INTO obs_element(element_id, parent_id, description, sort) VALUES (?,?,?,?)",
                   {id, parent, o.Text("description"), i});
        });
        // type is stored as text and is not checked against the 1-to-5 range used for charge
        // elements.
        r.List("standardChargeElements", [&](Reader& s, int32_t i) {
            db.Run("INSERT INTO standard_charge_element(code, description, ce_type, sort) VALUES (?,?,?,?)",
                   {s.RequiredText("code"), s.Text("description"), s.Text("type"), i});
        });
        // Shared cost objects go in under project "". A budget line reaches them with an empty
        // costObjectProject.
        CostObjects(db, r, "costObjects", "");
        // Employees and trade groups are inserted before Projects, because BudgetLines checks its
        // employee and tradeGroup against these tables.
        r.List("employees", [&](Reader& e, int32_t i) {
            db.Run("INSERT INTO employee(code, name, department, calendar_code, email, sort) VALUES "
                   "(?,?,?,?,?,?)",
                   {e.RequiredText("code"), e.Text("name"), e.Text("department"), e.Text("calendar"),
                    e.Text("email"), i});
        });
        r.List("tradeGroups", [&](Reader& t, int32_t i) {
            db.Run(
                "INSERT INTO trade_group(code, description, calendar, cost_rate, number_of_employees, sort) "
                "VALUES (?,?,?,?,?,?)",
                {t.RequiredText("code"), t.Text("description"), t.Text("calendar"), t.Real("costRate", 0),
                 t.Real("numberOfEmployees", 0), i});
        });
        Calendars(db, r);
        // Runs last among the sections, because it relies on the company, the cost objects, the
        // employees and the trade groups being present.
        Projects(db, r, result.companyNumber, result);
        // Checks the top-level keys only after every section has been read, and still inside the
        // transaction, so an unknown key keeps anything from being committed.
        r.Done();
        tx.Commit();
    } catch (const DatabaseError& e) {
        // The backend's message is kept, with the source name in front when there is one.
        throw SeedError((source.empty() ? "" : source + ": ") + "the backend refused the seed: " + e.what());
    }
    return result;
}

namespace {

// Both a file that cannot be opened and a parse error become a SeedError that names the file.
Json ReadJsonFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw SeedError("cannot read " + file.string());
    try {
        return Json::parse(in);
    } catch (const Json::exception& e) {
        throw SeedError(file.string() + ": " + e.what());
    }
}

// Checks for the id within one plan of one project.
bool ElementExists(Database& db, const std::string& project, const std::string& plan, const std::string& id) {
    return Exists(db, "SELECT 1 FROM charge_element WHERE project_id = ? AND plan_id = ? AND ce_id = ?",
                  {project, plan, id});
}

// The element and every element below it (by parent, or a milestone by the element it is linked to).
std::vector<std::string> SubtreeOf(Database& db, const std::string& project, const std::string& plan,
                                   const std::string& id) {
    // out serves as a breadth-first queue: each pass adds the children and linked milestones of
    // out[i]. The find check keeps an id from being added twice, so the loop ends even if the rows
    // form a cycle. For example, if A is the parent of B and C is linked to B, the result is [A,
    // B, C].
    std::vector<std::string> out{id};
    for (size_t i = 0; i < out.size(); ++i) {
        Statement st = db.Prepare("SELECT ce_id FROM charge_element WHERE project_id = ? AND plan_id = ? AND "
                                  "(parent_ce_id = ? OR linked_ce_id = ?) ORDER BY sort, ce_id");
        st.Bind(1, project);
        st.Bind(2, plan);
        st.Bind(3, out[i]);
        st.Bind(4, out[i]);
        while (st.Step())
            if (std::find(out.begin(), out.end(), st.Text(0)) == out.end()) out.push_back(st.Text(0));
    }
    return out;
}

// The fields a change may set, as column and value; only the keys present.
std::vector<std::pair<std::string, Variant>> ElementFields(Database& db, Reader& c, const std::string& project,
                                                           const std::string& plan, const std::string& id) {
    // Each key is read only when present, so a change touches just the columns it names.
    std::vector<std::pair<std::string, Variant>> fields;
    if (c.Has("description")) fields.emplace_back("description", c.Text("description"));
    if (c.Has("type")) {
        int64_t type = c.Int("type", 0);
        if (type < 1 || type > 5) c.Fail("type must be 1 to 5");
        fields.emplace_back("ce_type", static_cast<int32_t>(type));
    }
    // An empty text clears the reference. A non-empty one must name an existing element of the
    // same plan.
    for (const char* key : {"parent", "linked"}) {
        if (!c.Has(key)) continue;
        std::string other = c.Text(key);
        if (!other.empty() && !ElementExists(db, project, plan, other))
            c.Fail(std::string("there is no element ") + other + " for " + key);
        // An empty id (from add) skips this test. Otherwise the new parent or link may not be the
        // element itself or anything below it; SubtreeOf starts with id, so id itself is refused
        // too.
        if (!id.empty()) {
            std::vector<std::string> below = SubtreeOf(db, project, plan, id);
            if (std::find(below.begin(), below.end(), other) != below.end())
                c.Fail(std::string(key) + " " + other + " lies below " + id);
        }
        fields.emplace_back(std::string(key) == "parent" ? "parent_ce_id" : "linked_ce_id", other);
    }
    if (c.Has("obs")) fields.emplace_back("obs_element_id", c.Text("obs"));
    if (c.Has("connectable")) fields.emplace_back("connectable", static_cast<int32_t>(c.Int("connectable", 1)));
    if (c.Has("start")) fields.emplace_back("sched_start_ts", c.Stamp("start"));
    if (c.Has("finish")) fields.emplace_back("sched_finish_ts", c.Stamp("finish"));
    if (c.Has("actualStart")) fields.emplace_back("actual_start_ts", c.Stamp("actualStart"));
    if (c.Has("actualFinish")) fields.emplace_back("actual_finish_ts", c.Stamp("actualFinish"));
    if (c.Has("percentComplete")) fields.emplace_back("percent_complete", c.Percent("percentComplete"));
    return fields;
}

// Dispatches on op and returns one line describing what was done. Every key is read through c, so
// the List in ApplyChangeSet refuses unknown keys in each change.
std::string ApplyChange(Database& db, Reader& c, const std::string& project, const std::string& plan) {
    const std::string op = c.RequiredText("op");
    // node may be "", and then the link stored with an empty ce_id is changed. A missing ownership
    // defaults to -1 and fails the range check.
    if (op == "ownership") {
        std::string node = c.Text("node");
        int64_t ownership = c.Int("ownership", -1);
        if (ownership < 0 || ownership > 4) c.Fail("ownership must be 0 to 4");
        // The returned count of changed rows is what shows whether the link exists.
        if (db.Run("UPDATE external_schedule_link SET ownership = ? WHERE project_id = ? AND plan_id = ? AND "
                   "ce_id = ?",
                   {static_cast<int32_t>(ownership), project, plan, node}) == 0)
            c.Fail("there is no schedule link of node \"" + node + "\"");
        return "ownership of the link of " + (node.empty() ? std::string("the plan") : node) + " set to " +
               std::to_string(ownership);
    }
    if (op == "changeLine" || op == "removeLine") {
        // One budget line of an element, by its sequence number.
        const std::string ce = c.RequiredText("ce");
        // A missing line number reads as 0, and then the existence check decides whether such a
        // line is there.
        const int32_t seq = static_cast<int32_t>(c.Int("line", 0));
        const std::string line = ce + " line " + std::to_string(seq);
        const std::vector<Variant> keys{project, plan, ce, seq};
        const char* where = " WHERE project_id = ? AND plan_id = ? AND ce_id = ? AND seq_no = ?";
        // Checked first, so both changeLine and removeLine fail on a line that is not there.
        if (!Exists(db, std::string("SELECT 1 FROM budget_line") + where, keys)) c.Fail("there is no budget line " + line);
        if (op == "removeLine") {
            db.Run(std::string("DELETE FROM budget_line") + where, keys);
            return "removed " + line;
        }
        std::vector<std::pair<std::string, Variant>> fields;
        // The column names come only from these fixed pairs, never from the change's text.
        for (const auto& [key, column] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"quantity", "quantity"}, {"requiredQuantity", "required_quantity"},
                 {"netQuantity", "net_quantity"}, {"duration", "duration"},
                 {"requiredDuration", "required_duration"}, {"costAmount", "cost_amount"}})
            if (c.Has(key))
                fields.emplace_back(column, c.Quantity(key));
        if (c.Has("unit")) fields.emplace_back("unit", c.Text("unit"));
        if (c.Has("start")) fields.emplace_back("start_ts", c.Stamp("start"));
        if (c.Has("finish")) fields.emplace_back("finish_ts", c.Stamp("finish"));
        // A changeLine that names no field fails rather than reporting an empty change.
        if (fields.empty()) c.Fail("the change sets nothing");
        std::string names;
        // One UPDATE per column, with the new value bound before the four key values that the
        // WHERE clause expects.
        for (const auto& [column, value] : fields) {
            std::vector<Variant> values{value};
            values.insert(values.end(), keys.begin(), keys.end());
            db.Run("UPDATE budget_line SET " + column + " = ?" + where, values);
            names += (names.empty() ? "" : ", ") + column;
        }
        return "changed " + line + " (" + names + ")";
    }
    // Needed by add, remove and change. An unknown op without an id therefore fails here, before
    // the op message is reached.
    const std::string id = c.RequiredText("id");
    if (op == "add") {
        // Stricter than the seed's check: blanks are refused anywhere in the id, with no trimming
        // of trailing blanks.
        if (id.empty() || id.size() > 8 || id.find_first_of("._ ") != std::string::npos || HasRefusedSign(id))
            c.Fail("the charge element id " + ShownId(id) + " is refused: a charge element id has 1 to 8 characters "
                   "and no \".\", \"_\" or blank" + kIdSigns);
        if (ElementExists(db, project, plan, id)) c.Fail("the element " + id + " exists already");
        // The insert below uses type 1 as a placeholder; ElementFields then sets the given type.
        if (!c.Has("type")) c.Fail("type is missing");
        // The new element goes after all the others in the plan. In a plan without elements,
        // COALESCE makes sort 1.
        int32_t sort = CLng(db.Scalar(
            "SELECT COALESCE(MAX(sort), 0) + 1 FROM charge_element WHERE project_id = ? AND plan_id = ?",
            {project, plan}));
        db.Run("INSERT INTO charge_element(project_id, plan_id, ce_id, ce_type, sort) VALUES (?,?,?,1,?)",
               {project, plan, id, sort});
        // Passes an empty id so that ElementFields skips the subtree test, since a new element has
        // nothing below it.
        for (const auto& [column, value] : ElementFields(db, c, project, plan, ""))
            db.Run("UPDATE charge_element SET " + column + " = ? WHERE project_id = ? AND plan_id = ? AND ce_id = ?",
                   {value, project, plan, id});
        return "added " + id;
    }
    // remove and change need an existing element. An unknown op also passes through here before
    // its own failure.
    if (!ElementExists(db, project, plan, id)) c.Fail("there is no element " + id);
    if (op == "remove") {
        // Removes the element, its descendants and the milestones linked below it, deleting each
        // one's budget lines before the element itself.
        std::vector<std::string> gone = SubtreeOf(db, project, plan, id);
        for (const std::string& e : gone) {
            db.Run("DELETE FROM budget_line WHERE project_id = ? AND plan_id = ? AND ce_id = ?", {project, plan, e});
            db.Run("DELETE FROM charge_element WHERE project_id = ? AND plan_id = ? AND ce_id = ?",
                   {project, plan, e});
        }
        // Reports the count, e.g. "removed A (3 elements)" or "removed A (1 element)".
        return "removed " + id + " (" + std::to_string(gone.size()) + (gone.size() == 1 ? " element)" : " elements)");
    }
    if (op == "change") {
        auto fields = ElementFields(db, c, project, plan, id);
        if (fields.empty()) c.Fail("the change sets nothing");
        std::string names;
        for (const auto& [column, value] : fields) {
            db.Run("UPDATE charge_element SET " + column + " = ? WHERE project_id = ? AND plan_id = ? AND ce_id = ?",
                   {value, project, plan, id});
            names += (names.empty() ? "" : ", ") + column;
        }
        return "changed " + id + " (" + names + ")";
    }
    // Fail never returns, so the function needs no return after it.
    c.Fail("op must be add, remove, change, ownership, changeLine or removeLine");
}

} // namespace

// LoadSeed itself accepts an empty object. Only the file entry point refuses one.
SeedResult LoadSeedFile(Database& db, const std::filesystem::path& file) {
    Json seed = ReadJsonFile(file);
    // A seed file is written to fill a backend: one without anything in it is a mistake.
    if (seed.is_object() && seed.empty()) throw SeedError(file.string() + ": the seed holds nothing to load");
    return LoadSeed(db, seed, file.string());
}

// The plan is checked before the transaction opens. The changes then run in list order, each one
// seeing the rows left by the changes before it, and any failure throws before Commit. Unlike
// LoadSeed, a DatabaseError is not turned into a SeedError here.
std::vector<std::string> ApplyChangeSet(Database& db, const Json& changes, const std::string& source) {
    Reader r(changes, "", source);
    const std::string project = r.RequiredText("project");
    const std::string plan = r.RequiredText("plan");
    if (!Exists(db, "SELECT 1 FROM plan WHERE project_id = ? AND plan_id = ?", {project, plan}))
        r.Fail("there is no plan " + plan + " of project " + project);
    std::vector<std::string> done;
    Database::Transaction tx(db);
    r.List("changes", [&](Reader& c, int32_t) { done.push_back(ApplyChange(db, c, project, plan)); });
    // Checks the top-level keys after all changes have run but before Commit, so an unknown key
    // keeps any of them from being committed.
    r.Done();
    tx.Commit();
    return done;
}

// Reads and parses the file, then passes its name as the source for messages.
std::vector<std::string> ApplyChangeSetFile(Database& db, const std::filesystem::path& file) {
    return ApplyChangeSet(db, ReadJsonFile(file), file.string());
}

} // namespace platform::middleware
