#pragma once

#include "view_controllers/ViewController.h"
#include "view_controllers/preferences/SignsArrayController.h"

#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <functional>

class KLSignManager;
class QPushButton;
class QTableView;

/// The Devices preferences: the attached signs with their ports and firmware versions, kept up to
/// date as signs come and go, and whether the selected sign's firmware is older than the latest.
/// Update only beeps when no update is possible; no firmware is sent.
class DevicesPreferencesViewController final : public ViewController {
    Q_OBJECT
    Q_PROPERTY(bool canUpdateSelectedSign READ canUpdateSelectedSign WRITE setCanUpdateSelectedSign NOTIFY
                   canUpdateSelectedSignChanged)
public:
    static QString title();
    static QIcon icon();
    /// The latest firmware version.
    static constexpr float latestFirmwareVersion = 0.3F;
    /// Whether a sign with this firmware can be updated: older than the latest, compared in
    /// single precision; a version that is not a number cannot.
    static bool isOlderThanLatest(float version) { return version < latestFirmwareVersion; }

    explicit DevicesPreferencesViewController(QObject* parent = nullptr);
    ~DevicesPreferencesViewController() override;

    KLSignManager* signManager() const;

    bool canUpdateSelectedSign() const { return m_canUpdateSelectedSign; }
    /// Notifies on every write, also when the value stays the same.
    void setCanUpdateSelectedSign(bool canUpdate);

    SignsArrayController* signsArrayController() const { return m_signsArrayController; }
    /// Watches the selection of `controller` from its next change on (the scene sets it when it
    /// connects the table).
    void setSignsArrayController(SignsArrayController* controller);

    QTableView* signsTableView();
    QPushButton* updateButton();

    void updateFirmware(QObject* sender);

    /// What Update sounds when no update is possible; QApplication::beep unless set (tests).
    void setBeep(std::function<void()> beep);

signals:
    void canUpdateSelectedSignChanged(bool canUpdate);

protected:
    void loadView() override;

private:
    void selectionDidChange();

    const QPointer<KLSignManager> m_signManager;
    bool m_canUpdateSelectedSign = false;
    QMetaObject::Connection m_selectionObservation;
    QPointer<SignsArrayController> m_signsArrayController;
    QPointer<QTableView> m_signsTableView;
    QPointer<QPushButton> m_updateButton;
    std::function<void()> m_beep;
};
