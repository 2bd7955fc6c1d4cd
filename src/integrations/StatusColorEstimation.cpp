#include "integrations/StatusColorEstimation.h"

#include "model/SignPreset.h"
#include "platform/foundation/Configuration.h"

namespace {

// Channel thresholds of the estimate, checked in order.
constexpr qint64 kGreenish = 231;         // g at or above: green or light blue
constexpr qint64 kGreenBlueToLight = 200; // ... light blue when b is above this
constexpr qint64 kBluish = 246;           // b at or above: purple, light blue or blue
constexpr qint64 kBlueRedToPurple = 100;  // ... purple when r is above this
constexpr qint64 kBlueGreenToLight = 100; // ... otherwise light blue when g is above this
constexpr qint64 kNotRedEnough = 230;     // r at or below: red
constexpr qint64 kPinkBlue = 75;          // b above (with strong red): pink
constexpr qint64 kOrangeGreenLow = 76;    // g from here ...
constexpr qint64 kOrangeGreenHigh = 200;  // ... to here (200 included): orange; above: yellow

} // namespace

QString statusColorName(StatusColorEstimation color) {
    switch (color) {
    case StatusColorEstimation::red:
        return QStringLiteral("red");
    case StatusColorEstimation::orange:
        return QStringLiteral("orange");
    case StatusColorEstimation::yellow:
        return QStringLiteral("yellow");
    case StatusColorEstimation::green:
        return QStringLiteral("green");
    case StatusColorEstimation::lightblue:
        return QStringLiteral("lightblue");
    case StatusColorEstimation::blue:
        return QStringLiteral("blue");
    case StatusColorEstimation::purple:
        return QStringLiteral("purple");
    case StatusColorEstimation::pink:
        return QStringLiteral("pink");
    }
    return QStringLiteral("red");
}

QUrl statusPictureURL(StatusColorEstimation color) {
    QUrl url = Configuration::statusImageUrl();
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    url.setPath(path + QStringLiteral("/status-image/") + statusColorName(color) + QStringLiteral(".png"));
    return url;
}

StatusColorEstimation estimatedColor(const SignPreset& preset) {
    const qint64 r = preset.red();
    const qint64 g = preset.green();
    const qint64 b = preset.blue();
    if (g >= kGreenish) {
        return b > kGreenBlueToLight ? StatusColorEstimation::lightblue : StatusColorEstimation::green;
    }
    if (b >= kBluish) {
        if (r > kBlueRedToPurple) {
            return StatusColorEstimation::purple;
        }
        return g > kBlueGreenToLight ? StatusColorEstimation::lightblue : StatusColorEstimation::blue;
    }
    if (r <= kNotRedEnough) {
        return StatusColorEstimation::red;
    }
    if (b > kPinkBlue) {
        return StatusColorEstimation::pink;
    }
    if (g >= kOrangeGreenLow && g <= kOrangeGreenHigh) {
        return StatusColorEstimation::orange;
    }
    if (g > kOrangeGreenHigh) {
        return StatusColorEstimation::yellow;
    }
    return StatusColorEstimation::red;
}
