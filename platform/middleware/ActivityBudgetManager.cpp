#include "platform/middleware/ActivityBudgetManager.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "platform/automation/Error.h"
#include "platform/middleware/AdapterConfig.h"
#include "platform/middleware/ConnectionPool.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/KovaItem.h"
#include "platform/middleware/Paging.h"
#include "platform/middleware/ProgIds.h"

namespace platform::middleware {

using namespace platform::automation;

namespace {

constexpr int kNoLink = 1, kWaiting = 2, kLinked = 3;

struct CostTypeNames {
    const char* word;             // "Material"
    const char* costObjectKind;   // the kind of its cost objects
    const char* costObjectGetter; // empty for material (its item code is encoded, see getItem)
    const char* costObjectSetter;
    const char* descriptionGetter;
    const char* costGetter;
    const char* unitGetter;
};

const CostTypeNames kTypes[5] = {
    {"Material", "MAT", "", "", "getItemDescription", "getMaterialCostPriceInSchedulingCurrency",
     "getRequiredUnit"},
    {"Labor", "LAB", "getLabor", "setLabor", "getLaborDescription", "getLaborCostAmountInSchedulingCurrency",
     "getUnit"},
    {"Equipment", "EQP", "getEquipment", "setEquipment", "getEquipmentDescription",
     "getEquipmentCostAmountInSchedulingCurrency", "getTimeUnit"},
    {"Subcontracting", "SUB", "getSubcontracting", "setSubcontracting", "getSubcontractingDescription",
     "getSubcontractingCostAmountInSchedulingCurrency", "getRequiredUnit"},
    {"Sundry", "SUN", "getSundryCost", "setSundryCost", "getSundryDescription",
     "getSundryCostAmountInSchedulingCurrency", "getRequiredUnit"},
};

const CostTypeNames& NamesOf(int costType) {
    return kTypes[costType - 1];
}

std::string Word(int costType) {
    return NamesOf(costType).word;
}

// The manager's calls of one cost type, spelled once: every call the manager answers is matched
// against them.
struct ManagerCallNames {
    std::string word, list, addList, showForScheduling, show, update;
    // The show for scheduling's answer: its class and getter, and those of the reference it holds.
    std::string resultClass, referenceGetter, referenceClass, lineGetter;
};

const ManagerCallNames& CallsOf(int costType) {
    static const std::array<ManagerCallNames, 5> calls = [] {
        std::array<ManagerCallNames, 5> out;
        for (int t = 1; t <= 5; ++t) {
            const std::string w = Word(t);
            out[t - 1] = {w,
                          "list" + w + "BudgetLineForScheduling",
                          "addList" + w + "BudgetLine",
                          "show" + w + "BudgetLineForScheduling",
                          "show" + w + "BudgetLine",
                          "update" + w + "BudgetLineForScheduling",
                          "ActivityBudget." + w + "BudgetLineResult",
                          "get" + w + "BudgetLineReference",
                          "ActivityBudget." + w + "BudgetLineReference",
                          "get" + w + "BudgetLine"};
        }
        return out;
    }();
    return calls[costType - 1];
}

using Names = std::vector<std::string>;
Names Maybe(const char* name) {
    return *name ? Names{name} : Names{};
}

EntityKind MakeKind(int t) {
    const CostTypeNames& n = NamesOf(t);
    Names none;
    Field quantity{"Quantity", "quantity", FieldType::Double, t == 2 ? Names{"getQuantity"} : none, none};
    Field required{"RequiredQuantity", "required_quantity", FieldType::Double,
                   t == 3 ? none : Names{"getRequiredQuantity"},
                   t == 3 ? none : Names{"setRequiredQuantity"}};
    Field duration{"Duration", "duration", FieldType::Double, t == 3 ? Names{"getDuration"} : none, none};
    Field requiredDuration{"RequiredDuration", "required_duration", FieldType::Double,
                           t == 3 ? Names{"getRequiredDuration"} : none,
                           t == 3 ? Names{"setRequiredDuration"} : none};
    return EntityKind{
        std::string("ActivityBudget.") + n.word + "BudgetLine",
        "budget_line",
        {
            {"ProjectID", "project_id", FieldType::Text, {"getProjectID"}, {"setProjectID"}, true},
            {"PlanID", "plan_id", FieldType::Text, {"getPlanID"}, {"setPlanID"}, true},
            {"ChargeElementID",
             "ce_id",
             FieldType::Text,
             {"getChargeElementID"},
             {"setChargeElementID"},
             true},
            {"SequenceNumber", "seq_no", FieldType::Long, {"getSequenceNumber"}, {"setSequenceNumber"}, true},
            {"CostType", "cost_type", FieldType::Long, none, none},
            {"CostObject", "cost_object", FieldType::Text, Maybe(n.costObjectGetter),
             Maybe(n.costObjectSetter)},
            {"CostObjectProject", "cost_object_project", FieldType::Text, none, none},
            {"ReferenceType", "reference_type", FieldType::Long, {"getReferenceTypeOfCostUnit"}, none},
            {"Employee", "employee", FieldType::Text, t == 2 ? Names{"getEmployee"} : none,
             t == 2 ? Names{"setEmployee"} : none},
            {"TradeGroup", "trade_group", FieldType::Text, t == 2 ? Names{"getTradeGroup"} : none,
             t == 2 ? Names{"setTradeGroup"} : none},
            {"Unit", "unit", FieldType::Text, {n.unitGetter}, t == 4 ? Names{"setRequiredUnit"} : none},
            quantity,
            required,
            {"NetQuantity", "net_quantity", FieldType::Double, none, none},
            duration,
            requiredDuration,
            {"CostAmount", "cost_amount", FieldType::Double, {n.costGetter}, none},
            {"Start", "start_ts", FieldType::Stamp, {"getRelatedStartDate"}, {"setRelatedStartDate"}},
            {"Finish", "finish_ts", FieldType::Stamp, {"getRelatedFinishDate"}, {"setRelatedFinishDate"}},
            {"ScheduleLink", "schedule_link", FieldType::Integer, {"getScheduleLink"}, {"setScheduleLink"}},
            {"ExternalSchedule",
             "external_schedule",
             FieldType::Text,
             {"getExternalSchedule"},
             {"setExternalSchedule"}},
            {"RefuseMessage", "refuse_message", FieldType::Text, none, none},
            // Not stored: answered from the cost object and the item code.
            {"Description", "", FieldType::Text, {n.descriptionGetter}, none},
            {"ItemCode", "", FieldType::Text, t == 1 ? Names{"getItem"} : none, none},
        }};
}

// The members a line has beyond its columns: the material item code, and the create quantity setters,
// which also fill the column the read path answers (a created line reads back what it was given).
void Equip(Entity& line, int t) {
    line.setExtra([t](Entity& e, std::string_view name, CallArgs& a, Variant& result) {
        auto both = [&](const char* physical, const char* required) {
            double q = a.Double(0);
            e.SetValue(physical, q);
            e.SetValue(required, q);
            result = Variant();
            return true;
        };
        if (t == 1 && NamesEqual(name, "setItem")) {
            std::string project, item;
            DecodeItemCode(a.String(0), project, item);
            e.SetValue("CostObject", item);
            e.SetValue("CostObjectProject", project);
            result = Variant();
            return true;
        }
        if (t == 1 && NamesEqual(name, "setNetQuantity")) return both("NetQuantity", "RequiredQuantity");
        if (t == 3 && NamesEqual(name, "setDuration")) return both("Duration", "RequiredDuration");
        if (t != 1 && t != 3 && NamesEqual(name, "setQuantity")) return both("Quantity", "RequiredQuantity");
        return false;
    });
}

std::string Trimmed(const Entity& e, const char* field) {
    return TrimBlanks(e.Text(field));
}

Variant CostObjectDescription(Database& db, int t, const std::string& owner, const std::string& code) {
    return db.Scalar("SELECT description FROM cost_object WHERE kind = ? AND trim(project_id, ' ') = ? AND "
                     "trim(code, ' ') = ?",
                     {NamesOf(t).costObjectKind, TrimBlanks(owner), TrimBlanks(code)});
}

// Lines of a cost type as stored, with their answered-only values filled in:
// - handed out to the caller: each with its cost object's description (as CostObjectDescription finds
//   it), in the structure's order;
// - of one charge element: the same; the lines of one element are put in the order of their numbers here
//   rather than by the query (these queries find a line or a few, and the sort set up for each was about
//   a quarter of their cost). Keys that differ only by their padding are different elements: such lines
//   are ordered by the query as above.
// (The update reads the lines it compares with what it was sent by LinkedLinesToCompare.)
enum class LineUse { HandedOut, OfOneElement };

bool OfOneStoredElement(const std::vector<EntityPtr>& lines) {
    for (const auto& line : lines)
        if (line->Text("ProjectID") != lines.front()->Text("ProjectID") ||
            line->Text("PlanID") != lines.front()->Text("PlanID") ||
            line->Text("ChargeElementID") != lines.front()->Text("ChargeElementID"))
            return false;
    return true;
}

// The two forms of a query of lines of cost type `t` under the condition `where`: described, and described
// in the structure's order.
struct LineQueries {
    std::string described, ordered;
};

LineQueries MakeLineQueries(int t, const std::string& where) {
    const EntityKind& kind = BudgetLineKind(t);
    const std::string columns = "SELECT " + kind.ColumnList();
    const std::string described =
        std::string(", (SELECT o.description FROM cost_object o WHERE o.kind = '") +
        NamesOf(t).costObjectKind +
        "' AND trim(o.project_id, ' ') = trim(budget_line.cost_object_project, ' ') AND trim(o.code, ' ') = "
        "trim(budget_line.cost_object, ' ')) AS Description";
    const std::string from = " FROM " + kind.table + " WHERE " + where + " AND cost_type = ?";
    const std::string ordered = " ORDER BY (SELECT c.sort FROM charge_element c WHERE c.project_id = "
                                "budget_line.project_id AND c.plan_id = budget_line.plan_id AND c.ce_id = "
                                "budget_line.ce_id), ce_id, seq_no";
    return {columns + described + from, columns + described + from + ordered};
}

// The queries of each condition, spelled once: the refresh asks for one line at a time.
const LineQueries& LineQueriesOf(int t, const std::string& where) {
    static std::array<std::map<std::string, LineQueries, std::less<>>, 5> made;
    auto& ofType = made[t - 1];
    auto at = ofType.find(where);
    if (at == ofType.end()) at = ofType.emplace(where, MakeLineQueries(t, where)).first;
    return at->second;
}

// Puts lines in the structure's order as the ordered query does (by their element's place, code and
// number), the places read once for all lines rather than looked up and sorted by the query for each; false,
// with the lines left as they were, where a line's keys are not of the types that order takes or two lines
// have the same place, code and number (the query's order decides those).
bool InStructureOrder(Database& db, std::vector<EntityPtr>& lines) {
    const EntityKind& kind = lines.empty() ? BudgetLineKind(1) : lines.front()->kind();
    const int projectAt = kind.FieldIndex("ProjectID"), planAt = kind.FieldIndex("PlanID"),
              ceAt = kind.FieldIndex("ChargeElementID"), seqAt = kind.FieldIndex("SequenceNumber");
    struct Place {
        bool placed;
        int32_t place;
        const std::string* ce;
        int32_t seq;
        size_t at;
    };
    std::map<std::pair<std::string, std::string>, std::unordered_map<std::string, int32_t>> places;
    std::vector<Place> order;
    order.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const Entity& line = *lines[i];
        const std::string* project = line.ValueAt(static_cast<size_t>(projectAt)).Peek<std::string>();
        const std::string* plan = line.ValueAt(static_cast<size_t>(planAt)).Peek<std::string>();
        const std::string* ce = line.ValueAt(static_cast<size_t>(ceAt)).Peek<std::string>();
        const int32_t* seq = line.ValueAt(static_cast<size_t>(seqAt)).Peek<int32_t>();
        if (!project || !plan || !ce || !seq) return false;
        auto [at, added] = places.try_emplace({*project, *plan});
        if (added) {
            Statement st = db.Prepare("SELECT ce_id, sort FROM charge_element WHERE project_id = ? AND plan_id = ?");
            st.BindAll({*project, *plan});
            while (st.Step()) {
                const Variant place = st.Value(1);
                if (!place.Peek<int32_t>()) return false;
                at->second.emplace(st.Text(0), *place.Peek<int32_t>());
            }
        }
        auto found = at->second.find(*ce);
        order.push_back({found != at->second.end(), found != at->second.end() ? found->second : 0, ce, *seq, i});
    }
    auto before = [](const Place& a, const Place& b) {
        if (a.placed != b.placed) return !a.placed; // no place (NULL) first
        if (a.place != b.place) return a.place < b.place;
        if (const int c = a.ce->compare(*b.ce); c != 0) return c < 0;
        return a.seq < b.seq;
    };
    std::sort(order.begin(), order.end(), before);
    for (size_t i = 1; i < order.size(); ++i)
        if (!before(order[i - 1], order[i])) return false;
    std::vector<EntityPtr> sorted;
    sorted.reserve(lines.size());
    for (const Place& p : order)
        sorted.push_back(std::move(lines[p.at]));
    lines = std::move(sorted);
    return true;
}

std::vector<EntityPtr> LoadLines(Database& db, int t, const std::string& where, std::vector<Variant> values,
                                 const std::string& origin, LineUse use = LineUse::HandedOut) {
    values.emplace_back(t);
    const EntityKind& kind = BudgetLineKind(t);
    const LineQueries& queries = LineQueriesOf(t, where);
    std::vector<EntityPtr> lines;
    if (use == LineUse::OfOneElement) {
        lines = QueryEntities(db, kind, queries.described, values, origin);
        if (OfOneStoredElement(lines))
            std::stable_sort(lines.begin(), lines.end(), [](const EntityPtr& a, const EntityPtr& b) {
                return CLng(a->Value("SequenceNumber")) < CLng(b->Value("SequenceNumber"));
            });
        else
            lines = QueryEntities(db, kind, queries.ordered, values, origin);
    } else {
        lines = QueryEntities(db, kind, queries.described, values, origin);
        if (!InStructureOrder(db, lines)) lines = QueryEntities(db, kind, queries.ordered, values, origin);
    }
    for (auto& line : lines) {
        Equip(*line, t);
        if (line->Value("Description").IsEmpty()) line->SetValue("Description", std::string());
        line->SetValue("ItemCode", EncodeItemCode(line->Text("CostObjectProject"), line->Text("CostObject")));
        line->ClearTouched();
    }
    return lines;
}

// The lines linked to a plan file, as the update compares them with the lines sent: of each line only
// what the update reads or compares (its keys, link, refusal, employee and trade group, cost object and
// reference type, and every value a line sent was given), by the places of their fields; the rest stays
// empty. Only a line the update writes is made a record (StoredRecord), by its keys and the values given.
struct StoredLine {
    std::vector<Variant> values;
};

std::vector<StoredLine> LinkedLinesToCompare(Database& db, int t, const std::vector<EntityPtr>& sent,
                                             std::vector<Variant> values) {
    const EntityKind& kind = BudgetLineKind(t);
    std::vector<bool> wanted(kind.fields.size(), false);
    for (const char* name : {"ScheduleLink", "RefuseMessage", "Employee", "TradeGroup", "CostObject",
                             "CostObjectProject", "ReferenceType"})
        wanted[static_cast<size_t>(kind.FieldIndex(name))] = true;
    for (size_t i = 0; i < kind.fields.size(); ++i)
        if (kind.fields[i].key) wanted[i] = true;
    for (const auto& line : sent)
        for (size_t i = 0; i < kind.fields.size(); ++i)
            if (line->TouchedAt(i)) wanted[i] = true;
    struct Query {
        std::string sql;
        std::vector<size_t> fields; // the field of each column
    };
    static std::map<std::vector<bool>, Query> made[5];
    auto at = made[t - 1].find(wanted);
    if (at == made[t - 1].end()) {
        Query q;
        for (size_t i = 0; i < kind.fields.size(); ++i) {
            if (!wanted[i] || kind.fields[i].column.empty()) continue;
            q.sql += (q.sql.empty() ? "SELECT " : ", ") + kind.fields[i].column;
            q.fields.push_back(i);
        }
        q.sql += " FROM " + kind.table +
                 " WHERE trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ? AND schedule_link = ? AND "
                 "trim(external_schedule, ' ') = ? AND cost_type = ?";
        at = made[t - 1].emplace(wanted, std::move(q)).first;
    }
    const Query& q = at->second;
    values.emplace_back(t);
    Statement st = db.Prepare(q.sql);
    st.BindAll(values);
    std::vector<StoredLine> out;
    while (st.Step()) {
        StoredLine& line = out.emplace_back();
        line.values.resize(kind.fields.size());
        for (size_t c = 0; c < q.fields.size(); ++c)
            line.values[q.fields[c]] = st.Value(static_cast<int>(c));
    }
    return out;
}

// A stored line as a record to write: its values as read, its keys those it was read with.
EntityPtr StoredRecord(int t, const StoredLine& line, const std::string& origin) {
    auto record = std::make_shared<Entity>(BudgetLineKind(t), origin);
    for (size_t i = 0; i < line.values.size(); ++i)
        if (!line.values[i].IsEmpty()) record->SetValueAt(i, line.values[i]);
    record->ClearTouched();
    record->RememberKey();
    record->setState(Entity::State::Loaded);
    return record;
}

const char* kLineKeys = "trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ? AND trim(ce_id, ' ') = ?";
const std::string kLineByNumber = std::string(kLineKeys) + " AND seq_no = ?";
const std::string kLinkedLineByNumber = kLineByNumber + " AND schedule_link = ?";

// The linked line of one number as the schedule's refresh asks for it, one call per line: its keys and the
// values a refresh reads (quantities, unit, cost) are read at once; the rest of the record (its cost
// object, dates, description...) only when something else is asked of the line. Where more than one line
// answers (keys that differ only by their padding), the lines are read and ordered as LoadLines does and
// the first is answered, whole.
//
// A refresh asks for the lines element by element, mostly in the order of the elements' codes, so the
// rows are read ahead: the linked lines of the plan and cost type from the element asked for on, in the
// order of the trimmed codes, a few at first and more while the calls keep moving forward. The rows read
// answer the calls for the codes they cover, found or not, as long as nothing has been written to the
// database since (by this connection or another); they are kept with the connection, at most
// kMostRowsAhead of each cost type.
constexpr const char* kReadForScheduling[] = {"ProjectID", "PlanID",           "ChargeElementID",
                                              "SequenceNumber", "Quantity",  "RequiredQuantity",
                                              "Duration",  "RequiredDuration", "Unit", "CostAmount"};
constexpr size_t kReadCount = std::size(kReadForScheduling);
constexpr size_t kFewestRowsAhead = 16, kMostRowsAhead = 256;

struct RowsAhead {
    struct Row {
        std::string ce; // trimmed
        int64_t rowid;
        std::array<Variant, kReadCount> values;
    };
    bool valid = false;
    std::string project, plan, from, to; // the rows cover the trimmed codes from `from` up to `to`
    bool toEnd = false;                  // ... or all from `from` on
    int64_t dataVersion = 0, rowsChanged = 0;
    size_t next = kFewestRowsAhead; // how many rows the next read asks for
    std::vector<Row> rows;          // in the order of the trimmed codes
};

struct ScheduledQueries {
    std::string ahead;
    std::vector<size_t> fields; // the field each column after the rowid and the code fills
    std::vector<bool> read;
};

const ScheduledQueries& ScheduledQueriesOf(int t) {
    static const std::array<ScheduledQueries, 5> queries = [] {
        std::array<ScheduledQueries, 5> made;
        for (int type = 1; type <= 5; ++type) {
            const EntityKind& k = BudgetLineKind(type);
            ScheduledQueries& q = made[type - 1];
            q.read.assign(k.fields.size(), false);
            std::string columns = "SELECT rowid, ce_id";
            for (const char* name : kReadForScheduling) {
                const size_t i = static_cast<size_t>(k.FieldIndex(name));
                columns += ", " + k.fields[i].column;
                q.fields.push_back(i);
                q.read[i] = true;
            }
            q.ahead = columns + " FROM " + k.table +
                      " WHERE trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ? AND cost_type = ? AND "
                      "trim(ce_id, ' ') >= ? AND schedule_link = ? ORDER BY trim(ce_id, ' ') LIMIT ?";
        }
        return made;
    }();
    return queries[t - 1];
}

// Reads the rows from `ce` on into `ahead`; false where they cover no code (one element has more lines
// than were asked for).
bool ReadAhead(Database& db, int t, const std::string& project, const std::string& plan, const std::string& ce,
               RowsAhead& ahead) {
    const ScheduledQueries& q = ScheduledQueriesOf(t);
    // Asked before the rows are read: a commit made while they are read changes it.
    ahead.dataVersion = db.DataVersion();
    ahead.rowsChanged = db.RowsChanged();
    ahead.valid = false;
    ahead.rows.clear();
    Statement st = db.Prepare(q.ahead);
    st.BindAll({project, plan, t, ce, kLinked, static_cast<int32_t>(ahead.next)});
    while (st.Step()) {
        RowsAhead::Row row{TrimBlanks(st.Text(1)), st.Int(0), {}};
        for (size_t c = 0; c < kReadCount; ++c)
            row.values[c] = st.Value(static_cast<int>(c + 2));
        if (!row.values[3].Peek<int32_t>()) return false; // a number the calls cannot name
        ahead.rows.push_back(std::move(row));
    }
    ahead.project = project;
    ahead.plan = plan;
    ahead.from = ce;
    ahead.toEnd = ahead.rows.size() < ahead.next;
    // Where the rows were cut, the last code read may have more lines than came: it is not covered.
    ahead.to = ahead.toEnd || ahead.rows.empty() ? std::string() : ahead.rows.back().ce;
    if (!ahead.toEnd && ahead.to <= ahead.from) return false;
    ahead.valid = true;
    return true;
}

bool Covers(const RowsAhead& ahead, const std::string& project, const std::string& plan, const std::string& ce) {
    return ahead.valid && ahead.project == project && ahead.plan == plan && ce >= ahead.from &&
           (ahead.toEnd || ce < ahead.to);
}

EntityPtr LinkedLineForScheduling(Database& db, int t, const std::string& project, const std::string& plan,
                                  const std::string& ce, int32_t seq, const std::string& origin) {
    const EntityKind& kind = BudgetLineKind(t);
    const ScheduledQueries& q = ScheduledQueriesOf(t);
    std::shared_ptr<void>& kept = db.Kept("budget lines read ahead for scheduling");
    if (!kept) kept = std::make_shared<std::array<RowsAhead, 5>>();
    RowsAhead& ahead = (*std::static_pointer_cast<std::array<RowsAhead, 5>>(kept))[t - 1];
    const bool unchanged =
        ahead.valid && db.RowsChanged() == ahead.rowsChanged && db.DataVersion() == ahead.dataVersion;
    if (!unchanged || !Covers(ahead, project, plan, ce)) {
        // Calls that keep moving forward past the rows read get more rows at each read; any other goes
        // back to a few.
        const bool forward = unchanged && ahead.project == project && ahead.plan == plan && !ahead.toEnd &&
                             ce >= ahead.to;
        ahead.next = forward ? std::min(ahead.next * 2, kMostRowsAhead) : kFewestRowsAhead;
        if (!ReadAhead(db, t, project, plan, ce, ahead)) {
            ahead.valid = false;
            auto lines = LoadLines(db, t, kLinkedLineByNumber, {project, plan, ce, seq, kLinked}, origin,
                                   LineUse::OfOneElement);
            return lines.empty() ? nullptr : lines.front();
        }
    }
    const RowsAhead::Row* found = nullptr;
    auto row = std::lower_bound(ahead.rows.begin(), ahead.rows.end(), ce,
                                [](const RowsAhead::Row& r, const std::string& code) { return r.ce < code; });
    for (; row != ahead.rows.end() && row->ce == ce; ++row) {
        if (*row->values[3].Peek<int32_t>() != seq) continue;
        if (found) { // keys that differ only by their padding
            auto lines = LoadLines(db, t, kLinkedLineByNumber, {project, plan, ce, seq, kLinked}, origin,
                                   LineUse::OfOneElement);
            return lines.empty() ? nullptr : lines.front();
        }
        found = &*row;
    }
    if (!found) return nullptr;
    const int64_t rowid = found->rowid;
    auto line = std::make_shared<Entity>(kind, origin);
    for (size_t c = 0; c < kReadCount; ++c)
        line->SetValueAt(q.fields[c], found->values[c]);
    Equip(*line, t);
    line->ClearTouched();
    line->RememberKey();
    line->setState(Entity::State::Loaded);
    // The rest is read through a connection of its own: the manager that answered may be gone by then.
    // (The line's origin is a name kept for as long as the program runs.)
    line->setPartial(q.read, [t, rowid, kept = &line->origin()]() -> EntityPtr {
        const Variant at = rowid <= std::numeric_limits<int32_t>::max() ? Variant(static_cast<int32_t>(rowid))
                                                                        : Variant(static_cast<double>(rowid));
        Session session = OpenDefaultBackend();
        std::vector<EntityPtr> whole;
        try {
            whole = LoadLines(*session.db, t, "rowid = ?", {at}, *kept, LineUse::OfOneElement);
        } catch (...) {
            GiveBackConnection(std::move(session.db));
            throw;
        }
        GiveBackConnection(std::move(session.db));
        return whole.empty() ? nullptr : whole.front();
    });
    return line;
}

// The highest number of one element's lines of all cost types, noted when a show found no line there: a
// look for the numbers in use above the plan's lines asks for each number of an element up to some
// unused ones, each of every cost type, and none above the highest can be there. Kept with the
// connection for the last element noted, as long as nothing has been written to the database since (by
// this connection or another).
struct ElementsHighest {
    bool valid = false;
    std::string project, plan, ce; // trimmed
    bool any = false;              // the element has lines
    int32_t highest = 0;
    int64_t dataVersion = 0, rowsChanged = 0;
};

ElementsHighest& KeptHighest(Database& db) {
    std::shared_ptr<void>& kept = db.Kept("the highest line number of an element");
    if (!kept) kept = std::make_shared<ElementsHighest>();
    return *std::static_pointer_cast<ElementsHighest>(kept);
}

void NoteElementsHighest(Database& db, const std::string& project, const std::string& plan, const std::string& ce) {
    ElementsHighest& h = KeptHighest(db);
    h.valid = false;
    // Asked before the read: a commit made while it reads changes it.
    h.dataVersion = db.DataVersion();
    h.rowsChanged = db.RowsChanged();
    Statement st = db.Prepare("SELECT max(seq_no) FROM budget_line WHERE trim(project_id, ' ') = ? AND "
                              "trim(plan_id, ' ') = ? AND cost_type IN (1, 2, 3, 4, 5) AND trim(ce_id, ' ') = ?");
    st.BindAll({project, plan, ce});
    if (!st.Step()) return;
    const Variant highest = st.Value(0);
    // Numbers are whole: the highest of any other kind (a text sorts above every number) is not noted.
    if (!highest.IsEmpty() && !highest.Peek<int32_t>()) return;
    h.any = !highest.IsEmpty();
    h.highest = h.any ? *highest.Peek<int32_t>() : 0;
    h.project = project;
    h.plan = plan;
    h.ce = ce;
    h.valid = true;
}

// Whether the number is above every line the element has, as last noted.
bool AboveElementsLines(Database& db, const std::string& project, const std::string& plan, const std::string& ce,
                        int32_t seq) {
    std::shared_ptr<void>& kept = db.Kept("the highest line number of an element");
    if (!kept) return false;
    const ElementsHighest& h = *std::static_pointer_cast<ElementsHighest>(kept);
    if (!h.valid || h.ce != ce || h.project != project || h.plan != plan || (h.any && seq <= h.highest)) return false;
    return db.RowsChanged() == h.rowsChanged && db.DataVersion() == h.dataVersion;
}

// The charge element as stored (keys may be padded), or a refusal.
std::vector<Variant> StoredChargeElement(Database& db, const std::string& project, const std::string& plan,
                                         const std::string& ce) {
    Statement st =
        db.Prepare("SELECT project_id, plan_id, ce_id FROM charge_element WHERE " + std::string(kLineKeys));
    st.BindAll({TrimBlanks(project), TrimBlanks(plan), TrimBlanks(ce)});
    if (!st.Step())
        throw Failure(failures::Refused, "The charge element " + TrimBlanks(ce) + " does not exist in plan " +
                                             TrimBlanks(plan) + " of project " + TrimBlanks(project) + ".");
    return {st.Value(0), st.Value(1), st.Value(2)};
}

// Whether a cost object exists, by owner and code (trimmed), as far as one call has looked.
using KnownCostObjects = std::map<std::pair<std::string, std::string>, bool>;

// Checks the cost object a line names and fills where it belongs (standard, or the project's own);
// a refusal text, or "" when it is fine. A material line names its owner in the item code; for the other
// types a standard cost object comes first. `known`, when given, keeps the answers for the other lines
// of the same call (cost objects do not change within it).
// A cost object's unit and description, as a create takes them.
struct CostObjectRow {
    Variant unit, description;
};

std::string ResolveCostObject(Database& db, int t, Entity& line, const std::string& project,
                              KnownCostObjects* known = nullptr, CostObjectRow* row = nullptr) {
    std::string code = Trimmed(line, "CostObject");
    std::string owner = Trimmed(line, "CostObjectProject");
    const std::string kind = NamesOf(t).costObjectKind;
    if (code.empty()) return "The budget line names no cost object.";
    if (!owner.empty() && owner != TrimBlanks(project))
        return "The cost object " + code + " belongs to another project.";
    // With `row`: each owner looked at once, its unit and description read with it; `row` ends with those
    // of the owner looked at last (the one the line takes, where it takes one).
    std::map<std::string, std::optional<CostObjectRow>> rows;
    auto exists = [&](const std::string& o) {
        if (row) {
            auto [at, added] = rows.try_emplace(o);
            if (added) {
                Statement st = db.Prepare("SELECT unit, description FROM cost_object WHERE kind = ? AND "
                                          "trim(project_id, ' ') = ? AND trim(code, ' ') = ?");
                st.BindAll({kind, TrimBlanks(o), code});
                if (st.Step()) at->second = CostObjectRow{st.Value(0), st.Value(1)};
            }
            if (at->second) *row = *at->second;
            return at->second.has_value();
        }
        if (!known) return !CostObjectDescription(db, t, o, code).IsEmpty();
        auto [at, added] = known->try_emplace({o, code}, false);
        if (added) at->second = !CostObjectDescription(db, t, o, code).IsEmpty();
        return at->second;
    };
    if (owner.empty() && t != 1 && !exists("") && exists(TrimBlanks(project))) owner = TrimBlanks(project);
    if (!exists(owner)) return "There is no " + kind + " cost object " + code + ".";
    line.SetValue("CostObject", code);
    line.SetValue("CostObjectProject", owner);
    line.SetValue("ReferenceType", owner.empty() ? 2 : 1);
    return "";
}

std::string ResolvePerson(Database& db, Entity& line) {
    std::string employee = Trimmed(line, "Employee"), tradeGroup = Trimmed(line, "TradeGroup");
    if (!employee.empty() &&
        db.Scalar("SELECT 1 FROM employee WHERE trim(code, ' ') = ?", {employee}).IsEmpty())
        return "There is no employee " + employee + ".";
    if (!tradeGroup.empty() &&
        db.Scalar("SELECT 1 FROM trade_group WHERE trim(code, ' ') = ?", {tradeGroup}).IsEmpty())
        return "There is no trade group " + tradeGroup + ".";
    return "";
}

// An object that answers a few getters with fixed values.
class Answers : public StandInObject {
public:
    Answers(std::string_view className, std::string_view origin, std::vector<std::pair<std::string, Variant>> values)
        : StandInObject(className, origin), values_(std::move(values)) {}

protected:
    Variant Answer(std::string_view name, CallKind, std::span<Arg>) override {
        for (const auto& [n, v] : values_)
            if (NamesEqual(n, name)) return v;
        throw AutomationError(platform::automation::errors::NotSupported);
    }

private:
    std::vector<std::pair<std::string, Variant>> values_;
};

Object MakeAnswers(std::string_view className, std::string_view origin,
                   std::vector<std::pair<std::string, Variant>> v) {
    return Object(std::make_shared<Answers>(className, origin, std::move(v)));
}

// An object that answers one getter, whose name outlives it (the show for scheduling answers two of them
// per line asked for).
class OneAnswer : public StandInObject {
public:
    OneAnswer(std::string_view className, std::string_view origin, const std::string& getter, Variant value)
        : StandInObject(className, origin), getter_(getter), value_(std::move(value)) {}

protected:
    Variant Answer(std::string_view name, CallKind, std::span<Arg>) override {
        if (NamesEqual(getter_, name)) return value_;
        throw AutomationError(platform::automation::errors::NotSupported);
    }

private:
    const std::string& getter_;
    Variant value_;
};

class ErrorSeq : public StandInObject {
public:
    ErrorSeq(std::string origin, std::vector<Object> structs)
        : StandInObject("ActivityBudget.ActivityBudgetErrorSeq", std::move(origin)),
          structs_(std::move(structs)) {}

protected:
    Variant Answer(std::string_view name, CallKind, std::span<Arg> args) override {
        if (NamesEqual(name, "sizeActivityBudgetErrorStruct")) return static_cast<int32_t>(structs_.size());
        if (NamesEqual(name, "getActivityBudgetErrorStructAt")) {
            CallArgs call(args, name);
            int32_t j = call.Long(0);
            if (j < 0 || static_cast<size_t>(j) >= structs_.size())
                throw Failure(failures::NoSuchElement,
                              "There is no error structure " + std::to_string(j) + ".");
            return Variant(structs_[static_cast<size_t>(j)]);
        }
        throw AutomationError(platform::automation::errors::NotSupported);
    }

private:
    std::vector<Object> structs_;
};

} // namespace

