#pragma once

#include "SignPreset.h"

#include <QWidget>
#include <functional>

class AttributedLabel;
class QPainter;
class LayerView;
struct AttributedString;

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
    /// in `textColor`: how a view that paints its tiles itself draws this one.
    void paint(QPainter& painter, const QRect& rect, const QColor& textColor) const;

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
    LayerView* m_circleView = nullptr;
    LayerView* m_selectionCircleView = nullptr;
    AttributedLabel* m_statusLabel = nullptr;
    bool m_isOn = false;
    SignPresetPtr m_preset;
};
