// The floor that start-up is measured against: the smallest Qt Widgets program that shows a
// window, started the same way as kelvaro.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("Kelvaro"));
    window.setWindowTitle(QStringLiteral("Floor"));
    window.resize(330, 250);
    window.show();
    return QApplication::exec();
}