const EntityKind& BudgetLineKind(int costType) {
    static const EntityKind kinds[5] = {MakeKind(1), MakeKind(2), MakeKind(3), MakeKind(4), MakeKind(5)};
    if (costType < 1 || costType > 5) throw std::logic_error("no budget-line kind for this cost type");
    return kinds[costType - 1];
}

int CostTypeOf(const EntityKind& kind) {
    for (int t = 1; t <= 5; ++t)
        if (&kind == &BudgetLineKind(t)) return t;
    return 0;
}

EntityPtr NewBudgetLine(int costType) {
    const EntityKind& kind = BudgetLineKind(costType);
    auto line = std::make_shared<Entity>(kind, kind.className);
    Equip(*line, costType);
    line->setState(Entity::State::New);
    return line;
}

BudgetLineSeq::BudgetLineSeq(int costType)
    : StandInObject(std::string("ActivityBudget.") + Word(costType) + "BudgetLineSeq",
                    std::string("ActivityBudget.") + Word(costType) + "BudgetLineSeq"),
      costType_(costType) {}

Variant BudgetLineSeq::Answer(std::string_view name, CallKind, std::span<Arg> args) {
    CallArgs call(args, name);
    if (NamesEqual(name, "add" + Word(costType_) + "BudgetLine")) {
        auto line = call.ObjectAt(0).As<Entity>();
        if (!line || CostTypeOf(line->kind()) != costType_)
            throw Failure(failures::NotSupported,
                          className() + " takes only " + Word(costType_) + " budget lines.");
        lines_.push_back(line);
        return Variant();
    }
    if (NamesEqual(name, "size" + Word(costType_) + "Budgetline")) return static_cast<int32_t>(lines_.size());
    throw AutomationError(platform::automation::errors::NotSupported);
}

