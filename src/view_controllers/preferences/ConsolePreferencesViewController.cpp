/*
 * Builds the Console preferences pane, which reports whether the shell utility is linked into
 * place and offers Install or Uninstall. A lookup asks for the Homebrew prefix and, when the
 * answer arrives, checks candidate paths for our link to the utility in the shared-support folder.
 * If it finds none, it records either a package launcher on PATH or the first other file at a
 * candidate as m_otherCommand. setShellUtilityURL stores the result, redraws the circle, status,
 * location and button, and emits shellUtilityURLChanged. An event filter on the view reruns the
 * lookup on each non-spontaneous show, and install and uninstall end by looking again or by
 * setting the state directly.
 */
#include "view_controllers/preferences/ConsolePreferencesViewController.h"

#include "platform/foundation/Log.h"
#include "shell_utility/MPHomebrewSubprocessController.h"
#include "shell_utility/ShellUtility.h"
#include "view_controllers/preferences/PaneLayout.h"
#include "views/LayerView.h"
#include "views/NamedImage.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
constexpr int sectionSpacing = 12;
constexpr int circleDiameter = 14;
// Monospaced family for the example command and for a found path; sizedLike keeps each label's own
// size.
constexpr char locationFontFamily[] = "DejaVu Sans Mono";
// Below Homebrew's prefix.
constexpr char prefixRelativePath[] = "bin/kelvaro";
// Neither the green of an installed utility nor the red of a missing one: a warning.
constexpr QRgb otherProgramColor = 0xFFF0A000;

/// The label's font at its own size: `font` with the label's point size.
QFont sizedLike(QFont font, const QLabel& label) {
    // A font built from only a family name keeps its own default size, so the label's point size
    // is copied over. pointSizeF is -1 when the label's size was set in pixels, and then the
    // family's size is kept.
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
    // Column 1 takes all spare width, so column 0 stays as narrow as the circle.
    status->setColumnStretch(1, 1);
    m_activeCircleView = new LayerView(view);
    m_activeCircleView->setObjectName(QStringLiteral("activeCircleView"));
    m_activeCircleView->setFixedSize(circleDiameter, circleDiameter);
    // Row 0 holds the circle and the status text; row 1 puts the location under the status text
    // and leaves the cell beside the circle empty.
    status->addWidget(m_activeCircleView, 0, 0, Qt::AlignCenter);
    m_insalledLabel = new QLabel(view);
    m_insalledLabel->setObjectName(QStringLiteral("insalledLabel"));
    status->addWidget(m_insalledLabel, 0, 1);
    m_locationLabel = new QLabel(view);
    m_locationLabel->setObjectName(QStringLiteral("locationLabel"));
    m_locationLabel->setWordWrap(true);
    // Plain text, so a path, an error or the "<Not installed>" placeholder is shown as written
    // rather than read as markup.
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

    // The view's events pass through this controller's eventFilter, which reruns the lookup each
    // time the pane is shown.
    view->installEventFilter(this);
    setView(view);
}

void ConsolePreferencesViewController::viewDidLoad() {
    // Draws the not-installed state at once, before any lookup has answered; this also emits
    // shellUtilityURLChanged.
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
    // The event is never consumed here; the base class decides the return value.
    return ViewController::eventFilter(watched, event);
}

void ConsolePreferencesViewController::setShellUtilityURL(const std::optional<QUrl>& url) {
    m_shellUtilityURL = url;
    redraw();
    // Emitted even when the value is unchanged, so listeners hear of every lookup, install and
    // uninstall.
    emit shellUtilityURLChanged();
}

