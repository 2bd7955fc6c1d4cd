/*
 * Builds the main window's content in code and drives the sign from it. loadView stacks the
 * navigation bar, the grid container, the status strip and the panel container from top to bottom,
 * then embeds the grid by segue. viewDidLoad paints the bar, creates the new-preset panel, closes
 * the strip and ties the grid's height to the preset list. The grid, the panel and the sign report
 * back through delegate methods that end in updateSign, activate or setColorStripVisible. A colour
 * previewed from the panel sets m_signShowsPreview, and closing the panel then restores what the
 * state document records. The view accessors load the view first, so they can be called before the
 * window is shown.
 */
#include "view_controllers/SignControlViewController.h"

#include "integrations/IntegrationRouter.h"
#include "model/PresetController.h"
#include "model/Settings.h"
#include "model/SignStatus.h"
#include "model/StateDocumentController.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "view_controllers/color_strip/ColorStripViewController.h"
#include "views/AttributedLabel.h"
#include "views/BarButtonStyle.h"
#include "views/HeightConstraint.h"
#include "views/LayerView.h"
#include "views/NamedImage.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Painted on the bar's layer in viewDidLoad rather than through a palette; the strip and text
// colours go into the status strip's palette in buildStatusStrip.
const QColor navigationBarColor = QColor::fromRgb(180, 30, 34);
const QColor statusStripColor = QColor::fromRgb(48, 49, 54);
const QColor lightTextColor = QColor::fromRgb(242, 242, 242);

// A grid row holds three tiles; collectionHeight rounds the preset count up to whole rows.
constexpr int presetsPerRow = 3;
// gridHeight(rows) is 20 + 130 × rows: one row gives 150, four rows give 540.
constexpr int gridBaseHeight = 20;
constexpr int gridRowHeight = 130;
// The grid shows at least one row and at most four; more presets scroll.
constexpr int minimumShownRows = 1;
constexpr int maximumShownRows = 4;
// The grid's height counts 130 per row, but its layout ends the last row with a 20-point inset
// rather than the 10-point row spacing; the area shows those 10 points too, so no scroll bar
// appears for a list that fits.
constexpr int gridLastRowInsetExtra = 10;

// A flat button for the dark strip: a faint outline, lighter under the pointer, darker pressed.
// The rule names the button's class only, so its tooltip keeps the desktop's style.
const QString saveButtonStyle =
    QStringLiteral("QPushButton { color: rgb(242, 242, 242); background: rgba(255, 255, 255, 20);"
                   " border: 1px solid rgba(255, 255, 255, 90); border-radius: 4px; padding: 3px 14px; }"
                   "QPushButton:hover { background: rgba(255, 255, 255, 45); border-color: rgba(255, 255, 255, 140); }"
                   "QPushButton:pressed { background: rgba(0, 0, 0, 60); }"
                   "QPushButton:focus { border-color: rgba(255, 255, 255, 200); }");

// The whole view is fixed at this width in loadView; only its heights change, through the two
// HeightConstraints.
constexpr int contentWidth = 330;
constexpr int navigationBarHeight = 44;
constexpr QMargins navigationBarMargins{14, 0, 8, 0};
constexpr QSize navigationIconSize{20, 20};
constexpr QMargins statusStripMargins{14, 0, 10, 0};
// The inner circle is centred in the outer one at (28 − 20) / 2 = 4 on each axis, so a 4-point
// ring of the outer circle's colour shows around the inner circle's white outline.
constexpr QSize statusCircleSize{28, 28};
constexpr QSize statusInnerCircleSize{20, 20};
constexpr qreal innerCircleBorderWidth = 1.0;
// Settings' brightness is divided by this before it reaches the sign, so a setting of 75 becomes
// 0.75.
constexpr float brightnessScale = 100.0f;
const QKeySequence preferencesKeySequence(Qt::CTRL | Qt::Key_Comma);

// Height for a whole number of rows; the 10-point extra is added separately, through the
// constraint's limits and shown offset.
int gridHeight(int rows) {
    return gridBaseHeight + gridRowHeight * rows;
}