ActivityBudgetManager::ActivityBudgetManager() : Manager(progids::ActivityBudgetManager) {}

bool ActivityBudgetManager::AnswerOwn(std::string_view name, CallKind, std::span<Arg> args, Variant& result) {
    // The manager's own calls, found by name at once: 1 to 3 the shared ones it answers itself, then ten
    // for each cost type (the list, the list's add, the show for scheduling, the show, the update).
    static const NameIndex own = [] {
        NameIndex index;
        index.Add("releaseAll", 1);
        index.Add("synchronize", 2);
        index.Add("getIterator", 3);
        for (int t = 1; t <= 5; ++t) {
            const ManagerCallNames& calls = CallsOf(t);
            for (const std::string* n : {&calls.list, &calls.addList, &calls.showForScheduling, &calls.show, &calls.update})
                index.Add(*n, 10 * t);
        }
        return index;
    }();
    const std::vector<int>* found = own.Find(name);
    if (!found) return false;
    CallArgs a(args, name);
    if (NamesEqual(name, "releaseAll")) {
        iterated_.clear();
        fromWaiting_.clear();
        ReleaseAll();
        result = Variant();
        return true;
    }
    if (NamesEqual(name, "synchronize")) {
        SynchronizeKeepingWaiting();
        result = Variant();
        return true;
    }
    if (NamesEqual(name, "getIterator")) {
        result =
            Variant(MakeEnumeration("ActivityBudget.BudgetLineIterator", progId(), AsObjects(iterated_)));
        return true;
    }
    if (const int t = found->front() / 10; t >= 1 && t <= 5) {
        const ManagerCallNames& calls = CallsOf(t);
        const std::string& w = calls.word;
        if (NamesEqual(name, calls.list)) {
            std::string project = TrimBlanks(a.String(0)), plan = TrimBlanks(a.String(1));
            std::string node = TrimBlanks(a.String(2)), file = TrimBlanks(a.String(3));
            listedFile_[t] = file;
            PagedListNames pages{"ActivityBudget." + w + "BudgetLineSet",
                                 "get" + w + "BudgetLineListReference",
                                 "ActivityBudget." + w + "BudgetLineList", "size" + w + "Budgetline",
                                 "get" + w + "BudgetLineAt"};
            result = ServePage(
                pages, name, a,
                [&] {
                    Database& db = Db();
                    if (db.Scalar(
                              "SELECT 1 FROM plan WHERE trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ?",
                              {project, plan})
                            .IsEmpty())
                        throw Failure(failures::NotFound,
                                      "The plan " + plan + " of project " + project + " does not exist.");
                    // Asked before the lines are read: a commit made while they are read changes it.
                    const int64_t version = db.DataVersion(), changed = db.RowsChanged();
                    auto lines = LoadLines(
                        db, t,
                        "trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ? AND schedule_link = ? "
                        "AND (trim(external_schedule, ' ') = '' OR trim(external_schedule, ' ') = ?)",
                        {project, plan, kWaiting, file}, progId());
                    KeepWaiting(t, project, plan, file, version, changed, lines);
                    // The node's subtree, parents before children: read only when there are lines to keep to
                    // it.
                    std::set<std::string> subtree;
                    if (!node.empty() && !lines.empty()) {
                        std::vector<std::pair<std::string, std::string>> elements;
                        Statement st =
                            db.Prepare("SELECT trim(ce_id, ' '), trim(parent_ce_id, ' ') FROM charge_element "
                                       "WHERE trim(project_id, ' ') = ? AND trim(plan_id, ' ') = ?");
                        st.BindAll({project, plan});
                        while (st.Step())
                            elements.emplace_back(st.Text(0), st.Text(1));
                        subtree.insert(node);
                        for (bool grew = true; grew;) {
                            grew = false;
                            for (const auto& [ce, parent] : elements)
                                if (subtree.count(parent) && subtree.insert(ce).second) grew = true;
                        }
                    }
                    std::vector<Object> out;
                    for (auto& line : lines)
                        if (node.empty() || subtree.count(Trimmed(*line, "ChargeElementID")))
                            out.emplace_back(line);
                    return out;
                },
                progId());
            return true;
        }
        if (NamesEqual(name, calls.addList)) {
            const std::string project = TrimBlanks(a.String(0)), plan = TrimBlanks(a.String(1)),
                              ce = TrimBlanks(a.String(2));
            std::vector<EntityPtr> lines;
            if (!TakeWaiting(t, project, plan, ce, lines))
                lines = LoadLines(Db(), t,
                                  std::string(kLineKeys) + " AND schedule_link = ? AND (trim(external_schedule, "
                                                           "' ') = '' OR trim(external_schedule, ' ') = ?)",
                                  {project, plan, ce, kWaiting, listedFile_[t]}, progId(), LineUse::OfOneElement);
            Track(lines);
            iterated_.insert(iterated_.end(), lines.begin(), lines.end());
            result = Variant();
            return true;
        }
        if (NamesEqual(name, calls.showForScheduling)) {
            EntityPtr found = LinkedLineForScheduling(Db(), t, TrimBlanks(a.String(0)), TrimBlanks(a.String(1)),
                                                      TrimBlanks(a.String(2)), a.Long(3), progId());
            Object line = found ? Object(std::move(found)) : Object();
            Object reference(std::make_shared<OneAnswer>(calls.referenceClass, progId(), calls.lineGetter,
                                                         Variant(std::move(line))));
            result = Variant(Object(std::make_shared<OneAnswer>(calls.resultClass, progId(), calls.referenceGetter,
                                                                Variant(std::move(reference)))));
            return true;
        }
        if (NamesEqual(name, calls.show)) {
            std::string project = TrimBlanks(a.String(0)), plan = TrimBlanks(a.String(1)),
                        ce = TrimBlanks(a.String(2));
            int32_t seq = a.Long(3);
            Database& db = Db();
            std::vector<EntityPtr> lines;
            if (!AboveElementsLines(db, project, plan, ce, seq)) {
                lines = LoadLines(db, t, kLineByNumber, {project, plan, ce, seq}, progId(), LineUse::OfOneElement);
                if (lines.empty()) NoteElementsHighest(db, project, plan, ce);
            }
            if (lines.empty()) {
                // Answered as the call's failures are (its number, this object as its source, the text),
                // but raised here rather than thrown: a look for the numbers in use above a plan's lines
                // asks for thousands of lines that are not there, and unwinding each failure through the
                // call cost several times the look itself.
                Err().Raise(failures::NotFound, className(),
                            MessageDescription("The " + w + " budget line " + std::to_string(seq) +
                                               " of charge element " + ce + " does not exist."));
                result = Variant();
                return true;
            }
            Track(lines.front());
            result = Variant(Object(lines.front()));
            return true;
        }
        if (NamesEqual(name, calls.update)) {
            result = Update(t, a);
            return true;
        }
    }
    return false;
}