void ConsolePreferencesViewController::redraw() {
    // Before the view exists there are no widgets to draw into, and the value is only stored.
    if (!isViewLoaded()) {
        return;
    }
    // These defaults describe the case with neither our link nor another command: a red circle,
    // the not-installed text, no location and an Install button.
    QColor circleColor(Qt::red);
    QString status = tr("Shell utility not installed");
    std::optional<QString> location;
    bool offersButton = true;
    // A found link wins over m_otherCommand and is shown green with its file path, whatever else
    // was recorded.
    if (m_shellUtilityURL) {
        circleColor = QColor(Qt::green);
        status = tr("Shell utility installed");
        location = m_shellUtilityURL->toLocalFile();
    } else if (m_otherCommand) {
        // Neither can be installed or removed from here: there is no button to offer.
        offersButton = false;
        location = m_otherCommand->path;
        if (m_otherCommand->kind == OtherCommand::Package) {
            circleColor = QColor(Qt::green);
            status = tr("Shell utility installed by the package");
        } else {
            circleColor = QColor(otherProgramColor);
            status = tr("Another program is installed at this path");
        }
    }
    // The circle is the layer's background. A corner radius of half the fixed 14-pixel width, 7.0,
    // makes the square view round.
    m_activeCircleView->setWantsLayer(true);
    if (Layer* layer = m_activeCircleView->layer()) {
        layer->setBackgroundColor(circleColor);
        layer->setCornerRadius(m_activeCircleView->width() / 2.0);
    }
    m_insalledLabel->setText(status);
    // Without a location the label reads "<Not installed>" in the application font set italic;
    // with one, it uses the monospaced family.
    m_locationLabel->setText(location.value_or(tr("<Not installed>")));
    if (location) {
        m_locationLabel->setFont(sizedLike(QFont(QString::fromLatin1(locationFontFamily)), *m_locationLabel));
    } else {
        QFont italic = sizedLike(QApplication::font(), *m_locationLabel);
        italic.setItalic(true);
        m_locationLabel->setFont(italic);
    }
    // The label depends only on our link. When only m_otherCommand is set, the button is hidden
    // anyway.
    m_installButton->setText(m_shellUtilityURL ? tr("Uninstall") : tr("Install"));
    m_installButton->setVisible(offersButton);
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
    // With no link the button means Install; with one it means Uninstall.
    if (!m_shellUtilityURL) {
        QString error;
        // A missing folder or utility returns false with no error text, so the label keeps what
        // redraw put there. A failed link shows "unable to link binary" followed by the reason.
        if (!installShellUtility(&error) && !error.isEmpty()) {
            locationLabel()->setText(error);
        }
        return;
    }
    uninstallShellUtility();
}

std::optional<QString> ConsolePreferencesViewController::utilityPath() const {
    // Without a shared-support folder there is no utility path, and install, isOurLink and
    // packageCommandOnPath all treat that as not found.
    if (!m_sharedSupportDirectory) {
        return std::nullopt;
    }
    return QDir(*m_sharedSupportDirectory).filePath(QString::fromLatin1(ShellUtility::utilityFileName));
}

bool ConsolePreferencesViewController::installShellUtility(QString* error) {
    const std::optional<QString> utility = utilityPath();
    if (!utility) {
        return false;
    }
    // A utility missing from the application is only logged, and error stays empty.
    if (!QFileInfo::exists(*utility)) {
        Log::standardOutput(QStringLiteral("didn't find item"));
        return false;
    }
    QString reason;
    // The link goes at the installation path and points at the utility; on failure, reason
    // receives the text shown to the user.
    if (!ShellUtility::createSymbolicLink(KelvaroCommandInstallationPath(), *utility, &reason)) {
        if (error != nullptr) {
            *error = QStringLiteral("unable to link binary ") + reason;
        }
        return false;
    }
    // Success is not drawn directly: this lookup finds the new link and redraws when it answers.
    lookForShellUtility();
    return true;
}

