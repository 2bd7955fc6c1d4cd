/*
 * Builds the Account preferences pane and holds it in its signed-out state. loadView lays out an
 * email row with the link button, a profile block with first and last name fields and a Save
 * button, and a Sign Out button pushed right by a stretch. viewDidLoad then calls
 * updateForLoggedInState, which hides Sign Out, collapses the profile block to zero height, hides
 * its controls and disables the name fields. Each accessor loads the view first, so callers get
 * built widgets rather than null pointers.
 */
#include "view_controllers/preferences/AccountPreferencesViewController.h"

#include "view_controllers/preferences/PaneLayout.h"
#include "views/HeightConstraint.h"
#include "views/NamedImage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Vertical gap between the pane's sections, passed to makeView as its last argument.
constexpr int sectionSpacing = 14;
// The profile block's height while it is open.
constexpr int profileInfoOpenHeight = 96;
} // namespace

QString AccountPreferencesViewController::title() {
    return tr("Account");
}

QIcon AccountPreferencesViewController::icon() {
    return NamedImage::icon(QStringLiteral("preferences-account"));
}

AccountPreferencesViewController::AccountPreferencesViewController(QObject* parent) : ViewController(parent) {}

AccountPreferencesViewController::~AccountPreferencesViewController() = default;

void AccountPreferencesViewController::loadView() {
    QVBoxLayout* layout =
        PaneLayout::makeView(QStringLiteral("accountPreferencesView"), title(), icon(), sectionSpacing);
    // The widget returned here is the one the layout is set on; every control below is parented to
    // it or to the profile block.
    QWidget* view = layout->parentWidget();
    PaneLayout::addHeading(layout, tr("Kelvaro Account"));

    auto* emailRow = new QHBoxLayout;
    m_accountEmailField = new QLineEdit(view);
    m_accountEmailField->setObjectName(QStringLiteral("accountEmailField"));
    m_accountEmailField->setPlaceholderText(tr("Email address"));
    m_accountEmailField->setAccessibleName(tr("Email address"));
    emailRow->addWidget(m_accountEmailField, 1);
    m_linkButton = new QPushButton(view);
    m_linkButton->setObjectName(QStringLiteral("linkButton"));
    // Not auto-default, so the button does not become a dialog's default button just by taking
    // focus.
    m_linkButton->setAutoDefault(false);
    // Each action receives its own control as sender; the slots in this file ignore it.
    connect(m_linkButton, &QPushButton::clicked, this, [this] { linkKelvaro(m_linkButton); });
    emailRow->addWidget(m_linkButton);
    layout->addLayout(emailRow);

    auto* profileInfo = new QWidget(view);
    profileInfo->setObjectName(QStringLiteral("profileInfoView"));
    auto* profileLayout = new QFormLayout(profileInfo);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    m_firstNameTextField = new QLineEdit(profileInfo);
    m_firstNameTextField->setObjectName(QStringLiteral("firstNameTextField"));
    // editingFinished fires on Return or when the field loses focus, so each name is reported once
    // per edit rather than once per keystroke.
    connect(m_firstNameTextField, &QLineEdit::editingFinished, this, [this] { firstNameEdited(m_firstNameTextField); });
    profileLayout->addRow(tr("First Name:"), m_firstNameTextField);
    m_lastNameTextField = new QLineEdit(profileInfo);
    m_lastNameTextField->setObjectName(QStringLiteral("lastNameTextField"));
    connect(m_lastNameTextField, &QLineEdit::editingFinished, this, [this] { lastNameEdited(m_lastNameTextField); });
    profileLayout->addRow(tr("Last Name:"), m_lastNameTextField);
    auto* saveButton = new QPushButton(tr("Save"), profileInfo);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    saveButton->setAutoDefault(false);
    // saveButton is a local, so the lambda captures it by value; the name fields are members and
    // are read through this.
    connect(saveButton, &QPushButton::clicked, this, [this, saveButton] { save(saveButton); });
    profileLayout->addRow(QString(), saveButton);
    // The HeightConstraint starts the block at profileInfoOpenHeight and is parented to this
    // controller rather than to the view; updateForLoggedInState later sets it to 0.
    m_profileInfoHeight = new HeightConstraint(profileInfo, profileInfoOpenHeight, this);
    layout->addWidget(profileInfo);

    auto* signOutRow = new QHBoxLayout;
    signOutRow->addStretch();
    m_signOutButton = new QPushButton(tr("Sign Out"), view);
    m_signOutButton->setObjectName(QStringLiteral("signOutButton"));
    m_signOutButton->setAutoDefault(false);
    signOutRow->addWidget(m_signOutButton);
    layout->addLayout(signOutRow);
    layout->addStretch();
    setView(view);
}

void AccountPreferencesViewController::viewDidLoad() {
    updateForLoggedInState();
}

void AccountPreferencesViewController::updateForLoggedInState() {
    // Builds the view if needed, so this can run before the pane has been shown.
    loadViewIfNeeded();
    m_signOutButton->setHidden(true);
    // A height of 0 collapses the profile block in the layout.
    m_profileInfoHeight->setConstant(0);
    // What the collapsed block holds is out of sight, so it is out of the Tab order too.
    for (QWidget* control : m_profileInfoHeight->view()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The direct children are the two name fields, the Save button and the row labels that
        // addRow created; nothing in this file shows them again.
        control->hide();
    }
    m_linkButton->setText(tr("Sign In or Sign Up"));
    // The name fields are disabled as well, so they take no input in the signed-out state.
    m_firstNameTextField->setEnabled(false);
    m_lastNameTextField->setEnabled(false);
}

// Each accessor loads the view first; the QPointer reads as null if the widget has been destroyed
// since.
QLineEdit* AccountPreferencesViewController::accountEmailField() {
    loadViewIfNeeded();
    return m_accountEmailField;
}

QLineEdit* AccountPreferencesViewController::lastNameTextField() {
    loadViewIfNeeded();
    return m_lastNameTextField;
}

QLineEdit* AccountPreferencesViewController::firstNameTextField() {
    loadViewIfNeeded();
    return m_firstNameTextField;
}

HeightConstraint* AccountPreferencesViewController::profileInfoHeight() {
    loadViewIfNeeded();
    return m_profileInfoHeight;
}

QPushButton* AccountPreferencesViewController::linkButton() {
    loadViewIfNeeded();
    return m_linkButton;
}

QPushButton* AccountPreferencesViewController::signOutButton() {
    loadViewIfNeeded();
    return m_signOutButton;
}

// There is no account service: the actions are connected as the scene has them and do nothing.
void AccountPreferencesViewController::linkKelvaro(QObject* /*sender*/) {}

void AccountPreferencesViewController::firstNameEdited(QObject* /*sender*/) {}

void AccountPreferencesViewController::lastNameEdited(QObject* /*sender*/) {}

void AccountPreferencesViewController::save(QObject* /*sender*/) {}