void ActivityBudgetManager::KeepWaiting(int t, const std::string& project, const std::string& plan,
                                        const std::string& file, int64_t dataVersion, int64_t rowsChanged,
                                        const std::vector<EntityPtr>& lines) {
    waiting_ = WaitingLines{true, t, project, plan, file, dataVersion, rowsChanged, {}};
    for (const auto& line : lines)
        waiting_.byElement[Trimmed(*line, "ChargeElementID")].push_back(line);
}

bool ActivityBudgetManager::TakeWaiting(int t, const std::string& project, const std::string& plan,
                                        const std::string& ce, std::vector<EntityPtr>& out) {
    if (!waiting_.valid || waiting_.costType != t || waiting_.project != project || waiting_.plan != plan ||
        waiting_.file != listedFile_[t])
        return false;
    Database& db = Db();
    if (db.RowsChanged() != waiting_.rowsChanged || db.DataVersion() != waiting_.dataVersion) {
        waiting_ = WaitingLines{};
        return false;
    }
    out.clear();
    auto at = waiting_.byElement.find(ce);
    if (at == waiting_.byElement.end() || at->second.empty()) return true;
    const std::vector<EntityPtr>& kept = at->second;
    for (const auto& line : kept)
        if (line->AnyTouched()) { // a listed line given a value: the kept one is no longer as stored
            waiting_ = WaitingLines{};
            return false;
        }
    // Lines of keys that differ only by their padding are read and ordered as LoadLines does.
    const std::vector<Variant>& first = kept.front()->LoadedKey();
    for (const auto& line : kept)
        for (size_t k = 0; k < 3; ++k) {
            const std::string* a = line->LoadedKey()[k].Peek<std::string>();
            const std::string* b = first[k].Peek<std::string>();
            if (!a || !b || *a != *b) return false;
        }
    const EntityKind& kind = BudgetLineKind(t);
    for (const auto& line : kept) {
        auto copy = std::make_shared<Entity>(kind, progId());
        for (size_t i = 0; i < kind.fields.size(); ++i)
            copy->SetValueAt(i, line->ValueAt(i));
        Equip(*copy, t);
        copy->ClearTouched();
        copy->RememberKey();
        copy->setState(Entity::State::Loaded);
        fromWaiting_[copy.get()] = line;
        out.push_back(std::move(copy));
    }
    std::stable_sort(out.begin(), out.end(), [](const EntityPtr& a, const EntityPtr& b) {
        return CLng(a->Value("SequenceNumber")) < CLng(b->Value("SequenceNumber"));
    });
    return true;
}

