#pragma once

#include "model/SignPreset.h"

class QObject;

/// The three actions of the application delegate that global hot keys and kelvaro:// requests
/// fire. The application delegate installs itself at start-up; until then, and after it is gone,
/// keys and requests light nothing.
class HotKeyActionTarget {
public:
    virtual ~HotKeyActionTarget() = default;

    /// Lights `preset`: the very object registered with the key, or the one a request found or made.
    virtual void activatePreset(QObject* sender, const SignPresetPtr& preset) = 0;
    virtual void turnSignOff(QObject* sender) = 0;
    /// Brings the main window to the front.
    virtual void globalWindow(QObject* sender) = 0;

    static HotKeyActionTarget* shared();
    static void setShared(HotKeyActionTarget* target);
};
