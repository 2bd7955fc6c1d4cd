// kelvaro-render-icon <image.svg> <size> <out.png>: draws the application's icon at one size for
// the desktop's icon theme. Used at build time; installed nowhere.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <cstdio>

int main(int argc, char** argv) {
    // Falls back to the offscreen platform so the tool runs at build time without a display; a
    // platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication application(argc, argv);
    if (argc != 4) {
        std::fputs("usage: kelvaro-render-icon <image.svg> <size> <out.png>\n", stderr);
        return 2;
    }
    bool ok = false;
    // Accepts 1 through 1024 only; "0", "2048" and "48px" all exit with status 2, as a wrong
    // argument count does.
    const int size = QByteArray(argv[2]).toInt(&ok);
    constexpr int largestSize = 1024;
    if (!ok || size <= 0 || size > largestSize) {
        std::fprintf(stderr, "not a size: %s\n", argv[2]);
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]));
    // The scaled size is set before reading so the SVG is rendered at the target size instead of a
    // bitmap being scaled afterwards.
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], reader.errorString().toLocal8Bit().constData());
        return 1;
    }
    // Converted to ARGB32 so the PNG keeps transparency; read and write failures exit with status
    // 1.
    if (!image.convertToFormat(QImage::Format_ARGB32).save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
