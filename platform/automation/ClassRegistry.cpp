/*
 * Keeps process-wide tables, all behind one mutex: creatable classes by ProgID, moniker handlers
 * by prefix, and running objects by name. CreateObject and GetObject answer from these tables.
 * Class lookups ignore ASCII case through NameHash and NamesEqual, while running-object names are
 * lower-cased into their keys. Factories and moniker handlers are copied out under the lock and
 * called after it is released, so they may use the registry themselves. Failures are recorded in
 * Err() and an empty Object is returned.
 */
#include "platform/automation/ClassRegistry.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "platform/automation/Error.h"
#include "platform/automation/Object.h"

namespace platform::automation {
namespace {

// Used for running-object keys and for sorting; the cast to unsigned char keeps negative chars out
// of std::tolower.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ProgIDs found without regard to case as NamesEqual compares them, without making a lower-case copy: a
// class is looked up at every CreateObject.
struct ProgIdHash {
    using is_transparent = void;
    size_t operator()(std::string_view progId) const { return NameHash(progId); }
};
struct ProgIdEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return NamesEqual(a, b); }
};

// The factory sits in a shared_ptr so that a CreateObject that has copied it keeps it alive if the
// class is replaced or unregistered meanwhile.
struct Registered {
    ClassInfo info;
    std::shared_ptr<const std::function<Object()>> factory; // the info's, shared with the calls under way
};

struct Tables {
    std::mutex lock;
    std::unordered_map<std::string, Registered, ProgIdHash, ProgIdEqual> classes; // by ProgID
    // Searched in registration order, so the first matching prefix wins in GetObject.
    std::vector<std::pair<std::string, std::function<Object(const std::string&)>>> monikers;
    // Keyed by the lower-cased name, so lookups here ignore case by folding rather than by the
    // hash used for classes.
    std::map<std::string, Object> running;
};

Tables& tables() {
    static Tables t;
    return t;
}

} // namespace

void RegisterClass(ClassInfo info) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    auto at = t.classes.find(info.progId);
    if (at != t.classes.end()) t.classes.erase(at); // the ProgID is kept as the last registration spells it
    // The key and the shared factory are both copied before info is moved into the entry.
    std::string key = info.progId;
    auto factory = std::make_shared<const std::function<Object()>>(info.factory);
    // emplace leaves an existing key untouched, which is why any entry equal ignoring case was
    // erased first.
    t.classes.emplace(std::move(key), Registered{std::move(info), std::move(factory)});
}

void UnregisterClass(const std::string& progId) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    if (auto at = t.classes.find(progId); at != t.classes.end()) t.classes.erase(at);
}

bool IsClassRegistered(const std::string& progId) {
    return FindClass(progId).has_value();
}

std::optional<ClassInfo> FindClass(const std::string& progId) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    auto it = t.classes.find(progId);
    if (it == t.classes.end()) return std::nullopt;
    return it->second.info;
}

std::optional<ClassInfo> FindClassById(const std::string& classId) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    // A linear scan; if two classes share a classId, which one is returned depends on the
    // unordered map's order.
    for (const auto& [key, registered] : t.classes)
        if (NamesEqual(registered.info.classId, classId)) return registered.info;
    return std::nullopt;
}

std::vector<ClassInfo> RegisteredClasses() {
    auto& t = tables();
    std::lock_guard g(t.lock);
    std::vector<ClassInfo> out;
    for (const auto& [key, registered] : t.classes)
        out.push_back(registered.info);
    // Compared lower-cased: "beta.App" sorts before "Zeta.App", where plain comparison would put
    // 'Z' (0x5A) before 'b' (0x62).
    std::sort(out.begin(), out.end(),
              [](const ClassInfo& a, const ClassInfo& b) { return Lower(a.progId) < Lower(b.progId); });
    return out;
}

Object CreateObject(const std::string& progId) {
    // Only the factory is taken from the registration (it is called outside the lock: it may register).
    std::shared_ptr<const std::function<Object()>> factory;
    {
        auto& t = tables();
        std::lock_guard g(t.lock);
        if (auto it = t.classes.find(progId); it != t.classes.end()) factory = it->second.factory;
    }
    // Null when no class matched; empty when a class was registered with no callable factory.
    if (!factory || !*factory) {
        Err().Raise(errors::CantCreateObject);
        return Object();
    }
    Object created;
    // A throwing factory is treated like one that returns Nothing: both record CantCreateObject.
    try {
        created = (*factory)();
    } catch (...) {
        created = Object();
    }
    if (created.IsNothing()) {
        Err().Raise(errors::CantCreateObject);
        return Object();
    }
    return created;
}

void RegisterMoniker(const std::string& prefix, std::function<Object(const std::string&)> handler) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    for (auto& entry : t.monikers)
        if (NamesEqual(entry.first, prefix)) {
            entry.second = std::move(handler);
            return;
        }
    t.monikers.emplace_back(prefix, std::move(handler));
}

void UnregisterMoniker(const std::string& prefix) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    std::erase_if(t.monikers, [&](const auto& e) { return NamesEqual(e.first, prefix); });
}

void RegisterActiveObject(const std::string& name, Object object) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    t.running[Lower(name)] = std::move(object);
}

void RevokeActiveObject(const std::string& name) {
    auto& t = tables();
    std::lock_guard g(t.lock);
    t.running.erase(Lower(name));
}

Object GetObject(const std::string& moniker) {
    std::function<Object(const std::string&)> handler;
    {
        auto& t = tables();
        std::lock_guard g(t.lock);
        // Only the moniker's first prefix.size() characters are compared, ignoring case: the
        // prefix "job:" matches "JOB:42". The size check keeps those characters as long as the
        // prefix.
        for (const auto& [prefix, h] : t.monikers)
            if (moniker.size() >= prefix.size() &&
                NamesEqual(std::string_view(moniker).substr(0, prefix.size()), prefix)) {
                handler = h;
                break;
            }
        // Running objects are consulted only when no prefix matched, and the found object is
        // copied out while the lock is still held.
        if (!handler) {
            auto it = t.running.find(Lower(moniker));
            if (it != t.running.end()) return it->second;
        }
    }
    if (!handler) {
        Err().Raise(errors::ClassNotFound);
        return Object();
    }
    Object found;
    try {
        found = handler(moniker);
    } catch (const AutomationError& e) {
        Err().Raise(e.number, e.source, e.description);
        return Object();
    }
    // A Nothing result is recorded as CantCreateObject but still returned as the empty Object.
    if (found.IsNothing()) Err().Raise(errors::CantCreateObject);
    return found;
}

} // namespace platform::automation