void ConsolePreferencesViewController::uninstallShellUtility() {
    if (!m_shellUtilityURL) {
        return;
    }
    // The stored file URL is turned back into the path the lookup found.
    const QString path = m_shellUtilityURL->toLocalFile();
    // Only our own link goes: a program or link of someone else's put there since the lookup stays.
    if (!isOurLink(path)) {
        locationLabel()->setText(tr("%1 is not a link to Kelvaro's shell utility; it was left in place.").arg(path));
        return;
    }
    // error is scoped to the if statement and exists only for the failure branch.
    if (QString error; !ShellUtility::removeItem(path, &error)) {
        const QString message = QStringLiteral("failed to uninstall ") + error;
        Log::standardOutput(message);
        // The link is probably still there: show what is, and why.
        lookForShellUtility(message);
        return;
    }
    // With our link gone, a `kelvaro` from the package may be what the terminal finds now.
    const std::optional<QString> packageCommand = packageCommandOnPath();
    // This is set before setShellUtilityURL, which redraws from it. A package launcher on PATH
    // then shows green with no button; otherwise the pane shows the red not-installed state.
    m_otherCommand =
        packageCommand ? std::optional(OtherCommand{OtherCommand::Package, *packageCommand}) : std::nullopt;
    setShellUtilityURL(std::nullopt);
}

bool ConsolePreferencesViewController::isOurLink(const QString& path) const {
    const std::optional<QString> utility = utilityPath();
    // Without a utility path, no path counts as ours.
    return utility && ShellUtility::isSymbolicLinkTo(path, *utility);
}

std::optional<QString> ConsolePreferencesViewController::packageCommandOnPath() const {
    const std::optional<QString> utility = utilityPath();
    if (!utility) {
        return std::nullopt;
    }
    // "kelv" is a link to the launcher installed with this application; the `kelvaro` that a
    // terminal runs is the package's when both resolve to the same file.
    const QString launcher = QFileInfo(*utility).canonicalFilePath();
    const QString onPath = QStandardPaths::findExecutable(QString::fromLatin1(ShellUtility::commandName));
    // canonicalFilePath is empty for a file that does not exist. If either side is empty or the
    // two differ, there is no result, so a different kelvaro earlier on PATH hides the package's
    // launcher.
    if (launcher.isEmpty() || onPath.isEmpty() || QFileInfo(onPath).canonicalFilePath() != launcher) {
        return std::nullopt;
    }
    return onPath;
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
            // Homebrew's prefix first, then the installation path, where Install links whatever
            // the prefix is.
            QStringList candidates;
            if (output) {
                // The prefix is trimmed of surrounding whitespace, so an answer of "/usr/local\n"
                // gives "/usr/local/bin/kelvaro".
                candidates << output->trimmed() + QLatin1Char('/') + QString::fromLatin1(prefixRelativePath);
            }
            // The installation path is always checked, even when no prefix came back.
            candidates << KelvaroCommandInstallationPath();
            std::optional<QUrl> installed;
            std::optional<OtherCommand> other;
            for (const QString& candidate : candidates) {
                // The existence check follows the link: a link whose utility is gone is not installed.
                if (QFileInfo::exists(candidate) && pane->isOurLink(candidate)) {
                    installed = QUrl::fromLocalFile(candidate);
                    break;
                }
            }
            if (!installed) {
                // This runs only when our link is absent. A package launcher on PATH is preferred
                // over a file at a candidate, and only the first existing candidate is recorded.
                if (const std::optional<QString> packageCommand = pane->packageCommandOnPath()) {
                    other = OtherCommand{OtherCommand::Package, *packageCommand};
                } else {
                    for (const QString& candidate : candidates) {
                        if (QFileInfo::exists(candidate)) {
                            other = OtherCommand{OtherCommand::OtherProgram, candidate};
                            break;
                        }
                    }
                }
            }
            // Set before setShellUtilityURL, because redraw reads both values.
            pane->m_otherCommand = other;
            pane->setShellUtilityURL(installed);
            // The message is written after the redraw, which would otherwise replace it in the
            // location label.
            if (locationMessage) {
                pane->locationLabel()->setText(*locationMessage);
            }
        });
}

void ConsolePreferencesViewController::setSharedSupportDirectory(const std::optional<QString>& directory) {
    // This only stores the folder; nothing is redrawn until the next lookup.
    m_sharedSupportDirectory = directory;
}
