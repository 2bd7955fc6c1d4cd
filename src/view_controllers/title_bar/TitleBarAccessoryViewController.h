#pragma once

#include "view_controllers/ViewController.h"

#include <QPointer>

class QLabel;
class QToolButton;

/// What the window shows at the right of its title bar: a label while no sign is connected and a
/// button that searches for signs again, whose image says whether one is connected.
class TitleBarAccessoryViewController : public ViewController {
    Q_OBJECT
public:
    /// The storyboard and the scene this controller is made from.
    static const QString storyboardName;
    static const QString sceneIdentifier;
    /// A controller of the named storyboard's scene, or null when there is no such scene.
    static ViewController* instantiateController(const QString& storyboard, const QString& identifier,
                                                 QObject* parent = nullptr);

    explicit TitleBarAccessoryViewController(QObject* parent = nullptr);
    ~TitleBarAccessoryViewController() override;

    QLabel* connectedStatusLabel();
    QToolButton* refreshButton();

    /// The refresh button's action: searches for signs again.
    void clickedRefresh(QObject* sender);
    void signConnected(bool connected);

    /// Where the accessory sits in the title bar.
    Qt::Alignment layoutAttribute() const { return m_layoutAttribute; }
    void setLayoutAttribute(Qt::Alignment attribute) { m_layoutAttribute = attribute; }

protected:
    void loadView() override;

private:
    QPointer<QLabel> m_connectedStatusLabel;
    QPointer<QToolButton> m_refreshButton;
    Qt::Alignment m_layoutAttribute = Qt::AlignLeft;
};
