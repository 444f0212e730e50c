#pragma once
// The base of every handle of the planning program's object model. A handle is a shared reference
// that may be Nothing; a Nothing handle returned by a failed call remembers why, so that a member
// called on it reports that failure again (as a chained automation statement would), and any other
// Nothing handle reports 91.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::msproject {

namespace detail {
struct Access;
struct CarriedError {
    int32_t number = 0;
    std::string description;
};
} // namespace detail

template <class D> class Handle {
public:
    Handle() = default;
    explicit operator bool() const { return static_cast<bool>(d_); }
    bool IsNothing() const { return !d_; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.d_ == b.d_; }

protected:
    friend struct detail::Access;
    std::shared_ptr<D> d_;
    std::shared_ptr<const detail::CarriedError> error_;
};

// A collection fixed at the time it was asked for (outline children, a task's resources, ...).
// Items are numbered from 1; a number out of range records 9 and gives Nothing.
template <class T> class List {
public:
    // Where a list that is answered without being made item by item takes its answers: a source
    // answers as the collection was when it was asked for, also after the plan changed.
    class Source {
    public:
        virtual ~Source() = default;
        virtual int32_t Count() const = 0;
        virtual T Item(int32_t index) const = 0; // 1 <= index <= Count()
        virtual const std::vector<T>& Items() const = 0;
    };

    List() = default;
    explicit List(std::vector<T> items) : items_(std::move(items)) {}
    explicit List(std::shared_ptr<const Source> source) : source_(std::move(source)) {}
    int32_t Count() const { return source_ ? source_->Count() : static_cast<int32_t>(items_.size()); }
    T Item(int32_t index) const;
    typename std::vector<T>::const_iterator begin() const { return Snapshot().begin(); }
    typename std::vector<T>::const_iterator end() const { return Snapshot().end(); }
    const std::vector<T>& Snapshot() const { return source_ ? source_->Items() : items_; }

private:
    std::vector<T> items_;
    std::shared_ptr<const Source> source_;
};

// Record a failure in the error record: defined in Model.cpp so that List needs nothing else.
void RecordSubscriptError();

template <class T> T List<T>::Item(int32_t index) const {
    if (index < 1 || index > Count()) {
        RecordSubscriptError();
        return T();
    }
    return source_ ? source_->Item(index) : items_[static_cast<size_t>(index - 1)];
}

// A live walk over a collection whose Count() and Item(i) are re-read at every step, as the automation
// collections are walked: deleting while walking skips the item that moves into the deleted one's place.
// Walks that delete use Snapshot() instead.
template <class C, class T> class LiveIterator {
public:
    LiveIterator(const C* c, int32_t i) : c_(c), i_(i) {}
    T operator*() const { return c_->Item(i_); }
    LiveIterator& operator++() {
        ++i_;
        return *this;
    }
    bool operator!=(const LiveIterator&) const { return i_ <= c_->Count(); }

private:
    const C* c_;
    int32_t i_;
};

} // namespace platform::msproject
