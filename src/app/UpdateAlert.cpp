#include "app/UpdateAlert.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace {

// What a desktop's title bar takes beside the title, on each side, since the title is centred:
// up to three window buttons and the margins around them.
constexpr int titleBarSideRoom = 110;
/// The width that holds the box's title in the desktop's title bar (in a bold title font, as most
/// desktops draw it). The box itself sees to its texts.
int titleWidthFor(const QMessageBox& box) {
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    return QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + 2 * titleBarSideRoom;
}

} // namespace

namespace UpdateAlert {

QMessageBox* show(const UpdateCheckResult& result, const QString& currentVersion, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QObject::tr("Software Update"));
    // The texts come from the feed or from the network layer's error strings: a "<" in them must
    // never turn the box into rich text.
    box->setTextFormat(Qt::PlainText);
    box->setText(result.message);
    switch (result.kind) {
    case UpdateCheckResult::Kind::UpToDate:
        box->setIcon(QMessageBox::Information);
        box->setInformativeText(QObject::tr("Kelvaro %1 is the newest version.").arg(currentVersion));
        box->setStandardButtons(QMessageBox::Ok);
        break;
    case UpdateCheckResult::Kind::UpdateAvailable:
        box->setIcon(QMessageBox::Information);
        box->setInformativeText(QObject::tr("You have Kelvaro %1.").arg(currentVersion));
        if (result.releasePage.isValid() && !result.releasePage.isEmpty()) {
            QPushButton* open = box->addButton(QObject::tr("Open Release Page"), QMessageBox::AcceptRole);
            open->setObjectName(QStringLiteral("openReleasePageButton"));
            box->addButton(QObject::tr("Later"), QMessageBox::RejectRole);
            box->setDefaultButton(open);
            const QUrl page = result.releasePage;
            QObject::connect(open, &QPushButton::clicked, box, [page] { QDesktopServices::openUrl(page); });
        } else {
            box->setStandardButtons(QMessageBox::Ok);
        }
        break;
    case UpdateCheckResult::Kind::Failed:
        box->setIcon(QMessageBox::Warning);
        box->setStandardButtons(QMessageBox::Ok);
        break;
    }
    // The message box makes itself as narrow as its texts allow, which cuts the title of a box with
    // short texts: a row as wide as the title needs keeps it wider.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
        grid->addItem(new QSpacerItem(titleWidthFor(*box), 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(),
                      0, 1, grid->columnCount());
    }
    box->open();
    return box;
}

} // namespace UpdateAlert
