#pragma once

#include "view_controllers/ViewController.h"

#include <QPointer>

class QPushButton;

/// The sheet shown after Slack sign-in has opened the browser: how the token Slack hands out
/// reaches the desktop's keyring, and Done.
class SlackIntegrationViewController final : public ViewController {
    Q_OBJECT
public:
    explicit SlackIntegrationViewController(QObject* parent = nullptr);
    ~SlackIntegrationViewController() override;

    QPushButton* doneButton();

    /// The controller that showed this one as a sheet and takes it away again; none when it is
    /// some window's content.
    ViewController* presentingViewController() const { return m_presentingViewController; }
    void setPresentingViewController(ViewController* presenter) { m_presentingViewController = presenter; }

    /// Done: the presenting controller dismisses the sheet, otherwise the view's window closes.
    void done(QObject* sender);

signals:
    /// Asks the presenting controller to take the sheet away.
    void dismissRequested(SlackIntegrationViewController* controller);

protected:
    void loadView() override;

private:
    QPointer<QPushButton> m_doneButton;
    QPointer<ViewController> m_presentingViewController;
};
