#include "view_controllers/preferences/PresetsPreferencesViewController.h"

#include "model/PresetController.h"
#include "platform/hotkeys/KeyTranslation.h"
#include "view_controllers/preferences/HotKeyTableCellView.h"
#include "views/HotKeyNoteLabel.h"
#include "views/HotKeyRecordingField.h"

#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

namespace {

const QString colorEmojiFontFamily = QStringLiteral("Noto Color Emoji");
const QString sharedPresetPrefix = QStringLiteral("kelvaro://sharedPreset/");
constexpr QMargins paneMargins{20, 16, 20, 16};
constexpr int paneSpacing = 10;
constexpr QSize swatchSize{28, 16};
constexpr qreal swatchRadius = 4.0;
constexpr int emojiColumnWidth = 48;
constexpr int colorColumnWidth = 64;
constexpr int nameColumnWidth = 160;
constexpr QSize tableMinimumSize{560, 260};
// Where a line edit draws its text inside its contents.
constexpr QMargins lineEditTextMargins{2, 1, 2, 1};
// Inside the frame of the key editor's note.
constexpr int noteMargin = 4;

QPixmap swatch(const QColor& color, qreal devicePixelRatio) {
    QPixmap pixmap(swatchSize * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 0, 90), 1.0));
    painter.setBrush(color.toRgb());
    painter.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QSizeF(swatchSize) - QSizeF(1, 1)), swatchRadius, swatchRadius);
    return pixmap;
}

} // namespace

// The link's JSON: {"emoji":"👤","name":"Available","on":true,"color":{"green":1,"alpha":1,
// "red":0.09803921568627451,"blue":0}}, braces, quotes and the emoji percent-encoded.
const QString PresetsPreferencesViewController::sampleSharedPresetLink = QStringLiteral(
    "kelvaro://sharedPreset/"
    "%7B%22emoji%22:%22%F0%9F%91%A4%22,%22name%22:%22Available%22,%22on%22:true,%22color%22:%7B%22green%22:1,"
    "%22alpha%22:1,%22red%22:0.09803921568627451,%22blue%22:0%7D%7D");

PresetTableModel::PresetTableModel(PresetController& store, QObject* parent)
    : QAbstractTableModel(parent), m_store(store), m_presets(store.presets()) {
    connect(&store, &PresetController::presetsChanged, this, [this] { follow(m_store.presets()); });
}

SignPresetPtr PresetTableModel::presetAt(int row) const {
    return row >= 0 && row < m_presets.size() ? m_presets.at(row) : nullptr;
}

int PresetTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_presets.size());
}

int PresetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant PresetTableModel::data(const QModelIndex& index, int role) const {
    const SignPresetPtr preset = presetAt(index.row());
    if (!preset) {
        return {};
    }
    switch (index.column()) {
    case emojiColumn:
        if (role == Qt::DisplayRole) {
            return preset->emoji();
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        }
        if (role == Qt::FontRole) {
            // In colour where the desktop has the font; other fonts fill in otherwise.
            QFont font;
            font.setFamilies({colorEmojiFontFamily});
            return font;
        }
        break;
    case nameColumn:
        if (role == Qt::DisplayRole) {
            return preset->name();
        }
        break;
    case colorColumn:
        if (role == Qt::DecorationRole) {
            return swatch(preset->color(), qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
        }
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return preset->color().toRgb().name().toUpper();
        }
        break;
    case hotKeyColumn:
        if (role == Qt::DisplayRole || role == Qt::AccessibleDescriptionRole) {
            // What the key field shows: the key in force, or nothing for a key that is not.
            const auto registered = preset->registeredHotKey();
            if (registered) {
                return KeyTranslation::describe(registered->keyCode(), registered->modifierFlags());
            }
            return role == Qt::DisplayRole ? QString() : tr("None");
        }
        if (role == Qt::AccessibleTextRole) {
            return HotKeyTableCellView::keyAccessibleName(preset->name());
        }
        break;
    case editColumn:
        if (role == Qt::DisplayRole) {
            return tr("Edit");
        }
        if (role == Qt::AccessibleTextRole) {
            return HotKeyTableCellView::editAccessibleName(preset->name());
        }
        if (role == Qt::AccessibleDescriptionRole && preset.get() == m_notePreset) {
            return m_note;
        }
        break;
    default:
        break;
    }
    return {};
}

