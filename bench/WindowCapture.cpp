// Saves the contents of one X window as a PNG: kelvaro-window-capture <window id> <file>.
// Used under Xvfb for the README's screenshot.
#include <QImage>
#include <QTextStream>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <xcb/xcb.h>

namespace {

// xcb replies are allocated with malloc, so this deleter lets unique_ptr release them with free on
// every return path.
struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

} // namespace

int main(int argc, char** argv) {
    QTextStream errors(stderr);
    if (argc != 3) {
        errors << "usage: kelvaro-window-capture <window id> <file.png>\n";
        return 2;
    }
    // Base 0 accepts a decimal id or a hex one with a 0x prefix, such as 0x1e00003; text that is
    // not a number gives window 0.
    const xcb_window_t window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        errors << "cannot open the X display in DISPLAY\n";
        return 1;
    }
    // Passing a null error pointer means a failed request comes back as a null reply, which is
    // taken as a missing window.
    std::unique_ptr<xcb_get_geometry_reply_t, FreeDeleter> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!geometry) {
        errors << "no such window\n";
        return 1;
    }
    // The request covers the whole window from its origin, and the plane mask ~0u asks for every
    // bit plane.
    std::unique_ptr<xcb_get_image_reply_t, FreeDeleter> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr));
    if (!image || geometry->depth != 24) {
        errors << "cannot read the window's pixels (24-bit depth expected)\n";
        return 1;
    }
    const int length = xcb_get_image_data_length(image.get());
    // This is the row length in bytes, padding included: a 640×480 window at 32 bits per pixel has
    // 1228800 bytes, giving a stride of 2560.
    const int stride = length / geometry->height;
    // Depth 24 comes as 32 bits per pixel, blue-green-red-unused on little-endian servers.
    const QImage pixels(xcb_get_image_data(image.get()), geometry->width, geometry->height, stride,
                        QImage::Format_RGB32);
    // pixels only wraps the reply's buffer, so the image is copied and saved while that reply is
    // still held.
    const bool saved = pixels.copy().save(QString::fromLocal8Bit(argv[2]), "PNG");
    xcb_disconnect(connection);
    if (!saved) {
        errors << "cannot write the file\n";
        return 1;
    }
    return 0;
}
