/*
 * Tests the parsing side of custom URL requests. readHexColor turns leading hexadecimal text into
 * red, green and blue. CustomURLRequest::updateQueries fills optional fields from query items.
 * parseRequestURL splits a URL into an optional host and optional query items, or gives nothing
 * for text that is not a valid URL. The helper channels flattens a colour into a comparable tuple
 * so the tables of expectations stay short.
 */
#include "url_requests/CustomURLRequest.h"

#include <gtest/gtest.h>

namespace {

// Gives nullopt when readHexColor finds no digit, so EXPECT_EQ can compare whole rows, absent
// colours included.
std::optional<std::tuple<qint64, qint64, qint64>> channels(const QString& text) {
    if (const auto color = readHexColor(text)) {
        return std::tuple{color->red, color->green, color->blue};
    }
    return std::nullopt;
}

using Channels = std::optional<std::tuple<qint64, qint64, qint64>>;

} // namespace

TEST(HexColor, ReadsTheLeadingHexadecimalNumberIntoItsLow24Bits) {
    // Each row reduces the number to its low 24 bits. 19ff00 gives red 0x19 = 25, green 0xff = 255
    // and blue 0. FFF is 0x000FFF, so red 0, green 0x0F = 15 and blue 0xFF = 255. A value past 64
    // bits saturates to all ones, whose low 24 bits give 255 in each channel.
    const std::pair<QString, Channels> cases[] = {
        {"FFCC00", std::tuple{255, 204, 0}},
        {"0xffcc00", std::tuple{255, 204, 0}},
        {"0X00ff00", std::tuple{0, 255, 0}},
        {"00FF00", std::tuple{0, 255, 0}},
        {"19ff00", std::tuple{25, 255, 0}},
        {"FFF", std::tuple{0, 15, 255}},    // short forms are not expanded
        {"1FF0000", std::tuple{255, 0, 0}}, // only the low 24 bits count
        {"1FFCC00", std::tuple{255, 204, 0}},
        {"FFFFFFFFFFFFFFFF", std::tuple{255, 255, 255}},
        {"10000000000000000", std::tuple{255, 255, 255}}, // beyond 64 bits: all bits set
        {"FFFFFFFFFFFFFFFFF", std::tuple{255, 255, 255}},
        {"00000000000000000000ff", std::tuple{0, 0, 255}}, // leading zeros do not overflow
        {" \t\n19ff00", std::tuple{25, 255, 0}},           // leading white space is skipped
        {"FF0000 and the rest", std::tuple{255, 0, 0}},
        {"ff00zz", std::tuple{0, 0xff, 0}},
        {"#FF0000", std::tuple{255, 0, 0}}, // one leading number sign is accepted
        {"0", std::tuple{0, 0, 0}},
        {"0x", std::tuple{0, 0, 0}}, // the 0 is a digit
        {"0xZZ", std::tuple{0, 0, 0}},
        // No hexadecimal digit: no colour at all.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"zz", std::nullopt},
        {"##FF0000", std::nullopt},
        {"# FF0000", std::nullopt},
        {"-FF", std::nullopt},
        {"x12", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(channels(text), expected) << '"' << text.toStdString() << '"';
    }
}

TEST(CustomURLRequest, QueryItemsFillTheFieldsInUrlOrder) {
    struct Case {
        QList<URLText::QueryItem> items;
        std::optional<QString> name, color, emoji;
        std::optional<bool> save, noweb;
    };
    // A name given twice keeps its last value, and a name without a value clears the field again.
    // Save and noweb become true from their mere presence, whatever their value.
    const Case cases[] = {
        {{{"name", "Meeting"}}, "Meeting", {}, {}, {}, {}},
        {{{"n", "Meeting"}, {"c", "FFCC00"}, {"e", "x"}}, "Meeting", "FFCC00", "x", {}, {}},
        {{{"name", "A"}, {"n", "B"}}, "B", {}, {}, {}, {}},            // later replaces earlier
        {{{"name", "A"}, {"name", std::nullopt}}, {}, {}, {}, {}, {}}, // no "=": absent
        {{{"name", ""}}, "", {}, {}, {}, {}},                          // empty value: empty text
        {{{"color", "FF0000"}, {"c", "00FF00"}}, {}, "00FF00", {}, {}, {}},
        {{{"emoji", "a"}, {"e", std::nullopt}}, {}, {}, {}, {}, {}},
        {{{"Name", "A"}, {"NAME", "B"}, {"none", "C"}, {"", "D"}}, {}, {}, {}, {}, {}}, // case-sensitive names
        {{{"save", "false"}}, {}, {}, {}, true, {}}, // the value of save is never read
        {{{"save", "0"}, {"noweb", std::nullopt}}, {}, {}, {}, true, true},
        {{{"noweb", "no"}}, {}, {}, {}, {}, true},
        {{{"name", "a+b"}}, "a+b", {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // The host is set here and checked after updateQueries, showing that the query items touch
        // only the option fields.
        CustomURLRequest request(ArgumentType::update);
        request.updateQueries(c.items);
        SCOPED_TRACE(c.items.isEmpty() ? std::string() : c.items.first().name.toStdString());
        EXPECT_EQ(request.host(), ArgumentType::update);
        EXPECT_EQ(request.name(), c.name);
        EXPECT_EQ(request.color(), c.color);
        EXPECT_EQ(request.emoji(), c.emoji);
        EXPECT_EQ(request.save(), c.save);
        EXPECT_EQ(request.noweb(), c.noweb);
    }
}

TEST(RequestURL, SplitsAWellFormedUrlIntoHostAndQueryItems) {
    struct Case {
        QString url;
        std::optional<QString> host;
        std::optional<QList<std::pair<QString, std::optional<QString>>>> items;
    };
    using Items = QList<std::pair<QString, std::optional<QString>>>;
    // The expected host is nullopt when the URL has no authority, and the items are nullopt when
    // there is no question mark, while a bare question mark gives an empty list. Plus signs stay
    // as they are and percent escapes are decoded once, so %2520 becomes %20.
    const Case cases[] = {
        {"kelvaro://preset?name=Meeting", "preset", Items{{"name", "Meeting"}}},
        {"kelvaro://Preset", "Preset", std::nullopt}, // the host keeps its case
        {"kelvaro://PRESET?name=a", "PRESET", Items{{"name", "a"}}},
        {"kelvaro://--help", "--help", std::nullopt},
        {"kelvaro://-h?", "-h", Items{}},
        {"kelvaro://pre%73et", "preset", std::nullopt}, // the host is percent-decoded
        {"kelvaro://user@p:8080/some/path?n=x#fragment", "p", Items{{"n", "x"}}},
        {"kelvaro://p?c=#FF0000", "p", Items{{"c", ""}}}, // an unencoded "#" starts the fragment
        {"kelvaro://p?c=%23FF0000", "p", Items{{"c", "#FF0000"}}},
        {"kelvaro://p?n=meet%2520&save&e=", "p", Items{{"n", "meet%20"}, {"save", std::nullopt}, {"e", ""}}},
        {"kelvaro://p?n=a+b&n=%F0%9F%93%86", "p", Items{{"n", "a+b"}, {"n", "\U0001F4C6"}}},
        {"kelvaro://p?e=\U0001F4C6", "p", Items{{"e", "\U0001F4C6"}}}, // non-ASCII taken as its encoding
        {"kelvaro://sharedPreset/%7B%22name%22%7D", "sharedPreset", std::nullopt},
        {"kelvaro://[::1]:80?n=x", "[::1]", Items{{"n", "x"}}},
        {"kelvaro:preset?name=x", std::nullopt, Items{{"name", "x"}}}, // no authority, no host
        {"kelvaro:///preset", "", std::nullopt},
        {"preset?name=x", std::nullopt, Items{{"name", "x"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const auto parts = parseRequestURL(c.url);
        ASSERT_TRUE(parts);
        EXPECT_EQ(parts->host, c.host);
        // Presence is compared before contents, so a missing list and an empty one are told apart.
        ASSERT_EQ(parts->queryItems.has_value(), c.items.has_value());
        if (c.items) {
            Items items;
            // Each QueryItem is copied into a plain pair because the expected table is written as
            // pairs.
            for (const URLText::QueryItem& item : *parts->queryItems) {
                items.append({item.name, item.value});
            }
            EXPECT_EQ(items, *c.items);
        }
    }
}

TEST(RequestURL, TextThatIsNoUrlGivesNothing) {
    // Each text has one of these: a raw space, a bad or cut-off percent escape, a character not
    // allowed unencoded, a bad port, a second fragment sign, an unclosed bracket or a quote or
    // backslash. Each must make parseRequestURL return nothing rather than a partial result.
    for (const QString url : {"kelvaro://update?name=In Meeting", "kelvaro://p?n=a%zz", "kelvaro://p?n=a%2",
                              "kelvaro://p?n=a|b", "kelvaro://p?n=<x>", "kelvaro://p:80x?n=a", "kelvaro://p#a#b",
                              "kelvaro://p?n=[x]", "kelvaro://[::1?n=x", "kelvaro://p\"?n=a", "kelvaro://p\\q"}) {
        EXPECT_FALSE(parseRequestURL(url)) << url.toStdString();
    }
}
