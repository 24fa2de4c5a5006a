// Event handlers run at their edge: a failure is reported before it can unwind through Qt's event
// code, which does not free what it held.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

namespace guarded {

// Runs an event handler at its edge: a failure it raises is reported there (through the running
// ScriptoreliaApplication, or as a warning where another application object runs), so that no
// exception ever unwinds through Qt's event code, which does not free what it held.
void RunGuarded(const std::function<void()>& handler);

// The slot connect() receives. It takes the signal's arguments when the handler does, and
// otherwise none of them. The choice is made by two constrained overloads with a spelled-out
// return type: connect() probes the slot with fewer arguments than the signal has, and a probe
// must fail quietly instead of instantiating a body (clang checks these probes strictly).
template <typename Handler> struct Slot {
    Handler handler;

    template <typename... Args>
    requires std::is_invocable_v<Handler&, Args&&...>
    void operator()(Args&&... args) {
        RunGuarded([&] { handler(std::forward<Args>(args)...); });
    }

    template <typename... Args>
    requires(!std::is_invocable_v<Handler&, Args&&...> && std::is_invocable_v<Handler&>) void operator()(Args&&...) {
        RunGuarded([&] { handler(); });
    }
};

template <typename Object, typename Member> struct MemberCall {
    Object* object;
    Member member;

    template <typename... Args>
    requires std::is_invocable_v<Member, Object*, Args&&...>
    void operator()(Args&&... args) const { (object->*member)(std::forward<Args>(args)...); }
};

// A slot for connect() that runs `handler` through RunGuarded. The handler may take the signal's
// arguments or none of them.
template <typename Handler> auto Guarded(Handler handler) {
    return guarded::Slot<Handler>{std::move(handler)};
}

// The same for a member function of `object`, the window that connects it.
template <typename Object, typename Member> auto Guarded(Object* object, Member member) {
    return Guarded(guarded::MemberCall<Object, Member>{object, member});
}

} // namespace guarded
