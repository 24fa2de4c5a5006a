// Event handlers run at their edge: a failure is reported before it can unwind through Qt's event
// code, which does not free what it held.
#pragma once

#include <functional>
#include <type_traits>
#include <utility>

// Runs an event handler at its edge: a failure it raises is reported there (through the running
// ScriptoreliaApplication, or as a warning where another application object runs), so that no
// exception ever unwinds through Qt's event code, which does not free what it held.
void RunGuarded(const std::function<void()>& handler);

// A slot for connect() that runs `handler` through RunGuarded. The handler may take the signal's
// arguments or none of them.
template <typename Handler> auto Guarded(Handler handler) {
    return [handler = std::move(handler)](auto&&... args) mutable {
        RunGuarded([&] {
            if constexpr (std::is_invocable_v<Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    };
}

// The same for a member function of `object`, the window that connects it.
template <typename Object, typename Member> auto Guarded(Object* object, Member member) {
    return Guarded([object, member](auto&&... args) {
        if constexpr (std::is_invocable_v<Member, Object*, decltype(args)...>)
            (object->*member)(std::forward<decltype(args)>(args)...);
        else
            (object->*member)();
    });
}