int PresetTableModel::rowOf(const SignPreset* preset) const {
    if (preset == nullptr) {
        return -1;
    }
    const auto found = std::find_if(m_presets.cbegin(), m_presets.cend(),
                                    [preset](const SignPresetPtr& row) { return row.get() == preset; });
    return found == m_presets.cend() ? -1 : static_cast<int>(found - m_presets.cbegin());
}

void PresetTableModel::setKeyNote(const SignPreset* preset, const QString& note) {
    const SignPreset* before = m_notePreset;
    m_notePreset = note.isEmpty() ? nullptr : preset;
    m_note = note;
    for (const SignPreset* changed : {before, m_notePreset}) {
        if (const int row = rowOf(changed); row >= 0) {
            emit dataChanged(index(row, editColumn), index(row, editColumn), {Qt::AccessibleDescriptionRole});
        }
    }
}

QVariant PresetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case emojiColumn:
        return tr("Emoji");
    case nameColumn:
        return tr("Name");
    case colorColumn:
        return tr("Color");
    case hotKeyColumn:
        return tr("Hot Key");
    default:
        return {};
    }
}

void PresetTableModel::follow(const QList<SignPresetPtr>& presets) {
    QSet<const SignPreset*> kept;
    for (const SignPresetPtr& preset : presets) {
        kept.insert(preset.get());
    }
    for (qsizetype row = m_presets.size() - 1; row >= 0; --row) {
        if (!kept.contains(m_presets.at(row).get())) {
            beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
            m_presets.removeAt(row);
            endRemoveRows();
        }
    }
    // The rows left must appear in the new list in the same order; new presets fill in around
    // them. A reordered list is shown afresh.
    qsizetype next = 0;
    for (const SignPresetPtr& preset : presets) {
        if (next < m_presets.size() && m_presets.at(next) == preset) {
            ++next;
        }
    }
    if (next != m_presets.size()) {
        beginResetModel();
        m_presets = presets;
        endResetModel();
        return;
    }
    for (qsizetype row = 0; row < presets.size(); ++row) {
        if (row < m_presets.size() && m_presets.at(row) == presets.at(row)) {
            continue;
        }
        beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
        m_presets.insert(row, presets.at(row));
        endInsertRows();
    }
    if (!m_presets.isEmpty()) {
        // Names, emoji, colours and keys may have changed with the list.
        emit dataChanged(index(0, 0), index(static_cast<int>(m_presets.size()) - 1, editColumn));
    }
}

/// Paints the key cells of the rows that have no editor open: the key as the idle key field shows
/// it and the Edit button beside it, laid out as the editor lays out its own. A click on the
/// painted button asks for the editor on that row.
class PresetKeyDelegate final : public QStyledItemDelegate {
public:
    PresetKeyDelegate(const PresetTableModel& model, std::function<const HotKeyTableCellView*()> editor,
                      std::function<void(int)> editRequested, QObject* parent)
        : QStyledItemDelegate(parent), m_model(model), m_editor(std::move(editor)),
          m_editRequested(std::move(editRequested)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const HotKeyTableCellView* editor = m_editor();
        if (editor == nullptr || (!editor->isHidden() && m_model.presetAt(index.row()) == editor->objectValue())) {
            // The editor is gone with the view, or it covers this row.
            return;
        }
        QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
        if (index.column() == PresetTableModel::hotKeyColumn) {
            paintField(painter, option, index, *editor, style);
        } else {
            paintButton(painter, option, index, *editor, style);
        }
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* /*model*/, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const HotKeyTableCellView* editor = m_editor();
        if (editor == nullptr || index.column() != PresetTableModel::editColumn) {
            return false;
        }
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseButtonRelease) {
            return false;
        }
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool onButton =
            mouse->button() == Qt::LeftButton && buttonRect(option.rect, *editor).contains(mouse->position().toPoint());
        if (type != QEvent::MouseButtonRelease) {
            if (onButton) {
                m_pressed = index;
            }
            return onButton;
        }
        const bool clicked = onButton && m_pressed == index;
        m_pressed = QPersistentModelIndex();
        if (clicked) {
            m_editRequested(index.row());
        }
        return clicked;
    }

    /// A press that ended elsewhere leaves no button pressed.
    void releasePress() { m_pressed = QPersistentModelIndex(); }

