#pragma once

#include "view_controllers/ViewController.h"
#include "view_controllers/preferences/SlackIntegrationViewController.h"

#include <QIcon>
#include <QPointer>

class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class SegmentedControl;

/// The Integrations preferences: the webhook address (or IFTTT key), the display name, the
/// webhook format and the IFTTT event name, each stored the moment its control sends its action;
/// and Slack sign-in.
class IntegrationsPreferencesViewController final : public ViewController {
    Q_OBJECT
public:
    static QString title();
    static QIcon icon();

    explicit IntegrationsPreferencesViewController(QObject* parent = nullptr);
    ~IntegrationsPreferencesViewController() override;

    QLineEdit* webhookField();
    QLineEdit* slackUsernameField();
    SegmentedControl* postFormatSegemntControl();
    QLineEdit* eventNameField();
    QLabel* hookLabel();
    QLabel* usernameLabel();
    QLabel* eventNameLabel();
    QPushButton* slackSignInButton();
    /// Under each text field: why its text was not stored, shown only then.
    QLabel* webhookMessageLabel();
    QLabel* slackUsernameMessageLabel();
    QLabel* eventNameMessageLabel();

    void hookURLFieldUpdated(QLineEdit* sender);
    void slackUsernameFieldUpdated(QLineEdit* sender);
    void eventNameFieldUpdated(QLineEdit* sender);
    void segmentSwitch(SegmentedControl* sender);
    /// Opens Slack's sign-in page in the browser, then shows the Slack sheet.
    void signInWithSlackClicked(QObject* sender);
    /// The captions and the event-name row for the selected format; nothing changes while no
    /// format is selected.
    void updateViewsForFormat();

    /// The Slack sheet while it is shown.
    SlackIntegrationViewController* slackSheet() const { return m_slackSheet; }
    /// Takes away a sheet this pane shows.
    void dismissViewController(ViewController* controller);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void presentSlackSheet();
    /// Stores the field's text under `key`, or, when the settings file could not hold it, stores
    /// nothing and says why in `message`.
    void storeText(QLineEdit* field, QLabel* message, const QString& key);

    QPointer<QLineEdit> m_webhookField;
    QPointer<QLineEdit> m_slackUsernameField;
    QPointer<SegmentedControl> m_postFormatSegemntControl;
    QPointer<QLineEdit> m_eventNameField;
    QPointer<QLabel> m_hookLabel;
    QPointer<QLabel> m_usernameLabel;
    QPointer<QLabel> m_eventNameLabel;
    QPointer<QLabel> m_webhookMessageLabel;
    QPointer<QLabel> m_slackUsernameMessageLabel;
    QPointer<QLabel> m_eventNameMessageLabel;
    QPointer<QPushButton> m_slackSignInButton;
    QPointer<SlackIntegrationViewController> m_slackSheet;
    /// A child of the view, which deletes it unless it was closed first.
    QPointer<QDialog> m_slackSheetWindow;
};
