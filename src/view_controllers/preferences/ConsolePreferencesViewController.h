#pragma once

#include "view_controllers/ViewController.h"

#include <QIcon>
#include <QPointer>
#include <QUrl>
#include <optional>

class LayerView;
class QLabel;
class QPushButton;

/// The Console preferences: whether the shell utility is installed (a link at
/// KelvaroCommandInstallationPath() to "kelv" in the shared-support folder), and Install /
/// Uninstall. The pane looks again, through Homebrew's prefix, each time it is shown.
///
/// Without our link, the pane also tells two other cases apart, neither of which it can change:
/// the `kelvaro` found on PATH is the launcher that came with this application (the package put
/// it in /usr/bin), or another program sits where the link would go.
class ConsolePreferencesViewController final : public ViewController {
    Q_OBJECT
public:
    static QString title();
    static QIcon icon();

    explicit ConsolePreferencesViewController(QObject* parent = nullptr);
    ~ConsolePreferencesViewController() override;

    /// Where a lookup found a `kelvaro` that is not our link.
    struct OtherCommand {
        enum Kind {
            /// The launcher that came with this application, found on PATH.
            Package,
            /// Something else at the link path.
            OtherProgram,
        };
        Kind kind;
        QString path;
    };

    /// Our link to the utility as last found; none while it is not installed.
    const std::optional<QUrl>& shellUtilityURL() const { return m_shellUtilityURL; }
    /// What the last lookup found instead of our link; none when it found nothing.
    const std::optional<OtherCommand>& otherCommand() const { return m_otherCommand; }
    /// Redraws the pane for the new value.
    void setShellUtilityURL(const std::optional<QUrl>& url);

    LayerView* activeCircleView();
    QPushButton* installButton();
    QLabel* insalledLabel();
    QLabel* locationLabel();

    /// Install / Uninstall.
    void install(QObject* sender);
    /// Links the utility. False when it is not linked, with the text for the location label in
    /// `error` when there is one to show (a utility missing from the application is only logged).
    bool installShellUtility(QString* error = nullptr);
    void uninstallShellUtility();
    /// Starts a lookup; the pane is redrawn when it has finished.
    void lookForShellUtility();

    /// The folder that holds "kelv": the application's shared-support folder unless set here.
    void setSharedSupportDirectory(const std::optional<QString>& directory);

signals:
    /// shellUtilityURL was set (after every lookup, install and uninstall).
    void shellUtilityURLChanged();

protected:
    void loadView() override;
    void viewDidLoad() override;
    /// Each time the view is about to be shown.
    void viewWillAppear();
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void redraw();
    /// A lookup that puts `locationMessage` into the location label once it has redrawn.
    void lookForShellUtility(const std::optional<QString>& locationMessage);
    std::optional<QString> utilityPath() const;
    /// Whether the file at `path` is our link to the utility.
    bool isOurLink(const QString& path) const;
    /// The `kelvaro` on PATH when it is the launcher that the utility is (the package's); none
    /// when PATH finds another one first, or none at all.
    std::optional<QString> packageCommandOnPath() const;

    std::optional<QUrl> m_shellUtilityURL;
    std::optional<OtherCommand> m_otherCommand;
    QPointer<LayerView> m_activeCircleView;
    QPointer<QPushButton> m_installButton;
    QPointer<QLabel> m_insalledLabel;
    QPointer<QLabel> m_locationLabel;
    std::optional<QString> m_sharedSupportDirectory;
};