// Builds a flat button for the red bar; the tooltip also serves as the accessible name, so
// assistive tools announce the same text that the pointer shows.
QToolButton* makeNavigationButton(const QString& objectName, const QString& image, const QString& toolTip,
                                  QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setStyleSheet(BarButtonStyle::styleSheet());
    button->setIcon(NamedImage::icon(image));
    button->setIconSize(navigationIconSize);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// These identifiers tie together performSegue, connectSegue, hasSegue and prepare. Changing one
// string without the others stops the grid from being embedded or hides the settings button.
const QString SignControlViewController::presetCollectionViewSegue = QStringLiteral("PresetCollectionViewEmbed");
const QString SignControlViewController::preferenceWindowSegue = QStringLiteral("PreferencesWindowShow");

// The router is created here and held by a const unique_ptr, so hookRouter() has an object for
// this controller's whole life.
SignControlViewController::SignControlViewController(QObject* parent)
    : ViewController(parent), m_hookRouter(std::make_unique<IntegrationRouter>()) {}

SignControlViewController::~SignControlViewController() = default;

// The four children stack with no margins or spacing, so the view's height is the sum of the
// 44-point bar, the grid area, the strip and, when it is open, the panel.
void SignControlViewController::loadView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("signControlView"));
    view->setFixedWidth(contentWidth);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The call order is the visual order from top to bottom, because each call appends to the same
    // layout; the buttons built here are also needed by the tab order set below.
    buildNavigationBar(view);
    buildPresetContainer(view);
    buildStatusStrip(view);

    // Where the new-preset panel appears.
    m_colorStripContainerView = new QWidget(view);
    m_colorStripContainerView->setObjectName(QStringLiteral("colorStripContainerView"));
    auto* stripContainerLayout = new QVBoxLayout(m_colorStripContainerView);
    stripContainerLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_colorStripContainerView);

    setView(view);
    // The grid comes from its own scene, once the view is in place.
    performSegue(presetCollectionViewSegue, this);

    // Tab follows the reading order: the bar's buttons, the grid, then the status strip.
    QWidget::setTabOrder(m_addButton, m_settingsButton);
    // prepare() sets the grid controller during the segue above; if the segue produced none, Tab
    // goes straight from settings to Save.
    if (m_presetCollectionViewController) {
        QWidget* grid = m_presetCollectionViewController->collectionView();
        QWidget::setTabOrder(m_settingsButton, grid);
        QWidget::setTabOrder(grid, m_saveButton);
    } else {
        QWidget::setTabOrder(m_settingsButton, m_saveButton);
    }
}

// The connection title, the new-preset button and the settings button on the red bar.
void SignControlViewController::buildNavigationBar(QWidget* view) {
    // The bar gets a layer so that viewDidLoad can paint its red background on it.
    m_navigationBarBackgroundView = new LayerView(view);
    m_navigationBarBackgroundView->setObjectName(QStringLiteral("navigationBarBackgroundView"));
    m_navigationBarBackgroundView->setWantsLayer(true);
    m_navigationBarBackgroundView->setFixedHeight(navigationBarHeight);
    auto* barLayout = new QHBoxLayout(m_navigationBarBackgroundView);
    barLayout->setContentsMargins(navigationBarMargins);
    m_connectionStatusLabel = new QLabel(m_navigationBarBackgroundView);
    m_connectionStatusLabel->setObjectName(QStringLiteral("connectionStatusLabel"));
    // White bold title; the palette change touches only this label's text colour.
    QPalette whiteText = m_connectionStatusLabel->palette();
    whiteText.setColor(QPalette::WindowText, Qt::white);
    m_connectionStatusLabel->setPalette(whiteText);
    QFont titleFont = m_connectionStatusLabel->font();
    titleFont.setBold(true);
    m_connectionStatusLabel->setFont(titleFont);
    m_connectionStatusLabel->setText(connectionStatusTitle());
    // The label is the context object, so updates stop if the label is destroyed; setSign emits
    // this signal on every connect and disconnect.
    connect(this, &SignControlViewController::connectionStatusTitleChanged, m_connectionStatusLabel,
            [this] { m_connectionStatusLabel->setText(connectionStatusTitle()); });
    barLayout->addWidget(m_connectionStatusLabel);
    barLayout->addStretch();
    m_addButton = makeNavigationButton(QStringLiteral("addButton"), QStringLiteral("add"), tr("New preset"),
                                       m_navigationBarBackgroundView);
    // The button toggles, so a second click closes the panel that the first one opened.
    connect(m_addButton, &QToolButton::clicked, this, [this] { toggleNewPresetPanel(m_addButton); });
    barLayout->addWidget(m_addButton);
    m_settingsButton = makeNavigationButton(QStringLiteral("settingsButton"), QStringLiteral("settings"),
                                            tr("Preferences"), m_navigationBarBackgroundView);
    // showSettings only logs; the preferences window comes from the segue, and viewDidLoad hides
    // this button when no such segue exists.
    connect(m_settingsButton, &QToolButton::clicked, this, [this] {
        showSettings(m_settingsButton);
        performSegue(preferenceWindowSegue, m_settingsButton);
    });
    barLayout->addWidget(m_settingsButton);
    // Ctrl+, anywhere in the main window does what the settings button does.
    auto* preferencesShortcut = new QShortcut(preferencesKeySequence, view);
    preferencesShortcut->setObjectName(QStringLiteral("preferencesShortcut"));
    connect(preferencesShortcut, &QShortcut::activated, this, [this] {
        // The shortcut goes through the button, so it does nothing while the button is hidden.
        if (m_settingsButton->isVisible()) {
            m_settingsButton->click();
        }
    });
    view->layout()->addWidget(m_navigationBarBackgroundView);
}

