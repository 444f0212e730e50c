#pragma once
// ERP records as late-bound objects. An EntityKind says which table a kind of record lives in and which
// getter and setter names map to which column; an Entity is one record, answering its getters, taking
// its setters (remembering which were called), and written back by the manager at synchronize.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/automation/Variant.h"
#include "platform/middleware/Database.h"
#include "platform/middleware/StandInObject.h"

namespace platform::middleware {

enum class FieldType {
    Text,    // String
    Integer, // 16-bit
    Long,    // 32-bit
    Single,
    Double,
    Boolean,
    Stamp, // kept as a 14-digit stamp, answered and taken as a date object (Nothing = no date)
};

struct Field {
    std::string name;   // the name stand-in code uses ("ProjectID")
    std::string column; // its column; empty for a value that is not stored
    FieldType type = FieldType::Text;
    std::vector<std::string> getters;
    std::vector<std::string> setters;
    bool key = false;
};

struct EntityKind {
    std::string className; // "Project.Project"
    std::string table;
    std::vector<Field> fields;

    // -1 when there is no such field.
    int FieldIndex(std::string_view name) const;
    // "a, b, c" of the stored columns, in field order.
    const std::string& ColumnList() const;
    // The field a query's column fills: the field stored in that column (the last one, when several
    // are), else a field not stored whose name the column takes; -1 when none.
    int FieldOfColumn(std::string_view column) const;

    // The getter and setter names (at 2 x the field's place, plus 1 for a setter, in the order a record
    // answers them) and the field names, looked up by name; made at first use, and anew when the list
    // of fields was changed since.
    struct Names {
        platform::automation::NameIndex calls, fields, columns;
        std::string columnList;
        std::vector<size_t> keyFields; // the places of the key fields, in order
        // The field each result column of a query fills (FieldOfColumn), by the query's text: a query
        // asked again does not match its columns again.
        mutable std::unordered_map<std::string, std::vector<int>> fieldsOfQuery;
        // The text of the update of a record, by the stored fields it writes (UpdateEntity).
        mutable std::unordered_map<std::vector<bool>, std::string> updates;
        const Field* data = nullptr;
        size_t size = 0;
    };
    const Names& NamesOf() const;
    mutable std::shared_ptr<const Names> names = nullptr;
};

class Entity : public StandInObject {
public:
    enum class State { Detached, Loaded, New, Removed };

    Entity(const EntityKind& kind, std::string_view origin);

    const EntityKind& kind() const { return *kind_; }
    State state() const { return state_; }
    void setState(State s) { state_ = s; }

    // The stored form of a field: text, a number, or a stamp as text; Empty = no value (NULL).
    const platform::automation::Variant& Value(std::string_view field) const;
    std::string Text(std::string_view field) const;
    void SetValue(std::string_view field, platform::automation::Variant value);
    // The same by the field's place in the kind's list.
    void SetValueAt(size_t fieldIndex, platform::automation::Variant value);
    bool Touched(std::string_view field) const;
    // The same by the field's place in the kind's list.
    const platform::automation::Variant& ValueAt(size_t fieldIndex) const {
        if (partial_) ReadRest();
        return values_[fieldIndex];
    }
    bool TouchedAt(size_t fieldIndex) const { return touched_[fieldIndex]; }
    bool AnyTouched() const;
    void ClearTouched();
    // The key values the record had when it was read (so that an update may change a key field).
    const std::vector<platform::automation::Variant>& LoadedKey() const { return loadedKey_; }
    void RememberKey();

    // Extra members a kind needs beyond its field getters and setters; tried after them.
    using Extra = std::function<bool(Entity&, std::string_view name, platform::automation::CallArgs& args,
                                     platform::automation::Variant& result)>;
    void setExtra(Extra extra) { extra_ = std::move(extra); }

    // A record read in part: only the fields marked in `read` hold their stored values. Whatever else is
    // asked of it (another getter, any setter or extra member, a value by name or place) first reads the
    // whole record through `rest` and takes from it the fields not read; `rest` giving null (the record
    // is gone) leaves them empty. `read` is the caller's and outlives the record (one list serves every
    // record read alike).
    using Rest = std::function<std::shared_ptr<Entity>()>;
    void setPartial(const std::vector<bool>& read, Rest rest);

protected:
    platform::automation::Variant Answer(std::string_view name, platform::automation::CallKind kind,
                                         std::span<platform::automation::Arg> args) override;

private:
    size_t IndexOf(std::string_view name) const;
    void ReadRest() const;
    const EntityKind* kind_;
    mutable std::vector<platform::automation::Variant> values_;
    std::vector<bool> touched_;
    std::vector<platform::automation::Variant> loadedKey_;
    State state_ = State::Detached;
    Extra extra_;
    // Only for a record read in part (most records are whole: kept apart, so as not to grow them).
    struct Partial {
        const std::vector<bool>* read;
        Rest rest;
    };
    mutable std::unique_ptr<Partial> partial_;
};

using EntityPtr = std::shared_ptr<Entity>;

// Reads records of a kind: "SELECT <columns> FROM <table> [WHERE ...] [ORDER BY ...]".
std::vector<EntityPtr> LoadEntities(Database& db, const EntityKind& kind, const std::string& where,
                                    const std::vector<platform::automation::Variant>& values,
                                    const std::string& orderBy, const std::string& origin);
// Reads records from any query whose result columns carry the kind's column names; a result column named
// after a field that has no column (a value answered, not stored) sets that field.
std::vector<EntityPtr> QueryEntities(Database& db, const EntityKind& kind, const std::string& sql,
                                     const std::vector<platform::automation::Variant>& values,
                                     const std::string& origin);

// Writes one record: every stored field, the touched ones, or its removal (by the key it was read with).
void InsertEntity(Database& db, const Entity& entity);
void UpdateEntity(Database& db, const Entity& entity);
void DeleteEntity(Database& db, const Entity& entity);

// Objects for a list of records.
std::vector<platform::automation::Object> AsObjects(const std::vector<EntityPtr>& entities);

} // namespace platform::middleware
