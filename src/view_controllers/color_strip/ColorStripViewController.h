#pragma once

#include "emoji_picker/PIEmojiViewDelegate.h"
#include "platform/foundation/WeakInterface.h"
#include "view_controllers/ViewController.h"
#include "view_controllers/color_strip/ColorStripViewControllerDelegate.h"

#include <QPointer>

class ColorStripView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

/// The new-preset panel: a hue strip that previews its colour on the sign, an emoji field with a
/// button that opens the emoji keyboard, a name field, Add and close.
class ColorStripViewController final : public ViewController, public PIEmojiViewDelegate {
    Q_OBJECT
public:
    static const QString nibName;
    static constexpr int stripHeight = 30;

    explicit ColorStripViewController(QObject* parent = nullptr);

    ColorStripViewControllerDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(ColorStripViewControllerDelegate* delegate) { m_delegate.reset(delegate); }

    QLineEdit* symbolTextField();
    ColorStripView* colorStripView();
    QLineEdit* textField();
    QToolButton* emojiButton();
    QPushButton* addButton();
    QToolButton* closeButton();
    /// Says why the preset cannot be added yet: no hue chosen, or a name or emoji that cannot be
    /// saved; hidden otherwise.
    QLabel* messageLabel();

    void close(QObject* sender);
    /// Makes a preset from the picked hue, the name (or "Untitled") and the emoji.
    void add(QObject* sender);
    void colorSelected(ColorStripView* sender);
    /// Opens the emoji keyboard in a popup below the button.
    void showEmoji(QAbstractButton* sender);

    void emojiKeyDidUseEmoji(const QString& emoji) override;
    void emojiKeyBoardViewDidPressBackSpace() override;

protected:
    void loadView() override;

private:
    /// Add is enabled once the strip shows a hue; until then the message asks for one.
    void updateAddButton();
    /// Shows a message: a hint reads as guidance, anything else as a refusal.
    void showMessage(const QString& text, bool hint);
    void hideMessage();

    WeakInterface<ColorStripViewControllerDelegate> m_delegate;
    QPointer<QLineEdit> m_symbolTextField;
    QPointer<ColorStripView> m_colorStripView;
    QPointer<QLineEdit> m_textField;
    QPointer<QToolButton> m_emojiButton;
    QPointer<QPushButton> m_addButton;
    QPointer<QToolButton> m_closeButton;
    QPointer<QLabel> m_messageLabel;
};
