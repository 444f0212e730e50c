#include "platform/middleware/StandInObject.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/middleware/Database.h"
#include "platform/middleware/Errors.h"
#include "platform/middleware/TestControl.h"

namespace platform::middleware {

using namespace platform::automation;

const std::string& StandInObject::KeptName(std::string_view name) {
    // Most names come from the same few strings (a kind's class name, a manager's ProgID): the last name
    // kept from each place is tried first, and taken when its text is the same.
    thread_local std::array<const std::string*, 32> recent{};
    // The slot is chosen by the address of the text, not by its content, so the same literal
    // passed again lands in the same slot. A different text in that slot fails the size and memcmp
    // check and falls through to the set.
    const std::string*& tried = recent[(reinterpret_cast<uintptr_t>(name.data()) >> 3) % recent.size()];
    if (tried && tried->size() == name.size() && std::memcmp(tried->data(), name.data(), name.size()) == 0)
        return *tried;
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view n) const { return std::hash<std::string_view>()(n); }
    };
    static std::mutex lock;
    // The set stores its elements in nodes, so pointers to them stay valid across later insertions
    // and rehashes; the cached pointers and every object's className_ rely on this. is_transparent
    // lets find take a string_view without building a string.
    static std::unordered_set<std::string, Hash, std::equal_to<>> names;
    std::lock_guard guard(lock);
    auto at = names.find(name);
    if (at == names.end()) at = names.emplace(name).first;
    tried = &*at;
    return *at;
}

Variant StandInObject::Invoke(std::string_view name, CallKind kind, std::span<Arg> args) {
    // Fetched once, since TestControl is a single instance for the whole process.
    static TestControl& control = TestControl::Instance();
    if (control.Logging()) {
        LoggedCall call{*className_, *origin_, std::string(name), kind, {}, false};
        for (const auto& a : args)
            call.args.push_back({a.value, a.value.Type(), a.ref != nullptr});
        control.Log(std::move(call));
    }
    // The atomic count is tested first, so that with no fault armed FaultFor and its lock are
    // never reached.
    if (control.AnyFaultArmed())
        if (auto fault = control.FaultFor(*className_, *origin_, name)) {
            if (fault->returnsNothing) return Variant(Object());
            throw AutomationError(fault->number, fault->description, fault->source);
        }
    try {
        return Answer(name, kind, args);
    } catch (AutomationError& e) {
        // A source that the member set itself is kept; only an empty one is filled in with the
        // class name.
        if (e.source.empty()) e.source = *className_;
        throw;
    } catch (const DatabaseError& e) {
        // A locked backend gets its own error number, separate from every other database failure.
        if (e.locked)
            throw AutomationError(failures::DatabaseLocked,
                                  MessageDescription("the backend database is locked by another program"),
                                  *className_);
        throw AutomationError(failures::DatabaseFailure, MessageDescription(e.what()), *className_);
    }
}

void LogCreation(const std::string& className, const std::string& origin) {
    auto& control = TestControl::Instance();
    if (control.Logging()) control.Log(LoggedCall{className, origin, {}, CallKind::Method, {}, true});
}

Variant SameIntegerType(const Variant& like, int32_t value) {
    // A 16-bit Integer argument is answered with a 16-bit value; any other type gets the 32-bit
    // value as given.
    if (like.Type() == VarType::Integer) return Variant(static_cast<int16_t>(value));
    return Variant(value);
}

} // namespace platform::middleware
