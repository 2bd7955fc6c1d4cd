#pragma once

#include "emoji_picker/EmojiCatalog.h"
#include "emoji_picker/PIEmojiPageView.h"
#include "emoji_picker/PIEmojiViewDelegate.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "platform/foundation/WeakInterface.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>
#include <optional>

/// The emoji keyboard: six category tabs above a scrolling page of emoji buttons. A chosen emoji
/// goes first in the recently used list (in the user defaults) and on to the delegate.
class PIEmojiKeyboardView final : public QWidget, public PIEmojiPageViewDelegate {
    Q_OBJECT
public:
    static const QString recentUsedEmojiCharactersKey;
    static const QString recentCategory;
    static constexpr qsizetype maximumRecentEmojis = 50;
    static constexpr QSizeF buttonSize{45, 37};

    explicit PIEmojiKeyboardView(QWidget* parent = nullptr);

    /// Once the tab bar and the scroll view are in place: sets up the tabs and builds the page.
    void awakeFromNib();

    PIEmojiViewDelegate* delegate() const { return m_delegate.get(); }
    void setDelegate(PIEmojiViewDelegate* delegate) { m_delegate.reset(delegate); }
    RPBorderlessSegmentedControl* segmentsBar() const { return m_segmentsBar; }
    void setSegmentsBar(RPBorderlessSegmentedControl* bar);
    QScrollArea* scrollView() const { return m_scrollView; }
    void setScrollView(QScrollArea* scrollView) { m_scrollView = scrollView; }
    QString category() const { return m_category; }
    /// The page on show.
    PIEmojiPageView* currentPage() const;

    /// Category name to emoji texts, from the emoji list; loaded on first read, read again while
    /// it cannot be loaded.
    const QHash<QString, QStringList>& emojis();
    /// The emoji's Unicode name from the emoji list ("grinning face"); empty when it has none.
    QString nameForEmoji(const QString& emoji);
    /// Where the emoji list is read from (tests point it elsewhere); the installed list otherwise.
    void setEmojiListPath(const QString& path) { m_emojiListPath = path; }

    static QStringList recentEmojis();
    static void setRecentEmojis(QStringList emojis);
    static void setInRecentsEmoji(const QString& emoji);

    /// The categories in tab order.
    static QStringList categoryNames();
    /// The images of the tabs, normal ("_n") or selected ("_s"), in tab order.
    static QList<QIcon> imagesForSelectedSegments();
    static QList<QIcon> selectedImages();
    void setSelectedCategoryImageInSegmentControl(RPBorderlessSegmentedControl* bar, int index);
    void categoryChangedViaSegmentsBar(RPBorderlessSegmentedControl* sender);
    void setCurrentEmojiPageView();
    static quint64 numberOfColumnsForFrameSize(const QSizeF& size);
    QStringList emojiListForCategory(const QString& category);
    QStringList emojiTextsForCategory(const QString& category) { return emojiListForCategory(category); }

    void emojiPageView(PIEmojiPageView* page, const QString& didUseEmoji) override;
    void emojiPageViewDidPressBackSpace(PIEmojiPageView* page) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupSegmentedControl();
    /// The scroll view's bounds, from which the page is laid out.
    QRect scrollBounds() const;

    WeakInterface<PIEmojiViewDelegate> m_delegate;
    std::optional<EmojiCatalog::Contents> m_emojis;
    QPointer<RPBorderlessSegmentedControl> m_segmentsBar;
    QPointer<QScrollArea> m_scrollView;
    QString m_category;
    QString m_emojiListPath;
};