// The place of the grid, which is embedded from its own scene.
void SignControlViewController::buildPresetContainer(QWidget* view) {
    // The container starts empty; the segue's perform handler below adds the grid's view to its
    // layout.
    m_presetContainerView = new QWidget(view);
    m_presetContainerView->setObjectName(QStringLiteral("presetContainerView"));
    auto* presetLayout = new QVBoxLayout(m_presetContainerView);
    presetLayout->setContentsMargins(0, 0, 0, 0);
    view->layout()->addWidget(m_presetContainerView);
    // Starts at one row (150); the limits add the 10-point extra to one and four rows, which gives
    // 160 and 550.
    m_collectionViewHeightConstraint = new HeightConstraint(m_presetContainerView, gridHeight(minimumShownRows), this);
    m_collectionViewHeightConstraint->setShownOffset(gridLastRowInsetExtra);
    m_collectionViewHeightConstraint->setLimits(gridHeight(minimumShownRows) + gridLastRowInsetExtra,
                                                gridHeight(maximumShownRows) + gridLastRowInsetExtra);

    // The first handler creates the grid controller when the segue fires; the second adds it as a
    // child and puts its view into the container. A destination that is not a ViewController is
    // left out.
    connectSegue(presetCollectionViewSegue, {[this] { return new SignPresetCollectionViewController(this); },
                                             [this](const StoryboardSegue& segue) {
                                                 auto* grid =
                                                     qobject_cast<ViewController*>(segue.destinationController());
                                                 if (grid == nullptr) {
                                                     return;
                                                 }
                                                 addChildViewController(grid);
                                                 m_presetContainerView->layout()->addWidget(grid->view());
                                             }});
}

