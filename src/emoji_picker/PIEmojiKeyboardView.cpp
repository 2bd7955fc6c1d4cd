/*
 * The emoji keyboard's behaviour: it fills the tab bar from the fixed categoryTabs table, and on
 * each tab change it rebuilds one PIEmojiPageView inside the scroll view with that category's
 * emojis. Emojis come from the property list, loaded once through EmojiCatalog. The exception is
 * "Recent", which is read from the user defaults, newest first and capped. Pages report emoji use
 * and back-space to this view as their delegate; a used emoji moves to the front of the recents
 * and is passed on to the outer delegate. awakeFromNib needs the tab bar and the scroll view to be
 * set first, and without a scroll view no page is built.
 */
#include "emoji_picker/PIEmojiKeyboardView.h"

#include "emoji_picker/EmojiCatalog.h"
#include "emoji_picker/RPBorderlessSegmentedControl.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <QScrollArea>
#include <cmath>

// Q_INIT_RESOURCE cannot be used inside a namespace, so it is wrapped in this global-scope
// function.
static void initializeEmojiPickerResources() {
    Q_INIT_RESOURCE(emoji_picker);
}

namespace {

// name is the category shown and stored in m_category; image is the stem of the icon file, which
// tabImage completes with a state.
struct CategoryTab {
    const char* name;
    const char* image;
};
// Tab order; the tab index is also the segment's tag.
constexpr CategoryTab categoryTabs[] = {
    {"Recent", "recent"}, {"People", "face"}, {"Objects", "bell"},
    {"Nature", "flower"}, {"Places", "car"},  {"Symbols", "characters"},
};

QIcon tabImage(const char* name, const char* state) {
    // Resources are registered once, on the first icon request, before any ":/emoji_picker" path
    // is opened.
    static const bool initialized = [] {
        initializeEmojiPickerResources();
        return true;
    }();
    Q_UNUSED(initialized);
    // One icon per name, so that a tab's image can be told by its cache key.
    static QHash<QString, QIcon> cache;
    // For example, "face" with state "s" gives ":/emoji_picker/face_s.svg".
    const QString path = QStringLiteral(":/emoji_picker/%1_%2.svg").arg(QLatin1String(name), QLatin1String(state));
    auto found = cache.find(path);
    // Each path's QIcon is built once; later calls return the cached, implicitly shared icon.
    if (found == cache.end()) {
        found = cache.insert(path, QIcon(path));
    }
    return *found;
}

} // namespace

const QString PIEmojiKeyboardView::recentUsedEmojiCharactersKey = QStringLiteral("RecentUsedEmojiCharactersKey");
const QString PIEmojiKeyboardView::recentCategory = QStringLiteral("Recent");

PIEmojiKeyboardView::PIEmojiKeyboardView(QWidget* parent)
    : QWidget(parent), m_category(recentCategory), m_emojiListPath(EmojiCatalog::defaultListPath()) {
    setObjectName(QStringLiteral("emojiKeyboardView"));
}

void PIEmojiKeyboardView::setSegmentsBar(RPBorderlessSegmentedControl* bar) {
    // Cuts the old bar's connections to this view, so that a replaced bar no longer changes the
    // category.
    if (m_segmentsBar) {
        disconnect(m_segmentsBar, nullptr, this, nullptr);
    }
    m_segmentsBar = bar;
    if (bar != nullptr) {
        connect(bar, &RPBorderlessSegmentedControl::actionTriggered, this,
                &PIEmojiKeyboardView::categoryChangedViaSegmentsBar);
    }
}

void PIEmojiKeyboardView::awakeFromNib() {
    setupSegmentedControl();
    setCurrentEmojiPageView();
}

PIEmojiPageView* PIEmojiKeyboardView::currentPage() const {
    return m_scrollView ? qobject_cast<PIEmojiPageView*>(m_scrollView->widget()) : nullptr;
}

