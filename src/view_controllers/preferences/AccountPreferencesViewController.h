#pragma once

#include "view_controllers/ViewController.h"

#include <QIcon>
#include <QPointer>

class HeightConstraint;
class QLineEdit;
class QPushButton;

/// The Account preferences. There is no account service behind them: the pane always shows the
/// signed-out state and its actions do nothing.
class AccountPreferencesViewController final : public ViewController {
    Q_OBJECT
public:
    static QString title();
    static QIcon icon();

    explicit AccountPreferencesViewController(QObject* parent = nullptr);
    ~AccountPreferencesViewController() override;

    QLineEdit* accountEmailField();
    QLineEdit* lastNameTextField();
    QLineEdit* firstNameTextField();
    HeightConstraint* profileInfoHeight();
    QPushButton* linkButton();
    QPushButton* signOutButton();

    /// Shows the signed-out state.
    void updateForLoggedInState();

    void linkKelvaro(QObject* sender);
    void firstNameEdited(QObject* sender);
    void lastNameEdited(QObject* sender);
    void save(QObject* sender);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    QPointer<QLineEdit> m_accountEmailField;
    QPointer<QLineEdit> m_lastNameTextField;
    QPointer<QLineEdit> m_firstNameTextField;
    QPointer<HeightConstraint> m_profileInfoHeight;
    QPointer<QPushButton> m_linkButton;
    QPointer<QPushButton> m_signOutButton;
};
