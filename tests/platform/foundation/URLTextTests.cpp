/*
 * Tests the URLText helpers: hexadecimal digit values, percent-encoding of text as UTF-8 with a
 * caller-chosen set of ASCII characters kept beside the unreserved ones, and percent-decoding to
 * raw bytes, or to nothing when an escape is malformed. Each encoding case goes through
 * percentEncoded with an explicit keep set. When that set matches kQueryKeeps or kPathKeeps, the
 * case also goes through the queryComponent or pathSegment shortcut, which must give the same
 * bytes. A round-trip test ties both directions together over every ASCII code and some multi-byte
 * text.
 */
#include "platform/foundation/URLText.h"
#include "tests/support/QtPrinters.h"

#include <cctype>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>

namespace {

// The ASCII characters that the callers keep besides the unreserved ones.
constexpr QByteArrayView kQueryKeeps = "";
constexpr QByteArrayView kPathKeeps = "!$&'()*+,:;=";
constexpr QByteArrayView kShareLinkKeeps = "!$&'()*+,:;"; // the preset share link: as a path segment, "=" encoded

// Builds the array from the view's pointer and length, so embedded NUL bytes, as in "a\0b", are
// kept instead of ending the text.
QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

TEST(URLText, HexDigitValuesOfDigitsAndLettersOfEitherCaseOnly) {
    // Only ASCII 0-9, a-f and A-F count as digits; the code points beyond ASCII, and 0x130, whose
    // low byte is the code for '0', must all give -1.
    const std::pair<char32_t, int> cases[] = {
        {U'0', 0},       {U'9', 9},           {U'a', 10},  {U'f', 15},  {U'A', 10},      {U'F', 15},
        {U'c', 12},      {U'/', -1},          {U':', -1},  {U'@', -1},  {U'G', -1},      {U'`', -1},
        {U'g', -1},      {U' ', -1},          {U'x', -1},  {U'\0', -1}, {U'\uFF10', -1}, {U'\uFF21', -1},
        {U'\u0660', -1}, {U'\U0001D7CE', -1}, {0x130, -1}, // 0x30 plus a high bit
    };
    for (const auto& [character, value] : cases) {
        EXPECT_EQ(URLText::hexDigitValue(character), value) << std::hex << static_cast<unsigned>(character);
        // The QChar overload is checked only for code points that fit in one UTF-16 unit, so
        // U+1D7CE is skipped there.
        if (character <= 0xFFFF) {
            EXPECT_EQ(URLText::hexDigitValue(QChar(static_cast<char16_t>(character))), value);
        }
    }
    // A byte is read as itself, never sign-extended: bytes beyond ASCII are no digits.
    for (int byte = 0; byte < 256; ++byte) {
        // Where char is signed, casting bytes 128-255 to char makes them negative; matching the
        // char32_t result for the same unsigned value shows the char overload does not read them
        // as negative numbers.
        EXPECT_EQ(URLText::hexDigitValue(static_cast<char>(byte)), URLText::hexDigitValue(char32_t(byte))) << byte;
    }
}

TEST(URLText, PercentEncodingKeepsOnlyTheUnreservedAndTheCallersCharacters) {
    struct Case {
        QString text;
        QByteArrayView keeps;
        QByteArray encoded;
    };
    // Worked example: with no extra characters kept, "Ada & Co" turns each blank into %20 and "&"
    // into %26, giving "Ada%20%26%20Co"; a character beyond ASCII becomes one escape per UTF-8
    // byte, as in %C3%A4.
    const Case cases[] = {
        {"", kQueryKeeps, ""},
        {"AZaz09-._~", kQueryKeeps, "AZaz09-._~"},
        // A query name or value: reserved characters, blanks, "%" and "+" are all encoded.
        {"a+b&c=d e%f/g?h#i \"j\" \U0001F600 ~-._", kQueryKeeps,
         "a%2Bb%26c%3Dd%20e%25f%2Fg%3Fh%23i%20%22j%22%20%F0%9F%98%80%20~-._"},
        {"!$&'()*+,:;=@[]", kQueryKeeps, "%21%24%26%27%28%29%2A%2B%2C%3A%3B%3D%40%5B%5D"},
        {"Ada & Co", kQueryKeeps, "Ada%20%26%20Co"},
        {"https://pictures.example.org/a.png", kQueryKeeps, "https%3A%2F%2Fpictures.example.org%2Fa.png"},
        {QString::fromUtf8("\t\n\x7F", 3) + QChar(u'\0'), kQueryKeeps, "%09%0A%7F%00"},
        {QString::fromUtf8("K\xC3\xA4se"), kQueryKeeps, "K%C3%A4se"}, // UTF-8, upper-case digits
        // One path segment: the sub-delimiters and ":" stay, "/", "?", "#", "%", "@" and brackets do not.
        {"Status Updated:", kPathKeeps, "Status%20Updated:"},
        {"kelvaro/status #1?", kPathKeeps, "kelvaro%2Fstatus%20%231%3F"},
        {"k3y/with space%", kPathKeeps, "k3y%2Fwith%20space%25"},
        {"!$&'()*+,:;=@[]", kPathKeeps, "!$&'()*+,:;=%40%5B%5D"},
        // The share link: the same but "=".
        {"{\"name\":\"Available\",\"a\":[1]}", kShareLinkKeeps, "%7B%22name%22:%22Available%22,%22a%22:%5B1%5D%7D"},
        {"!$&'()*+,:;=", kShareLinkKeeps, "!$&'()*+,:;%3D"},
        {"In a [Meeting] \\ \U0001F464", kShareLinkKeeps, "In%20a%20%5BMeeting%5D%20%5C%20%F0%9F%91%A4"},
    };
    for (const Case& c : cases) {
        // The input text is printed on failure, so a failing case can be found among the others.
        EXPECT_EQ(URLText::percentEncoded(c.text, c.keeps), c.encoded) << c.text.toStdString();
        // The keep sets are compared by content; kShareLinkKeeps differs from kPathKeeps only by
        // "=", so it matches neither branch, and share-link cases are checked through
        // percentEncoded alone.
        if (c.keeps == kQueryKeeps) {
            EXPECT_EQ(URLText::queryComponent(c.text), c.encoded) << c.text.toStdString();
        } else if (c.keeps == kPathKeeps) {
            EXPECT_EQ(URLText::pathSegment(c.text), c.encoded) << c.text.toStdString();
        }
    }
}

TEST(URLText, PercentDecodingNamesEachEscapedByteAndRejectsMalformedEscapes) {
    // std::nullopt means the whole input is rejected even when earlier escapes were valid, as in
    // "ok%41 then %".
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {"", ""},
        {"plain-text_~.", "plain-text_~."},
        {"a+b", "a+b"}, // a plus sign is no blank
        {"%2B%2b", "++"},
        {"%20", " "},
        {"100%25", "100%"},
        {"meet%2520", "meet%20"}, // decoded once
        {"%7B%22name%22:%22x%22%7D", "{\"name\":\"x\"}"},
        {"K%c3%A4se", "K\xC3\xA4se"}, // either case
        {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
        {"K\xC3\xA4se \xF0\x9F\xA7\x80", "K\xC3\xA4se \xF0\x9F\xA7\x80"}, // raw UTF-8 stays as it is
        {"%FF%C3", "\xFF\xC3"},                                           // the bytes, UTF-8 or not
        {std::string_view("a%00b"), std::string_view("a\0b", 3)},
        {"&=?#/[]", "&=?#/[]"},
        // A "%" without two hexadecimal digits.
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"a%2", std::nullopt},
        {"%7B%7", std::nullopt},
        {"%zz", std::nullopt},
        {"%4g", std::nullopt},
        {"%g4", std::nullopt},
        {"%%41", std::nullopt},
        {"%%", std::nullopt},
        {"% 41", std::nullopt},
        {"%-1", std::nullopt},
        {"%0x1", std::nullopt},
        {"%\xC3\xA4", std::nullopt},
        {"ok%41 then %", std::nullopt},
    };
    for (const auto& [encoded, decoded] : cases) {
        // The expected bytes also go through bytes(), so the "a\0b" case keeps its length of 3.
        const std::optional<QByteArray> expected = decoded ? std::optional(bytes(*decoded)) : std::nullopt;
        EXPECT_EQ(URLText::percentDecoded(bytes(encoded)), expected) << encoded;
    }
}