// A synchronize whose only writes are links of lines handed out from the kept waiting lines keeps them,
// less the lines it linked; any other write forgets them.
void ActivityBudgetManager::SynchronizeKeepingWaiting() {
    static const std::set<std::string, std::less<>> kLinkFields = {"ScheduleLink", "ExternalSchedule"};
    std::vector<std::pair<const Entity*, EntityPtr>> links; // a line written, and the kept line it copies
    bool keep = waiting_.valid && OnlyTracked();
    for (const auto& line : Tracked()) {
        if (!keep) break;
        if (!line->AnyTouched()) continue;
        auto from = fromWaiting_.find(line.get());
        const std::vector<Field>& fields = line->kind().fields;
        for (size_t i = 0; keep && i < fields.size(); ++i)
            if (line->TouchedAt(i) && !fields[i].column.empty() && !kLinkFields.count(fields[i].name)) keep = false;
        if (from == fromWaiting_.end() || !keep) {
            keep = false;
            break;
        }
        links.emplace_back(line.get(), from->second);
    }
    if (keep && Db().RowsChanged() != waiting_.rowsChanged) keep = false;
    try {
        Synchronize();
    } catch (...) {
        waiting_ = WaitingLines{};
        throw;
    }
    if (!keep) {
        waiting_ = WaitingLines{};
        return;
    }
    waiting_.rowsChanged = Db().RowsChanged();
    for (const auto& [line, kept] : links) {
        const std::string file = Trimmed(*line, "ExternalSchedule");
        if (CLng(line->Value("ScheduleLink")) == kWaiting && (file.empty() || file == waiting_.file)) {
            waiting_ = WaitingLines{}; // still waiting, with other values: read again when asked
            return;
        }
        auto& ofElement = waiting_.byElement[Trimmed(*kept, "ChargeElementID")];
        ofElement.erase(std::remove(ofElement.begin(), ofElement.end(), kept), ofElement.end());
    }
}

