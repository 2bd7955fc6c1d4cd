// Grabs by hand on xcb: Qt has no global shortcuts (a QShortcut fires only while one of the
// application's windows is active), KGlobalAccel needs KDE's kglobalaccel service and keybinder a GTK
// main loop. On the connection that Qt already holds, a grab is a few checked requests, and a key
// that another client holds can be reported as taken.
#include "platform/hotkeys/X11HotKeyService.h"

#include "platform/foundation/Log.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QSet>
#include <X11/keysym.h>
#include <cstdlib>
#include <qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// X11 error code of a grab that another client already holds.
constexpr std::uint8_t badAccessError = 10;
// The top bit of response_type marks an event sent by another client; it is the same event.
constexpr std::uint8_t responseTypeMask = 0x7f;
// The eight modifier slots of the core protocol, in the order of the modifier mapping.
constexpr int modifierSlotCount = 8;

template <typename T> struct FreeDeleter {
    void operator()(T* pointer) const { std::free(pointer); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter<T>>;

} // namespace

class X11HotKeyService::EventFilter final : public QAbstractNativeEventFilter {
public:
    explicit EventFilter(X11HotKeyService& service) : m_service(service) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const std::uint8_t type = event->response_type & responseTypeMask;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) {
            return false;
        }
        // Key press and release share one layout.
        const auto* key = static_cast<const xcb_key_press_event_t*>(message);
        return m_service.handleKeyEvent(type, key->detail, key->state);
    }

private:
    X11HotKeyService& m_service;
};

X11HotKeyService::X11HotKeyService() {
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) {
        return;
    }
    m_connection = x11->connection();
    m_symbols = xcb_key_symbols_alloc(m_connection);
    for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); screens.rem; xcb_screen_next(&screens)) {
        m_roots.append(screens.data->root);
    }
    readModifierMasks();
    m_filter = std::make_unique<EventFilter>(*this);
    application->installNativeEventFilter(m_filter.get());
    if (isWaylandSession()) {
        // Under XWayland the compositor hands an X11 grab the keys only while an X11 window is
        // focused: the most common surprise with global keys, so say it once where users look.
        Log::systemLog(QStringLiteral(
            "This is a Wayland session: global hot keys fire only while an X11 window has focus. For keys that "
            "work everywhere, bind the desktop's own custom shortcuts to commands such as "
            "kelvaro 'kelvaro://preset?name=Meeting'."));
    }
}

bool X11HotKeyService::isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

X11HotKeyService::~X11HotKeyService() {
    // After the application is gone its connection is closed, and with it every grab.
    if (m_connection && QCoreApplication::instance()) {
        ungrabAll();
    }
    m_filter.reset();
    if (m_symbols) {
        xcb_key_symbols_free(m_symbols);
    }
}

void X11HotKeyService::readModifierMasks() {
    // Which of Mod1..Mod5 carries Alt, Super and Num Lock depends on the display's mapping; these
    // are the usual ones.
    m_masks = {XCB_MOD_MASK_1, XCB_MOD_MASK_4, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK};
    XcbReply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
    if (!reply) {
        return;
    }
    const int perModifier = reply->keycodes_per_modifier;
    const xcb_keycode_t* keyCodes = xcb_get_modifier_mapping_keycodes(reply.get());
    ModifierMasks found{0, 0, 0, XCB_MOD_MASK_LOCK};
    // Slots 0..2 are Shift, Lock and Control; only Mod1..Mod5 are looked at.
    for (int slot = 3; slot < modifierSlotCount; ++slot) {
        const auto mask = static_cast<std::uint16_t>(1u << slot);
        for (int index = 0; index < perModifier; ++index) {
            const xcb_keycode_t keyCode = keyCodes[slot * perModifier + index];
            if (keyCode == 0) {
                continue;
            }
            const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols, keyCode, 0);
            if (keysym == XK_Alt_L || keysym == XK_Alt_R) {
                found.alt = found.alt ? found.alt : mask;
            } else if (keysym == XK_Super_L || keysym == XK_Super_R) {
                found.super = found.super ? found.super : mask;
            } else if (keysym == XK_Num_Lock) {
                found.numLock = found.numLock ? found.numLock : mask;
            }
        }
    }
    m_masks.alt = found.alt ? found.alt : m_masks.alt;
    m_masks.super = found.super ? found.super : m_masks.super;
    m_masks.numLock = found.numLock ? found.numLock : m_masks.numLock;
}

