// The guard every command of the register browser runs under.
#pragma once

#include "core/Keyboard.h"
#include "register/RegisterBrowser.h"

#include <optional>

// The command's button stays disabled while the command runs and is enabled again on every way
// out, errors included; then the buttons follow the current row and the rank again.
class CommandScope {
public:
    CommandScope(RegisterBrowser& browser, RegisterBrowser::Command command) : m_browser(browser) {
        m_guard.emplace(browser.CommandButton(command));
    }
    ~CommandScope() {
        m_guard.reset();
        try {
            m_browser.RxAfterScroll();
        } catch (...) {
            // The command's own failure, if any, is the one reported.
        }
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    RegisterBrowser& m_browser;
    std::optional<keys::CommandGuard> m_guard;
};
