#pragma once

#include "model/SignPreset.h"
#include "views/AttributedLabel.h"

#include <QCache>
#include <QWidget>
#include <functional>
#include <memory>

class QPainter;
class LayerView;

/// One tile of the preset grid: a circle in the preset's colour, a ring around it while the tile
/// is the lit one, and the preset's emoji and name below. It only draws; the grid tells it which
/// preset it shows and whether it is lit.
class SignPresetCollectionViewItem : public QWidget {
    Q_OBJECT
public:
    /// The identifier under which the grid asks its collection view for tiles.
    static const QString identifier;
    /// The size in which the grid lays tiles out.
    static constexpr QSize itemSize{90, 120};

    explicit SignPresetCollectionViewItem(QWidget* parent = nullptr);
    ~SignPresetCollectionViewItem() override;

    LayerView* circleView() const { return m_circleView; }
    LayerView* selectionCircleView() const { return m_selectionCircleView; }
    AttributedLabel* statusLabel() const { return m_statusLabel; }

    bool isOn() const { return m_isOn; }
    /// Stores the lit state only; whoever changes it calls updateViews() afterwards.
    void setOn(bool isOn) { m_isOn = isOn; }

    SignPresetPtr preset() const { return m_preset; }
    /// Stores the preset and redraws at once.
    void setPreset(SignPresetPtr preset);

    /// Draws circle, ring and label from the preset and the lit state.
    virtual void updateViews();

    /// Draws the tile as shown into `rect` (one tile's size) of another paint device, the label
    /// in `textColor`: how a view that paints its tiles itself draws this one. The label's lines
    /// are laid out once per preset and kept (see labelLayout()).
    void paint(QPainter& painter, const QRect& rect, const QColor& textColor) const;
    /// The lines of the label as shown for the preset on a device of this pixel ratio. A view that
    /// paints every tile through this one item would otherwise shape each label again on every
    /// repaint; the lines are kept for each preset and made afresh when its label text, the
    /// label's font or size, or the pixel ratio changes.
    std::shared_ptr<const AttributedTextLayout> labelLayout(qreal devicePixelRatio) const;
    /// How many presets' labels are kept at most.
    static constexpr int labelCacheSize = 256;

    /// The text of the label for a preset: emoji, one space, name, centred, with "Symbola" on the
    /// emoji's first character (its first grapheme cluster, so that a flag or a family stays
    /// whole) when that font exists and the emoji is not empty.
    static AttributedString statusText(const SignPreset& preset);
    /// The longest label shown: longer names end in "…".
    static constexpr int statusLabelMaximumLines = 2;

    /// Replaces the test for whether a font family is installed (tests force a missing font). The
    /// real test asks the font database once per run.
    using FontAvailability = std::function<bool(const QString& family)>;
    static void setFontAvailabilityForTesting(FontAvailability availability);

private:
    /// One preset's label lines and what they were made from.
    struct CachedLabel {
        AttributedString text;
        QFont font;
        QSize size;
        qreal devicePixelRatio = 1;
        std::shared_ptr<const AttributedTextLayout> layout;
    };

    LayerView* m_circleView = nullptr;
    LayerView* m_selectionCircleView = nullptr;
    AttributedLabel* m_statusLabel = nullptr;
    bool m_isOn = false;
    SignPresetPtr m_preset;
    mutable QCache<const SignPreset*, CachedLabel> m_labelCache{labelCacheSize};
};
