// Multicast callbacks: a signal_t holds slots keyed by (member function,
// object) and calls them in connection order on emit.
//
// Threading: none of its own. Connect, disconnect and emit on one thread
// (the application's). Ownership: the signal owns its slots; a
// connection_t only knows how to remove its slot, and dropping it removes
// nothing. A disconnector that outlives its signal does nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace base {

namespace detail_for_signals {

// (identity of the member function, address of the object). The all-zero
// key marks a removed entry.
using key_type = std::pair<std::uintptr_t, std::uintptr_t>;

inline constexpr key_type kRemovedKey{0, 0};

// The first pointer-sized word of a member function pointer: the code
// address of a non-virtual function, the vtable slot of a virtual one.
// Together with the object address that names one (function, object) pair.
template <class MemberFn>
std::uintptr_t member_function_identity(MemberFn fn) noexcept {
    static_assert(std::is_member_function_pointer_v<MemberFn>);
    static_assert(sizeof(MemberFn) >= sizeof(std::uintptr_t));
    std::uintptr_t identity = 0;
    std::memcpy(&identity, &fn, sizeof identity);
    return identity;
}

template <class MemberFn, class Object>
key_type make_key(MemberFn fn, Object* object) noexcept {
    return {member_function_identity(fn),
            reinterpret_cast<std::uintptr_t>(static_cast<const volatile void*>(object))};
}

// A callable that calls `fn` on `object` with the signal's arguments. The
// object must outlive the slot (disconnect before destroying it).
template <class R, class C, class... A>
auto make_slot(R (C::*fn)(A...), C* object) {
    return [fn, object](A... args) { (object->*fn)(std::forward<A>(args)...); };
}

template <class R, class C, class... A>
auto make_slot(R (C::*fn)(A...) const, const C* object) {
    return [fn, object](A... args) { (object->*fn)(std::forward<A>(args)...); };
}

}  // namespace detail_for_signals

// Removes one slot from its signal when disconnect() is called.
class connection_t {
  public:
    connection_t() = default;
    connection_t(std::function<void()> disconnector, detail_for_signals::key_type key)
        : disconnector_(std::move(disconnector)), key_(key) {}

    void disconnect() {
        if (disconnector_) disconnector_();
    }
    bool empty() const noexcept { return !disconnector_; }
    const detail_for_signals::key_type& key() const noexcept { return key_; }

  private:
    std::function<void()> disconnector_;
    detail_for_signals::key_type key_ = detail_for_signals::kRemovedKey;
};

template <class... Args>
class signal_t {
  public:
    using key_type = detail_for_signals::key_type;
    using slot_type = std::function<void(Args...)>;

    signal_t() : slots_(std::make_shared<SlotMap>()), order_(std::make_shared<KeyOrder>()) {}
    signal_t(const signal_t&) = delete;
    signal_t& operator=(const signal_t&) = delete;

    // Adds `slot` under `key` unless the key is already connected; then the
    // existing slot stays and the returned connection is empty.
    connection_t connect_custom(key_type key, slot_type slot) {
        auto inserted = slots_->try_emplace(key, std::make_shared<slot_type>(std::move(slot)));
        if (!inserted.second) return connection_t{};
        // A key removed but not yet swept from the order keeps its place.
        if (std::find(order_->begin(), order_->end(), key) == order_->end()) order_->push_back(key);
        std::weak_ptr<SlotMap> weak_slots = slots_;
        return connection_t(
            [weak_slots, key] {
                if (auto slots = weak_slots.lock()) slots->erase(key);
            },
            key);
    }

    // Calls every slot connected before this call and not disconnected
    // meanwhile, in connection order. Slots connected by a slot wait for the
    // next emission; removed keys are swept from the order afterwards.
    void emit(Args... args) {
        const std::shared_ptr<SlotMap> slots = slots_;
        const std::shared_ptr<KeyOrder> order = order_;
        const KeyOrder snapshot = *order;
        bool sweep = false;
        for (size_t i = 0; i < snapshot.size(); ++i) {
            auto found = slots->find(snapshot[i]);
            if (found == slots->end()) {
                if (i < order->size()) (*order)[i] = detail_for_signals::kRemovedKey;
                sweep = true;
                continue;
            }
            // Held for the call: the slot may disconnect itself.
            const std::shared_ptr<slot_type> slot = found->second;
            (*slot)(args...);
        }
        if (sweep)
            order->erase(std::remove(order->begin(), order->end(), detail_for_signals::kRemovedKey),
                         order->end());
    }

    size_t slot_count() const noexcept { return slots_->size(); }

  private:
    using SlotMap = std::map<key_type, std::shared_ptr<slot_type>>;
    using KeyOrder = std::vector<key_type>;

    std::shared_ptr<SlotMap> slots_;
    std::shared_ptr<KeyOrder> order_;
};

}  // namespace base
