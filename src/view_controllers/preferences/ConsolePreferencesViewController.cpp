#include "ConsolePreferencesViewController.h"

#include "KelvaroCommandInstallationPath.h"
#include "LayerView.h"
#include "Log.h"
#include "MPHomebrewSubprocessController.h"
#include "NamedImage.h"
#include "PaneLayout.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int sectionSpacing = 12;
constexpr int circleDiameter = 14;
constexpr char locationFontFamily[] = "DejaVu Sans Mono";
// Below Homebrew's prefix.
constexpr char prefixRelativePath[] = "bin/kelvaro";

/// The label's font at its own size: `font` with the label's point size.
QFont sizedLike(QFont font, const QLabel& label) {
    const qreal pointSize = label.font().pointSizeF();
    if (pointSize > 0) {
        font.setPointSizeF(pointSize);
    }
    return font;
}
} // namespace

QString ConsolePreferencesViewController::title() {
    return tr("Console");
}

QIcon ConsolePreferencesViewController::icon() {
    return NamedImage::templateIcon(QStringLiteral("preferences-console"));
}

ConsolePreferencesViewController::ConsolePreferencesViewController(QObject* parent)
    : ViewController(parent), m_sharedSupportDirectory(ShellUtility::sharedSupportDirectory()) {}

ConsolePreferencesViewController::~ConsolePreferencesViewController() = default;

void ConsolePreferencesViewController::loadView() {
    QVBoxLayout* layout =
        PaneLayout::makeView(QStringLiteral("consolePreferencesView"), title(), icon(), sectionSpacing);
    QWidget* view = layout->parentWidget();
    PaneLayout::addHeading(layout, tr("Shell utility"));

    auto* explanation = new QLabel(tr("Light the sign from a terminal or a script:"), view);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);
    auto* example = new QLabel(QStringLiteral("kelvaro 'kelvaro://preset?name=Meeting'"), view);
    example->setObjectName(QStringLiteral("exampleLabel"));
    example->setTextInteractionFlags(Qt::TextSelectableByMouse);
    example->setFont(sizedLike(QFont(QString::fromLatin1(locationFontFamily)), *example));
    layout->addWidget(example);

    auto* status = new QGridLayout;
    status->setColumnStretch(1, 1);
    m_activeCircleView = new LayerView(view);
    m_activeCircleView->setObjectName(QStringLiteral("activeCircleView"));
    m_activeCircleView->setFixedSize(circleDiameter, circleDiameter);
    status->addWidget(m_activeCircleView, 0, 0, Qt::AlignCenter);
    m_insalledLabel = new QLabel(view);
    m_insalledLabel->setObjectName(QStringLiteral("insalledLabel"));
    status->addWidget(m_insalledLabel, 0, 1);
    m_locationLabel = new QLabel(view);
    m_locationLabel->setObjectName(QStringLiteral("locationLabel"));
    m_locationLabel->setWordWrap(true);
    m_locationLabel->setTextFormat(Qt::PlainText);
    m_locationLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->addWidget(m_locationLabel, 1, 1);
    layout->addLayout(status);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_installButton = new QPushButton(view);
    m_installButton->setObjectName(QStringLiteral("installButton"));
    m_installButton->setAutoDefault(false);
    connect(m_installButton, &QPushButton::clicked, this, [this] { install(m_installButton); });
    buttons->addWidget(m_installButton);
    layout->addLayout(buttons);
    layout->addStretch();

    view->installEventFilter(this);
    setView(view);
}

void ConsolePreferencesViewController::viewDidLoad() {
    setShellUtilityURL(std::nullopt);
}

void ConsolePreferencesViewController::viewWillAppear() {
    lookForShellUtility();
}

bool ConsolePreferencesViewController::eventFilter(QObject* watched, QEvent* event) {
    // Each time the pane is shown, not when the window system shows it again after minimising.
    if (watched == view() && event->type() == QEvent::Show && !event->spontaneous()) {
        viewWillAppear();
    }
    return ViewController::eventFilter(watched, event);
}

void ConsolePreferencesViewController::setShellUtilityURL(const std::optional<QUrl>& url) {
    m_shellUtilityURL = url;
    redraw();
    emit shellUtilityURLChanged();
}