// The unsaved preset and its Save button.
void SignControlViewController::buildStatusStrip(QWidget* view) {
    // One palette serves the whole strip: light text on the dark fill, which autoFillBackground
    // paints.
    QPalette lightText = view->palette();
    lightText.setColor(QPalette::WindowText, lightTextColor);
    lightText.setColor(QPalette::Window, statusStripColor);

    m_activeColorContainerView = new QWidget(view);
    m_activeColorContainerView->setObjectName(QStringLiteral("activeColorContainerView"));
    m_activeColorContainerView->setPalette(lightText);
    m_activeColorContainerView->setAutoFillBackground(true);
    auto* stripLayout = new QHBoxLayout(m_activeColorContainerView);
    stripLayout->setContentsMargins(statusStripMargins);
    // updateWithActiveStatus fills the outer circle with the preset's colour and gives the inner
    // one a white outline on a clear fill, both on these layers.
    m_circleView = new LayerView(m_activeColorContainerView);
    m_circleView->setObjectName(QStringLiteral("circleView"));
    m_circleView->setFixedSize(statusCircleSize);
    m_circleView->setWantsLayer(true);
    m_innerCircleView = new LayerView(m_circleView);
    m_innerCircleView->setObjectName(QStringLiteral("innerCircleView"));
    m_innerCircleView->setWantsLayer(true);
    m_innerCircleView->setGeometry(QRect(QPoint((statusCircleSize.width() - statusInnerCircleSize.width()) / 2,
                                                (statusCircleSize.height() - statusInnerCircleSize.height()) / 2),
                                         statusInnerCircleSize));
    stripLayout->addWidget(m_circleView);
    m_nameLabel = new QLabel(m_activeColorContainerView);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // Stretch factor 1 lets the name take the room between the circle and the button.
    stripLayout->addWidget(m_nameLabel, 1);
    m_saveButton = new QPushButton(tr("Save"), m_activeColorContainerView);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setStyleSheet(saveButtonStyle);
    m_saveButton->setCursor(Qt::PointingHandCursor);
    // The button is hidden while the strip is closed, so that Tab passes it by; its place stays.
    QSizePolicy savePolicy = m_saveButton->sizePolicy();
    savePolicy.setRetainSizeWhenHidden(true);
    m_saveButton->setSizePolicy(savePolicy);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(m_saveButton); });
    stripLayout->addWidget(m_saveButton);
    view->layout()->addWidget(m_activeColorContainerView);
    // The constraint is created at full height; viewDidLoad sets it to 0 until an unsaved preset
    // appears.
    m_activeColorHeightConstraint = new HeightConstraint(m_activeColorContainerView, activeStatusHeight, this);
}

void SignControlViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // With no layer, the bar keeps its default background.
    if (Layer* layer = m_navigationBarBackgroundView->layer()) {
        layer->setBackgroundColor(navigationBarColor);
    }
    // The new-preset panel, kept for the whole run and hidden until toggleNewPresetPanel() shows it.
    setColorStripViewController(new ColorStripViewController(this));
    // collectionHeight counts the presets already stored, so a restored list shows at its full
    // size from the start.
    m_collectionViewHeightConstraint->setConstant(collectionHeight());
    // The grid's height follows the list whatever changes it: a request, an import, the panel.
    connect(&PresetController::shared(), &PresetController::presetsChanged, this,
            [this] { m_collectionViewHeightConstraint->setConstant(collectionHeight()); });
    // The strip starts closed with Save hidden, the same end state as hideActiveStatus but without
    // the animation.
    m_activeColorHeightConstraint->setConstant(0);
    m_saveButton->hide();

    // A button whose scene does not exist yet is left out rather than doing nothing.
    m_addButton->setVisible(m_colorStripViewController != nullptr);
    m_settingsButton->setVisible(hasSegue(preferenceWindowSegue));
}

// Takes the grid segue's destination as the grid controller, which also makes this controller its
// delegate. A destination of another class casts to null and leaves no grid controller.
void SignControlViewController::prepare(const StoryboardSegue& segue, QObject* sender) {
    ViewController::prepare(segue, sender);
    if (segue.identifier() == presetCollectionViewSegue) {
        setPresetCollectionViewController(
            qobject_cast<SignPresetCollectionViewController*>(segue.destinationController()));
    }
}

void SignControlViewController::showSettings(QObject* /*sender*/) {
    Log::standardOutput(description() + QStringLiteral(" showSettings"));
}

// A null sign means disconnected. Because m_sign is a QPointer, a sign that is destroyed elsewhere
// also reads as null.
void SignControlViewController::setSign(KLSign* sign) {
    m_sign = sign;
    if (sign != nullptr) {
        sign->setDelegate(this);
    }
    emit signChanged();
    emit connectionStatusTitleChanged();
}

// Reads only m_sign, so the title turns to Disconnected once the sign object is gone, but the
// change signal fires only from setSign.
QString SignControlViewController::connectionStatusTitle() const {
    return m_sign ? tr("Connected") : tr("Disconnected");
}

// Moves the delegate role: the old grid stops reporting here before the new one starts.
void SignControlViewController::setPresetCollectionViewController(SignPresetCollectionViewController* controller) {
    if (m_presetCollectionViewController) {
        m_presetCollectionViewController->setDelegate(nullptr);
    }
    m_presetCollectionViewController = controller;
    if (controller != nullptr) {
        controller->setDelegate(this);
    }
}

