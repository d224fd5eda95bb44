/*
 * Tests the signal/slot facility from signal_slot.h. A shared Recorder logs each slot call as a
 * "name:argument" string, and Listener objects supply member functions as slots. Each test
 * connects slots by key through connect_custom, emits, and compares the recorded calls with an
 * expected list. Together the tests pin down emission order, refusal of a duplicate key,
 * disconnection through connection_t, and when a removed key is swept from the order. They also
 * cover how connects, disconnects and nested emissions made from inside a running slot affect the
 * current emission and the ones after it.
 */
#include "Common/src/signal_slot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace base {
namespace {

using detail_for_signals::key_type;
using detail_for_signals::make_key;
using detail_for_signals::make_slot;

// Records every call as "name:argument".
struct Recorder {
    // One Recorder is shared by every Listener in a test, so this single vector holds the
    // interleaved call order across all objects.
    std::vector<std::string> calls;
};

struct Listener {
    Listener(Recorder& recorder, std::string name) : recorder(recorder), name(std::move(name)) {}
    // Connect uses this slot. After recording the call it overwrites its own argument; later slots
    // still record the emitted text, which shows that each slot receives its own copy.
    void OnText(std::string text) {
        recorder.calls.push_back(name + ":" + text);
        text = "changed by " + name;  // a by-value argument is this slot's own copy
    }
    void OnOther(std::string text) { recorder.calls.push_back(name + ".other:" + text); }
    void OnConst(std::string text) const { recorder.calls.push_back(name + ".const:" + text); }
    // These two virtual members do nothing; KeysNameOneMemberFunctionOnOneObject only uses them to
    // compare the keys of two different virtual functions.
    virtual void OnVirtualA(std::string) {}
    virtual void OnVirtualB(std::string) {}
    virtual ~Listener() = default;

    Recorder& recorder;
    std::string name;
};

using TextSignal = signal_t<std::string>;

// Keys listener.OnText by that member function and that object, so a second call for the same
// listener is refused while the first connection stands.
connection_t Connect(TextSignal& signal, Listener& listener) {
    return signal.connect_custom(make_key(&Listener::OnText, &listener),
                                 make_slot(&Listener::OnText, &listener));
}

TEST(Signal, EmitCallsSlotsInConnectionOrderEachWithItsOwnArguments) {
    Recorder rec;
    Listener c(rec, "c"), a(rec, "a"), b(rec, "b");
    TextSignal signal;
    Connect(signal, c);
    Connect(signal, a);
    Connect(signal, b);
    signal.emit("x");
    // The expected order is c, a, b: the order in which the slots were connected, not the order of
    // the names.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"c:x", "a:x", "b:x"}));
}

TEST(Signal, SignalWithoutSlotsEmitsNothing) {
    signal_t<int, const std::string&> signal;
    signal.emit(1, "nobody");
    EXPECT_EQ(signal.slot_count(), 0u);
}

TEST(Signal, KeysNameOneMemberFunctionOnOneObject) {
    Recorder rec;
    Listener a(rec, "a"), b(rec, "b");
    EXPECT_EQ(make_key(&Listener::OnText, &a), make_key(&Listener::OnText, &a));
    EXPECT_NE(make_key(&Listener::OnText, &a), make_key(&Listener::OnText, &b));
    EXPECT_NE(make_key(&Listener::OnText, &a), make_key(&Listener::OnOther, &a));
    EXPECT_NE(make_key(&Listener::OnVirtualA, &a), make_key(&Listener::OnVirtualB, &a));
    EXPECT_NE(make_key(&Listener::OnText, &a), key_type(0, 0));
    // The key's second member is the object's address, which is why OnText on a and OnText on b
    // give different keys.
    EXPECT_EQ(make_key(&Listener::OnText, &a).second, reinterpret_cast<std::uintptr_t>(&a));
}

TEST(Signal, SameKeyTwiceKeepsFirstSlotAndReturnsEmptyConnection) {
    Recorder rec;
    Listener a(rec, "a");
    TextSignal signal;
    connection_t first = Connect(signal, a);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first.key(), make_key(&Listener::OnText, &a));
    // Same key, another callable: refused, the first one stays.
    connection_t second = signal.connect_custom(
        make_key(&Listener::OnText, &a), [&](std::string t) { rec.calls.push_back("dup:" + t); });
    // The refused connection is empty and carries the zero key rather than the key that was asked
    // for.
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(second.key(), key_type(0, 0));
    second.disconnect();  // empty: removes nothing
    signal.emit("x");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a:x"}));
    EXPECT_EQ(signal.slot_count(), 1u);
}

TEST(Signal, MemberSlotsOfOtherFunctionsAndConstFunctionsAreCalled) {
    Recorder rec;
    Listener a(rec, "a");
    TextSignal signal;
    Connect(signal, a);
    signal.connect_custom(make_key(&Listener::OnOther, &a), make_slot(&Listener::OnOther, &a));
    const Listener& ca = a;
    signal.connect_custom(make_key(&Listener::OnConst, &ca), make_slot(&Listener::OnConst, &ca));
    signal.emit("y");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a:y", "a.other:y", "a.const:y"}));
}