void ConsolePreferencesViewController::redraw() {
    if (!isViewLoaded()) {
        return;
    }
    const bool installed = m_shellUtilityURL.has_value();
    m_activeCircleView->setWantsLayer(true);
    if (Layer* layer = m_activeCircleView->layer()) {
        layer->setBackgroundColor(installed ? QColor(Qt::green) : QColor(Qt::red));
        layer->setCornerRadius(m_activeCircleView->width() / 2.0);
    }
    m_insalledLabel->setText(installed ? tr("Shell utility installed") : tr("Shell utility not installed"));
    m_locationLabel->setText(installed ? m_shellUtilityURL->toLocalFile() : tr("<Not installed>"));
    if (installed) {
        m_locationLabel->setFont(sizedLike(QFont(QString::fromLatin1(locationFontFamily)), *m_locationLabel));
    } else {
        QFont italic = sizedLike(QApplication::font(), *m_locationLabel);
        italic.setItalic(true);
        m_locationLabel->setFont(italic);
    }
    m_installButton->setText(installed ? tr("Uninstall") : tr("Install"));
}

LayerView* ConsolePreferencesViewController::activeCircleView() {
    loadViewIfNeeded();
    return m_activeCircleView;
}

QPushButton* ConsolePreferencesViewController::installButton() {
    loadViewIfNeeded();
    return m_installButton;
}

QLabel* ConsolePreferencesViewController::insalledLabel() {
    loadViewIfNeeded();
    return m_insalledLabel;
}

QLabel* ConsolePreferencesViewController::locationLabel() {
    loadViewIfNeeded();
    return m_locationLabel;
}

void ConsolePreferencesViewController::install(QObject* /*sender*/) {
    if (!m_shellUtilityURL) {
        if (const auto error = installShellUtility()) {
            locationLabel()->setText(*error);
        }
        return;
    }
    uninstallShellUtility();
}

std::optional<QString> ConsolePreferencesViewController::utilityPath() const {
    if (!m_sharedSupportDirectory) {
        return std::nullopt;
    }
    return QDir(*m_sharedSupportDirectory).filePath(QString::fromLatin1(ShellUtility::utilityFileName));
}

std::optional<QString> ConsolePreferencesViewController::installShellUtility() {
    const std::optional<QString> utility = utilityPath();
    if (!utility) {
        return std::nullopt;
    }
    if (!QFileInfo::exists(*utility)) {
        Log::standardOutput(QStringLiteral("didn't find item"));
        return std::nullopt;
    }
    if (const auto error = ShellUtility::createSymbolicLink(KelvaroCommandInstallationPath(), *utility)) {
        return QStringLiteral("unable to link binary ") + *error;
    }
    lookForShellUtility();
    return std::nullopt;
}

void ConsolePreferencesViewController::uninstallShellUtility() {
    if (!m_shellUtilityURL) {
        return;
    }
    const QString path = m_shellUtilityURL->toLocalFile();
    // Only our own link goes: a program or link of someone else's at that path stays.
    const std::optional<QString> utility = utilityPath();
    if (!utility || !ShellUtility::isSymbolicLinkTo(path, *utility)) {
        locationLabel()->setText(tr("%1 is not a link to Kelvaro's shell utility; it was left in place.").arg(path));
        return;
    }
    if (const auto error = ShellUtility::removeItem(path)) {
        const QString message = QStringLiteral("failed to uninstall ") + *error;
        Log::standardOutput(message);
        // The link is probably still there: show what is, and why.
        lookForShellUtility(message);
        return;
    }
    setShellUtilityURL(std::nullopt);
}

void ConsolePreferencesViewController::lookForShellUtility() {
    lookForShellUtility(std::nullopt);
}

void ConsolePreferencesViewController::lookForShellUtility(const std::optional<QString>& locationMessage) {
    MPDetectHomebrewPrefixWithCompletionhandler(
        [pane = QPointer<ConsolePreferencesViewController>(this), locationMessage](std::optional<QString> output) {
            if (!pane) {
                return;
            }
            const QString installationPath = KelvaroCommandInstallationPath();
            QString candidate = installationPath;
            if (output) {
                candidate = output->trimmed() + QLatin1Char('/') + QString::fromLatin1(prefixRelativePath);
            }
            // Install links at the installation path whatever Homebrew's prefix is, so a link
            // there counts too when the prefix has none.
            if (!QFileInfo::exists(candidate) && QFileInfo::exists(installationPath)) {
                candidate = installationPath;
            }
            pane->setShellUtilityURL(QFileInfo::exists(candidate) ? std::optional(QUrl::fromLocalFile(candidate))
                                                                  : std::nullopt);
            if (locationMessage) {
                pane->locationLabel()->setText(*locationMessage);
            }
        });
}

void ConsolePreferencesViewController::setSharedSupportDirectory(const std::optional<QString>& directory) {
    m_sharedSupportDirectory = directory;
}