ColorStripViewController* SignControlViewController::colorStripViewController() const {
    return m_colorStripViewController;
}

// Passing the current controller again does nothing. Otherwise the delegate role moves, and the
// add button follows whether a panel exists, but only once the view is loaded, since loadView
// creates the button. The stored visibility is then reapplied to the new panel.
void SignControlViewController::setColorStripViewController(ColorStripViewController* controller) {
    if (m_colorStripViewController == controller) {
        return;
    }
    if (m_colorStripViewController) {
        m_colorStripViewController->setDelegate(nullptr);
    }
    m_colorStripViewController = controller;
    if (controller != nullptr) {
        controller->setDelegate(this);
    }
    if (isViewLoaded()) {
        m_addButton->setVisible(controller != nullptr);
    }
    setColorStripVisible(m_colorStripVisible);
}

// The flag is stored first, so the next toggle reads the new state even when showing fails because
// there is no panel.
void SignControlViewController::setColorStripVisible(bool visible) {
    m_colorStripVisible = visible;
    if (visible) {
        showColorStrip();
        return;
    }
    ViewController* panel = m_colorStripViewController;
    // Only a panel that is loaded and attached is taken down; in every other case only the flag
    // changes.
    if (panel != nullptr && panel->isViewLoaded() && panel->parentViewController() != nullptr) {
        // Focus is checked before the view is detached, because afterwards the panel's view no
        // longer belongs to this window.
        QWidget* focus = panel->view()->window()->focusWidget();
        const bool panelHadFocus = focus != nullptr && panel->view()->isAncestorOf(focus);
        // Detaching the view takes it out of the container's layout and keeps the panel object, so
        // a later showColorStrip can add it again.
        panel->view()->setParent(nullptr);
        panel->removeFromParentViewController();
        // The keyboard goes on from the button that opens the panel.
        if (panelHadFocus && m_addButton && m_addButton->isVisibleTo(m_addButton->window())) {
            m_addButton->setFocus(Qt::OtherFocusReason);
        }
        // Closing the panel ends a preview: the sign goes back to the recorded preset, or off.
        if (m_signShowsPreview) {
            showRecordedState();
        }
    }
}

// The flag is cleared even with no sign, so the next close does not try to restore again.
void SignControlViewController::showRecordedState() {
    m_signShowsPreview = false;
    if (!m_sign) {
        return;
    }
    const SignState state = StateDocumentController::shared().state();
    // The sign is lit only when the document says on and holds a preset; isOn with no preset
    // darkens the sign.
    if (state.isOn && state.preset) {
        updateSign(state.preset->color());
    } else {
        m_sign->setOn(false);
    }
}

// Returns early when there is no panel, its view is missing, or it is already a child, so a second
// call does not add the view twice.
void SignControlViewController::showColorStrip() {
    ViewController* panel = m_colorStripViewController;
    if (panel == nullptr || panel->view() == nullptr || panel->parentViewController() != nullptr) {
        return;
    }
    addChildViewController(panel);
    QWidget* container = colorStripContainerView();
    // Expanding makes the panel fill the container it is added to.
    panel->view()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->layout()->addWidget(panel->view());
    panel->view()->show();
    // Typing goes to the name at once.
    m_colorStripViewController->textField()->setFocus(Qt::OtherFocusReason);
}

// Flips the stored flag rather than checking the panel, so the flag decides whether a click opens
// or closes.
void SignControlViewController::toggleNewPresetPanel(QObject* /*sender*/) {
    setColorStripVisible(!m_colorStripVisible);
}

// Does nothing without a sign. Otherwise it turns the sign on, then sets colour and brightness;
// the brightness is read fresh on each call, so a change in Settings shows with the next colour
// sent.
void SignControlViewController::updateSign(const QColor& color) {
    if (m_sign) {
        m_sign->setOn(true);
        m_sign->setColor(color);
        m_sign->setBrightness(Settings::shared().brightness() / brightnessScale);
    }
}

