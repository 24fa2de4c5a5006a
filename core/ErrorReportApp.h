#pragma once

#include <QApplication>
#include <QStringList>

#include <functional>
#include <type_traits>
#include <utility>

// The application object with the one catch point for event handlers: a failure that no
// handler answered ends the user action that raised it, is shown with its own text, and the
// program goes on.
class ScriptoreliaApplication : public QApplication {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString& text)>;

    ScriptoreliaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Tests capture the report instead of a message box.
    void SetReporter(Reporter reporter);
    void Report(const QString& text);

private:
    Reporter m_reporter;
    bool m_reporting = false;
    QStringList m_pending;
};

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

// Display settings of the whole run: "." as decimal separator whatever the system's regional
// settings, white tooltips that stay 5000 ms, Qt's standard dialogs in Romanian.
void ApplyDisplaySettings(QApplication& app);

inline constexpr int kToolTipDurationMs = 5000;
