/*
 * Builds the text command lines sent to a sign and parses its handshake answer. Numbers are
 * written in the shortest form that std::to_chars gives, and an answer must be the prefix followed
 * by a plain decimal version.
 */
#include "platform/sign/SignProtocol.h"

#include <QRgba64>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

constexpr char kAnswerPrefix[] = "KELVARO ";
// 65535, the top of a QRgba64 channel, so channel / kMaxChannel runs from 0 to 1.
constexpr double kMaxChannel = std::numeric_limits<quint16>::max();
// Enough for the longest shortest form of a double ("-1.7976931348623157e+308").
constexpr std::size_t kNumberBufferSize = 32;

template <typename Number> QByteArray shortest(Number value) {
    std::array<char, kNumberBufferSize> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // A failed conversion gives an empty array.
    if (error != std::errc{}) {
        return {};
    }
    return QByteArray(buffer.data(), static_cast<qsizetype>(end - buffer.data()));
}

// Accepts 1, 12 and 1.25; rejects an empty string, "1.", ".5", "-1" and "1e3".
bool isDecimalNumber(const QByteArray& text) {
    // Digits, optionally followed by a point and more digits.
    const auto digitsFrom = [&text](qsizetype start) {
        qsizetype end = start;
        while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9') {
            ++end;
        }
        return end;
    };
    const qsizetype index = digitsFrom(0);
    if (index == 0) {
        return false;
    }
    if (index == text.size()) {
        return true;
    }
    if (text.at(index) != '.') {
        return false;
    }
    const qsizetype fractionEnd = digitsFrom(index + 1);
    return fractionEnd > index + 1 && fractionEnd == text.size();
}

} // namespace

namespace SignProtocol {

QByteArray formatNumber(double value) {
    return shortest(value);
}

QByteArray formatNumber(float value) {
    return shortest(value);
}

QByteArray helloLine() {
    return QByteArrayLiteral("HELLO\n");
}

QByteArray onLine(bool on) {
    return on ? QByteArrayLiteral("ON\n") : QByteArrayLiteral("OFF\n");
}

QByteArray colorLine(const QColor& color) {
    if (!color.isValid()) {
        // An invalid color gives an empty line, which KLSign::send drops.
        return {};
    }
    QByteArray line = QByteArrayLiteral("COLOR");
    // Extended RGB components may lie outside 0 to 1 and are sent as they are.
    if (color.spec() == QColor::ExtendedRgb) {
        for (const float component : {color.redF(), color.greenF(), color.blueF()}) {
            line += ' ' + formatNumber(component);
        }
    } else {
        // redF() and friends are floats in Qt 6; the 16-bit channels keep channel/255 exactly,
        // because 65535 is 255 * 257.
        const QRgba64 rgb = color.rgba64();
        for (const quint16 channel : {rgb.red(), rgb.green(), rgb.blue()}) {
            // For red 128 the 16-bit channel is 32896, and 32896 / 65535 equals 128 / 255.
            line += ' ' + formatNumber(channel / kMaxChannel);
        }
    }
    return line + '\n';
}

QByteArray brightnessLine(float brightness) {
    return "BRIGHTNESS " + formatNumber(brightness) + '\n';
}

std::optional<float> parseHandshakeAnswer(const QByteArray& line) {
    if (!line.startsWith(kAnswerPrefix)) {
        return std::nullopt;
    }
    // sizeof counts the terminating null, hence the minus one.
    const QByteArray version = line.mid(static_cast<qsizetype>(sizeof(kAnswerPrefix) - 1));
    if (!isDecimalNumber(version)) {
        return std::nullopt;
    }
    float value = 0;
    const char* end = version.constData() + version.size();
    const auto [parsedEnd, error] = std::from_chars(version.constData(), end, value);
    // isDecimalNumber has already ruled out signs and exponents; the parse must also use every
    // byte and give a finite value.
    if (error != std::errc{} || parsedEnd != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace SignProtocol
