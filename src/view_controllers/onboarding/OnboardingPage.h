#pragma once

#include "view_controllers/ViewController.h"

#include <QPointer>
#include <QString>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

/// The look every onboarding scene shares: the application's icon, a heading, a text, then a row
/// of buttons with Skip at the left. Each page class fills in its own words and buttons.
class OnboardingPage : public ViewController {
    Q_OBJECT
public:
    explicit OnboardingPage(QObject* parent = nullptr);
    ~OnboardingPage() override;

    /// Leaves the scene: a sheet is dismissed by the controller that presented it, a page that is
    /// a window's content closes that window. "OnboardingComplete" is left as it is.
    void skip(QObject* sender);

    QPushButton* skipButton();
    /// The button that moves on from this page (Next, or Done on the last page), or null.
    QPushButton* mainButton();

signals:
    /// The page's Next button: the window shows the following page.
    void nextPageRequested();
    /// The page's Back button: the window shows the page before.
    void previousPageRequested();

protected:
    void loadView() override;
    /// The page's words: heading, then text (rich text allowed).
    virtual QString heading() const = 0;
    virtual QString text() const = 0;
    /// Adds what the page shows below the text (optional).
    virtual void addContent(QVBoxLayout* layout, QWidget* view);
    /// The Skip button's title.
    virtual QString skipTitle() const;
    /// Adds the page's buttons, right of Skip and the stretch.
    virtual void addButtons(QHBoxLayout* layout, QWidget* view) = 0;

    /// A Back or Next button wired to its signal.
    QPushButton* addBackButton(QHBoxLayout* layout, QWidget* view);
    QPushButton* addNextButton(QHBoxLayout* layout, QWidget* view);
    /// Names the page's main button (addNextButton() does so for Next).
    void setMainButton(QPushButton* button);

private:
    QPointer<QPushButton> m_skipButton;
    QPointer<QPushButton> m_mainButton;
};