private:
    static QRect centred(const QRect& cell, int left, int right, int height) {
        return {cell.left() + left, cell.top() + (cell.height() - height) / 2, cell.width() - left - right, height};
    }
    static QRect fieldRect(const QRect& cell, const HotKeyTableCellView& editor) {
        return centred(cell, HotKeyTableCellView::margins.left(), 0, editor.hotKeyField()->sizeHint().height());
    }
    static QRect buttonRect(const QRect& cell, const HotKeyTableCellView& editor) {
        return centred(cell, HotKeyTableCellView::spacing, HotKeyTableCellView::margins.right(),
                       editor.editSaveButton()->sizeHint().height());
    }

    static void paintField(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                           const HotKeyTableCellView& editor, QStyle* style) {
        // An idle key field is disabled, and reads as read-only.
        QStyleOptionFrame frame;
        frame.rect = fieldRect(option.rect, editor);
        frame.direction = option.direction;
        frame.fontMetrics = option.fontMetrics;
        frame.palette = HotKeyRecordingField::idlePalette(option.palette);
        frame.palette.setCurrentColorGroup(QPalette::Disabled);
        frame.state = QStyle::State_Sunken;
        frame.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, nullptr);
        frame.midLineWidth = 0;
        style->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, painter, nullptr);

        const QString key = index.data(Qt::DisplayRole).toString();
        const QString shown = key.isEmpty() ? index.data(Qt::AccessibleDescriptionRole).toString() : key;
        const QRect textRect =
            style->subElementRect(QStyle::SE_LineEditContents, &frame, nullptr).marginsRemoved(lineEditTextMargins);
        painter->save();
        painter->setFont(option.font);
        painter->setPen(
            frame.palette.color(QPalette::Disabled, key.isEmpty() ? QPalette::PlaceholderText : QPalette::Text));
        painter->drawText(textRect, Qt::AlignCenter,
                          option.fontMetrics.elidedText(shown, Qt::ElideRight, textRect.width()));
        painter->restore();
    }

    void paintButton(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index,
                     const HotKeyTableCellView& editor, QStyle* style) const {
        QStyleOptionButton button;
        button.rect = buttonRect(option.rect, editor);
        button.direction = option.direction;
        button.fontMetrics = option.fontMetrics;
        button.palette = option.palette;
        button.text = index.data(Qt::DisplayRole).toString();
        // The row's focus is the button's: it is what Return, Enter or Space press.
        button.state = QStyle::State_Enabled |
                       (option.state & (QStyle::State_Active | QStyle::State_HasFocus |
                                        QStyle::State_KeyboardFocusChange | QStyle::State_MouseOver)) |
                       (m_pressed == index ? QStyle::State_Sunken : QStyle::State_Raised);
        style->drawControl(QStyle::CE_PushButton, &button, painter, nullptr);
    }

    const PresetTableModel& m_model;
    std::function<const HotKeyTableCellView*()> m_editor;
    std::function<void(int)> m_editRequested;
    QPersistentModelIndex m_pressed;
};

namespace {

/// Draws the emoji column from a picture of each emoji, made once: drawing a colour emoji from its
/// font decodes the font's bitmap each time, which cost a visit of the pane more than all the rest.
class EmojiDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString emoji = item.text;
        item.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
        if (emoji.isEmpty()) {
            return;
        }
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QColor ink = item.palette.color(QPalette::Text);
        const QString key = QStringLiteral("kelvaro-preset-emoji:%1:%2:%3:%4")
                                .arg(emoji, item.font.key(), QString::number(ratio), QString::number(ink.rgba()));
        QPixmap picture;
        if (!QPixmapCache::find(key, &picture)) {
            const QSize size = QFontMetrics(item.font).size(Qt::TextSingleLine, emoji);
            picture = QPixmap(size * ratio);
            picture.setDevicePixelRatio(ratio);
            picture.fill(Qt::transparent);
            QPainter pen(&picture);
            pen.setFont(item.font);
            pen.setPen(ink);
            pen.drawText(QRect(QPoint(), size), Qt::AlignCenter, emoji);
            pen.end();
            QPixmapCache::insert(key, picture);
        }
        const QRect shown =
            QStyle::alignedRect(item.direction, Qt::AlignCenter, picture.deviceIndependentSize().toSize(), item.rect);
        painter->drawPixmap(shown, picture);
    }
};

/// The preset table, which keeps the one key editor over its row as rows come, go and move.
class PresetTableView final : public QTableView {
public:
    PresetTableView(std::function<void()> placeEditor, QWidget* parent)
        : QTableView(parent), m_placeEditor(std::move(placeEditor)) {}

protected:
    void updateEditorGeometries() override {
        QTableView::updateEditorGeometries();
        m_placeEditor();
    }

private:
    std::function<void()> m_placeEditor;
};

