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
        std::vector<key_type>& keys = order_->keys;
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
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
        // No copy of the order (an emission allocates nothing): keys are
        // only appended while an emission runs, and swept when the
        // outermost one ends, so an index stays on its key throughout.
        const size_t count = order->keys.size();
        const Emission emission(*order);
        for (size_t i = 0; i < count; ++i) {
            auto found = slots->find(order->keys[i]);
            if (found == slots->end()) {
                order->keys[i] = detail_for_signals::kRemovedKey;
                order->removed = true;
                continue;
            }
            // Held for the call: the slot may disconnect itself.
            const std::shared_ptr<slot_type> slot = found->second;
            (*slot)(args...);
        }
    }

    size_t slot_count() const noexcept { return slots_->size(); }

  private:
    using SlotMap = std::map<key_type, std::shared_ptr<slot_type>>;
    struct KeyOrder {
        std::vector<key_type> keys;
        int emitting = 0;      // emissions running (a slot may emit again)
        bool removed = false;  // removed keys wait to be swept
    };

    // One emission running on `order`; the outermost one sweeps at its end,
    // also when a slot throws.
    class Emission {
      public:
        explicit Emission(KeyOrder& order) noexcept : order_(order) { ++order_.emitting; }
        ~Emission() {
            if (--order_.emitting != 0 || !order_.removed) return;
            std::vector<key_type>& keys = order_.keys;
            keys.erase(std::remove(keys.begin(), keys.end(), detail_for_signals::kRemovedKey),
                       keys.end());
            order_.removed = false;
        }
        Emission(const Emission&) = delete;
        Emission& operator=(const Emission&) = delete;

      private:
        KeyOrder& order_;
    };

    std::shared_ptr<SlotMap> slots_;
    std::shared_ptr<KeyOrder> order_;
};

}  // namespace base
