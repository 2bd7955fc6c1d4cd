#include "views/SignPresetCollectionViewItem.h"

#include "views/AttributedLabel.h"
#include "views/LayerView.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBoundaryFinder>

namespace {

const QString emojiFontFamily = QStringLiteral("Symbola");
constexpr int emojiFontPointSize = 14;

// Where the scene places the ring, the circle inside it and the label below them.
constexpr QRect selectionCircleFrame{7, 1, 76, 76};
constexpr QRect circleFrame{13, 7, 64, 64};
// Room for two lines, the first of them in the emoji font (which is taller), to the tile's foot.
constexpr int statusLabelTop = 77;
constexpr QRect statusLabelFrame{0, statusLabelTop, SignPresetCollectionViewItem::itemSize.width(),
                                 SignPresetCollectionViewItem::itemSize.height() - statusLabelTop};
constexpr int statusLabelPointSize = 10;

// The platform's light grey: two thirds white (not Qt's lighter #C0C0C0).
constexpr QRgb lightGrayColor = qRgb(0xAA, 0xAA, 0xAA);

constexpr qreal circleBorderWidth = 2;
constexpr qreal selectionBorderWidth = 2;

SignPresetCollectionViewItem::FontAvailability& fontAvailability() {
    static SignPresetCollectionViewItem::FontAvailability availability;
    return availability;
}

bool emojiFontExists() {
    if (const auto& availability = fontAvailability()) {
        return availability(emojiFontFamily);
    }
    // Asking fontconfig costs far more than drawing a tile, and fonts do not come and go while
    // the program runs.
    static const bool installed = QFontDatabase::hasFamily(emojiFontFamily);
    return installed;
}

QFont emojiFont() {
    return QFont(emojiFontFamily, emojiFontPointSize);
}

/// Length in UTF-16 code units of the first user-perceived character of `text`.
int firstGraphemeClusterLength(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype next = finder.toNextBoundary();
    return next > 0 ? int(next) : int(text.size());
}

bool sameText(const AttributedString& a, const AttributedString& b) {
    if (a.string != b.string || a.alignment != b.alignment || a.fontRuns.size() != b.fontRuns.size()) {
        return false;
    }
    for (qsizetype index = 0; index < a.fontRuns.size(); ++index) {
        const AttributedString::FontRun& first = a.fontRuns[index];
        const AttributedString::FontRun& second = b.fontRuns[index];
        if (first.location != second.location || first.length != second.length || first.font != second.font) {
            return false;
        }
    }
    return true;
}

bool isWhite(const QColor& color) {
    return color.redF() == 1.0 && color.blueF() == 1.0 && color.greenF() == 1.0;
}

} // namespace

const QString SignPresetCollectionViewItem::identifier = QStringLiteral("SignPresetCollectionViewItem");

SignPresetCollectionViewItem::SignPresetCollectionViewItem(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("signPresetCollectionViewItem"));
    setFixedSize(itemSize);
    // The grid handles clicks, menus and drags for the whole tile.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    m_selectionCircleView = new LayerView(this);
    m_selectionCircleView->setObjectName(QStringLiteral("selectionCircleView"));
    m_selectionCircleView->setGeometry(selectionCircleFrame);
    m_selectionCircleView->setWantsLayer(true);
    m_selectionCircleView->hide();

    m_circleView = new LayerView(this);
    m_circleView->setObjectName(QStringLiteral("circleView"));
    m_circleView->setGeometry(circleFrame);

    m_statusLabel = new AttributedLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setGeometry(statusLabelFrame);
    // Emoji that the label's font lacks come from the system's fallback font (colour emoji).
    QFont labelFont = font();
    labelFont.setPointSize(statusLabelPointSize);
    m_statusLabel->setFont(labelFont);
    m_statusLabel->setMaximumLineCount(statusLabelMaximumLines);
    // Every label is spaced for the emoji font, with or without an emoji, so that neighbours
    // line up.
    if (emojiFontExists()) {
        m_statusLabel->setLineFonts({emojiFont()});
    }
}