bool isEditKey(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held =
        event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held != Qt::NoModifier) {
        return false;
    }
    switch (event.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_F2:
        return true;
    default:
        return false;
    }
}

} // namespace

PresetsPreferencesViewController::PresetsPreferencesViewController(QObject* parent)
    : ViewController(parent), m_presetController(PresetController::shared()) {}

PresetsPreferencesViewController::~PresetsPreferencesViewController() {
    // The view goes first, while this controller is whole: the table places its key editor
    // through it as it is hidden.
    destroyView();
}

void PresetsPreferencesViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("presetsPreferencesView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(paneMargins);
    layout->setSpacing(paneSpacing);

    m_presetsArrayController = new PresetTableModel(m_presetController, this);
    m_tableView = new PresetTableView([this] { placeEditor(); }, view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(tr("Presets"));
    // The rows are as tall as the key editor from the start, and the hidden row header is not
    // asked for its size: no row is measured or resized one by one, however long the list.
    m_tableView->verticalHeader()->hide();
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setDefaultSectionSize(keyEditor()->sizeHint().height());
    m_tableView->setModel(m_presetsArrayController);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table takes the focus; the arrow keys move between rows, Tab and Shift+Tab leave.
    m_tableView->setFocusPolicy(Qt::StrongFocus);
    m_tableView->setTabKeyNavigation(false);
    m_tableView->viewport()->setAttribute(Qt::WA_Hover);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setWordWrap(false);
    m_tableView->setIconSize(swatchSize);
    m_tableView->setMinimumSize(tableMinimumSize);
    QHeaderView* header = m_tableView->horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionResizeMode(PresetTableModel::emojiColumn, QHeaderView::Fixed);
    header->resizeSection(PresetTableModel::emojiColumn, emojiColumnWidth);
    header->setSectionResizeMode(PresetTableModel::nameColumn, QHeaderView::Interactive);
    header->resizeSection(PresetTableModel::nameColumn, nameColumnWidth);
    header->setSectionResizeMode(PresetTableModel::colorColumn, QHeaderView::Fixed);
    header->resizeSection(PresetTableModel::colorColumn, colorColumnWidth);
    header->setSectionResizeMode(PresetTableModel::hotKeyColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PresetTableModel::editColumn, QHeaderView::Fixed);
    fitTableToEditor();
    m_keyDelegate = new PresetKeyDelegate(
        *m_presetsArrayController, [this]() -> const HotKeyTableCellView* { return m_keyEditor; },
        [this](int row) { editRow(row); }, this);
    m_tableView->setItemDelegateForColumn(PresetTableModel::hotKeyColumn, m_keyDelegate);
    m_tableView->setItemDelegateForColumn(PresetTableModel::editColumn, m_keyDelegate);
    m_tableView->setItemDelegateForColumn(PresetTableModel::emojiColumn, new EmojiDelegate(this));
    // The row's Edit button holds the focus of the row.
    connect(m_tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid() && current.column() != PresetTableModel::editColumn) {
                    m_tableView->setCurrentIndex(current.siblingAtColumn(PresetTableModel::editColumn));
                }
            });
    m_tableView->installEventFilter(this);
    m_tableView->viewport()->installEventFilter(this);
    layout->addWidget(m_tableView, 1);

    auto* buttons = new QHBoxLayout;
    m_messageLabel = new QLabel(view);
    m_messageLabel->setObjectName(QStringLiteral("messageLabel"));
    m_messageLabel->setWordWrap(true);
    buttons->addWidget(m_messageLabel, 1);
    auto* shareButton = new QPushButton(tr("Share"), view);
    shareButton->setObjectName(QStringLiteral("shareButton"));
    shareButton->setToolTip(tr("Copy a link to the first preset"));
    shareButton->setAutoDefault(false);
    connect(shareButton, &QPushButton::clicked, this, [this, shareButton] { share(shareButton); });
    buttons->addWidget(shareButton);
    auto* importButton = new QPushButton(tr("Import"), view);
    importButton->setObjectName(QStringLiteral("importButton"));
    importButton->setToolTip(tr("Add the sample preset"));
    importButton->setAutoDefault(false);
    connect(importButton, &QPushButton::clicked, this, [this, importButton] { import(importButton); });
    buttons->addWidget(importButton);
    layout->addLayout(buttons);

    // The editor leaves with its preset at once; where it goes otherwise waits for the layout.
    connect(m_presetsArrayController, &QAbstractItemModel::rowsRemoved, this, [this] { placeEditor(); });
    connect(m_presetsArrayController, &QAbstractItemModel::modelReset, this, [this] { placeEditor(); });

    view->installEventFilter(this);
    setView(view);
}

