/*
 * Builds the new-preset panel and turns what the user does in it into delegate calls. loadView()
 * creates the colour strip, a row below it (emoji button, emoji field, name field, Add, close) and
 * a message line; each accessor calls loadViewIfNeeded() first, so callers can use it before the
 * panel is shown. Moving the strip's selection runs updateAddButton(), a strip action runs
 * colorSelected() for a preview, and Add or Return in the name field runs add(), which checks both
 * texts before handing colour, name and emoji to the delegate. showEmoji() opens the emoji
 * keyboard in a popup, and the keyboard writes into the emoji field through emojiKeyDidUseEmoji()
 * and emojiKeyBoardViewDidPressBackSpace().
 */
#include "view_controllers/color_strip/ColorStripViewController.h"

#include "emoji_picker/EmojiCatalog.h"
#include "emoji_picker/PIEmojiKeyboardView.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "platform/foundation/PropertyList.h"
#include "view_controllers/color_strip/EmojiViewController.h"
#include "views/Accessibility.h"
#include "views/ColorStripView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The panel's row lines up with the grid's three columns of tiles: 90 wide, starting at 10, 120
// and 230.
constexpr QMargins panelMargins{10, 10, 10, 10};
// Vertical gap between the strip, the row and the message line, and also the gap after the emoji
// button.
constexpr int rowSpacing = 10;
constexpr int emojiButtonWidth = 36;
constexpr int emojiFieldWidth = 44;
constexpr int nameFieldWidth = 90;
constexpr int addButtonWidth = 60;
constexpr int closeButtonWidth = 24;
// Gap after the emoji field and after the name field.
constexpr int columnGap = 20;
constexpr int buttonGap = 6;
// Every widget in the row shares this height.
constexpr int fieldHeight = 28;
// The emoji button and the emoji field both use this point size.
constexpr int emojiButtonPointSize = 15;
// A strip wide enough to pick a hue from: the hue range is then some 200 points.
constexpr int minimumStripWidth = 250;

// Every rule is scoped to the panel's object name, so it reaches only widgets inside the panel.
// The message label's colour depends on its dynamic "hint" property, which is why showMessage()
// restyles the label whenever that property changes.
const char* const panelStyle = R"(
#colorStripPanel { background: #303136; }
#colorStripPanel QLineEdit {
    background: #1e1f23; color: #f2f2f2; border: 1px solid #55575e; border-radius: 5px;
    padding: 0 6px; selection-background-color: #b41e22;
}
#colorStripPanel QLineEdit:focus { border-color: #d2444a; }
#colorStripPanel QToolButton {
    background: transparent; color: #f2f2f2; border: 1px solid transparent; border-radius: 5px;
}
#colorStripPanel QToolButton:hover { background: #44464d; }
#colorStripPanel QToolButton:focus { border-color: #d2444a; }
#colorStripPanel QToolButton:pressed { background: #55575e; }
#colorStripPanel QPushButton#addButton {
    background: #b41e22; color: white; border: 1px solid #d2444a; border-radius: 5px; font-weight: bold;
}
#colorStripPanel QPushButton#addButton:hover { background: #c8262b; }
#colorStripPanel QPushButton#addButton:pressed { background: #961519; }
#colorStripPanel QPushButton#addButton:focus { border-color: white; }
#colorStripPanel QPushButton#addButton:disabled { background: #4a2f31; color: #9a8e8f; border-color: #5e4446; }
#colorStripPanel QLabel#messageLabel { color: #ff8a8a; }
#colorStripPanel QLabel#messageLabel[hint="true"] { color: #b4b6bd; }
)";

} // namespace

const QString ColorStripViewController::nibName = QStringLiteral("ColorStrip");

ColorStripViewController::ColorStripViewController(QObject* parent) : ViewController(parent) {}

void ColorStripViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("colorStripPanel"));
    view->setAttribute(Qt::WA_StyledBackground);
    view->setStyleSheet(QLatin1String(panelStyle));
    auto* layout = new QVBoxLayout(view);
    // The outer layout has top and bottom margins only, so the strip runs the full width; the row
    // and the message line add their own side margins.
    layout->setContentsMargins(0, panelMargins.top(), 0, panelMargins.bottom());
    layout->setSpacing(rowSpacing);

    m_colorStripView = new ColorStripView(view);
    m_colorStripView->setFixedHeight(stripHeight);
    // Takes the larger of the two widths; for example, if the strip needed 180 at height 30, its
    // minimum would still be 250.
    m_colorStripView->setMinimumWidth(std::max(minimumStripWidth, ColorStripView::minimumWidthForHeight(stripHeight)));
    m_colorStripView->setToolTip(tr("Drag to choose a colour"));
    Accessibility::setRole(m_colorStripView, QAccessible::Slider);
    m_colorStripView->setAccessibleName(tr("Colour"));
    // A strip action asks the delegate for a preview, while any change of the selected point
    // re-checks whether Add may be used.
    connect(m_colorStripView, &ColorStripView::actionTriggered, this, &ColorStripViewController::colorSelected);
    connect(m_colorStripView, &ColorStripView::selectedPointChanged, this, &ColorStripViewController::updateAddButton);
    layout->addWidget(m_colorStripView);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(panelMargins.left(), 0, panelMargins.right(), 0);
    row->setSpacing(0);

    m_emojiButton = new QToolButton(view);
    m_emojiButton->setObjectName(QStringLiteral("emojiButton"));
    m_emojiButton->setText(QString::fromUtf8("\xF0\x9F\x99\x82"));
    QFont emojiFont = EmojiCatalog::emojiFont();
    emojiFont.setPointSize(emojiButtonPointSize);
    m_emojiButton->setFont(emojiFont);
    m_emojiButton->setFixedSize(emojiButtonWidth, fieldHeight);
    m_emojiButton->setToolTip(tr("Choose an emoji"));
    m_emojiButton->setAccessibleName(tr("Choose emoji"));
    m_emojiButton->setFocusPolicy(Qt::StrongFocus);
    // The button is passed as sender so that showEmoji() can place the popup against it.
    connect(m_emojiButton, &QToolButton::clicked, this, [this] { showEmoji(m_emojiButton); });
    row->addWidget(m_emojiButton);
    row->addSpacing(rowSpacing);

    m_symbolTextField = new QLineEdit(view);
    m_symbolTextField->setObjectName(QStringLiteral("symbolTextField"));
    m_symbolTextField->setFixedSize(emojiFieldWidth, fieldHeight);
    m_symbolTextField->setAlignment(Qt::AlignCenter);
    // Emoji in colour, as the keyboard shows them.
    m_symbolTextField->setFont(emojiFont);
    m_symbolTextField->setAccessibleName(tr("Emoji"));
    row->addWidget(m_symbolTextField);
    row->addSpacing(columnGap);

    m_textField = new QLineEdit(view);
    m_textField->setObjectName(QStringLiteral("textField"));
    m_textField->setFixedHeight(fieldHeight);
    m_textField->setMinimumWidth(nameFieldWidth);
    m_textField->setPlaceholderText(tr("Name"));
    m_textField->setAccessibleName(tr("Name"));
    connect(m_textField, &QLineEdit::returnPressed, this, [this] { add(m_textField); });
    // Stretch 1 lets the name field take all spare width, since every other widget in the row has
    // a fixed width. The row needs at least 36+10+44+20+90+20+60+6+24 = 310 pixels plus 20 of side
    // margins.
    row->addWidget(m_textField, 1);
    row->addSpacing(columnGap);

    m_addButton = new QPushButton(tr("Add"), view);
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setFixedSize(addButtonWidth, fieldHeight);
    m_addButton->setCursor(Qt::PointingHandCursor);
    connect(m_addButton, &QPushButton::clicked, this, [this] { add(m_addButton); });
    row->addWidget(m_addButton);
    row->addSpacing(buttonGap);

    m_closeButton = new QToolButton(view);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setText(QString::fromUtf8("\xC3\x97"));
    m_closeButton->setFixedSize(closeButtonWidth, fieldHeight);
    m_closeButton->setToolTip(tr("Close"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_closeButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_closeButton, &QToolButton::clicked, this, [this] { close(m_closeButton); });
    row->addWidget(m_closeButton);
    layout->addLayout(row);

    m_messageLabel = new QLabel(view);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setContentsMargins(panelMargins.left(), 0, panelMargins.right(), 0);
    // The panel keeps its height whether a message shows or not.
    QSizePolicy messagePolicy = m_messageLabel->sizePolicy();
    messagePolicy.setRetainSizeWhenHidden(true);
    m_messageLabel->setSizePolicy(messagePolicy);
    // The label starts hidden; the updateAddButton() call at the end of loadView() shows the hint
    // if no hue is chosen yet.
    m_messageLabel->hide();
    layout->addWidget(m_messageLabel);

    // Escape anywhere in the window closes the panel, as its close button does. An open emoji
    // popup takes Escape itself.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    escape->setObjectName(QStringLiteral("closeShortcut"));
    connect(escape, &QShortcut::activated, this, [this] { close(m_closeButton); });

    // Tab runs left to right: strip, emoji button, emoji field, name, Add, close.
    QWidget::setTabOrder(m_colorStripView, m_emojiButton);
    QWidget::setTabOrder(m_emojiButton, m_symbolTextField);
    QWidget::setTabOrder(m_symbolTextField, m_textField);
    QWidget::setTabOrder(m_textField, m_addButton);
    QWidget::setTabOrder(m_addButton, m_closeButton);

    // The panel's minimum width follows the strip's.
    view->setMinimumWidth(m_colorStripView->minimumWidth());
    setView(view);
    // Run after every widget exists, so Add and the hint match the strip's initial selection.
    updateAddButton();
}

