/*
 * Tests estimatedColor, which maps a SignPreset's red, green and blue channels to a named
 * StatusColorEstimation. It also tests statusPictureURL, which gives each name a picture under the
 * base address from KELVARO_STATUS_IMAGE_URL. presetWithChannels builds a preset and then sets its
 * channels with setRed, setGreen and setBlue, so each case's expectation rests on the channels
 * given to it.
 */
#include "integrations/StatusColorEstimation.h"
#include "model/SignPreset.h"
#include "tests/support/TempEnvironment.h"

#include <gtest/gtest.h>

namespace {

SignPresetPtr presetWithChannels(qint64 red, qint64 green, qint64 blue) {
    auto preset =
        std::make_shared<SignPreset>(QStringLiteral("p"), QStringLiteral("🙂"), QColor(Qt::black), std::nullopt);
    preset->setRed(red);
    preset->setGreen(green);
    preset->setBlue(blue);
    return preset;
}

} // namespace

TEST(StatusColorEstimation, EstimatesTheNamedColourOfAPreset) {
    using C = StatusColorEstimation;
    // Neighbouring cases sit on either side of a threshold. Green 231 with blue 200 is green, but
    // green 230 with blue 201 is red. With full blue, red 101 gives purple and red 100 gives blue.
    // Channels outside 0..255 are used as given: (300, 100, -5) lands in orange.
    const struct {
        qint64 r, g, b;
        C expected;
    } cases[] = {
        // The built-in presets.
        {25, 255, 0, C::green},
        {255, 204, 0, C::yellow},
        {255, 0, 0, C::red},
        // Strong green: red is not consulted.
        {255, 255, 255, C::lightblue},
        {0, 255, 255, C::lightblue},
        {0, 231, 200, C::green},
        {0, 230, 201, C::red},
        // Strong blue.
        {0, 0, 255, C::blue},
        {255, 0, 255, C::purple},
        {101, 0, 246, C::purple},
        {100, 0, 246, C::blue},
        {0, 128, 255, C::lightblue},
        {0, 100, 255, C::blue},
        // Weak red.
        {0, 0, 0, C::red},
        {230, 150, 0, C::red},
        // Strong red.
        {255, 105, 180, C::pink},
        {231, 0, 76, C::pink},
        {255, 128, 0, C::orange},
        {255, 76, 75, C::orange},
        {255, 75, 0, C::red},
        {255, 201, 0, C::yellow},
        {255, 230, 75, C::yellow},
        // Between the orange and yellow bands: counted as orange.
        {255, 200, 0, C::orange},
        // Imported presets may carry channels outside 0..255.
        {300, 100, -5, C::orange},
        {-1, -1, 1000, C::blue},
    };
    for (const auto& c : cases) {
        // The channels are streamed on failure, so a wrong estimate names its input.
        EXPECT_EQ(estimatedColor(*presetWithChannels(c.r, c.g, c.b)), c.expected)
            << "(" << c.r << ", " << c.g << ", " << c.b << ")";
    }
}

TEST(StatusColorEstimation, EachColourHasItsPictureUnderTheConfiguredBase) {
    TempEnvironment environment;
    environment.set("KELVARO_STATUS_IMAGE_URL", "https://pictures.example.org/kelvaro/");
    const struct {
        StatusColorEstimation color;
        const char* path;
    } cases[] = {
        {StatusColorEstimation::red, "/status-image/red.png"},
        {StatusColorEstimation::orange, "/status-image/orange.png"},
        {StatusColorEstimation::yellow, "/status-image/yellow.png"},
        {StatusColorEstimation::green, "/status-image/green.png"},
        {StatusColorEstimation::lightblue, "/status-image/lightblue.png"},
        {StatusColorEstimation::blue, "/status-image/blue.png"},
        {StatusColorEstimation::purple, "/status-image/purple.png"},
        {StatusColorEstimation::pink, "/status-image/pink.png"},
    };
    for (const auto& c : cases) {
        // The configured base ends in a slash, yet the expected text has exactly one slash before
        // status-image. The base's trailing slash is not doubled.
        EXPECT_EQ(statusPictureURL(c.color).toString(),
                  QStringLiteral("https://pictures.example.org/kelvaro") + QLatin1String(c.path));
    }
}
