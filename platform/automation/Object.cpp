#include "platform/automation/Object.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform::automation {

namespace {
// Member names are ASCII, and the program never changes its C locale, where only A-Z fold: folded here
// without a call per character, as every late-bound call compares names.
constexpr unsigned char FoldAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
} // namespace

void NameIndex::Add(std::string_view name, int place) {
    places_[std::string(name)].push_back(place);
}

const std::vector<int>* NameIndex::Find(std::string_view name) const {
    auto it = places_.find(name);
    return it == places_.end() ? nullptr : &it->second;
}

size_t NameIndex::Hash::operator()(std::string_view name) const {
    return NameHash(name);
}

size_t NameHash(std::string_view name) {
    // Eight characters at a time, each with its 0x20 bit set, so that names differing only in the case
    // of A-Z hash alike (a few other characters share a hash too; the comparison tells them apart).
    constexpr uint64_t kMix = 0x9E3779B97F4A7C15ull, kCase = 0x2020202020202020ull;
    uint64_t h = 14695981039346656037ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ (word | kCase)) * kMix;
        h ^= h >> 29;
    }
    // The last one to seven characters: of a longer name as the last eight read at once, those already
    // taken shifted out.
    uint64_t tail = 0;
    if (const size_t rest = name.size() - i; rest > 0 && name.size() >= 8) {
        std::memcpy(&tail, name.data() + name.size() - 8, 8);
        tail = (tail | kCase) >> (8 * (8 - rest));
    } else {
        for (; i < name.size(); ++i)
            tail = (tail << 8) | (static_cast<unsigned char>(name[i]) | 0x20u);
    }
    h = (h ^ tail) * kMix;
    return static_cast<size_t>(h ^ (h >> 32));
}

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (std::memcmp(a.data(), b.data(), a.size()) == 0) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldAscii(static_cast<unsigned char>(a[i])) != FoldAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

const Variant& CallArgs::operator[](size_t i) const {
    static const Variant empty;
    if (i >= args_.size()) return empty;
    return args_[i].value;
}

void CallArgs::Set(size_t i, Variant value) {
    if (i >= args_.size()) return;
    if (args_[i].ref) *args_[i].ref = value;
    args_[i].value = std::move(value);
}

namespace {
const Variant& Required(const CallArgs& a, size_t i) {
    if (!a.Has(i)) throw AutomationError(errors::ArgumentNotOptional);
    return a[i];
}
} // namespace

std::string CallArgs::String(size_t i) const {
    return strict::ToString(Required(*this, i));
}
int16_t CallArgs::Integer(size_t i) const {
    return strict::ToInteger(Required(*this, i));
}
int32_t CallArgs::Long(size_t i) const {
    return strict::ToLong(Required(*this, i));
}
double CallArgs::Double(size_t i) const {
    return strict::ToDouble(Required(*this, i));
}
float CallArgs::Single(size_t i) const {
    return strict::ToSingle(Required(*this, i));
}
bool CallArgs::Boolean(size_t i) const {
    return strict::ToBoolean(Required(*this, i));
}
Date CallArgs::DateAt(size_t i) const {
    return strict::ToDate(Required(*this, i));
}
Object CallArgs::ObjectAt(size_t i) const {
    return strict::ToObject(Required(*this, i));
}

const Variant& CallArgs::Value() const {
    if (args_.empty()) throw AutomationError(errors::ArgumentNotOptional);
    return args_.back().value;
}

Variant Invoke(const Object& target, std::string_view name, CallKind kind, std::span<Arg> args) {
    if (target.IsNothing()) {
        Err().Raise(errors::ObjectNotSet);
        return Variant();
    }
    // Keep the object alive for the whole call, even if the call drops the caller's last reference.
    std::shared_ptr<Dispatch> keep = target.shared();
    try {
        return keep->Invoke(name, kind, args);
    } catch (const AutomationError& e) {
        Err().Raise(e.number, e.source, e.description);
    } catch (const std::exception& e) {
        Err().Raise(440, "", std::string("Automation error: ") + e.what());
    }
    return Variant();
}

Variant Invoke(const Object& target, std::string_view name, CallKind kind, std::initializer_list<Arg> args) {
    // The callee may write to its arguments, which a list's own elements do not allow: they are copied,
    // those of the few arguments most calls take on the stack, and only as many as were given.
    constexpr size_t kFew = 4;
    if (args.size() <= kFew) {
        alignas(Arg) unsigned char storage[kFew * sizeof(Arg)];
        Arg* few = reinterpret_cast<Arg*>(storage);
        std::uninitialized_copy(args.begin(), args.end(), few);
        struct Destroy {
            Arg* first;
            size_t count;
            ~Destroy() { std::destroy_n(first, count); }
        } destroy{few, args.size()};
        return Invoke(target, name, kind, std::span<Arg>(few, args.size()));
    }
    std::vector<Arg> copy(args);
    return Invoke(target, name, kind, std::span<Arg>(copy));
}

Variant Call(const Object& target, std::string_view method, std::initializer_list<Arg> args) {
    return Invoke(target, method, CallKind::Method, args);
}

Variant Get(const Object& target, std::string_view property, std::initializer_list<Arg> args) {
    return Invoke(target, property, CallKind::PropertyGet, args);
}

void Let(const Object& target, std::string_view property, Variant value) {
    Invoke(target, property, CallKind::PropertyLet, {ByVal(std::move(value))});
}

void SetRef(const Object& target, std::string_view property, Object value) {
    Invoke(target, property, CallKind::PropertySet, {ByVal(Variant(std::move(value)))});
}

} // namespace platform::automation
