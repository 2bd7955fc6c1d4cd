/*
 * Tests the XML property-list reader and writer and the PlistValue and PlistDict types they use.
 * fromXml returns a value, or nullopt with a message in the optional error string, and toXml
 * returns the text or nullopt with a message, so most tests round-trip values or compare exact
 * bytes. The cases cover a fixture read and rewritten unchanged, the writer's tab-indented layout
 * and number spellings, the full signed and unsigned integer ranges, exact reals, XML text rules,
 * and refusal of malformed, deeply nested, entity-declaring and truncated input. PlistDict keeps
 * insertion order while its equality ignores it.
 */
#include "platform/foundation/PropertyList.h"

#include <QFile>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The path joins the compile-time test-data directory literal with the name; EXPECT is used
// instead of ASSERT because ASSERT can only return from a void function, so a missing file yields
// empty bytes that the caller's parse then rejects.
QByteArray readFixture(const char* name) {
    QFile file(QStringLiteral(KELVARO_TEST_DATA "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The exact prologue the writer emits, used to build expected output and inputs that carry the
// platform's DOCTYPE.
const QByteArray kHeader = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\">\n";

// Writes then reads the value; a write failure is reported with the writer's message and returns
// nullopt, which the callers' ASSERT_TRUE stops on.
std::optional<PlistValue> roundTrip(const PlistValue& value) {
    QString error;
    const std::optional<QByteArray> xml = PropertyList::toXml(value, &error);
    EXPECT_TRUE(xml) << error.toStdString();
    return xml ? PropertyList::fromXml(*xml) : std::nullopt;
}

} // namespace

TEST(PropertyList, ReadsAFileWrittenOnMacOS) {
    QString error;
    const auto value = PropertyList::fromXml(readFixture("macos-defaults.plist"), &error);
    ASSERT_TRUE(value) << error.toStdString();
    const PlistDict* dict = value->asDict();
    ASSERT_NE(dict, nullptr);
    // Keys come back in file order, not sorted, so the dictionary keeps the order it was read in.
    EXPECT_EQ(dict->keys(), (QStringList{"BrightnessKey", "HookURLKey", "OnboardingComplete", "AutoStartAtLoginKey",
                                         "HookFormatKey", "offHotKeyKey", "Offset", "RecentUsedEmojiCharactersKey",
                                         "Ratio", "Whole", "Picture", "Installed"}));
    // The expected value is 0.7f widened to double, not 0.7, so the reader must return exactly the
    // double that the single-precision value widens to.
    EXPECT_EQ(dict->value("BrightnessKey")->asReal(), static_cast<double>(0.7f));
    EXPECT_EQ(dict->value("HookURLKey")->asString(), QStringLiteral("https://example.com/hook?a=1&b=<2>"));
    EXPECT_EQ(dict->value("OnboardingComplete")->asBool(), true);
    EXPECT_EQ(dict->value("AutoStartAtLoginKey")->asBool(), false);
    EXPECT_EQ(dict->value("HookFormatKey")->asInt64(), 1);

    const PlistDict* hotKey = dict->value("offHotKeyKey")->asDict();
    ASSERT_NE(hotKey, nullptr);
    EXPECT_EQ(hotKey->value("keyCode")->asUInt64(), 31u);
    // The largest unsigned value has no signed view, so asInt64 gives an empty optional, which the
    // next line expects.
    EXPECT_EQ(hotKey->value("modifierFlags")->asUInt64(), std::numeric_limits<quint64>::max());
    EXPECT_FALSE(hotKey->value("modifierFlags")->asInt64());
    EXPECT_EQ(dict->value("Offset")->asInt64(), std::numeric_limits<qint64>::min());

    const PlistArray* recent = dict->value("RecentUsedEmojiCharactersKey")->asArray();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->size(), 4u);
    EXPECT_EQ((*recent)[0].asString(), QString::fromUtf8("\xF0\x9F\x91\xA4"));
    // An empty string element reads as a null QString, the same form later tests require for every
    // way of writing empty text.
    EXPECT_EQ((*recent)[1].asString(), QString());
    EXPECT_EQ((*recent)[2], PlistValue(PlistArray{}));
    EXPECT_EQ((*recent)[3], PlistValue(PlistDict{}));

    EXPECT_EQ(dict->value("Ratio")->asReal(), 0.1);
    EXPECT_EQ(dict->value("Whole")->asReal(), 100.0);
    EXPECT_EQ(dict->value("Picture")->asData(), QByteArray::fromHex("00010203ff"));
    // Dates read back as UTC date-times.
    EXPECT_EQ(dict->value("Installed")->asDate(), QDateTime(QDate(2024, 3, 1), QTime(12, 30), QTimeZone::utc()));
}

TEST(PropertyList, WritesAMacOSFileBackByteForByte) {
    const QByteArray original = readFixture("macos-defaults.plist");
    const auto value = PropertyList::fromXml(original);
    ASSERT_TRUE(value);
    // The rewrite must match the file byte for byte, key order, indentation and number spellings
    // included; value() throws if writing failed, which fails the test.
    EXPECT_EQ(PropertyList::toXml(*value).value().toStdString(), original.toStdString());
}

TEST(PropertyList, WritesThePlatformLayout) {
    // The preset covers escaping of &, " and <, booleans as empty elements, empty containers as
    // self-closing elements and a null string as an empty string element.
    PlistDict preset{{"name", QStringLiteral("Tom & \"Jerry\" <3")},
                     {"on", PlistValue::boolean(true)},
                     {"off", PlistValue::boolean(false)},
                     {"empty", PlistDict{}},
                     {"none", PlistArray{}},
                     {"text", QString()}};
    const PlistArray root{PlistValue(preset), PlistValue::integer(-3)};
    // Each nesting level adds one tab, the root element gets none, and the document ends with a
    // newline after </plist>.
    const QByteArray expected = kHeader + "<array>\n"
                                          "\t<dict>\n"
                                          "\t\t<key>name</key>\n"
                                          "\t\t<string>Tom &amp; &quot;Jerry&quot; &lt;3</string>\n"
                                          "\t\t<key>on</key>\n"
                                          "\t\t<true/>\n"
                                          "\t\t<key>off</key>\n"
                                          "\t\t<false/>\n"
                                          "\t\t<key>empty</key>\n"
                                          "\t\t<dict/>\n"
                                          "\t\t<key>none</key>\n"
                                          "\t\t<array/>\n"
                                          "\t\t<key>text</key>\n"
                                          "\t\t<string></string>\n"
                                          "\t</dict>\n"
                                          "\t<integer>-3</integer>\n"
                                          "</array>\n"
                                          "</plist>\n";
    EXPECT_EQ(PropertyList::toXml(root).value().toStdString(), expected.toStdString());
    EXPECT_EQ(PropertyList::toXml(PlistDict{}).value().toStdString(), (kHeader + "<dict/>\n</plist>\n").toStdString());
}

TEST(PropertyList, IntegersKeepTheirWholeRange) {
    struct Case {
        PlistValue value;
        const char* text;
    };
    // The cases span the signed range and the unsigned values above the signed maximum, each with
    // its expected decimal text.
    const Case cases[] = {
        {PlistValue::integer(0), "0"},
        {PlistValue::integer(-1), "-1"},
        {PlistValue::integer(std::numeric_limits<qint64>::min()), "-9223372036854775808"},
        {PlistValue::integer(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {PlistValue::unsignedInteger(9223372036854775808ull), "9223372036854775808"},
        {PlistValue::unsignedInteger(std::numeric_limits<quint64>::max()), "18446744073709551615"},
    };
    for (const auto& c : cases) {
        const QByteArray xml = PropertyList::toXml(c.value).value();
        EXPECT_FALSE(xml.contains("\t<integer>")) << "the top-level value is not indented";
        EXPECT_TRUE(xml.contains(QByteArray("<integer>") + c.text + "</integer>\n</plist>")) << c.text;
        EXPECT_EQ(PropertyList::fromXml(xml), c.value) << c.text;
    }
    // Signed and unsigned views of the same number agree.
    EXPECT_EQ(PlistValue::integer(5), PlistValue::unsignedInteger(5));
    // A negative value has no unsigned view and the unsigned maximum has no signed one, so both
    // conversions give nullopt.
    EXPECT_EQ(PlistValue::integer(-1).asUInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::unsignedInteger(std::numeric_limits<quint64>::max()).asInt64(), std::nullopt);
}

TEST(PropertyList, RealsReadBackExactly) {
    // Denormal, largest finite and infinite values are included; the exact comparison below
    // requires the writer to emit enough digits for each to read back as the same double.
    const double values[] = {0.1,
                             25.0 / 255.0,
                             1.0 / 3.0,
                             100.0,
                             -0.5,
                             1e-300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (const double value : values) {
        const auto back = roundTrip(PlistValue::real(value));
        ASSERT_TRUE(back) << value;
        EXPECT_EQ(back->asReal(), value) << value;
    }
    // NaN never equals itself, so it is checked with isnan instead of the loop's equality.
    const auto nan = roundTrip(PlistValue::real(std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan->asReal()));
    // The platform's own spellings.
    EXPECT_TRUE(PropertyList::toXml(PlistValue::real(0.1)).value().contains("<real>0.10000000000000001</real>"));
    EXPECT_TRUE(PropertyList::toXml(PlistValue::real(100.0)).value().contains("<real>100</real>"));
    EXPECT_TRUE(PropertyList::toXml(PlistValue::real(-std::numeric_limits<double>::infinity()))
                    .value()
                    .contains("<real>-infinity</real>"));
}

TEST(PropertyList, StringsSurviveMarkupAndWhiteSpace) {
    // Raw carriage returns read back as line feeds and a raw "]]>" in text is refused, as the
    // tricky-input test shows, so these round trips pass only if the writer escapes both; leading
    // and trailing spaces must survive too.
    const QString values[] = {
        QStringLiteral("<dict>&amp;\"'"),
        QStringLiteral("  padded  "),
        QStringLiteral("line\r\nbreak\rcarriage"),
        QStringLiteral("tab\there"),
        QString::fromUtf8("\xF0\x9F\x93\x86 Kalender \xC3\xA4"),
        QStringLiteral("]]>"),
    };
    for (const QString& value : values) {
        // Each text serves as both key and value, so key writing is checked as well.
        const auto back = roundTrip(PlistDict{{value, value}});
        ASSERT_TRUE(back) << value.toStdString();
        EXPECT_EQ(back->asDict()->keys(), QStringList{value});
        EXPECT_EQ(back->asDict()->value(value)->asString(), value);
    }
}

TEST(PropertyList, RefusesToWriteCharactersXmlCannotCarry) {
    // A bell control character, a NUL and a lone high surrogate; toXml must refuse each with a
    // message, in a string value and in a dictionary key alike.
    for (const QString& bad : {QStringLiteral("bell\a"), QString(QChar(0)), QString(QChar(0xD800))}) {
        QString error;
        EXPECT_FALSE(PropertyList::toXml(PlistArray{PlistValue(bad)}, &error).has_value());
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(PropertyList::toXml(PlistDict{{bad, PlistValue::integer(1)}}).has_value());
    }
}

TEST(PropertyList, MalformedInputIsAnErrorNotAValue) {
    // The inputs cover empty and non-XML text, a key without a value, a value in place of a key,
    // an unclosed array, a missing or doubled root value, bad integer text, one past each end of
    // the integer range, bad real, boolean, data and date contents, an unknown tag, stray text, an
    // element inside a string and a second root.
    const char* inputs[] = {
        "",
        "not xml at all",
        "<plist version=\"1.0\"><dict><key>a</key></dict></plist>",
        "<plist version=\"1.0\"><dict><string>a</string><string>b</string></dict></plist>",
        "<plist version=\"1.0\"><array><string>a</string></plist>",
        "<plist version=\"1.0\"></plist>",
        "<plist version=\"1.0\"><string>a</string><string>b</string></plist>",
        "<plist version=\"1.0\"><integer>12a</integer></plist>",
        "<plist version=\"1.0\"><integer>18446744073709551616</integer></plist>",
        "<plist version=\"1.0\"><integer>-9223372036854775809</integer></plist>",
        "<plist version=\"1.0\"><integer></integer></plist>",
        "<plist version=\"1.0\"><real>one</real></plist>",
        "<plist version=\"1.0\"><true>yes</true></plist>",
        "<plist version=\"1.0\"><data>@@@</data></plist>",
        "<plist version=\"1.0\"><date>yesterday</date></plist>",
        "<plist version=\"1.0\"><set/></plist>",
        "<plist version=\"1.0\"><array>text<true/></array></plist>",
        "<plist version=\"1.0\"><string>a<b/></string></plist>",
        "<plist version=\"1.0\"><true/></plist><plist/>",
    };
    for (const char* input : inputs) {
        QString error;
        // Every refusal must also fill the error string, so a caller can tell why.
        EXPECT_FALSE(PropertyList::fromXml(QByteArray(input), &error)) << input;
        EXPECT_FALSE(error.isEmpty()) << input;
    }
}

TEST(PropertyList, AcceptsTheLenientFormsThePlatformReads) {
    // Spaces around the number and a hexadecimal prefix are accepted, as is a plist element with
    // no version attribute.
    EXPECT_EQ(PropertyList::fromXml("<plist><integer> 0x1A012A </integer></plist>"), PlistValue::integer(0x1A012A));
    EXPECT_EQ(PropertyList::fromXml("<plist><integer>+7</integer></plist>"), PlistValue::integer(7));
    EXPECT_EQ(PropertyList::fromXml("<plist><real>2</real></plist>"), PlistValue::real(2.0));
    EXPECT_EQ(PropertyList::fromXml("<plist><string><![CDATA[<raw>]]></string></plist>"),
              PlistValue(QStringLiteral("<raw>")));
    // A bare value without the <plist> wrapper.
    EXPECT_EQ(PropertyList::fromXml("<array><false/></array>"), PlistValue(PlistArray{PlistValue::boolean(false)}));
    // A later duplicate key replaces the earlier value.
    const auto dict = PropertyList::fromXml("<dict><key>a</key><integer>1</integer><key>a</key><integer>2</integer>"
                                            "</dict>");
    ASSERT_TRUE(dict);
    EXPECT_EQ(*dict, PlistValue(PlistDict{{"a", PlistValue::integer(2)}}));
}

TEST(PropertyList, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // A hundred thousand nested arrays; whatever depth the reader allows, it must return an error
    // instead of crashing.
    const int depth = 100000;
    const QByteArray xml =
        "<plist>" + QByteArray("<array>").repeated(depth) + QByteArray("</array>").repeated(depth) + "</plist>";
    QString error;
    EXPECT_FALSE(PropertyList::fromXml(xml, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PropertyList, DocumentsThatDeclareEntitiesAreRefused) {
    // Ten levels of ten-fold entities would expand to 10^10 characters.
    QByteArray deep = "<!DOCTYPE plist [<!ENTITY e0 \"xxxxxxxxxx\">";
    for (int level = 1; level < 10; ++level) {
        deep += "<!ENTITY e" + QByteArray::number(level) + " \"" +
                QByteArray("&e" + QByteArray::number(level - 1) + ";").repeated(10) + "\">";
    }
    deep += "]><plist><string>&e9;</string></plist>";
    // Each entity stays within the reader's own limit per entity, but 10,000 uses of one of 4,000
    // characters make 40 million from a file of 34 KB.
    const QByteArray wide = "<!DOCTYPE plist [<!ENTITY a \"" + QByteArray("x").repeated(4000) +
                            "\">]><plist><dict><key>k</key><string>" + QByteArray("&a;").repeated(10000) +
                            "</string></dict></plist>";
    // Refusal depends on any declaration in the internal subset, not on how far it would expand:
    // even a small entity, one never used and an attribute-list declaration are refused with the
    // same phrase.
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"deep", deep},
        {"wide", wide},
        {"small", "<!DOCTYPE plist [<!ENTITY n \"Kelvaro\">]><plist><string>&n;</string></plist>"},
        {"unused", kHeader.left(kHeader.indexOf("<!DOCTYPE")) +
                       "<!DOCTYPE plist [<!ENTITY n \"Kelvaro\">]><plist><string>Kelvaro</string></plist>"},
        {"in a key", "<!DOCTYPE plist [<!ENTITY n \"Kelvaro\">]><plist><dict><key>&n;</key><true/></dict></plist>"},
        // Declared attributes would be added to every element.
        {"attributes", "<!DOCTYPE plist [<!ATTLIST string a CDATA \"x\">]><plist><string>k</string></plist>"},
    };
    for (const auto& c : cases) {
        QString error;
        // Each case must give nullopt and an error carrying that fixed phrase, so a refusal for
        // some other reason does not pass.
        EXPECT_EQ(PropertyList::fromXml(c.xml, &error), std::nullopt) << c.name;
        EXPECT_TRUE(error.contains("a property list declares no entities")) << c.name << ": " << error.toStdString();
    }
    // The platform's own DOCTYPE, the predefined entities and character references are read as before.
    EXPECT_EQ(PropertyList::fromXml(kHeader + "<string>&lt;&amp;&gt;&#13;&#x4B;</string></plist>"),
              PlistValue(QStringLiteral("<&>\rK")));
}

TEST(PropertyList, ManyKeysAreReadInTheirOrder) {
    // A dictionary of 200,000 keys (a 9 MB file, within the size that is read at all). Reading it
    // is not a timed matter, but inserting each key by a search through those before it takes
    // minutes, past the time this test is given.
    constexpr int count = 200000;
    QByteArray xml = kHeader + "<dict>\n";
    // Reserves about 48 bytes per entry up front so building the large input does not reallocate
    // at each append.
    xml.reserve(count * 48);
    for (int index = 0; index < count; ++index) {
        const QByteArray number = QByteArray::number(index);
        xml.append("\t<key>key-").append(number).append("</key>\n\t<integer>").append(number).append("</integer>\n");
    }
    // A key written twice keeps its first place and takes its last value, as before.
    xml += "\t<key>key-7</key>\n\t<string>again</string>\n</dict>\n</plist>\n";

    QString error;
    const std::optional<PlistValue> value = PropertyList::fromXml(xml, &error);
    ASSERT_TRUE(value) << error.toStdString();
    ASSERT_TRUE(value->isDict());
    const PlistDict& dict = *value->asDict();
    ASSERT_EQ(dict.size(), count);
    int misplaced = 0;
    for (int index = 0; index < count; ++index) {
        const QString key = QLatin1String("key-") + QString::number(index);
        const PlistValue* stored = dict.value(key);
        // A bool adds 0 or 1, so misplaced counts entries whose position in entries(), presence or
        // integer value is wrong; key-7 skips the value check because its later duplicate replaced
        // it with a string.
        misplaced += dict.entries()[static_cast<std::size_t>(index)].first != key || stored == nullptr ||
                     (index != 7 && stored->asInt64() != index);
    }
    EXPECT_EQ(misplaced, 0);
    EXPECT_EQ(dict.value("key-7")->asString(), QStringLiteral("again"));
    // Indices run from 0 to 199,999, so this key was never written.
    EXPECT_FALSE(dict.contains("key-200000"));
}

TEST(PropertyList, TrickyInputsReadAsXmlReadsThem) {
    // A sentinel for cases that must fail; no accepted case expects this string.
    const PlistValue refused = PlistValue(QStringLiteral("(refused)"));
    const auto string = [](const char* utf8) { return PlistValue(QString::fromUtf8(utf8)); };
    // Accepted cases show the XML rules the reader follows: predefined entities and character
    // references decoded, raw CR and CRLF turned into LF while referenced ones stay, comments and
    // processing instructions dropped even inside text, attributes ignored, a declared single-byte
    // encoding decoded, a byte-order mark skipped before the declaration but kept inside text. In
    // the CDATA case the section ends at the first "]]>", so the two brackets before it stay,
    // giving "x<&>]]y". Refused cases break XML well-formedness or use an unknown tag.
    const struct {
        const char* name;
        QByteArray xml;
        PlistValue expected;
    } cases[] = {
        {"predefined entities", "<plist><string>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos;</string></plist>",
         string("<a> & \"b\" 'c'")},
        {"character references", "<plist><string>&#75;&#x4b;&#x1F600;&#xe9;</string></plist>",
         string("KK\xF0\x9F\x98\x80\xC3\xA9")},
        {"a carriage return kept by reference", "<plist><string>a&#13;&#10;b&#9;</string></plist>", string("a\r\nb\t")},
        {"raw line ends read as line feeds", "<plist><string>a\r\nb\rc\n</string></plist>", string("a\nb\nc\n")},
        {"CDATA", "<plist><string>x<![CDATA[<&>]]]]>y</string></plist>", string("x<&>]]y")},
        {"line ends in CDATA", "<plist><string><![CDATA[a\r\nb]]></string></plist>", string("a\nb")},
        {"comments everywhere",
         "<!-- a --><plist><!-- b --><dict><!-- c --><key>k<!-- d --></key><!-- e --><string>v<!--f-->w</string>"
         "</dict><!-- g --></plist><!-- h -->",
         PlistValue(PlistDict{{"k", string("vw")}})},
        {"white space in tags and between elements",
         "\xEF\xBB\xBF<?xml version='1.0' encoding='utf-8' standalone='yes' ?>\r\n<plist version = \"1.0\" >\r\n"
         "\t<array >\r\n<true />\t<false></false> <true>\n</true></array ></plist >\r\n",
         PlistValue(PlistArray{PlistValue::boolean(true), PlistValue::boolean(false), PlistValue::boolean(true)})},
        {"white space and byte-order marks kept in text", "<plist><string>\xEF\xBB\xBF text\t</string></plist>",
         PlistValue(QChar(0xFEFF) + QStringLiteral(" text\t"))},
        {"a key empty or empty-element", "<dict><key/><integer>1</integer><key></key><integer>2</integer></dict>",
         PlistValue(PlistDict{{QString(), PlistValue::integer(2)}})},
        {"attributes are passed over", "<plist a='1' b=\"&amp;\"><string c='x'>s</string></plist>", string("s")},
        {"another encoding declared",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><plist><string>caf\xE9</string></plist>",
         string("caf\xC3\xA9")},
        {"a processing instruction in text", "<plist><string>a<?note x?>b</string></plist>", string("ab")},
        {"an unknown tag", "<plist><dictionary/></plist>", refused},
        {"an unknown tag inside a dictionary", "<plist><dict><key>k</key><set/></dict></plist>", refused},
        {"an element inside text", "<plist><string>a<b>c</b></string></plist>", refused},
        {"a mismatched end tag", "<plist><array></dict></plist>", refused},
        {"an undeclared entity", "<plist><string>&nbsp;</string></plist>", refused},
        {"an ampersand alone", "<plist><string>a & b</string></plist>", refused},
        {"a reference to no character", "<plist><string>&#0;</string></plist>", refused},
        {"a reference out of range", "<plist><string>&#x110000;</string></plist>", refused},
        {"a reference in capitals", "<plist><string>&#X41;</string></plist>", refused},
        {"a raw control character", "<plist><string>a\x01</string></plist>", refused},
        {"bytes that are not UTF-8", "<plist><string>\xC3\x28</string></plist>", refused},
        {"an encoded surrogate", "<plist><string>\xED\xA0\x80</string></plist>", refused},
        {"an overlong encoding", "<plist><string>\xC0\xBC</string></plist>", refused},
        {"]]> in text", "<plist><string>a]]>b</string></plist>", refused},
        {"-- inside a comment", "<plist><!-- a -- b --><true/></plist>", refused},
        {"an unfinished comment", "<plist><true/></plist><!-- a", refused},
        {"an unfinished CDATA section", "<plist><string><![CDATA[a</string></plist>", refused},
        {"the XML declaration not first", " <?xml version=\"1.0\"?><plist><true/></plist>", refused},
        {"another XML version", "<?xml version=\"1.1\"?><plist><true/></plist>", refused},
        {"a repeated attribute", "<plist a='1' a='2'><true/></plist>", refused},
        {"attributes without space", "<plist a='1'b='2'><true/></plist>", refused},
        {"\"<\" in an attribute", "<plist a='<'><true/></plist>", refused},
        {"text beside a value", "<plist>x<true/></plist>", refused},
        {"a second root", "<plist><true/></plist><plist/>", refused},
        {"text after the root", "<plist><true/></plist>x", refused},
        {"an empty plist element", "<plist/>", refused},
    };
    for (const auto& c : cases) {
        QString error;
        const std::optional<PlistValue> value = PropertyList::fromXml(c.xml, &error);
        // Equality with the sentinel picks the branch, since no accepted case expects that string.
        if (c.expected == refused) {
            EXPECT_EQ(value, std::nullopt) << c.name;
            EXPECT_FALSE(error.isEmpty()) << c.name;
        } else {
            EXPECT_EQ(value, c.expected) << c.name << ": " << error.toStdString();
        }
    }
    // Empty text reads as a null string, whichever way it is written.
    for (const char* xml :
         {"<string/>", "<string></string>", "<string><!-- --></string>", "<string><![CDATA[]]></string>"}) {
        // Whether written self-closed, empty, holding only a comment or an empty CDATA section,
        // the text must read as a null QString, not merely an empty one.
        const std::optional<PlistValue> value = PropertyList::fromXml(xml);
        ASSERT_TRUE(value && value->isString()) << xml;
        EXPECT_TRUE(value->asString()->isNull()) << xml;
    }
}

TEST(PropertyList, EveryTruncatedDocumentIsRefused) {
    const QByteArray xml =
        kHeader + "<dict>\n\t<key>name</key>\n\t<string>Caf\xC3\xA9 &amp; \xF0\x9F\x93\x9E</string>\n"
                  "\t<key>list</key>\n\t<array>\n\t\t<integer>-7</integer>\n\t\t<real>2.5</real>\n"
                  "\t\t<data>AAEC</data>\n\t\t<date>2024-02-29T12:00:00Z</date>\n\t\t<true/>\n\t</array>\n"
                  "\t<!-- note -->\n\t<key>text</key>\n\t<string><![CDATA[<x>]]></string>\n</dict>\n</plist>\n";
    // The whole document, mixing multi-byte characters, an entity, a comment, CDATA and every
    // scalar kind, must read before its prefixes are tried.
    const std::optional<PlistValue> whole = PropertyList::fromXml(xml);
    ASSERT_TRUE(whole && whole->isDict());
    EXPECT_EQ(whole->asDict()->value("name")->asString(), QString::fromUtf8("Caf\xC3\xA9 & \xF0\x9F\x93\x9E"));
    EXPECT_EQ(whole->asDict()->value("list")->asArray()->size(), 5u);
    // Cut anywhere before the end of </plist> (within a character, a name, a reference), it is no property list.
    const qsizetype end = xml.lastIndexOf("</plist>") + qsizetype(strlen("</plist>"));
    // end stops just after </plist>, so the final newline is excluded; every prefix from zero
    // bytes to one short of end must fail.
    int accepted = 0;
    for (qsizetype length = 0; length < end; ++length) {
        QString error;
        // A prefix counts as accepted if it parses or if it fails without a message.
        if (PropertyList::fromXml(xml.left(length), &error) || error.isEmpty()) {
            ADD_FAILURE() << "accepted when cut to " << length << " bytes";
            ++accepted;
        }
    }
    EXPECT_EQ(accepted, 0);
}

TEST(PlistDict, KeysAreFoundAsTheDictionaryGrowsAndShrinks) {
    // Few keys and many are kept differently; each key stays findable, in its place, throughout.
    PlistDict dict;
    QStringList expected;
    // ASSERT inside the lambda returns only from the lambda, so a failure ends that check, not the
    // whole test.
    const auto check = [&](const char* when) {
        ASSERT_EQ(dict.keys(), expected) << when;
        for (qsizetype index = 0; index < expected.size(); ++index) {
            const PlistValue* value = dict.value(expected[index]);
            ASSERT_NE(value, nullptr) << when << ": " << expected[index].toStdString();
            EXPECT_EQ(value->asString(), expected[index] + QStringLiteral(" value")) << when;
        }
        EXPECT_FALSE(dict.contains(QStringLiteral("absent"))) << when;
    };
    for (int index = 0; index < 20; ++index) {
        const QString key = QStringLiteral("key %1").arg(index);
        dict.insert(key, QStringLiteral("stale"));
        // The second insert replaces the stale value in place, so the key keeps its first position
        // and the size grows by one per key.
        dict.insert(key, key + QStringLiteral(" value"));
        expected.append(key);
        check("growing");
    }
    // The copy is taken at twenty keys; removals from dict below must leave it whole, as the last
    // two checks show with a removed key.
    const PlistDict copy = dict;
    // Fifteen removals, first out of order and then ascending, leave keys 14, 15, 16, 18 and 19;
    // each second removal of the same key must return false.
    for (const int removed : {0, 5, 17, 3, 1, 2, 4, 6, 7, 8, 9, 10, 11, 12, 13}) {
        const QString key = QStringLiteral("key %1").arg(removed);
        EXPECT_TRUE(dict.remove(key));
        EXPECT_FALSE(dict.remove(key));
        expected.removeOne(key);
        check("shrinking");
    }
    // A removed key inserted again goes to the end.
    dict.insert(QStringLiteral("key 0"), QStringLiteral("key 0 value"));
    expected.append(QStringLiteral("key 0"));
    check("added again");
    EXPECT_EQ(copy.size(), 20);
    EXPECT_EQ(copy.value(QStringLiteral("key 13"))->asString(), QStringLiteral("key 13 value"));
}

TEST(PlistDict, KeepsInsertionOrderAndReplacesInPlace) {
    // The initializer order b, a becomes the insertion order, and replacing b below leaves it
    // first.
    PlistDict dict{{"b", PlistValue::integer(1)}, {"a", PlistValue::integer(2)}};
    dict.insert("c", PlistValue::integer(3));
    dict.insert("b", QStringLiteral("replaced"));
    EXPECT_EQ(dict.keys(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(dict.value("b")->asString(), QStringLiteral("replaced"));
    EXPECT_TRUE(dict.remove("a"));
    EXPECT_FALSE(dict.remove("a"));
    EXPECT_EQ(dict.keys(), (QStringList{"b", "c"}));
    // The keys after a removed one are still found, and a key added again goes last.
    PlistDict other = dict;
    // other is a copy, so adding and removing here leave dict unchanged.
    other.insert("a", PlistValue::integer(4));
    EXPECT_TRUE(other.remove("b"));
    EXPECT_EQ(other.keys(), (QStringList{"c", "a"}));
    EXPECT_EQ(other.value("c")->asInt64(), 3);
    EXPECT_EQ(other.value("a")->asInt64(), 4);
    EXPECT_FALSE(other.contains("b"));
    // Equality ignores the order, the written file keeps it.
    const PlistDict reversed{{"c", PlistValue::integer(3)}, {"b", QStringLiteral("replaced")}};
    EXPECT_EQ(dict, reversed);
    EXPECT_LT(PropertyList::toXml(dict).value().indexOf("<key>b</key>"),
              PropertyList::toXml(dict).value().indexOf("<key>c</key>"));
}

// A real converts only when it is whole and within the target range; 2^64 and 2^63 are just past
// the unsigned and signed maxima, NaN has no integer, and booleans and numeric strings are never
// converted.
TEST(PlistValue, ExactConversionsRefuseWhatDoesNotFit) {
    EXPECT_EQ(PlistValue::real(31.0).exactUInt64(), 31u);
    EXPECT_EQ(PlistValue::real(-2.0).exactInt64(), -2);
    EXPECT_EQ(PlistValue::real(31.5).exactUInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::real(-1.0).exactUInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::real(18446744073709551616.0).exactUInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::real(9223372036854775808.0).exactInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::real(std::numeric_limits<double>::quiet_NaN()).exactInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::boolean(true).exactInt64(), std::nullopt);
    EXPECT_EQ(PlistValue(QStringLiteral("3")).exactInt64(), std::nullopt);
    EXPECT_EQ(PlistValue::unsignedInteger(std::numeric_limits<quint64>::max()).exactUInt64(),
              std::numeric_limits<quint64>::max());
}

TEST(PlistValue, DescriptionIsOneLine) {
    const PlistDict hotKey{{"keyCode", PlistValue::unsignedInteger(31)},
                           {"modifierFlags", PlistValue::unsignedInteger(0x1A012A)}};
    // Dictionaries print in square brackets as quoted key, colon, value, unsigned integers appear
    // in decimal, and strings are quoted with inner quotes backslash-escaped.
    EXPECT_EQ(PlistValue(hotKey).description(), QStringLiteral("[\"keyCode\": 31, \"modifierFlags\": 1704234]"));
    EXPECT_EQ(PlistValue(PlistArray{PlistValue::real(0.5), PlistValue(QStringLiteral("a\"b"))}).description(),
              QStringLiteral("[0.5, \"a\\\"b\"]"));
}

// unwritableCharacter returns nullopt for writable text, tabs and line breaks included, or a
// message quoting the text with a substitute in place of each unwritable character and naming only
// the first one's code point; toXml's error must equal that message.
TEST(PropertyList, TextsThatCannotBeWrittenAreNamedWithoutTheirRawCharacters) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> message;
    };
    // A lone low surrogate, alongside the lone high surrogate refused in an earlier test.
    const QString loneSurrogate = QStringLiteral("a") + QChar(0xDC00);
    const Case cases[] = {
        {"plain", QStringLiteral("Meeting"), std::nullopt},
        {"emoji and line breaks", QString::fromUtf8("\xF0\x9F\x91\xA4 a\tb\r\nc"), std::nullopt},
        {"form feed", QStringLiteral("Form\fFeed"),
         QString::fromUtf8("The string \"Form\xEF\xBF\xBD"
                           "Feed\" holds the character U+000C, which a property list "
                           "cannot carry.")},
        {"escape and bell, the first one named", QStringLiteral("\x1B[2Jx\a"),
         QString::fromUtf8("The string \"\xEF\xBF\xBD[2Jx\xEF\xBF\xBD\" holds the character U+001B, which a property "
                           "list cannot carry.")},
        {"lone surrogate", loneSurrogate,
         QString::fromUtf8("The string \"a\xEF\xBF\xBD\" holds the character U+DC00, which a property list cannot "
                           "carry.")},
        {"U+FFFE", QStringLiteral("x") + QChar(0xFFFE),
         QString::fromUtf8("The string \"x\xEF\xBF\xBD\" holds the character U+FFFE, which a property list cannot "
                           "carry.")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PropertyList::unwritableCharacter(c.text), c.message) << c.name;
        QString error;
        // A write succeeds exactly when no message is expected, and on failure the error string
        // holds the same message.
        const bool written = PropertyList::toXml(PlistValue(c.text), &error).has_value();
        EXPECT_EQ(written, !c.message) << c.name;
        EXPECT_EQ(error, c.message.value_or(QString())) << c.name;
    }
}