void ActivityBudgetManager::ApplyInsert(Database& db, Entity& line) {
    int t = CostTypeOf(line.kind());
    std::vector<Variant> keys =
        StoredChargeElement(db, line.Text("ProjectID"), line.Text("PlanID"), line.Text("ChargeElementID"));
    // The cost object's unit (unless the line brings one) and description, read as it is looked up.
    CostObjectRow costObject;
    std::string refusal = ResolveCostObject(db, t, line, CStr(keys[0]), nullptr, &costObject);
    if (refusal.empty() && t == 2) refusal = ResolvePerson(db, line);
    if (!refusal.empty()) throw Failure(failures::Refused, refusal);
    const Variant& unit = costObject.unit;
    const Variant& description = costObject.description;
    if (!line.Touched("Unit") || line.Text("Unit").empty())
        line.SetValue("Unit", unit.IsEmpty() ? Variant(std::string()) : unit);
    // Sequence numbers are unique within the charge element, over all cost types.
    Variant last = db.Scalar(
        "SELECT max(seq_no) FROM budget_line WHERE project_id = ? AND plan_id = ? AND ce_id = ?", keys);
    line.SetValue("ProjectID", keys[0]);
    line.SetValue("PlanID", keys[1]);
    line.SetValue("ChargeElementID", keys[2]);
    line.SetValue("SequenceNumber", (last.IsEmpty() ? 0 : CLng(last)) + 1);
    line.SetValue("CostType", t);
    line.SetValue("Description", description.IsEmpty() ? Variant(std::string()) : description);
    line.SetValue("ItemCode", EncodeItemCode(line.Text("CostObjectProject"), line.Text("CostObject")));
    InsertEntity(db, line);
}