// A hue counts as chosen only when a point is selected and the colour there is not fully
// transparent. Once a hue is chosen, the message is hidden only if it is a hint, so a refusal
// shown by add() stays visible while the user moves the strip.
void ColorStripViewController::updateAddButton() {
    const std::optional<QPointF> point = m_colorStripView->selectedPoint();
    const bool hueChosen = point && m_colorStripView->colorAt(*point).alpha() != 0;
    m_addButton->setEnabled(hueChosen);
    if (!hueChosen) {
        showMessage(tr("Choose a colour on the strip"), true);
    } else if (m_messageLabel->property("hint").toBool()) {
        hideMessage();
    }
}

// The label is restyled only when the hint flag actually changes, so repeated hints with the same
// flag skip the unpolish and polish.
void ColorStripViewController::showMessage(const QString& text, bool hint) {
    m_messageLabel->setText(text);
    if (m_messageLabel->property("hint").toBool() != hint) {
        m_messageLabel->setProperty("hint", hint);
        // The style sheet's colour follows the property only when the label is styled again.
        m_messageLabel->style()->unpolish(m_messageLabel);
        m_messageLabel->style()->polish(m_messageLabel);
    }
    m_messageLabel->show();
}

void ColorStripViewController::hideMessage() {
    // The text stays, so that the empty line keeps the height of a message.
    m_messageLabel->hide();
}

// Does nothing when the delegate is gone; the sender is ignored.
void ColorStripViewController::close(QObject* /*sender*/) {
    if (ColorStripViewControllerDelegate* delegate = m_delegate.get()) {
        delegate->colorStripViewControllerShouldBeClosed(this);
    }
}

// Loads the view first so that a call made before the panel is shown still finds the widgets. With
// no selected point, or a transparent colour, the method returns without a message;
// updateAddButton() is what shows the hint in that case.
void ColorStripViewController::add(QObject* /*sender*/) {
    loadViewIfNeeded();
    const std::optional<QPointF> point = m_colorStripView->selectedPoint();
    if (!point) {
        return;
    }
    const QColor color = m_colorStripView->colorAt(*point);
    // Only a picked hue becomes a preset, never the strip's clear ends.
    if (color.alpha() == 0) {
        return;
    }
    QString name = m_textField->text();
    if (name.isEmpty()) {
        name = tr("Untitled");
    }
    // The emoji may be empty; it is passed on as it is.
    const QString emoji = m_symbolTextField->text();
    // "presets.plist" could not hold the preset: say so and add nothing.
    for (const auto& [text, field] : {std::pair{name, tr("name")}, std::pair{emoji, tr("emoji")}}) {
        if (const std::optional<QString> reason = PropertyList::unwritableCharacter(text)) {
            showMessage(tr("This %1 cannot be saved: %2").arg(field, *reason), false);
            return;
        }
    }
    // A successful check clears any earlier refusal, even when there is no delegate to receive the
    // preset.
    hideMessage();
    if (ColorStripViewControllerDelegate* delegate = m_delegate.get()) {
        delegate->add(color, name, emoji, this);
    }
}

