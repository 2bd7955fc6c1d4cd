/*
 * Declares the emoji popup's controller, with a weakly held delegate and one fixed content size.
 */
#pragma once

#include "emoji_picker/PIEmojiViewDelegate.h"
#include "platform/foundation/WeakInterface.h"
#include "view_controllers/ViewController.h"

class PIEmojiKeyboardView;

/// The emoji popup's content: the emoji keyboard, 200 × 150.
class EmojiViewController final : public ViewController {
    Q_OBJECT
public:
    static const QString nibName;
    // Sets both the keyboard's size in loadView() and the popup's fixed size in the colour-strip
    // panel.
    static constexpr QSize contentSize{200, 150};

    explicit EmojiViewController(QObject* parent = nullptr);

    PIEmojiViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PIEmojiViewDelegate* delegate) { m_delegate.reset(delegate); }
    /// The keyboard, once the view is loaded.
    PIEmojiKeyboardView* keyboard();

protected:
    void loadView() override;

private:
    WeakInterface<PIEmojiViewDelegate> m_delegate;
};
