// Observation: signals, RAII subscriptions and published values.
// As on the platform the models were designed for, a Published value announces a change
// before it takes place: the owner's objectWillChange fires, then subscribers get the new
// value while the property still holds the old one. Follow-ups that need the stored value
// post themselves to the next turn of the run loop.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelko {

// Ends a subscription when destroyed. Move-only.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& o) noexcept : end_(std::exchange(o.end_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            cancel();
            end_ = std::exchange(o.end_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto e = std::exchange(end_, nullptr)) e();
    }
    bool isActive() const { return static_cast<bool>(end_); }

    // Keeps the subscription in a bag, which ends it with the bag.
    template <class Bag>
    void store(Bag& bag) && {
        bag.add(std::move(*this));
    }

private:
    std::function<void()> end_;
};

// A set of subscriptions that end together (when cleared or destroyed).
class SubscriptionBag {
public:
    void add(Subscription s) { items_.push_back(std::move(s)); }
    SubscriptionBag& operator+=(Subscription s) {
        add(std::move(s));
        return *this;
    }
    void clear() { items_.clear(); }
    size_t size() const { return items_.size(); }

private:
    std::vector<Subscription> items_;
};

// A list of callbacks. Subscribing or unsubscribing during a notification is safe:
// a callback removed during send() is not called afterwards; one added is called from the next send().
template <class... Args>
class Signal {
public:
    using Callback = std::function<void(const Args&...)>;

    Signal() : state_(std::make_shared<State>()) {}
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Subscription subscribe(Callback cb) {
        auto id = ++state_->nextId;
        state_->slots.push_back(Slot{id, std::make_shared<Callback>(std::move(cb))});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock()) {
                auto& v = s->slots;
                v.erase(std::remove_if(v.begin(), v.end(), [id](const Slot& x) { return x.id == id; }), v.end());
            }
        });
    }

    void send(const Args&... args) const {
        // One subscriber (a model that one view observes, many times a second) is called without
        // a copy of the list: what it adds is for the next send, and nothing follows it.
        if (state_->slots.size() == 1) {
            auto cb = state_->slots.front().cb;
            (*cb)(args...);
            return;
        }
        auto snapshot = state_->slots;
        std::weak_ptr<State> weak = state_;
        for (auto& slot : snapshot) {
            auto s = weak.lock();
            if (!s) return;  // the owner went away during the notification
            bool live = std::any_of(s->slots.begin(), s->slots.end(), [&](const Slot& x) { return x.id == slot.id; });
            if (live) (*slot.cb)(args...);
        }
    }

    size_t subscriberCount() const { return state_->slots.size(); }

private:
    struct Slot {
        uint64_t id;
        std::shared_ptr<Callback> cb;
    };
    struct State {
        std::vector<Slot> slots;
        uint64_t nextId = 0;
    };
    std::shared_ptr<State> state_;
};

// An object whose published properties announce themselves through objectWillChange.
class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;
    virtual ~ObservableObject() = default;

    mutable Signal<> objectWillChange;
};

// A value with subscribers. sink() delivers the current value at once, then every new value
// before it is stored; sinkChanges() skips the current value (drop-first).
template <class T>
class Published {
public:
    explicit Published(ObservableObject* owner, T initial = T{}) : owner_(owner), value_(std::move(initial)) {}
    explicit Published(T initial = T{}) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T v) {
        if (owner_) owner_->objectWillChange.send();
        willSet_.send(v);
        value_ = std::move(v);
        if (didSet_) didSet_->send(value_);
    }
    Published& operator=(T v) {
        set(std::move(v));
        return *this;
    }
    // Changes the value in place through a copy, announcing it like set().
    template <class F>
    void modify(F&& f) {
        T copy = value_;
        f(copy);
        set(std::move(copy));
    }

    [[nodiscard]] Subscription sink(std::function<void(const T&)> cb) const {
        cb(value_);
        return willSet_.subscribe(std::move(cb));
    }
    [[nodiscard]] Subscription sinkChanges(std::function<void(const T&)> cb) const {
        return willSet_.subscribe(std::move(cb));
    }
    // Only values that differ from the last one delivered (remove-duplicates after drop-first).
    [[nodiscard]] Subscription sinkDistinct(std::function<void(const T&)> cb) const {
        auto last = std::make_shared<T>(value_);
        return willSet_.subscribe([last, cb = std::move(cb)](const T& v) {
            if (v == *last) return;
            *last = v;
            cb(v);
        });
    }

    // Called after each set has stored the value, for the owner's own bookkeeping (a store that
    // writes the value through); views and models use sink().
    [[nodiscard]] Subscription afterSet(std::function<void(const T&)> cb) const {
        if (!didSet_) didSet_ = std::make_unique<Signal<T>>();
        return didSet_->subscribe(std::move(cb));
    }

private:
    ObservableObject* owner_ = nullptr;
    T value_;
    mutable Signal<T> willSet_;
    mutable std::unique_ptr<Signal<T>> didSet_;  // made on first use: most values have no such follower
};

}  // namespace pelko