std::uint16_t X11HotKeyService::relevantModifiers() const {
    return XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | m_masks.alt | m_masks.super;
}

bool X11HotKeyService::grab(quint64 id, KeyTranslation::Keysym keysym, Qt::KeyboardModifiers modifiers,
                            const QString& description, std::optional<HotKeyError>& error) {
    if (!m_connection) {
        error = HotKeyError(HotKeyError::Code::Unsupported,
                            tr("Global hot keys need an X11 display (the xcb platform); this session uses \"%1\".")
                                .arg(QGuiApplication::platformName()));
        return false;
    }

    QList<xcb_keycode_t> keyCodes;
    if (XcbReply<xcb_keycode_t> codes{xcb_key_symbols_get_keycode(m_symbols, keysym)}) {
        for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code) {
            if (!keyCodes.contains(*code)) {
                keyCodes.append(*code);
            }
        }
    }
    if (keyCodes.isEmpty()) {
        error = HotKeyError(HotKeyError::Code::NotOnKeyboard,
                            tr("The keyboard layout has no key for %1.").arg(description));
        return false;
    }

    std::uint16_t base = 0;
    base |= modifiers.testFlag(Qt::ShiftModifier) ? XCB_MOD_MASK_SHIFT : 0;
    base |= modifiers.testFlag(Qt::ControlModifier) ? XCB_MOD_MASK_CONTROL : 0;
    base |= modifiers.testFlag(Qt::AltModifier) ? m_masks.alt : 0;
    base |= modifiers.testFlag(Qt::MetaModifier) ? m_masks.super : 0;
    // The same combination with Caps Lock and Num Lock on must fire too, and X11 counts those as
    // modifiers: one grab per lock state.
    QSet<std::uint16_t> lockStates{0, m_masks.capsLock, m_masks.numLock,
                                   static_cast<std::uint16_t>(m_masks.capsLock | m_masks.numLock)};

    struct Pending {
        Grab grab;
        xcb_void_cookie_t cookie;
    };
    QList<Pending> pending;
    for (const std::uint32_t root : std::as_const(m_roots)) {
        for (const xcb_keycode_t keyCode : std::as_const(keyCodes)) {
            for (const std::uint16_t locks : std::as_const(lockStates)) {
                const Grab grab{id, root, keyCode, static_cast<std::uint16_t>(base | locks)};
                pending.append({grab, xcb_grab_key_checked(m_connection, 1, root, grab.modifiers, keyCode,
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)});
            }
        }
    }

    // Every grab is checked: one refused variant means the combination is not ours.
    QList<Grab> taken;
    std::optional<std::uint8_t> refusal;
    for (const Pending& request : std::as_const(pending)) {
        XcbReply<xcb_generic_error_t> failure(xcb_request_check(m_connection, request.cookie));
        if (!failure) {
            taken.append(request.grab);
        } else if (!refusal || failure->error_code == badAccessError) {
            refusal = failure->error_code;
        }
    }
    if (refusal) {
        for (const Grab& grab : std::as_const(taken)) {
            ungrab(grab);
        }
        xcb_flush(m_connection);
        if (*refusal == badAccessError) {
            error = HotKeyError(HotKeyError::Code::AlreadyTaken,
                                tr("%1 is already in use by another application.").arg(description));
        } else {
            error = HotKeyError(HotKeyError::Code::Refused,
                                tr("The X server refused the hot key %1 (error %2).").arg(description).arg(*refusal));
        }
        return false;
    }
    m_grabs.append(taken);
    return true;
}

void X11HotKeyService::ungrab(const Grab& grab) {
    xcb_ungrab_key(m_connection, grab.keyCode, grab.window, grab.modifiers);
}

void X11HotKeyService::ungrabAll() {
    if (!m_connection) {
        return;
    }
    for (const Grab& grab : std::as_const(m_grabs)) {
        ungrab(grab);
    }
    m_grabs.clear();
    xcb_flush(m_connection);
}

bool X11HotKeyService::handleKeyEvent(std::uint8_t responseType, std::uint8_t keyCode, std::uint16_t state) {
    // Lock keys and mouse buttons held during the press do not change which combination it is.
    const std::uint16_t pressed = state & relevantModifiers();
    for (const Grab& grab : std::as_const(m_grabs)) {
        if (grab.keyCode == keyCode && (grab.modifiers & relevantModifiers()) == pressed) {
            if (responseType == XCB_KEY_PRESS) {
                trigger(grab.id);
            }
            return true;
        }
    }
    return false;
}