TEST(URLText, EncodedTextIsPrintableAsciiAndDecodesToItsUtf8) {
    QString text;
    // Every ASCII code, NUL and the control characters included, so that each encoding decision
    // for ASCII is exercised.
    for (char16_t c = 0; c < 0x80; ++c) {
        text += QChar(c);
    }
    // Text that looks like an escape or a plus sign must be encoded itself: "%41" becomes "%2541",
    // because no keep set holds "%", and so decodes back to "%41" and not to "A".
    text += QString::fromUtf8("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x93\x86 %zz %41 +");
    for (const QByteArrayView keeps : {kQueryKeeps, kPathKeeps, kShareLinkKeeps}) {
        const QByteArray encoded = URLText::percentEncoded(text, keeps);
        // Decoding the encoded text must give exactly the UTF-8 of the original, for each keep
        // set.
        EXPECT_EQ(URLText::percentDecoded(encoded), text.toUtf8()) << keeps.toByteArray().toStdString();
        for (const char c : encoded) {
            // "%" is allowed only because it leads each escape; any other byte outside the
            // unreserved set must come from the caller's keep set.
            const bool unreserved = std::isalnum(static_cast<unsigned char>(c)) || QByteArrayView("-._~%").contains(c);
            EXPECT_TRUE(unreserved || keeps.contains(c)) << c;
        }
    }
}