bool PresetsPreferencesViewController::eventFilter(QObject* watched, QEvent* event) {
    // The event's type is asked first: while the widgets are destroyed, their events come from
    // within their destructors, where they are no longer what the pointers to them say.
    if (event->type() == QEvent::Show && isViewLoaded() && watched == view()) {
        // In its window the editor may take another size than where it was built.
        fitTableToEditor();
    } else if (event->type() == QEvent::KeyPress && watched == m_tableView &&
               isEditKey(*static_cast<QKeyEvent*>(event))) {
        if (const QModelIndex current = m_tableView->currentIndex(); current.isValid()) {
            editRow(current.row());
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && m_tableView && watched == m_tableView->viewport() &&
               m_keyDelegate) {
        // After the delegate has seen it: a press released off its button leaves it raised.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_keyDelegate && m_tableView) {
                    m_keyDelegate->releasePress();
                    m_tableView->viewport()->update();
                }
            },
            Qt::QueuedConnection);
    }
    return ViewController::eventFilter(watched, event);
}

HotKeyTableCellView* PresetsPreferencesViewController::keyEditor() {
    if (m_keyEditor || !m_tableView) {
        return m_keyEditor;
    }
    auto* editor = new HotKeyTableCellView(m_tableView->viewport());
    editor->setObjectName(QStringLiteral("keyEditor"));
    editor->hide();
    editor->setAutoFillBackground(false);
    // The table is where the keyboard goes between rows: after Return or Escape, the focus goes
    // back to it, and the editor's button is reached through the row's painted one.
    editor->setFocusAfterKeyboardEdit(m_tableView);
    editor->editSaveButton()->setFocusPolicy(Qt::NoFocus);
    // A click on its button while the field records must not give the focus to the table around
    // it (the click-focus search stops at a widget whose focus proxy has the focus), or the edit
    // would end before Save.
    editor->setFocusProxy(editor->hotKeyField());
    QWidget::setTabOrder(m_tableView, editor->hotKeyField());
    // Its button keeps one width for "Edit" and "Save", the width of the painted ones.
    QPushButton* button = editor->editSaveButton();
    int buttonWidth = 0;
    for (const QString& title : {tr("Save"), tr("Edit")}) {
        button->setText(title);
        buttonWidth = std::max(buttonWidth, button->sizeHint().width());
    }
    button->setMinimumWidth(buttonWidth);
    // Keys shown in other rows may have changed with a save.
    connect(editor->hotKeyField(), &HotKeyRecordingField::editingEnded, m_tableView->viewport(),
            qOverload<>(&QWidget::update));
    // The note has no room in a row: while the field records, it stands over the table just under
    // the editor, in the pane (not the table's viewport) so that screen readers find it with the
    // other controls, and lets clicks through to the rows it covers. What it says after the edit
    // goes to the pane's message line instead, where it covers nothing.
    auto* note = new HotKeyNoteLabel(editor->hotKeyField(), m_tableView->parentWidget());
    note->setObjectName(QStringLiteral("keyNoteLabel"));
    note->setFrameShape(QFrame::Box);
    note->setMargin(noteMargin);
    note->setAutoFillBackground(true);
    note->setBackgroundRole(QPalette::Window);
    note->setAttribute(Qt::WA_TransparentForMouseEvents);
    note->hide();
    editor->setNoteLabel(note);
    connect(note, &HotKeyNoteLabel::noteChanged, this, [this] {
        if (!m_keyEditor || !m_keyNoteLabel || !m_messageLabel) {
            return;
        }
        const QString text = m_keyNoteLabel->text();
        m_presetsArrayController->setKeyNote(m_keyEditor->objectValue().get(), text);
        if (!m_keyEditor->hotKeyField()->isRecording() && !text.isEmpty()) {
            m_messageLabel->setText(text);
        } else if (m_messageLabel->text() == m_keyNote) {
            m_messageLabel->clear();
        }
        m_keyNote = m_keyEditor->hotKeyField()->isRecording() ? QString() : text;
        placeKeyNote();
    });
    m_keyNoteLabel = note;
    m_keyEditor = editor;
    return editor;
}