const QHash<QString, QStringList>& PIEmojiKeyboardView::emojis() {
    if (!m_emojis) {
        // On failure m_emojis stays empty, so the next call tries the file again; meanwhile a
        // static empty hash keeps the returned reference valid.
        if (auto loaded = EmojiCatalog::load(m_emojiListPath)) {
            m_emojis = std::move(loaded);
        } else {
            static const QHash<QString, QStringList> none;
            return none;
        }
    }
    return m_emojis->categories;
}

QString PIEmojiKeyboardView::nameForEmoji(const QString& emoji) {
    // Called only for its side effect of loading the list, so that names are present.
    emojis();
    return m_emojis ? m_emojis->names.value(emoji) : QString();
}

QStringList PIEmojiKeyboardView::recentEmojis() {
    QStringList result;
    // A missing key gives an empty list, and entries that are not strings are skipped.
    if (const auto stored = UserDefaults::standard().arrayForKey(recentUsedEmojiCharactersKey)) {
        for (const PlistValue& value : *stored) {
            if (const auto text = value.asString()) {
                result.append(*text);
            }
        }
    }
    return result;
}

void PIEmojiKeyboardView::setRecentEmojis(QStringList emojis) {
    // Keeps the first maximumRecentEmojis (50) entries and drops the oldest at the end.
    if (emojis.size() > maximumRecentEmojis) {
        emojis.resize(maximumRecentEmojis);
    }
    PlistArray array;
    array.reserve(size_t(emojis.size()));
    for (const QString& emoji : emojis) {
        array.emplace_back(emoji);
    }
    UserDefaults::standard().setObject(PlistValue(std::move(array)), recentUsedEmojiCharactersKey);
}

void PIEmojiKeyboardView::setInRecentsEmoji(const QString& emoji) {
    QStringList recent = recentEmojis();
    // Removing the emoji before prepending keeps each emoji only once: using C in [A, B, C] gives
    // [C, A, B].
    recent.removeAll(emoji);
    recent.prepend(emoji);
    setRecentEmojis(recent);
}

QStringList PIEmojiKeyboardView::categoryNames() {
    QStringList names;
    for (const CategoryTab& tab : categoryTabs) {
        names.append(QLatin1String(tab.name));
    }
    return names;
}

// Despite the name, this returns the normal "n" images; selectedImages returns the "s" ones.
QList<QIcon> PIEmojiKeyboardView::imagesForSelectedSegments() {
    QList<QIcon> images;
    for (const CategoryTab& tab : categoryTabs) {
        images.append(tabImage(tab.image, "n"));
    }
    return images;
}

QList<QIcon> PIEmojiKeyboardView::selectedImages() {
    QList<QIcon> images;
    for (const CategoryTab& tab : categoryTabs) {
        images.append(tabImage(tab.image, "s"));
    }
    return images;
}

void PIEmojiKeyboardView::setupSegmentedControl() {
    if (!m_segmentsBar) {
        return;
    }
    const QList<QIcon> images = imagesForSelectedSegments();
    const QStringList names = categoryNames();
    // Each tag equals its index, so a segment's position, its tag and its categoryTabs entry all
    // agree.
    m_segmentsBar->setSegmentCount(int(images.size()));
    for (int i = 0; i < images.size(); ++i) {
        m_segmentsBar->setImage(images.at(i), i);
        m_segmentsBar->setTag(i, i);
        m_segmentsBar->setLabel(names.value(i), i);
    }
    m_segmentsBar->setAccessibleName(tr("Emoji categories"));
    // Segment 0 is "Recent", which matches the m_category set in the constructor.
    setSelectedCategoryImageInSegmentControl(m_segmentsBar, 0);
    m_segmentsBar->setSelectedSegment(0);
}

void PIEmojiKeyboardView::setSelectedCategoryImageInSegmentControl(RPBorderlessSegmentedControl* bar, int index) {
    if (bar == nullptr) {
        return;
    }
    // Every tab is reset to its normal image first, so the previous selection loses its highlight;
    // an out-of-range index leaves all tabs normal.
    const QList<QIcon> normal = imagesForSelectedSegments();
    for (int i = 0; i < bar->segmentCount() && i < normal.size(); ++i) {
        bar->setImage(normal.at(i), i);
    }
    const QList<QIcon> selected = selectedImages();
    if (index >= 0 && index < selected.size()) {
        bar->setImage(selected.at(index), index);
    }
}