TEST(Signal, DisconnectRemovesTheSlot) {
    Recorder rec;
    Listener a(rec, "a"), b(rec, "b");
    TextSignal signal;
    connection_t ca = Connect(signal, a);
    Connect(signal, b);
    ca.disconnect();
    ca.disconnect();  // twice: nothing more happens
    signal.emit("x");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"b:x"}));
    EXPECT_EQ(signal.slot_count(), 1u);
}

// First block: a's key is reconnected before any emission, so a keeps its place ahead of b ("a:1",
// "b:1"). Second block: emit("2") sweeps the removed key, so a's reconnection is appended after b
// ("b:3", "a:3").
TEST(Signal, RemovedKeyKeepsItsPlaceUntilTheNextEmissionSweepsIt) {
    Recorder rec;
    Listener a(rec, "a"), b(rec, "b");
    {
        // Reconnected before any emission: the key is still in the order.
        TextSignal signal;
        connection_t ca = Connect(signal, a);
        Connect(signal, b);
        ca.disconnect();
        Connect(signal, a);
        signal.emit("1");
    }
    {
        // Reconnected after an emission swept it: it goes to the end.
        TextSignal signal;
        connection_t ca = Connect(signal, a);
        Connect(signal, b);
        ca.disconnect();
        signal.emit("2");
        Connect(signal, a);
        signal.emit("3");
    }
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a:1", "b:1", "b:2", "b:3", "a:3"}));
}

TEST(Signal, SlotDisconnectedByAnEarlierSlotIsNotCalled) {
    Recorder rec;
    Listener b(rec, "b"), c(rec, "c");
    TextSignal signal;
    connection_t cb;
    // Key {1,1} only has to differ from every key that make_key gives for the listeners in this
    // test.
    signal.connect_custom({1, 1}, [&](std::string t) {
        rec.calls.push_back("first:" + t);
        // This slot runs before b on each emission, so b is removed before its turn and never
        // records. The disconnect during "y" does nothing.
        cb.disconnect();
    });
    cb = Connect(signal, b);
    Connect(signal, c);
    signal.emit("x");
    signal.emit("y");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first:x", "c:x", "first:y", "c:y"}));
}

TEST(Signal, SlotConnectedDuringEmissionIsFirstCalledAtTheNext) {
    Recorder rec;
    Listener late(rec, "late");
    TextSignal signal;
    signal.connect_custom({1, 1}, [&](std::string t) {
        rec.calls.push_back("first:" + t);
        Connect(signal, late);  // refused quietly from the second emission on
    });
    // During "x", late is connected in the middle of the emission and is not called. During "y",
    // late is called after first, and the repeated Connect is refused because the key is already
    // present.
    signal.emit("x");
    signal.emit("y");
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"first:x", "first:y", "late:y"}));
}

TEST(Signal, SlotMayDisconnectItselfWhileRunning) {
    Recorder rec;
    TextSignal signal;
    connection_t self;
    auto owned = std::make_shared<std::string>("state");  // lives in the slot's closure
    // owned is captured by value; after owned.reset() below, the closure holds the only reference.
    // Reading *owned after self.disconnect() is what exercises the closure's survival.
    self = signal.connect_custom({2, 2}, [&, owned](std::string t) {
        self.disconnect();
        rec.calls.push_back(*owned + ":" + t);  // the closure is still alive here
    });
    owned.reset();
    signal.emit("x");
    signal.emit("y");
    // Only "x" is recorded: by "y" the slot has removed itself, and the emission finds no slots.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"state:x"}));
    EXPECT_EQ(signal.slot_count(), 0u);
}

// A slot that disconnects two later slots and emits again: the nested
// emission sweeps nothing from under the outer one, which goes on with the
// order it started with, and the slot after the removed ones keeps its
// place for the emissions to come.
TEST(Signal, ANestedEmissionLeavesTheOuterOneItsOrder) {
    Recorder rec;
    Listener c(rec, "c"), x(rec, "x"), d(rec, "d");
    TextSignal signal;
    connection_t cc, cx;
    bool nested = false;
    signal.connect_custom({1, 1}, [&](std::string t) {
        rec.calls.push_back("b:" + t);
        // The flag stops the nested emission from recursing and keeps emit("2") from disconnecting
        // again. Trace of emit("1"): b:1, then c and x are removed. The nested emission records
        // b:nested and d:nested. The outer emission then skips c and x and records d:1.
        if (nested || t != "1") return;
        nested = true;
        cc.disconnect();
        cx.disconnect();
        signal.emit("nested");
    });
    cc = Connect(signal, c);
    cx = Connect(signal, x);
    Connect(signal, d);
    signal.emit("1");
    signal.emit("2");
    EXPECT_EQ(rec.calls,
              (std::vector<std::string>{"b:1", "b:nested", "d:nested", "d:1", "b:2", "d:2"}));
}

// Destroying a connection_t leaves its slot connected. A connection_t that outlives its signal
// stays non-empty, but disconnect does nothing.
TEST(Signal, DroppedConnectionKeepsSlotAndOrphanDisconnectorDoesNothing) {
    Recorder rec;
    Listener a(rec, "a"), t(rec, "t");
    connection_t orphan;
    {
        TextSignal signal;
        orphan = Connect(signal, a);
        { connection_t dropped = Connect(signal, t); }
        signal.emit("x");  // both still connected
    }
    orphan.disconnect();  // the signal is gone: nothing happens
    EXPECT_FALSE(orphan.empty());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"a:x", "t:x"}));
}

}  // namespace
}  // namespace base
