#pragma once

#include "model/SignPreset.h"
#include "platform/sign/KLSign.h"
#include "platform/sign/KLSignDelegate.h"
#include "view_controllers/SignPresetCollectionViewController.h"
#include "view_controllers/ViewController.h"
#include "view_controllers/color_strip/ColorStripViewControllerDelegate.h"

#include <QPointer>
#include <QString>
#include <memory>

class AttributedLabel;
class ColorStripViewController;
class HeightConstraint;
class IntegrationRouter;
class LayerView;
class QLabel;
class QPushButton;
class QToolButton;

/// The main window's content: the red navigation bar, the grid of saved presets, a strip that
/// shows an unsaved preset with a Save button, and the place for the new-preset panel. It is the
/// only code that lights and darkens the sign; it records each activation in the state document
/// and posts it as `signStatusDidChangeNotification`.
class SignControlViewController : public ViewController,
                                  public KLSignDelegate,
                                  public SignPresetCollectionViewControllerDelegate,
                                  public ColorStripViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(KLSign* sign READ sign WRITE setSign NOTIFY signChanged)
    Q_PROPERTY(QString connectionStatusTitle READ connectionStatusTitle NOTIFY connectionStatusTitleChanged)
public:
    /// The segue that embeds the grid, and the one that shows the preferences window.
    static const QString presetCollectionViewSegue;
    static const QString preferenceWindowSegue;
    /// Height of the status strip while it shows an unsaved preset.
    static constexpr int activeStatusHeight = 40;
    static constexpr int activeStatusAnimationMilliseconds = 250;

    explicit SignControlViewController(QObject* parent = nullptr);
    ~SignControlViewController() override;

    /// The sign-off key: darkens the sign, clears the lit tile and records isOn false.
    void offHotKeySelected();
    /// Lights the sign with the preset, records it and posts it.
    void activate(const SignPresetPtr& preset);
    /// Writes this controller's description and "showSettings" to standard output.
    void showSettings(QObject* sender);
    /// Shows or hides the new-preset panel.
    void toggleNewPresetPanel(QObject* sender);
    /// Shows the unsaved preset, if any, in the status strip; hides the strip otherwise.
    void updateWithActiveStatus();
    /// Save in the status strip: the unsaved preset joins the list and is lit.
    void save(QObject* sender);
    /// The grid's height for the number of saved presets: 20 + 130 per row of three.
    int collectionHeight() const;

    KLSign* sign() const { return m_sign; }
    void setSign(KLSign* sign);
    QString connectionStatusTitle() const;

    /// Passes every activation on to the webhook and Slack; lives as long as this controller.
    IntegrationRouter& hookRouter() const { return *m_hookRouter; }

    SignPresetCollectionViewController* presetCollectionViewController() const {
        return m_presetCollectionViewController;
    }
    void setPresetCollectionViewController(SignPresetCollectionViewController* controller);
    /// The new-preset panel, once there is one.
    ColorStripViewController* colorStripViewController() const;
    void setColorStripViewController(ColorStripViewController* controller);
    bool colorStripVisible() const { return m_colorStripVisible; }
    void setColorStripVisible(bool visible);

    HeightConstraint* collectionViewHeightConstraint();
    HeightConstraint* activeColorHeightConstraint();
    LayerView* navigationBarBackgroundView();
    QWidget* colorStripContainerView();
    QWidget* activeColorContainerView();
    LayerView* innerCircleView();
    LayerView* circleView();
    QLabel* nameLabel();

    // The sign's report of a lost link.
    void connectionWasLost(KLSign* sign) override;

    // The grid's reports.
    void signTurnedOff(SignPresetCollectionViewController* vc) override;
    void signPreset(const SignPresetPtr& preset, SignPresetCollectionViewController* wasSelectedIn) override;
    void signPresetsWereUpdated(SignPresetCollectionViewController* vc) override;

    // The new-preset panel's reports.
    void add(const QColor& color, const QString& name, const QString& emoji, ViewController* from) override;
    void colorStripViewControllerShouldBeClosed(ViewController* colorStripViewController) override;
    void color(const QColor& color, ViewController* selectedIn) override;

    void prepare(const StoryboardSegue& segue, QObject* sender) override;

signals:
    void signChanged();
    void connectionStatusTitleChanged();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void buildNavigationBar(QWidget* view);
    void buildPresetContainer(QWidget* view);
    void buildStatusStrip(QWidget* view);
    void updateSign(const QColor& color);
    void hideActiveStatus();
    void showActiveStatus();
    void showColorStrip();
    /// After a preview, the sign shows again what the state document records: the lit preset's
    /// colour, or nothing.
    void showRecordedState();
    QString description() const;

    const std::unique_ptr<IntegrationRouter> m_hookRouter;
    QPointer<KLSign> m_sign;
    QPointer<SignPresetCollectionViewController> m_presetCollectionViewController;
    QPointer<ColorStripViewController> m_colorStripViewController;
    bool m_colorStripVisible = false;
    /// The sign shows a colour previewed from the panel rather than what is recorded.
    bool m_signShowsPreview = false;

    QPointer<HeightConstraint> m_collectionViewHeightConstraint;
    QPointer<LayerView> m_navigationBarBackgroundView;
    QPointer<QWidget> m_presetContainerView;
    QPointer<QWidget> m_colorStripContainerView;
    QPointer<QWidget> m_activeColorContainerView;
    QPointer<HeightConstraint> m_activeColorHeightConstraint;
    QPointer<LayerView> m_innerCircleView;
    QPointer<LayerView> m_circleView;
    QPointer<QLabel> m_nameLabel;
    QPointer<QLabel> m_connectionStatusLabel;
    QPointer<QToolButton> m_addButton;
    QPointer<QToolButton> m_settingsButton;
    QPointer<QPushButton> m_saveButton;
};
