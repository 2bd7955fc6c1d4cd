/*
 * Tests the message boxes that UpdateAlert::show builds for an up-to-date, an available and a
 * failed check. Each box must be visible and wide enough for its bold title plus window-button
 * room. Each visible label with text must fit on one uncut line. Feed messages must appear as
 * plain text. Boxes are shown with no parent, so each test closes and deletes them itself.
 */
#include "app/UpdateAlert.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <gtest/gtest.h>

namespace {

TEST(UpdateAlert, EveryBoxIsWideEnoughForItsTitleAndText) {
    UpdateCheckResult upToDate;
    upToDate.kind = UpdateCheckResult::Kind::UpToDate;
    upToDate.version = "1.0.0";
    upToDate.message = "You're up to date.";
    UpdateCheckResult available;
    available.kind = UpdateCheckResult::Kind::UpdateAvailable;
    available.version = "2.0";
    available.releasePage = QUrl("https://example.org/releases/2.0");
    available.message = "Kelvaro 2.0 is available.";
    UpdateCheckResult failed;
    // Only the message is set; kind keeps the struct's default.
    failed.message = "The update feed could not be read.";

    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    for (const UpdateCheckResult& result : {upToDate, available, failed}) {
        QPointer<QMessageBox> box = UpdateAlert::show(result, "1.0.0", nullptr);
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible());
        // A desktop centres the title between up to three window buttons on one side: with room
        // for them on both sides the whole title shows.
        const int title = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle());
        // 2 * 3 * 32 = 192 pixels: three 32-pixel buttons on each side of the centred title.
        EXPECT_GE(box->width(), title + 2 * 3 * 32) << result.message.toStdString();
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->isVisible()) {
                EXPECT_LE(label->geometry().right(), box->width()) << label->text().toStdString();
                // The minus one allows a one-pixel shortfall from rounding between label width and
                // text advance.
                EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()) - 1)
                    << label->text().toStdString() << " on one line, not cut";
            }
        }
        box->close();
        // Deleted before the next result so boxes do not pile up.
        delete box.data();
    }
}

TEST(UpdateAlert, TextsFromTheFeedAreShownAsPlainText) {
    UpdateCheckResult failed;
    failed.message = "Error transferring <b>https://example.org/</b> - <a href=\"x\">server</a> replied";
    QPointer<QMessageBox> box = UpdateAlert::show(failed, "1.0.0", nullptr);
    ASSERT_TRUE(box);
    bool found = false;
    for (const QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == failed.message) {
            found = true;
            // text() returns the markup unchanged in any format, so this format check is what
            // shows the tags are not rendered.
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(found) << "the message is shown as it came";
    box->close();
    delete box.data();
}

} // namespace