void PresetsPreferencesViewController::fitTableToEditor() {
    HotKeyTableCellView* editor = keyEditor();
    if (editor == nullptr) {
        return;
    }
    // Setting a size a header already has costs nothing; another one resizes every row.
    m_tableView->verticalHeader()->setDefaultSectionSize(editor->sizeHint().height());
    m_tableView->horizontalHeader()->resizeSection(
        PresetTableModel::editColumn,
        HotKeyTableCellView::spacing + editor->editSaveButton()->minimumWidth() + HotKeyTableCellView::margins.right());
}

void PresetsPreferencesViewController::placeEditor() {
    HotKeyTableCellView* editor = m_keyEditor;
    if (editor == nullptr) {
        return;
    }
    const int row = m_presetsArrayController->rowOf(editor->objectValue().get());
    if (row < 0) {
        // Its preset left the list: an edit there ends, and the editor waits for the next row.
        editor->hide();
        editor->setObjectValue(nullptr);
        placeKeyNote();
        return;
    }
    const QRect area =
        m_tableView->visualRect(m_presetsArrayController->index(row, PresetTableModel::hotKeyColumn))
            .united(m_tableView->visualRect(m_presetsArrayController->index(row, PresetTableModel::editColumn)));
    editor->setGeometry(area);
    editor->show();
    placeKeyNote();
}

void PresetsPreferencesViewController::placeKeyNote() {
    HotKeyNoteLabel* note = m_keyNoteLabel;
    if (note == nullptr) {
        return;
    }
    if (note->text().isEmpty() || !m_keyEditor || m_keyEditor->isHidden() ||
        !m_keyEditor->hotKeyField()->isRecording()) {
        note->hide();
        return;
    }
    QWidget* host = note->parentWidget();
    QWidget* viewport = m_tableView->viewport();
    const QRect row(viewport->mapTo(host, m_keyEditor->geometry().topLeft()), m_keyEditor->size());
    const QRect table(viewport->mapTo(host, QPoint()), viewport->size());
    const int height = std::max(note->minimumHeight(), note->heightForWidth(row.width()));
    QRect place(row.left(), row.bottom() + 1, row.width(), height);
    if (place.bottom() > table.bottom()) {
        // No room under a row at the table's foot: above it.
        place.moveBottom(row.top() - 1);
    }
    note->setGeometry(place);
    note->show();
    note->raise();
}

HotKeyTableCellView* PresetsPreferencesViewController::hotKeyCell(int row) {
    const SignPresetPtr preset = m_presetsArrayController ? m_presetsArrayController->presetAt(row) : nullptr;
    HotKeyTableCellView* editor = preset ? keyEditor() : nullptr;
    if (editor == nullptr) {
        return nullptr;
    }
    if (editor->objectValue() != preset) {
        // One editor: an edit on the row it leaves ends there, as leaving its field would end it.
        editor->controlTextDidEndEditing(editor->hotKeyField());
        editor->setObjectValue(preset);
        m_tableView->viewport()->update();
    }
    placeEditor();
    return editor;
}

int PresetsPreferencesViewController::editorRow() const {
    if (!m_keyEditor || m_keyEditor->isHidden()) {
        return -1;
    }
    return m_presetsArrayController->rowOf(m_keyEditor->objectValue().get());
}

void PresetsPreferencesViewController::editRow(int row) {
    HotKeyTableCellView* editor = hotKeyCell(row);
    if (editor == nullptr) {
        return;
    }
    m_tableView->setCurrentIndex(m_presetsArrayController->index(row, PresetTableModel::editColumn));
    m_tableView->scrollTo(m_tableView->currentIndex());
    if (!editor->hotKeyEditing()) {
        editor->editSave(editor->editSaveButton());
    }
}

void PresetsPreferencesViewController::share(QObject* /*sender*/) {
    const QList<SignPresetPtr> presets = m_presetController.presets();
    if (presets.isEmpty()) {
        m_messageLabel->setText(tr("There is no preset to share."));
        return;
    }
    QGuiApplication::clipboard()->setText(m_presetController.shareFirstPreset());
    m_messageLabel->setText(tr("The link to “%1” is on the clipboard.").arg(presets.first()->name()));
}

void PresetsPreferencesViewController::import(QObject* /*sender*/) {
    QString json = sampleSharedPresetLink;
    json.remove(sharedPresetPrefix);
    m_presetController.importPresets(json);
}