// Rejects a null sender, a strip with no selection and a transparent colour. Only an opaque colour
// reaches the delegate, which previews it.
void ColorStripViewController::colorSelected(ColorStripView* sender) {
    if (sender == nullptr || !sender->selectedPoint()) {
        return;
    }
    const QColor color = sender->colorAt(*sender->selectedPoint());
    if (color.alpha() == 0) {
        return;
    }
    if (ColorStripViewControllerDelegate* delegate = m_delegate.get()) {
        delegate->color(color, this);
    }
}

// Returns without a popup when the button's window is missing or hidden. The popup is a Qt::Popup,
// so it closes on a click outside it, and WA_DeleteOnClose then deletes it along with the
// EmojiViewController parented to it. This panel becomes the delegate of both the controller and
// its keyboard.
void ColorStripViewController::showEmoji(QAbstractButton* sender) {
    if (sender == nullptr) {
        return;
    }
    QWidget* window = sender->window();
    if (window == nullptr || !window->isVisible()) {
        return; // no window to show it in
    }
    auto* popup = new QWidget(window, Qt::Popup);
    popup->setObjectName(QStringLiteral("emojiPopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* controller = new EmojiViewController(popup);
    controller->setDelegate(this);
    if (PIEmojiKeyboardView* keyboard = controller->keyboard()) {
        keyboard->setDelegate(this);
    }
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(controller->view());
    popup->setFixedSize(EmojiViewController::contentSize);

    // Below the button, centred on it, kept on the button's screen.
    const QRect button(sender->mapToGlobal(QPoint(0, 0)), sender->size());
    // Example: a button at global x 100 and width 36 has a center x of (100+135)/2 = 117, so a
    // 200-wide popup starts at x 17. With the button's top at 500 and height 28, its bottom is 527
    // and the popup's top is 528.
    QPoint origin(button.center().x() - popup->width() / 2, button.bottom() + 1);
    if (const QScreen* screen = sender->screen()) {
        const QRect available = screen->availableGeometry();
        // Keeps the popup between the screen's left edge and its right edge minus the popup width;
        // on a screen from 0 to 1919 that allows x from 0 to 1719. std::max keeps the upper bound
        // from falling below the lower one when the screen is narrower than the popup.
        origin.setX(
            std::clamp(origin.x(), available.left(), std::max(available.left(), available.right() - popup->width())));
        // If the popup would run past the bottom of the screen, it goes above the button instead:
        // a button top of 1000 puts the popup's top at 850.
        if (origin.y() + popup->height() > available.bottom()) {
            origin.setY(button.top() - popup->height());
        }
    }
    popup->move(origin);
    popup->show();
    // Focusing the segments bar lets the keyboard take keys as soon as the popup opens.
    if (PIEmojiKeyboardView* keyboard = controller->keyboard(); keyboard && keyboard->segmentsBar()) {
        keyboard->segmentsBar()->setFocus(Qt::PopupFocusReason);
    }
}

// Replaces the whole field, so the field holds the last emoji picked.
void ColorStripViewController::emojiKeyDidUseEmoji(const QString& emoji) {
    symbolTextField()->setText(emoji);
}

// Backspace on the keyboard empties the whole field rather than removing one character.
void ColorStripViewController::emojiKeyBoardViewDidPressBackSpace() {
    symbolTextField()->clear();
}

// Like the accessors below, this loads the view first. The QPointer returns null if the widget has
// been destroyed.
QLineEdit* ColorStripViewController::symbolTextField() {
    loadViewIfNeeded();
    return m_symbolTextField;
}

ColorStripView* ColorStripViewController::colorStripView() {
    loadViewIfNeeded();
    return m_colorStripView;
}

QLineEdit* ColorStripViewController::textField() {
    loadViewIfNeeded();
    return m_textField;
}

QToolButton* ColorStripViewController::emojiButton() {
    loadViewIfNeeded();
    return m_emojiButton;
}

QPushButton* ColorStripViewController::addButton() {
    loadViewIfNeeded();
    return m_addButton;
}

QToolButton* ColorStripViewController::closeButton() {
    loadViewIfNeeded();
    return m_closeButton;
}

QLabel* ColorStripViewController::messageLabel() {
    loadViewIfNeeded();
    return m_messageLabel;
}
