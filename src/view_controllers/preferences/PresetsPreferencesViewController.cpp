#include "PresetsPreferencesViewController.h"

#include "HotKeyTableCellView.h"
#include "PresetController.h"

#include <QClipboard>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QTableView>
#include <QVBoxLayout>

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
    default:
        break;
    }
    return {};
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
        // Names, emoji and colours may have changed with the list.
        emit dataChanged(index(0, 0), index(static_cast<int>(m_presets.size()) - 1, colorColumn));
    }
}

PresetsPreferencesViewController::PresetsPreferencesViewController(QObject* parent)
    : ViewController(parent), m_presetController(PresetController::shared()) {}

PresetsPreferencesViewController::~PresetsPreferencesViewController() = default;

void PresetsPreferencesViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("presetsPreferencesView"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(paneMargins);
    layout->setSpacing(paneSpacing);

    m_presetsArrayController = new PresetTableModel(m_presetController, this);
    m_tableView = new QTableView(view);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_tableView->setAccessibleName(tr("Presets"));
    m_tableView->setModel(m_presetsArrayController);
    m_tableView->setSelectionMode(QAbstractItemView::NoSelection);
    m_tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setShowGrid(false);
    m_tableView->setAlternatingRowColors(true);
    m_tableView->setWordWrap(false);
    m_tableView->setIconSize(swatchSize);
    m_tableView->verticalHeader()->hide();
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
    // Rows as tall as a key cell.
    m_tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_tableView->verticalHeader()->setDefaultSectionSize(HotKeyTableCellView().sizeHint().height());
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

    connect(m_presetsArrayController, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { addCells(first, last); });
    connect(m_presetsArrayController, &QAbstractItemModel::modelReset, this,
            [this] { addCells(0, m_presetsArrayController->rowCount() - 1); });
    addCells(0, m_presetsArrayController->rowCount() - 1);

    setView(view);
}

void PresetsPreferencesViewController::addCells(int first, int last) {
    for (int row = first; row <= last; ++row) {
        auto* cell = new HotKeyTableCellView;
        cell->setObjectValue(m_presetsArrayController->presetAt(row));
        m_tableView->setIndexWidget(m_presetsArrayController->index(row, PresetTableModel::hotKeyColumn), cell);
    }
}

HotKeyTableCellView* PresetsPreferencesViewController::hotKeyCell(int row) const {
    return qobject_cast<HotKeyTableCellView*>(
        m_tableView->indexWidget(m_presetsArrayController->index(row, PresetTableModel::hotKeyColumn)));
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
