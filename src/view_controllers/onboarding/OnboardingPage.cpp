/*
 * Lays out every onboarding page from virtual hooks. loadView() adds the icon, then calls
 * heading(), text(), addContent(), skipTitle() and addButtons() in that order, with a stretch
 * before the button row. Back and Next only emit signals and leave the page change to whoever
 * listens, while skip() leaves through dismissOrCloseWindow(). mainButton() is whatever a subclass
 * last passed to setMainButton().
 */
#include "view_controllers/onboarding/OnboardingPage.h"

#include "views/NamedImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize iconSize{72, 72};
constexpr QMargins pageMargins{32, 28, 32, 20};
constexpr int pageWidth = 520;
constexpr int sectionSpacing = 14;
constexpr qreal headingScale = 1.5;
} // namespace

OnboardingPage::OnboardingPage(QObject* parent) : ViewController(parent) {}

OnboardingPage::~OnboardingPage() = default;

void OnboardingPage::skip(QObject* /*sender*/) {
    dismissOrCloseWindow();
}

// Loads the view so that the button exists before it is returned.
QPushButton* OnboardingPage::skipButton() {
    loadViewIfNeeded();
    return m_skipButton;
}

QPushButton* OnboardingPage::mainButton() {
    loadViewIfNeeded();
    return m_mainButton;
}

// Only stores the pointer; it does not load the view.
void OnboardingPage::setMainButton(QPushButton* button) {
    m_mainButton = button;
}

void OnboardingPage::addContent(QVBoxLayout* /*layout*/, QWidget* /*view*/) {}

QString OnboardingPage::skipTitle() const {
    return tr("Skip");
}

void OnboardingPage::loadView() {
    auto* view = new QWidget;
    // The view takes the subclass's class name, so each page's view can be found by it.
    view->setObjectName(metaObject()->className());
    // A screen reader names the page, and a sheet that shows it, by its heading.
    view->setAccessibleName(heading());
    view->setFixedWidth(pageWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(pageMargins);
    layout->setSpacing(sectionSpacing);

    auto* icon = new QLabel(view);
    icon->setObjectName(QStringLiteral("iconLabel"));
    icon->setPixmap(NamedImage::icon(QStringLiteral("kelvaro")).pixmap(iconSize));
    icon->setAlignment(Qt::AlignHCenter);
    layout->addWidget(icon);

    auto* headingLabel = new QLabel(heading(), view);
    headingLabel->setObjectName(QStringLiteral("headingLabel"));
    QFont headingFont = headingLabel->font();
    // Example: a 10-point base font becomes a 15-point bold heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * headingScale);
    headingFont.setBold(true);
    headingLabel->setFont(headingFont);
    headingLabel->setAlignment(Qt::AlignHCenter);
    headingLabel->setWordWrap(true);
    layout->addWidget(headingLabel);

    auto* textLabel = new QLabel(text(), view);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    textLabel->setWordWrap(true);
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(textLabel);

    addContent(layout, view);
    // The stretch pushes the button row to the bottom of the page.
    layout->addStretch();

    auto* buttons = new QHBoxLayout;
    m_skipButton = new QPushButton(skipTitle(), view);
    m_skipButton->setObjectName(QStringLiteral("skipButton"));
    // Not an auto-default, so Return goes to the page's default button rather than to Skip.
    m_skipButton->setAutoDefault(false);
    connect(m_skipButton, &QPushButton::clicked, this, [this] { skip(m_skipButton); });
    buttons->addWidget(m_skipButton);
    buttons->addStretch();
    // Called after the stretch, so the page's own buttons sit at the right.
    addButtons(buttons, view);
    layout->addLayout(buttons);
    setView(view);
}

QPushButton* OnboardingPage::addBackButton(QHBoxLayout* layout, QWidget* view) {
    auto* button = new QPushButton(tr("Back"), view);
    button->setObjectName(QStringLiteral("backButton"));
    // Back never becomes the Return target.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, &OnboardingPage::previousPageRequested);
    layout->addWidget(button);
    return button;
}

// Next becomes both the default button and the main button.
QPushButton* OnboardingPage::addNextButton(QHBoxLayout* layout, QWidget* view) {
    auto* button = new QPushButton(tr("Next"), view);
    button->setObjectName(QStringLiteral("nextButton"));
    button->setDefault(true);
    connect(button, &QPushButton::clicked, this, &OnboardingPage::nextPageRequested);
    layout->addWidget(button);
    setMainButton(button);
    return button;
}
