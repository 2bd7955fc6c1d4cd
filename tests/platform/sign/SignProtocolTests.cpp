/*
 * Checks the text that SignProtocol sends to the sign and the parsing of the sign's handshake
 * answer. Numbers are written as the shortest text that reads back to the same value in the C
 * locale. Colours go out as three RGB quotients on a COLOR line, whatever colour model built them.
 * Commands are single newline-ended words. Handshake answers are accepted only in one exact form.
 */
#include "platform/sign/SignProtocol.h"
#include "tests/support/QtPrinters.h"

#include <QColor>
#include <charconv>
#include <gtest/gtest.h>
#include <random>

TEST(SignProtocol, NumbersAreShortestRoundTripInTheCLocale) {
    const std::vector<std::pair<double, QByteArray>> doubles{
        {25 / 255.0, "0.09803921568627451"}, {1.0, "1"}, {0.5, "0.5"}, {0.0, "0"}, {0.1, "0.1"},
        {1 / 3.0, "0.3333333333333333"}};
    for (const auto& [value, text] : doubles) {
        EXPECT_EQ(SignProtocol::formatNumber(value), text) << value;
    }
    // A float is written as the float it is, not as the double it widens to.
    EXPECT_EQ(SignProtocol::formatNumber(0.8F), "0.8");
    // A float is formatted through its own shortest form; 0.3F widened to double would print as
    // 0.30000001192092896.
    EXPECT_EQ(SignProtocol::formatNumber(0.3F), "0.3");

    // A fixed seed keeps the run repeatable; each of 1000 values in [0, 1) must parse back to
    // exactly the same double, covering far more than the listed cases.
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 1000; ++i) {
        const double value = unit(random);
        const QByteArray text = SignProtocol::formatNumber(value);
        double back = 0;
        // from_chars ignores the global locale, so a comma decimal separator in the output would
        // fail the comparison below.
        std::from_chars(text.constData(), text.constData() + text.size(), back);
        ASSERT_EQ(back, value) << text.constData();
    }
}

TEST(SignProtocol, ColourChannelsArriveAsChannelOver255) {
    // Presets build colours from 0..255 channels; QColor keeps 16 bits per channel, which must not
    // blur the quotient the sign receives.
    for (int channel = 0; channel <= 255; ++channel) {
        // The expected text comes from the double quotient, so both the float quotient and
        // QColor's 16-bit storage must round to this same text; channel 25 gives
        // 0.09803921568627451.
        const QByteArray expected = SignProtocol::formatNumber(channel / 255.0);
        EXPECT_EQ(SignProtocol::colorLine(QColor::fromRgbF(channel / 255.0F, 0, 1)), "COLOR " + expected + " 0 1\n");
        EXPECT_EQ(SignProtocol::colorLine(QColor(0, channel, 0)), "COLOR 0 " + expected + " 0\n");
    }
    // Two channels at once: 128 gives 0.5019607843137255 and 255 gives 1.
    EXPECT_EQ(SignProtocol::colorLine(QColor::fromRgbF(25 / 255.0F, 128 / 255.0F, 1)),
              "COLOR 0.09803921568627451 0.5019607843137255 1\n");
}

TEST(SignProtocol, ColourOfAnyKindIsSentAsRgb) {
    // Full-saturation, full-value HSV at hue 0 and CMYK with full magenta and yellow both convert
    // to pure red.
    EXPECT_EQ(SignProtocol::colorLine(QColor::fromHsv(0, 255, 255)), "COLOR 1 0 0\n");
    EXPECT_EQ(SignProtocol::colorLine(QColor::fromCmyk(0, 255, 255, 0)), "COLOR 1 0 0\n");
    // Out of range stays out of range: the sign clamps.
    EXPECT_EQ(SignProtocol::colorLine(QColor::fromRgbF(1.5F, -0.25F, 0.5F)), "COLOR 1.5 -0.25 0.5\n");
    // An invalid colour yields an empty line rather than a COLOR command.
    EXPECT_EQ(SignProtocol::colorLine(QColor()), QByteArray());
}

TEST(SignProtocol, CommandLines) {
    EXPECT_EQ(SignProtocol::helloLine(), "HELLO\n");
    EXPECT_EQ(SignProtocol::onLine(true), "ON\n");
    EXPECT_EQ(SignProtocol::onLine(false), "OFF\n");
    // Brightness uses the same number formatting, so 1.0F prints as "1" with no fractional part.
    EXPECT_EQ(SignProtocol::brightnessLine(0.5F), "BRIGHTNESS 0.5\n");
    EXPECT_EQ(SignProtocol::brightnessLine(1.0F), "BRIGHTNESS 1\n");
}

TEST(SignProtocol, HandshakeAnswers) {
    // An answer is the word, one space and a number with an optional fractional part; "0.30"
    // parses to 0.3, and two-digit major parts are accepted.
    const std::vector<std::pair<QByteArray, float>> signs{
        {"KELVARO 0.2", 0.2F}, {"KELVARO 1", 1.0F}, {"KELVARO 0.30", 0.3F}, {"KELVARO 10.25", 10.25F}};
    for (const auto& [line, version] : signs) {
        const std::optional<float> parsed = SignProtocol::parseHandshakeAnswer(line);
        ASSERT_TRUE(parsed.has_value()) << line.constData();
        EXPECT_EQ(*parsed, version) << line.constData();
    }
    // Rejected are missing or doubled spaces, a leading space, lower case, trailing words, a dot
    // without a digit on both sides, signs, exponents, hex, a comma, and a 51-digit number.
    const QList<QByteArray> others{"",
                                   "KELVARO",
                                   "KELVARO ",
                                   "KELVARO  0.2",
                                   " KELVARO 0.2",
                                   "kelvaro 0.2",
                                   "KELVARO 0.2 beta",
                                   "KELVARO abc",
                                   "KELVARO .5",
                                   "KELVARO 5.",
                                   "KELVARO -1",
                                   "KELVARO +1",
                                   "KELVARO 1e3",
                                   "KELVARO 0x1",
                                   "KELVARO 0,2",
                                   "KELVARO 1" + QByteArray(50, '0'),
                                   "HELLO",
                                   "GARBAGE"};
    for (const QByteArray& line : others) {
        EXPECT_FALSE(SignProtocol::parseHandshakeAnswer(line).has_value()) << line.constData();
    }
}