void PIEmojiKeyboardView::categoryChangedViaSegmentsBar(RPBorderlessSegmentedControl* sender) {
    const QStringList names = categoryNames();
    const int index = sender->selectedSegment();
    // No selection (-1) or an index beyond the table is ignored, and the page stays as it is.
    if (index < 0 || index >= names.size()) {
        return;
    }
    m_category = names.at(index);
    setSelectedCategoryImageInSegmentControl(sender, index);
    setCurrentEmojiPageView();
}

quint64 PIEmojiKeyboardView::numberOfColumnsForFrameSize(const QSizeF& size) {
    // The negated test also turns NaN into zero columns. With 45-wide buttons, a width of 360
    // gives 8 columns and 359 gives 7.
    if (!(size.width() > 0)) {
        return 0;
    }
    return quint64(std::floor(size.width() / buttonSize.width()));
}

QStringList PIEmojiKeyboardView::emojiListForCategory(const QString& category) {
    if (category == recentCategory) {
        return recentEmojis();
    }
    return emojis().value(category);
}

QRect PIEmojiKeyboardView::scrollBounds() const {
    // The scroll view's own bounds: its scroll bar floats over the page and takes no width.
    return QRect(QPoint(0, 0), m_scrollView->contentsRect().size());
}

void PIEmojiKeyboardView::setCurrentEmojiPageView() {
    if (!m_scrollView) {
        return;
    }
    const QStringList texts = emojiTextsForCategory(m_category);
    const QRect bounds = scrollBounds();
    const quint64 columns = numberOfColumnsForFrameSize(bounds.size());
    if (columns == 0) {
        // Too narrow for one button: no page.
        delete m_scrollView->takeWidget();
        return;
    }
    // One spare row is always added: 20 emojis over 8 columns gives ceil(2.5) + 1 = 4 rows, 148
    // tall; an empty category still gets 1 row.
    const quint64 rows = quint64(std::ceil(double(texts.size()) / double(columns))) + 1;
    const QRect frame(bounds.x(), bounds.y(), bounds.width(), int(rows * quint64(buttonSize.height())));
    // The page is made without a parent; setWidget reparents it into the scroll area, which then
    // owns it.
    auto* page = new PIEmojiPageView(frame, buttonSize, rows, columns);
    page->setButtonTexts(texts);
    page->setAccessibleName(m_category);
    for (PIEmojiButton* button : page->buttons()) {
        // A screen reader says the emoji's name rather than spelling out its code points.
        button->setAccessibleName(nameForEmoji(button->text()));
    }
    page->setDelegate(this);
    // The page before this one goes with the replacement.
    m_scrollView->setWidget(page);
}

void PIEmojiKeyboardView::emojiPageView(PIEmojiPageView* /*page*/, const QString& didUseEmoji) {
    // The recents are updated before the delegate hears, so a delegate that reads recentEmojis
    // already sees the new order.
    setInRecentsEmoji(didUseEmoji);
    // A null result from get() means there is no delegate, and nothing more is done.
    if (PIEmojiViewDelegate* delegate = m_delegate.get()) {
        delegate->emojiKeyDidUseEmoji(didUseEmoji);
    }
}

void PIEmojiKeyboardView::emojiPageViewDidPressBackSpace(PIEmojiPageView* /*page*/) {
    Log::systemLog(QStringLiteral("Back button pressed"));
    if (PIEmojiViewDelegate* delegate = m_delegate.get()) {
        delegate->emojiKeyBoardViewDidPressBackSpace();
    }
}

void PIEmojiKeyboardView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_segmentsBar && m_segmentsBar->segmentCount() > 0) {
        // The tabs split this view's width evenly: 360 wide over 6 tabs is 60 each.
        const qreal width = qreal(this->width()) / m_segmentsBar->segmentCount();
        for (int i = 0; i < m_segmentsBar->segmentCount(); ++i) {
            m_segmentsBar->setWidth(width, i);
        }
    }
}