// Null presets are ignored. The sign changes first, then the state document records the preset,
// then the notification goes out, so anything reacting to the notification finds the state already
// updated.
void SignControlViewController::activate(const SignPresetPtr& preset) {
    if (!preset) {
        return;
    }
    // A grid pick replaces any preview, so closing the panel later does not restore the old state
    // over it.
    m_signShowsPreview = false;
    updateSign(preset->color());

    StateDocumentController::shared().recordLitPreset(preset);

    NotificationCenter::defaultCenter().post(signStatusDidChangeNotification, this, SignStatus::On(preset));
}

// Unlike signTurnedOff, this also clears the grid's selection and records isOn false; the recorded
// preset stays, and only isOn changes.
void SignControlViewController::offHotKeySelected() {
    m_signShowsPreview = false;
    if (m_sign) {
        m_sign->setOn(false);
    }
    if (m_presetCollectionViewController) {
        m_presetCollectionViewController->deselectPreset();
    }
    StateDocumentController::shared().updateState([](SignState& state) { state.isOn = false; });
}

// The grid's own off report darkens the sign but leaves the state document untouched.
void SignControlViewController::signTurnedOff(SignPresetCollectionViewController* /*vc*/) {
    m_signShowsPreview = false;
    if (m_sign) {
        m_sign->setOn(false);
    }
}

// A tile pick goes through activate, like every other activation here.
void SignControlViewController::signPreset(const SignPresetPtr& preset,
                                           SignPresetCollectionViewController* /*wasSelectedIn*/) {
    activate(preset);
}

// Uses the same height rule as the presetsChanged connection, for changes that the grid reports
// itself.
void SignControlViewController::signPresetsWereUpdated(SignPresetCollectionViewController* /*vc*/) {
    collectionViewHeightConstraint()->setConstant(collectionHeight());
}

// Rounds the count up to whole rows: 7 presets give (7 + 2) / 3 = 3 rows and 20 + 390 = 410; an
// empty list gives 0 rows and 20.
int SignControlViewController::collectionHeight() const {
    const auto count = PresetController::shared().presets().size();
    const auto rows = (count + presetsPerRow - 1) / presetsPerRow;
    return gridHeight(int(rows));
}

// With a null sign the log line has an empty description. The controller then drops its sign,
// which retitles the bar, and records isConnected false.
void SignControlViewController::connectionWasLost(KLSign* sign) {
    const QString signDescription = sign != nullptr ? sign->description() : QString();
    Log::systemLog(QStringLiteral("Connection with sign ") + signDescription + QStringLiteral(" was lost."));
    setSign(nullptr);
    StateDocumentController::shared().updateState([](SignState& state) { state.isConnected = false; });
}

// PresetController holds the unsaved preset; when there is none, the strip closes.
void SignControlViewController::updateWithActiveStatus() {
    const SignPresetPtr preset = PresetController::shared().unsavedPreset();
    if (!preset) {
        hideActiveStatus();
        return;
    }
    // Loads the view first, so the circles and the label styled below exist.
    loadViewIfNeeded();
    if (Layer* layer = m_innerCircleView->layer()) {
        // A corner radius of half the width turns each square view into a circle: 10 for the
        // 20-point inner circle, 14 for the 28-point outer one.
        layer->setCornerRadius(m_innerCircleView->width() * 0.5);
        layer->setBackgroundColor(Qt::transparent);
        layer->setBorderColor(Qt::white);
        layer->setBorderWidth(innerCircleBorderWidth);
    }
    if (Layer* layer = m_circleView->layer()) {
        layer->setCornerRadius(m_circleView->width() * 0.5);
        layer->setBackgroundColor(preset->color());
    }
    m_circleView->setWantsLayer(true);
    // Shows the emoji, a space, then the name; with no emoji, only the name.
    m_nameLabel->setText(preset->emoji().isEmpty() ? preset->name()
                                                   : preset->emoji() + QLatin1Char(' ') + preset->name());
    showActiveStatus();
}

void SignControlViewController::showActiveStatus() {
    // Grows the strip to 40 over 250 ms and shows Save at once.
    activeColorHeightConstraint()->animateConstant(activeStatusHeight, activeStatusAnimationMilliseconds);
    m_saveButton->show();
}