// One call per cost type; the sequence names the scope (project, plan and plan file of its lines; a
// line without a sequence number only names the scope):
// - a sent line that is linked to the plan takes the values whose setters were called (quantities only
//   when the library sent them);
// - a sent line that is gone or no longer linked answers return value 1, so that the plan detaches it;
// - a line the backend refuses (its refusal text, an unknown cost object, employee or trade group)
//   answers return value 2 with the reason, and keeps its values;
// - a line linked to the plan file that was not sent is deleted when deleteBL is 1, else unlinked (link 1,
//   no file), so that neither side keeps a link the other has dropped.
// The whole call is one transaction.
Variant ActivityBudgetManager::Update(int t, CallArgs& a) {
    auto seq = a.ObjectAt(0).As<BudgetLineSeq>();
    if (!seq || seq->costType() != t)
        throw Failure(failures::NotSupported, "update" + Word(t) + "BudgetLineForScheduling takes a " +
                                                  Word(t) + " budget-line sequence.");
    int32_t deleteBL = a.Long(1);
    std::vector<Object> structs;
    auto report = [&](int32_t value, const std::string& project, const std::string& plan,
                      const std::string& ce, int32_t seqNo, const std::string& message) {
        structs.push_back(MakeAnswers("ActivityBudget.ActivityBudgetErrorStruct", progId(),
                                      {{"getReturnValue", Variant(value)},
                                       {"getProjectID", Variant(project)},
                                       {"getPlanID", Variant(plan)},
                                       {"getChargeElementID", Variant(ce)},
                                       {"getSequenceNumber", Variant(seqNo)},
                                       {"getmessage", Variant(message)}}));
    };
    Database& db = Db();
    Database::Transaction tx(db);
    std::string project, plan, file;
    bool scoped = false;
    // The places of the fields the update reads, found once rather than by name for every line.
    const EntityKind& kind = BudgetLineKind(t);
    struct Places {
        size_t project, plan, file, ce, seq, costObject, costObjectProject, link, refusal, employee, tradeGroup;
    };
    static const std::array<Places, 5> placesOf = [] {
        std::array<Places, 5> made;
        for (int type = 1; type <= 5; ++type) {
            const EntityKind& k = BudgetLineKind(type);
            auto at = [&k](const char* name) { return static_cast<size_t>(k.FieldIndex(name)); };
            made[type - 1] = {at("ProjectID"),  at("PlanID"),     at("ExternalSchedule"),  at("ChargeElementID"),
                              at("SequenceNumber"), at("CostObject"), at("CostObjectProject"), at("ScheduleLink"),
                              at("RefuseMessage"), at("Employee"), at("TradeGroup")};
        }
        return made;
    }();
    const Places& at = placesOf[t - 1];
    auto trimmed = [](const Entity& e, size_t i) {
        const Variant& v = e.ValueAt(i);
        return v.IsEmpty() ? std::string() : TrimBlanks(strict::ToString(v));
    };
    auto number = [](const Entity& e, size_t i) {
        const Variant& v = e.ValueAt(i);
        return v.IsEmpty() ? 0 : CLng(v);
    };
    struct KeyHash {
        size_t operator()(const std::pair<std::string, int32_t>& k) const {
            return std::hash<std::string>()(k.first) ^ (std::hash<int32_t>()(k.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_set<std::pair<std::string, int32_t>, KeyHash> sent;
    KnownCostObjects knownCostObjects;
    // The lines linked to the plan file, read at once: most lines sent are among them, and those that
    // were not sent are unlinked or deleted below. A line sent that is not among them is looked up alone.
    std::vector<StoredLine> linked;
    std::unordered_map<std::pair<std::string, int32_t>, size_t, KeyHash> linkedByKey;
    auto readLinked = [&] {
        linked = LinkedLinesToCompare(db, t, seq->lines(), {project, plan, kLinked, file});
        linkedByKey.reserve(linked.size());
        for (size_t i = 0; i < linked.size(); ++i) {
            const Variant& ce = linked[i].values[at.ce];
            linkedByKey.emplace(std::make_pair(ce.IsEmpty() ? std::string() : TrimBlanks(strict::ToString(ce)),
                                               CLng(linked[i].values[at.seq])),
                                i);
        }
    };
    const std::vector<Field>& fields = kind.fields;
    std::vector<std::pair<size_t, Variant>> changes;
    for (const auto& line : seq->lines()) {
        if (!scoped) {
            project = trimmed(*line, at.project);
            plan = trimmed(*line, at.plan);
            file = trimmed(*line, at.file);
            scoped = true;
            readLinked();
        }
        if (!line->TouchedAt(at.seq)) continue;
        std::string ce = trimmed(*line, at.ce);
        int32_t seqNo = number(*line, at.seq);
        sent.insert({ce, seqNo});
        // The line as stored: among those read (a row, made a record only to be written), or read alone.
        StoredLine* row = nullptr;
        EntityPtr found;
        if (auto hit = linkedByKey.find({ce, seqNo}); hit != linkedByKey.end()) {
            row = &linked[hit->second];
        } else {
            auto lines = LoadLines(db, t, kLineByNumber, {project, plan, ce, seqNo}, progId(), LineUse::OfOneElement);
            if (!lines.empty()) found = lines.front();
        }
        auto storedValue = [&](size_t i) -> const Variant& { return found ? found->ValueAt(i) : row->values[i]; };
        if ((!found && !row) || CLng(storedValue(at.link)) != kLinked) {
            report(1, project, plan, ce, seqNo, "The budget line is no longer linked to the plan.");
            continue;
        }
        std::string refusal =
            storedValue(at.refusal).IsEmpty() ? std::string() : strict::ToString(storedValue(at.refusal));
        if (refusal.empty() && (line->TouchedAt(at.costObject) || line->TouchedAt(at.costObjectProject)))
            refusal = ResolveCostObject(db, t, *line, project, &knownCostObjects);
        if (refusal.empty() && t == 2) refusal = ResolvePerson(db, *line);
        if (!refusal.empty()) {
            report(2, project, plan, ce, seqNo, refusal);
            continue;
        }
        // Only the values that differ from the stored ones are written: a line sent as it is stored costs
        // no write.
        changes.clear();
        auto change = [&](size_t i, const Variant& value) {
            if (!(storedValue(i) == value)) changes.emplace_back(i, value);
        };
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].column.empty() || fields[i].key || !line->TouchedAt(i) || i == at.link) continue;
            change(i, line->ValueAt(i));
        }
        // A labor line has an employee or a trade group, not both.
        if (line->TouchedAt(at.employee) && !line->TouchedAt(at.tradeGroup))
            change(at.tradeGroup, Variant(std::string()));
        if (line->TouchedAt(at.tradeGroup) && !line->TouchedAt(at.employee))
            change(at.employee, Variant(std::string()));
        if (changes.empty()) continue;
        EntityPtr record = found ? found : StoredRecord(t, *row, progId());
        for (auto& [i, value] : changes) {
            if (row) row->values[i] = value; // a line sent twice is compared with what the first wrote
            record->SetValueAt(i, std::move(value));
        }
        UpdateEntity(db, *record);
    }
    if (scoped) {
        for (const StoredLine& row : linked) {
            const Variant& ce = row.values[at.ce];
            if (sent.count({ce.IsEmpty() ? std::string() : TrimBlanks(strict::ToString(ce)), CLng(row.values[at.seq])}))
                continue;
            EntityPtr record = StoredRecord(t, row, progId());
            if (deleteBL == 1) {
                DeleteEntity(db, *record);
            } else {
                record->SetValueAt(at.link, kNoLink);
                record->SetValueAt(at.file, std::string());
                UpdateEntity(db, *record);
            }
        }
    }
    tx.Commit();
    Object errors(std::make_shared<ErrorSeq>(progId(), std::move(structs)));
    return Variant(MakeAnswers("ActivityBudget.ActivityBudgetUpdateResult", progId(),
                               {{"getActivityBudgetErrorSeq", Variant(errors)}}));
}

} // namespace platform::middleware
