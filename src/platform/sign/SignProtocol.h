#pragma once

#include <QByteArray>
#include <QColor>
#include <chrono>
#include <optional>

/// The sign's line protocol as the host speaks it: one ASCII command per line, numbers in the C
/// locale in their shortest round-trip form.
namespace SignProtocol {

/// How long a sign has to answer the handshake.
inline constexpr std::chrono::milliseconds kHandshakeTimeout{500};
/// A handshake answer longer than this without a line end is not a sign's.
inline constexpr int kMaxHandshakeLineLength = 64;

/// The shortest text that reads back to the same double ("0.09803921568627451", "1", "0.5").
QByteArray formatNumber(double value);
/// The shortest text that reads back to the same float ("0.8" for 0.8f).
QByteArray formatNumber(float value);

QByteArray helloLine();
QByteArray onLine(bool on);
/// "COLOR r g b" with the colour's RGB components. Channels of an ordinary colour are sent
/// exactly as stored (16 bits each, so channel/255 arrives as that quotient); an extended-range
/// colour sends its components as they are, outside 0..1 included (the sign clamps). An invalid
/// colour has no components: empty, nothing is sent.
QByteArray colorLine(const QColor& color);
QByteArray brightnessLine(float brightness);

/// The firmware version announced by a handshake answer ("KELVARO 0.2"; the line without its
/// "\n", carriage returns already removed), or none when the line is not a sign's answer.
std::optional<float> parseHandshakeAnswer(const QByteArray& line);

} // namespace SignProtocol