void SignControlViewController::hideActiveStatus() {
    HeightConstraint* height = activeColorHeightConstraint();
    // Saved from the keyboard, the focus goes to the grid, where the preset is now.
    if (m_saveButton->hasFocus() && m_presetCollectionViewController) {
        m_presetCollectionViewController->collectionView()->setFocus(Qt::OtherFocusReason);
    }
    // Save is hidden before the strip shrinks, so Tab skips it while the strip animates closed.
    m_saveButton->hide();
    height->animateConstant(0, activeStatusAnimationMilliseconds);
}

// Does nothing without an unsaved preset. The preset is appended, hot keys are re-registered and
// the grid reloads. The panel closes and the unsaved slot is cleared before activate, so the strip
// is already hiding and the grid already holds the preset when it is lit.
void SignControlViewController::save(QObject* /*sender*/) {
    auto& store = PresetController::shared();
    const SignPresetPtr preset = store.unsavedPreset();
    if (!preset) {
        return;
    }
    store.appendPreset(preset);
    store.registerAllHotKeys();
    if (m_presetCollectionViewController) {
        m_presetCollectionViewController->collectionView()->reloadData();
    }
    // The preset is lit at once: the sign need not go back to what it showed before a preview.
    m_signShowsPreview = false;
    colorStripViewControllerShouldBeClosed(m_colorStripViewController);
    // Cleared before hideActiveStatus, so the unsaved slot and the closing strip agree.
    store.setUnsavedPreset(nullptr);
    hideActiveStatus();
    activate(preset);
}

// The panel's Add builds a preset from its colour, name and emoji, with nullopt as the last
// constructor argument, appends it and re-registers hot keys; unlike save, it does not light the
// preset.
void SignControlViewController::add(const QColor& color, const QString& name, const QString& emoji,
                                    ViewController* /*from*/) {
    auto& store = PresetController::shared();
    store.appendPreset(std::make_shared<SignPreset>(name, emoji, color, std::nullopt));
    store.registerAllHotKeys();
    if (m_presetCollectionViewController) {
        m_presetCollectionViewController->collectionView()->reloadData();
    }
    // If the panel was previewing a colour, closing it here sends the sign back to the recorded
    // state.
    setColorStripVisible(false);
    collectionViewHeightConstraint()->setConstant(collectionHeight());
}

// Both close paths end with the grid sized to the current list.
void SignControlViewController::colorStripViewControllerShouldBeClosed(ViewController* /*colorStripViewController*/) {
    setColorStripVisible(false);
    collectionViewHeightConstraint()->setConstant(collectionHeight());
}

// A colour from the panel lights the sign at once; the flag is set only when a sign exists, so
// with no sign, closing the panel restores nothing.
void SignControlViewController::color(const QColor& color, ViewController* /*selectedIn*/) {
    updateSign(color);
    m_signShowsPreview = m_sign != nullptr;
}

// Gives the class name and this object's address in hex inside angle brackets; showSettings logs
// it.
QString SignControlViewController::description() const {
    return QStringLiteral("<%1: 0x%2>")
        .arg(QString::fromLatin1(metaObject()->className()), QString::number(reinterpret_cast<quintptr>(this), 16));
}
// Each accessor from here down loads the view first, so a caller gets the built widget even before
// the window is shown.
HeightConstraint* SignControlViewController::collectionViewHeightConstraint() {
    loadViewIfNeeded();
    return m_collectionViewHeightConstraint;
}

HeightConstraint* SignControlViewController::activeColorHeightConstraint() {
    loadViewIfNeeded();
    return m_activeColorHeightConstraint;
}

LayerView* SignControlViewController::navigationBarBackgroundView() {
    loadViewIfNeeded();
    return m_navigationBarBackgroundView;
}

QWidget* SignControlViewController::colorStripContainerView() {
    loadViewIfNeeded();
    return m_colorStripContainerView;
}

QWidget* SignControlViewController::activeColorContainerView() {
    loadViewIfNeeded();
    return m_activeColorContainerView;
}

LayerView* SignControlViewController::innerCircleView() {
    loadViewIfNeeded();
    return m_innerCircleView;
}

LayerView* SignControlViewController::circleView() {
    loadViewIfNeeded();
    return m_circleView;
}

QLabel* SignControlViewController::nameLabel() {
    loadViewIfNeeded();
    return m_nameLabel;
}
