/*
 * Maps database records onto late-bound objects. An EntityKind builds name indexes over its field
 * list the first time they are needed, and an Entity holds one value and one touched flag per
 * field, answering getter and setter calls through those indexes. QueryEntities and LoadEntities
 * build entities from statement rows, clear their flags and remember their key. InsertEntity,
 * UpdateEntity and DeleteEntity turn an entity back into placeholder SQL. A record read in part
 * fetches the rest through its callback the first time anything other than a getter of a read
 * field is asked of it.
 */
#include "platform/middleware/Entity.h"

#include "platform/middleware/Errors.h"
#include "platform/middleware/JavaDate.h"

namespace platform::middleware {

using namespace platform::automation;

// The index is cached against the fields vector's buffer address and length, so appending or
// reallocating rebuilds it. A rebuild also starts empty query and update caches, since those live
// in Names.
const EntityKind::Names& EntityKind::NamesOf() const {
    if (!names || names->data != fields.data() || names->size != fields.size()) {
        auto made = std::make_shared<Names>();
        for (size_t i = 0; i < fields.size(); ++i) {
            const int place = static_cast<int>(i);
            made->fields.Add(fields[i].name, place);
            for (const auto& g : fields[i].getters)
                made->calls.Add(g, 2 * place);
            for (const auto& s : fields[i].setters)
                made->calls.Add(s, 2 * place + 1);
            // Key places are kept in field order, the same order KeyCondition writes its "= ?"
            // terms, so that the values RememberKey collects line up with those placeholders.
            if (fields[i].key) made->keyFields.push_back(i);
            // A field without a column still gets its name and calls, but no columns entry and no
            // place in the column list.
            if (fields[i].column.empty()) continue;
            made->columns.Add(fields[i].column, place);
            if (!made->columnList.empty()) made->columnList += ", ";
            made->columnList += fields[i].column;
        }
        made->data = fields.data();
        made->size = fields.size();
        names = std::move(made);
    }
    return *names;
}

int EntityKind::FieldIndex(std::string_view name) const {
    const std::vector<int>* found = NamesOf().fields.Find(name);
    // When several fields share a name, the first one wins.
    return found ? found->front() : -1;
}

const std::string& EntityKind::ColumnList() const {
    return NamesOf().columnList;
}

int EntityKind::FieldOfColumn(std::string_view column) const {
    const Names& n = NamesOf();
    // A stored column maps to the last field that uses it. Otherwise a field with no column whose
    // name matches is chosen, so a query can fill values that are answered but not stored.
    if (const std::vector<int>* stored = n.columns.Find(column)) return stored->back();
    if (const std::vector<int>* named = n.fields.Find(column))
        for (int i : *named)
            if (fields[static_cast<size_t>(i)].column.empty()) return i;
    return -1;
}

// Values start Empty and no field is touched, which InsertEntity reads as "leave the column's
// default".
Entity::Entity(const EntityKind& kind, std::string_view origin)
    : StandInObject(kind.className, origin), kind_(&kind), values_(kind.fields.size()),
      touched_(kind.fields.size(), false) {}

size_t Entity::IndexOf(std::string_view name) const {
    int i = kind_->FieldIndex(name);
    // An unknown name is a programming error here, unlike FieldIndex, which answers -1.
    if (i < 0) throw std::logic_error(kind_->className + " has no field " + std::string(name));
    return static_cast<size_t>(i);
}

void Entity::setPartial(const std::vector<bool>& read, Rest rest) {
    // Only a pointer to `read` is kept. Any earlier partial state is replaced.
    partial_ = std::make_unique<Partial>(Partial{&read, std::move(rest)});
}

void Entity::ReadRest() const {
    // Moving the state out first clears partial_, so the copy below runs once and later calls go
    // straight to values_. When `rest` gives null or an entity of another kind, the fields not
    // read stay as they were, normally Empty. Touched flags are not changed.
    std::unique_ptr<Partial> partial = std::move(partial_);
    std::shared_ptr<Entity> whole = partial->rest();
    if (!whole || &whole->kind() != kind_) return;
    for (size_t i = 0; i < values_.size(); ++i)
        if (i >= partial->read->size() || !(*partial->read)[i]) values_[i] = whole->values_[i];
}

const Variant& Entity::Value(std::string_view field) const {
    // Value is const, but values_ and partial_ are mutable, so the rest can be filled in here.
    if (partial_) ReadRest();
    return values_[IndexOf(field)];
}

std::string Entity::Text(std::string_view field) const {
    const Variant& v = Value(field);
    // Empty (NULL) gives an empty string rather than going through the conversion.
    return v.IsEmpty() ? std::string() : strict::ToString(v);
}

void Entity::SetValue(std::string_view field, Variant value) {
    SetValueAt(IndexOf(field), std::move(value));
}

void Entity::SetValueAt(size_t fieldIndex, Variant value) {
    // The rest must be read before the store: otherwise copying the unread fields would overwrite
    // the value being set. at() throws std::out_of_range for a bad place.
    if (partial_) ReadRest();
    values_.at(fieldIndex) = std::move(value);
    touched_[fieldIndex] = true;
}

bool Entity::Touched(std::string_view field) const {
    // Looks only at the flag and does not read the rest of a partial record.
    return touched_[IndexOf(field)];
}

bool Entity::AnyTouched() const {
    for (size_t i = 0; i < touched_.size(); ++i)
        if (touched_[i] && !kind_->fields[i].column.empty()) return true;
    return false;
}

void Entity::ClearTouched() {
    // QueryEntities calls this after filling a row, because SetValueAt marks every field it sets.
    std::fill(touched_.begin(), touched_.end(), false);
}

void Entity::RememberKey() {
    // Snapshots the key values as they stand now, so UpdateEntity and DeleteEntity find the row
    // even after a key field is changed.
    const std::vector<size_t>& keys = kind_->NamesOf().keyFields;
    loadedKey_.clear();
    loadedKey_.reserve(keys.size());
    for (size_t i : keys)
        loadedKey_.push_back(values_[i]);
}

namespace {

// Converts a stored value to what a getter returns. A stamp becomes a date object, and Empty gives
// Nothing. MakeJavaDate also gives Nothing for text that is not 14 digits.
Variant Answered(const Field& f, const Variant& stored) {
    if (f.type == FieldType::Stamp) {
        if (stored.IsEmpty()) return Variant(Object());
        return Variant(MakeJavaDate(strict::ToString(stored)));
    }
    // For every type other than a stamp, Empty passes through unchanged, and the others are
    // converted to the field's declared type.
    if (stored.IsEmpty()) return stored;
    switch (f.type) {
    case FieldType::Text: return Variant(strict::ToString(stored));
    case FieldType::Integer: return Variant(strict::ToInteger(stored));
    case FieldType::Long: return Variant(strict::ToLong(stored));
    case FieldType::Single: return Variant(strict::ToSingle(stored));
    case FieldType::Double: return Variant(strict::ToDouble(stored));
    case FieldType::Boolean: return Variant(strict::ToBoolean(stored));
    case FieldType::Stamp: break;
    }
    return stored;
}

// Converts a setter's argument to its stored form. Integer is kept as int32, Single widens to
// double, and Boolean becomes 0 or 1 (True gives 1).
Variant Stored(const Field& f, const Variant& given) {
    switch (f.type) {
    case FieldType::Stamp: {
        Object date = strict::ToObject(given);
        // Nothing stores Empty, which is NULL in the database.
        if (date.IsNothing()) return Variant();
        std::string stamp = JavaDateStamp(date);
        // An object that is not a date object yields an empty stamp and is refused as a type
        // mismatch.
        if (stamp.empty()) throw AutomationError(platform::automation::errors::TypeMismatch);
        return Variant(stamp);
    }
    case FieldType::Text: return Variant(strict::ToString(given));
    case FieldType::Integer: return Variant(int32_t(strict::ToInteger(given)));
    case FieldType::Long: return Variant(strict::ToLong(given));
    case FieldType::Single: return Variant(double(strict::ToSingle(given)));
    case FieldType::Double: return Variant(strict::ToDouble(given));
    case FieldType::Boolean: return Variant(int32_t(strict::ToBoolean(given) ? 1 : 0));
    }
    return given;
}

} // namespace

Variant Entity::Answer(std::string_view name, CallKind, std::span<Arg> args) {
    const std::vector<int>* found = kind_->NamesOf().calls.Find(name);
    // Reads the rest unless a partial record is asked a getter of a field it already read. Every
    // setter, any unread getter and any extra member fetch the whole record first, so that the
    // later copy cannot overwrite what the setter writes.
    if (partial_ && !(found && found->front() % 2 == 0 && (*partial_->read)[static_cast<size_t>(found->front() / 2)]))
        ReadRest();
    if (found) {
        const size_t i = static_cast<size_t>(found->front() / 2);
        const Field& f = kind_->fields[i];
        if (found->front() % 2 == 0) return Answered(f, values_[i]);
        // A setter needs its value; without one, the call fails rather than storing Empty.
        if (args.empty()) throw AutomationError(platform::automation::errors::ArgumentNotOptional);
        values_[i] = Stored(f, args[0].value);
        touched_[i] = true;
        return Variant();
    }
    // Extra members are tried only after the field names. A handler returning false, or no handler
    // at all, ends in NotSupported.
    if (extra_) {
        CallArgs call(args, name);
        Variant result;
        if (extra_(*this, name, call, result)) return result;
    }
    throw AutomationError(platform::automation::errors::NotSupported);
}

namespace {
// Bounds both per-kind caches (query column maps and update texts). When a cache is full it is
// cleared whole, not trimmed.
constexpr size_t kKeptQueries = 256;
} // namespace

std::vector<EntityPtr> QueryEntities(Database& db, const EntityKind& kind, const std::string& sql,
                                     const std::vector<Variant>& values, const std::string& origin) {
    // The column-to-field map is cached by the SQL text, so a given text is assumed to always give
    // the same result columns.
    Statement st = db.Prepare(sql);
    st.BindAll(values);
    // A value the record answers but does not store is read along by the query under its field's name.
    const EntityKind::Names& names = kind.NamesOf();
    auto known = names.fieldsOfQuery.find(sql);
    if (known == names.fieldsOfQuery.end()) {
        std::vector<int> made;
        for (int c = 0; c < st.ColumnCount(); ++c)
            made.push_back(kind.FieldOfColumn(st.ColumnName(c)));
        // A text made with values in it is not asked for again: only so many are kept.
        if (names.fieldsOfQuery.size() >= kKeptQueries) names.fieldsOfQuery.clear();
        known = names.fieldsOfQuery.emplace(sql, std::move(made)).first;
    }
    const std::vector<int>& fieldOfColumn = known->second;
    const int columns = static_cast<int>(fieldOfColumn.size());
    std::vector<EntityPtr> out;
    while (st.Step()) {
        auto e = std::make_shared<Entity>(kind, origin);
        for (int c = 0; c < columns; ++c)
            if (fieldOfColumn[c] >= 0)
                e->SetValueAt(static_cast<size_t>(fieldOfColumn[c]), st.Value(c));
        // The order matters: flags are cleared after the fills so loaded values are not seen as
        // changes, and the key is remembered from the values as read.
        e->ClearTouched();
        e->RememberKey();
        e->setState(Entity::State::Loaded);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<EntityPtr> LoadEntities(Database& db, const EntityKind& kind, const std::string& where,
                                    const std::vector<Variant>& values, const std::string& orderBy,
                                    const std::string& origin) {
    // ColumnList is in field order, so each result column maps back through FieldOfColumn.
    std::string sql = "SELECT " + kind.ColumnList() + " FROM " + kind.table;
    if (!where.empty()) sql += " WHERE " + where;
    if (!orderBy.empty()) sql += " ORDER BY " + orderBy;
    return QueryEntities(db, kind, sql, values, origin);
}

void InsertEntity(Database& db, const Entity& entity) {
    const EntityKind& kind = entity.kind();
    std::string columns, marks;
    std::vector<Variant> values;
    for (size_t i = 0; i < kind.fields.size(); ++i) {
        const Field& f = kind.fields[i];
        if (f.column.empty()) continue;
        // ValueAt reads the rest first if the record was read in part.
        const Variant& v = entity.ValueAt(i);
        // A field that is Empty but touched is still listed, so a NULL set on purpose is written
        // rather than left to the default.
        if (v.IsEmpty() && !entity.TouchedAt(i)) continue; // the column's default applies
        if (!columns.empty()) {
            columns += ", ";
            marks += ", ";
        }
        columns += f.column;
        marks += "?";
        values.push_back(v);
    }
    db.Run("INSERT INTO " + kind.table + "(" + columns + ") VALUES (" + marks + ")", values);
}

namespace {
// Builds "a = ? AND b = ?" over the key fields in field order, matching LoadedKey. A kind with no
// key field throws.
std::string KeyCondition(const EntityKind& kind) {
    std::string where;
    for (const auto& f : kind.fields) {
        if (!f.key) continue;
        if (!where.empty()) where += " AND ";
        where += f.column + " = ?";
    }
    if (where.empty()) throw std::logic_error(kind.className + " has no key");
    return where;
}
} // namespace

void UpdateEntity(Database& db, const Entity& entity) {
    const EntityKind& kind = entity.kind();
    std::vector<bool> written(kind.fields.size(), false);
    std::vector<Variant> values;
    for (size_t i = 0; i < kind.fields.size(); ++i) {
        // Only stored fields whose setters were called are written. The mask is the cache key for
        // the statement text.
        if (kind.fields[i].column.empty() || !entity.TouchedAt(i)) continue;
        written[i] = true;
        values.push_back(entity.ValueAt(i));
    }
    // With nothing touched, no statement is run.
    if (values.empty()) return;
    // The text is spelled once for each set of fields written: a long run updates many records alike.
    auto& updates = kind.NamesOf().updates;
    auto at = updates.find(written);
    if (at == updates.end()) {
        std::string sets;
        for (size_t i = 0; i < kind.fields.size(); ++i) {
            if (!written[i]) continue;
            if (!sets.empty()) sets += ", ";
            sets += kind.fields[i].column + " = ?";
        }
        std::string sql = "UPDATE " + kind.table + " SET " + sets + " WHERE " + KeyCondition(kind);
        if (updates.size() >= kKeptQueries) updates.clear();
        at = updates.emplace(std::move(written), std::move(sql)).first;
    }
    // SET values come first and key values after, matching the placeholders. For example, touched
    // fields 1 and 3 with key field 0 give "SET c1 = ?, c3 = ? WHERE c0 = ?" bound to v1, v3 and
    // the loaded key.
    for (const auto& k : entity.LoadedKey())
        values.push_back(k);
    db.Run(at->second, values);
}

void DeleteEntity(Database& db, const Entity& entity) {
    // The row is found by the key the record was read with, not by its current values.
    db.Run("DELETE FROM " + entity.kind().table + " WHERE " + KeyCondition(entity.kind()),
           entity.LoadedKey());
}

std::vector<Object> AsObjects(const std::vector<EntityPtr>& entities) {
    // Wraps each shared pointer in an Object, keeping the list order.
    std::vector<Object> out;
    out.reserve(entities.size());
    for (const auto& e : entities)
        out.emplace_back(e);
    return out;
}

} // namespace platform::middleware
