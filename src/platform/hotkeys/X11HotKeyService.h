#pragma once

#include "platform/hotkeys/GlobalHotKeyService.h"

#include <QAbstractNativeEventFilter>
#include <QList>
#include <cstdint>
#include <memory>

struct xcb_connection_t;
struct _XCBKeySymbols;

/// Global keys on an X11 display: the combination is grabbed on every root window, also with
/// Caps Lock and Num Lock held, and presses arrive through Qt's native event filter. Works only
/// when the application runs on Qt's xcb platform; elsewhere every registration fails with a
/// clear error. On a Wayland session (through XWayland) the grabs fire only while an X11 window has
/// focus; the service says so in one line of the system log when it starts.
class X11HotKeyService final : public GlobalHotKeyService {
    Q_OBJECT

public:
    X11HotKeyService();
    ~X11HotKeyService() override;

    /// Only on Qt's xcb platform.
    bool isAvailable() const override { return m_connection != nullptr; }

    /// WAYLAND_DISPLAY is set or XDG_SESSION_TYPE is "wayland".
    static bool isWaylandSession();

protected:
    bool grab(quint64 id, KeyTranslation::Keysym keysym, Qt::KeyboardModifiers modifiers, const QString& description,
              std::optional<HotKeyError>& error) override;
    void ungrabAll() override;

private:
    class EventFilter;

    struct Grab {
        quint64 id;
        std::uint32_t window;
        std::uint8_t keyCode;
        std::uint16_t modifiers;
    };

    /// The X11 modifier bits that carry Alt, Super, Num Lock and Caps Lock on this display.
    struct ModifierMasks {
        std::uint16_t alt = 0;
        std::uint16_t super = 0;
        std::uint16_t numLock = 0;
        std::uint16_t capsLock = 0;
    };

    bool handleKeyEvent(std::uint8_t responseType, std::uint8_t keyCode, std::uint16_t state);
    void readModifierMasks();
    std::uint16_t relevantModifiers() const;
    void ungrab(const Grab& grab);

    xcb_connection_t* m_connection = nullptr;
    _XCBKeySymbols* m_symbols = nullptr;
    QList<std::uint32_t> m_roots;
    ModifierMasks m_masks;
    QList<Grab> m_grabs;
    std::unique_ptr<EventFilter> m_filter;
};