SignPresetCollectionViewItem::~SignPresetCollectionViewItem() = default;

void SignPresetCollectionViewItem::setPreset(SignPresetPtr preset) {
    m_preset = std::move(preset);
    updateViews();
}

void SignPresetCollectionViewItem::updateViews() {
    if (!m_preset) {
        if (Layer* layer = m_circleView->layer()) {
            layer->setBackgroundColor(Qt::transparent);
        }
        return;
    }
    const QColor color = m_preset->color();

    m_circleView->setWantsLayer(true);
    Layer& circle = *m_circleView->layer();
    circle.setCornerRadius(m_circleView->width() * 0.5);
    circle.setBackgroundColor(color);
    circle.setBorderWidth(circleBorderWidth);

    Layer& ring = *m_selectionCircleView->layer();
    if (m_isOn) {
        m_selectionCircleView->show();
        ring.setCornerRadius(m_selectionCircleView->width() * 0.5);
        ring.setBackgroundColor(Qt::transparent);
        ring.setBorderWidth(selectionBorderWidth);
    } else {
        m_selectionCircleView->hide();
    }

    // A white circle would vanish in a white border, so white presets get light grey ones.
    if (isWhite(color)) {
        circle.setBorderColor(QColor(lightGrayColor));
        if (m_isOn) {
            ring.setBorderColor(QColor(lightGrayColor));
        }
    } else {
        circle.setBorderColor(Qt::white);
        ring.setBorderColor(Qt::white);
    }

    m_statusLabel->setAttributedStringValue(statusText(*m_preset));
}

AttributedString SignPresetCollectionViewItem::statusText(const SignPreset& preset) {
    AttributedString text;
    text.string = preset.emoji() + QLatin1Char(' ') + preset.name();
    text.alignment = Qt::AlignHCenter;
    if (!preset.emoji().isEmpty() && emojiFontExists()) {
        text.fontRuns.append({0, firstGraphemeClusterLength(preset.emoji()), emojiFont()});
    }
    return text;
}

void SignPresetCollectionViewItem::paint(QPainter& painter, const QRect& rect, const QColor& textColor) const {
    const QPoint origin = rect.topLeft();
    if (!m_selectionCircleView->isHidden()) {
        if (const Layer* ring = m_selectionCircleView->layer()) {
            ring->paint(painter, m_selectionCircleView->geometry().translated(origin));
        }
    }
    if (const Layer* circle = m_circleView->layer()) {
        circle->paint(painter, m_circleView->geometry().translated(origin));
    }
    const QPaintDevice* device = painter.device();
    labelLayout(device != nullptr ? device->devicePixelRatioF() : 1.0)
        ->draw(painter, m_statusLabel->geometry().translated(origin).topLeft(), textColor);
}

std::shared_ptr<const AttributedTextLayout> SignPresetCollectionViewItem::labelLayout(qreal devicePixelRatio) const {
    const AttributedString text = m_statusLabel->attributedStringValue();
    const QFont font = m_statusLabel->font();
    const QSize size = m_statusLabel->size();
    const SignPreset* key = m_preset.get();
    if (key != nullptr) {
        const CachedLabel* cached = m_labelCache.object(key);
        if (cached != nullptr && cached->devicePixelRatio == devicePixelRatio && cached->size == size &&
            cached->font == font && sameText(cached->text, text)) {
            return cached->layout;
        }
    }
    std::shared_ptr<const AttributedTextLayout> layout = m_statusLabel->textLayout();
    if (key != nullptr) {
        m_labelCache.insert(key, new CachedLabel{text, font, size, devicePixelRatio, layout});
    }
    return layout;
}

void SignPresetCollectionViewItem::setFontAvailabilityForTesting(FontAvailability availability) {
    fontAvailability() = std::move(availability);
}
