#include "UpdateAlert.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace UpdateAlert {

QMessageBox* show(const UpdateCheckResult& result, const QString& currentVersion, QWidget* parent) {
    auto* box = new QMessageBox(parent);
    box->setObjectName(QStringLiteral("updateAlert"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(QObject::tr("Software Update"));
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
    box->open();
    return box;
}

} // namespace UpdateAlert
