/*
 * Drives the custom URL scheme handler end to end against the shared PresetController and a
 * RecordingActionTarget that records each action sent to it. The fixture's found helper builds a
 * preset request from query items and reports the name of the preset findPreset returns. The tests
 * check how lookup ranks names, emojis and colours, and how openURL lights found presets, prints
 * Success! and creates or saves presets for update requests. They also check that text a property
 * list cannot carry is refused without touching the stored file.
 */
#include "platform/foundation/Log.h"
#include "tests/model/ModelTestSupport.h"
#include "tests/support/RecordingActionTarget.h"
#include "url_requests/CustomURLRequest.h"
#include "url_requests/CustomURLSchemeHandler.h"

namespace {

class CustomURLSchemeHandlerTest : public ModelTest {
protected:
    // Builds a preset-host request the way openURL would after parsing, so lookups can be tested
    // without URL text.
    static CustomURLRequest request(const QList<URLText::QueryItem>& items) {
        CustomURLRequest request(ArgumentType::preset);
        request.updateQueries(items);
        return request;
    }

    /// The name of the preset that a request with these items finds, or "none".
    QString found(const QList<URLText::QueryItem>& items) {
        // Besides the name, the check below asserts that findPreset returns a pointer held in the
        // list, not merely a preset with equal fields.
        const SignPresetPtr preset = store.findPreset(request(items));
        if (!preset) {
            return QStringLiteral("none");
        }
        EXPECT_TRUE(store.presets().contains(preset)) << "the very object of the list";
        return preset->name();
    }

    // Starts from black and then sets each channel through the setters, so channels outside
    // 0..255, such as 256, can be stored on a preset.
    static SignPresetPtr preset(const QString& name, const QString& emoji, qint64 red, qint64 green, qint64 blue) {
        auto preset = std::make_shared<SignPreset>(name, emoji, QColor(0, 0, 0), std::nullopt);
        preset->setRed(red);
        preset->setGreen(green);
        preset->setBlue(blue);
        return preset;
    }

    static std::tuple<qint64, qint64, qint64> channels(const SignPresetPtr& preset) {
        return {preset->red(), preset->green(), preset->blue()};
    }

    // The process-wide store, so every test here reads and changes the same list and data file the
    // handler uses.
    PresetController& store = PresetController::shared();
    RecordingActionTarget target;
};

// Used both as a preset emoji and as lookup text; the percent escapes %F0%9F%93%86 in the URLs
// below decode to this same text.
const QString calendar = QString::fromUtf8("\U0001F4C6");

} // namespace

TEST_F(CustomURLSchemeHandlerTest, FindsTheFirstPresetByTheFirstFieldPresent) {
    struct Case {
        QList<URLText::QueryItem> items;
        QString expected;
    };
    // Lookup takes the first field present in the order name, emoji, colour, and that field alone
    // decides, so an empty name finds nothing even with a matching emoji and colour behind it.
    // Names match as case-insensitive substrings after percent decoding. Emojis must be equal.
    // Colours must match all three channels: 19ff00 gives 25, 255, 0 and finds Available.
    const Case builtIns[] = {
        {{{"name", "a"}}, "Available"}, // the first name that contains a or A
        {{{"name", "MEET"}}, "Meeting"},
        {{{"n", "meet%20"}}, "none"}, // "%20" becomes a space
        {{{"name", "%20"}}, "none"},
        {{{"name", "kelvaro"}}, "Kelvaro"},
        // An empty name decides too, and finds nothing.
        {{{"name", ""}, {"emoji", calendar}, {"color", "FFCC00"}}, "none"},
        {{{"color", "FFCC00"}}, "Meeting"},
        {{{"c", "0xffcc00"}}, "Meeting"},
        {{{"color", "19ff00"}}, "Available"},
        {{{"color", "1FFCC00"}}, "Meeting"}, // only the low 24 bits count
        {{{"color", "#FF0000"}}, "Kelvaro"}, // one leading number sign is accepted
        {{{"color", "FFFFFFFFFFFFFFFFF"}}, "none"},
        {{{"color", ""}}, "none"},
        {{{"color", "zz"}}, "none"},
        {{{"emoji", calendar}}, "Meeting"},
        {{{"emoji", calendar + QChar(0xFE0F)}}, "none"},         // a variation selector makes another text
        {{{"emoji", calendar}, {"color", "19ff00"}}, "Meeting"}, // the emoji decides before the colour
        {{{"save", {}}, {"noweb", {}}}, "none"},
    };
    for (const Case& c : builtIns) {
        EXPECT_EQ(found(c.items), c.expected)
            << c.items.first().name.toStdString() << "=" << c.items.first().value.value_or("(none)").toStdString();
    }

    // Other presets: a name with a space, white, a decomposed emoji, channels beyond 0..255, black.
    store.setPresets({preset("In a Meeting", "", 1, 2, 3), preset("White", "", 255, 255, 255),
                      preset("Cafe", QString::fromUtf8("e\u0301"), 4, 5, 6), preset("Bright", "", 256, 0, 0),
                      preset("Black", "", 0, 0, 0)});
    // 100FF0000 keeps its low 24 bits, FF0000, which is 255, 0, 0. Read channels never exceed 255,
    // so Bright with 256 is missed and nothing else here is red. A lone number sign leaves no
    // digit, so no colour is read and Black is not found.
    const Case others[] = {
        {{{"name", "%20"}}, "In a Meeting"},
        {{{"name", "a%20meeting"}}, "In a Meeting"},
        {{{"color", "FFFFFFFFFFFFFFFFF"}}, "White"},        // beyond 64 bits: all bits set
        {{{"emoji", QString::fromUtf8("\u00e9")}}, "Cafe"}, // canonically equivalent
        {{{"color", "100FF0000"}}, "none"},                 // never a channel of 256
        {{{"color", "#"}}, "none"},                         // no digit, no colour, not black
        {{{"color", "000000"}}, "Black"},
    };
    for (const Case& c : others) {
        EXPECT_EQ(found(c.items), c.expected) << c.items.first().value.value_or("(none)").toStdString();
    }
}

TEST_F(CustomURLSchemeHandlerTest, ARenamedPresetIsFoundByItsNewNameOnly) {
    const SignPresetPtr focus = preset("Focus", QString::fromUtf8("e\u0301"), 1, 2, 3);
    store.setPresets({preset("Lunch", "", 0, 0, 0), focus});
    // Looked up once, so that whatever the preset keeps for lookups is in place before the change.
    ASSERT_EQ(found({{"name", "focus"}}), "Focus");
    ASSERT_EQ(found({{"emoji", QString::fromUtf8("\u00e9")}}), "Focus");

    // The rename and the new emoji go through the preset's setters with no call to the store, so
    // lookups must use the current values: afterwards the old name and the old decomposed emoji
    // find nothing.
    focus->setName(QString::fromUtf8("Deep W\u00d6RK"));
    focus->setEmoji(calendar);

    EXPECT_EQ(found({{"name", "focus"}}), "none");
    // The lower-case text spells the O with a combining diaeresis, so case folding and canonical
    // equivalence must both apply for the name to match.
    EXPECT_EQ(found({{"name", QString::fromUtf8("deep wo\u0308rk")}}), QString::fromUtf8("Deep W\u00d6RK"));
    EXPECT_EQ(found({{"emoji", QString::fromUtf8("\u00e9")}}), "none");
    EXPECT_EQ(found({{"emoji", calendar}}), QString::fromUtf8("Deep W\u00d6RK"));
}

TEST_F(CustomURLSchemeHandlerTest, WhereNamesCollideTheFirstInListOrderWins) {
    const SignPresetPtr teamMeeting = preset("Team meeting", "", 1, 1, 1);
    const SignPresetPtr meeting = preset("Meeting", calendar, 2, 2, 2);
    const SignPresetPtr shouting = preset("MEETING", calendar, 3, 3, 3);
    const SignPresetPtr composed = preset(QString::fromUtf8("Caf\u00e9"), "", 4, 4, 4);
    const SignPresetPtr decomposed = preset(QString::fromUtf8("CAFE\u0301"), "", 5, 5, 5);
    // The decomposed spelling is placed before the composed one, so the two canonically equal
    // names test list order rather than which spelling is stored.
    store.setPresets({teamMeeting, meeting, shouting, decomposed, composed});

    const auto first = [&](const QList<URLText::QueryItem>& items) { return store.findPreset(request(items)); };
    EXPECT_EQ(first({{"name", "meeting"}}), teamMeeting) << "a name that contains the text comes first";
    EXPECT_EQ(first({{"name", "MEETING"}}), teamMeeting);
    EXPECT_EQ(first({{"emoji", calendar}}), meeting);
    EXPECT_EQ(first({{"name", QString::fromUtf8("caf\u00e9")}}), decomposed) << "canonically equal names";

    // The winner goes: the next one in list order takes its place; moved to the end, it loses.
    store.setPresets({meeting, shouting, composed, decomposed, teamMeeting});
    EXPECT_EQ(first({{"name", "meeting"}}), meeting);
    EXPECT_EQ(first({{"name", QString::fromUtf8("CAF\u00c9")}}), composed);
    meeting->setName("Lunch");
    // With Meeting renamed, MEETING is the first remaining name that contains meeting, and Team
    // meeting, moved to the end, stays behind it.
    EXPECT_EQ(first({{"name", "meeting"}}), shouting);
    EXPECT_EQ(first({{"emoji", calendar}}), meeting) << "the emoji did not change";
}

TEST_F(CustomURLSchemeHandlerTest, RequestsLightFoundPresetsAndPrintSuccessForEveryKnownCommand) {
    struct Case {
        QString url;
        QString lit;  // the name of the preset lit, "" for none
        bool success; // "Success!" printed
    };
    // Each row gives the preset expected to be lit and whether Success! is printed. Every exactly
    // spelled known host prints it, even help, status and unknown, which light nothing. A host in
    // another case, an unknown host, a URL without an authority, or text parseRequestURL rejects
    // prints nothing. An update whose name finds a preset lights that preset unchanged.
    const Case cases[] = {
        {"kelvaro://preset?name=Meeting", "Meeting", true},
        {"kelvaro://p?n=Meeting", "Meeting", true},
        {"kelvaro://p?n=Meeting&noweb", "Meeting", true},
        {"kelvaro://p?n=Meeting&noweb=1&none=x", "Meeting", true},
        {"kelvaro://p?e=%F0%9F%93%86", "Meeting", true},
        {"kelvaro://p?c=%23FF0000", "Kelvaro", true},
        {"kelvaro://update?name=Available&color=FF0000", "Available", true}, // found: lit unchanged
        {"kelvaro://u?n=Focus", "", true},                                   // nothing found, no colour
        {"kelvaro://p?n=zzz", "", true},
        {"kelvaro://p?Name=Meeting", "", true}, // option names are case-sensitive
        {"kelvaro://p", "", true},
        {"kelvaro://help", "", true},
        {"kelvaro://h?n=Meeting", "", true},
        {"kelvaro://--help", "", true},
        {"kelvaro://-h", "", true},
        {"kelvaro://status", "", true},
        {"kelvaro://s", "", true},
        {"kelvaro://unknown?n=Meeting", "", true},
        // Silently nothing.
        {"kelvaro://Preset?n=Meeting", "", false},
        {"kelvaro://PRESET?n=Meeting", "", false},
        {"kelvaro://sharedPreset/%7B%22name%22%3A%22x%22%7D", "", false},
        {"kelvaro://presets?n=Meeting", "", false},
        {"kelvaro:preset?n=Meeting", "", false},
        {"kelvaro://p?n=In Meeting", "", false},
        {"kelvaro://p?n=%zz", "", false},
        {"", "", false},
    };
    // Captures the file after the built-ins are first written, so the last check shows that none
    // of these requests wrote the file, updates included.
    const QByteArray fileBefore = [this] {
        store.presets(); // the first read writes the built-ins
        return readAll(dataFile("presets.plist"));
    }();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        target.calls.clear();
        LogCapture capture;
        CustomURLSchemeHandler::shared().openURL(c.url);
        EXPECT_EQ(capture.standardOutput(), c.success ? QStringList{"Success!"} : QStringList{});
        EXPECT_TRUE(capture.systemLog().isEmpty());
        if (c.lit.isEmpty()) {
            EXPECT_TRUE(target.calls.isEmpty());
        } else {
            // Exactly one activatePreset must arrive, carrying the very list object and a null
            // sender.
            ASSERT_EQ(target.actions(), QStringList{"activatePreset"});
            EXPECT_EQ(target.calls[0].preset->name(), c.lit);
            EXPECT_TRUE(store.presets().contains(target.calls[0].preset));
            EXPECT_EQ(target.calls[0].sender, nullptr);
        }
    }
    // After all rows the list still holds its three built-ins, and Available keeps 25, 255, 0
    // despite the update that asked for FF0000.
    EXPECT_EQ(store.presets().size(), 3);
    EXPECT_EQ(readAll(dataFile("presets.plist")), fileBefore);
    const SignPresetPtr available = store.presets().at(0);
    EXPECT_EQ(channels(available), std::tuple(25, 255, 0));
}

TEST_F(CustomURLSchemeHandlerTest, UpdateCreatesAPresetFromTheColourAndSavesItWhenAsked) {
    struct Case {
        QString url;
        std::optional<std::tuple<qint64, qint64, qint64>> created;
        bool saved;
        QString name;
        QString emoji;
    };
    // An update whose name matches no preset and whose colour is readable makes a new preset from
    // that colour and lights it. The preset joins the list and the file only when save appears,
    // with any value or none. A colour with no hexadecimal digit makes nothing and still prints
    // Success!; this includes a colour cut short by an unencoded number sign that starts the
    // fragment.
    const Case cases[] = {
        {"kelvaro://update?name=Focus&color=00FF00&save", std::tuple(0, 255, 0), true, "Focus", ""},
        {"kelvaro://u?n=Focus&c=0x00ff00", std::tuple(0, 255, 0), false, "Focus", ""},
        {"kelvaro://u?n=Quiet&c=00FF00&save=false", std::tuple(0, 255, 0), true, "Quiet", ""},
        {"kelvaro://u?n=Quiet2&c=00FF00&save=0&e=%F0%9F%93%86", std::tuple(0, 255, 0), true, "Quiet2", calendar},
        {"kelvaro://u?n=Short&c=FFF", std::tuple(0, 15, 255), false, "Short", ""},
        {"kelvaro://u?n=High&c=1FF0000", std::tuple(255, 0, 0), false, "High", ""},
        {"kelvaro://u?n=Huge&c=FFFFFFFFFFFFFFFFF", std::tuple(255, 255, 255), false, "Huge", ""},
        {"kelvaro://u?n=Hash&c=%23FF0000", std::tuple(255, 0, 0), false, "Hash", ""},
        {"kelvaro://u?c=123456&e=x", std::tuple(0x12, 0x34, 0x56), false, "", "x"},
        // A colour without a hexadecimal number makes nothing.
        {"kelvaro://u?n=Fragment&c=#FF0000&save", std::nullopt, false, "", ""},
        {"kelvaro://u?n=Letters&c=zz&save", std::nullopt, false, "", ""},
        {"kelvaro://u?n=Empty&c=&save", std::nullopt, false, "", ""},
        {"kelvaro://u?n=Absent&c&save", std::nullopt, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Each row starts from a freshly written file of built-ins, so a Focus saved by one row is
        // not found by the next row's Focus request.
        store.resetForTesting();
        QFile::remove(dataFile("presets.plist"));
        store.presets();
        target.calls.clear();
        LogCapture capture;

        CustomURLSchemeHandler::shared().openURL(c.url);

        EXPECT_EQ(capture.standardOutput(), QStringList{"Success!"});
        const auto stored = readPlist(dataFile("presets.plist"));
        ASSERT_TRUE(stored && stored->asArray());
        if (!c.created) {
            EXPECT_TRUE(target.calls.isEmpty());
            EXPECT_EQ(store.presets().size(), 3);
            EXPECT_EQ(stored->asArray()->size(), 3);
            continue;
        }
        ASSERT_EQ(target.calls.size(), 1);
        const SignPresetPtr created = target.calls[0].preset;
        EXPECT_EQ(channels(created), *c.created);
        EXPECT_EQ(created->name(), c.name);
        EXPECT_EQ(created->emoji(), c.emoji);
        EXPECT_FALSE(created->hotKey());
        if (c.saved) {
            ASSERT_EQ(store.presets().size(), 4);
            EXPECT_EQ(store.presets().last(), created);
            ASSERT_EQ(stored->asArray()->size(), 4);
            EXPECT_EQ(SignPreset::fromStoredForm(stored->asArray()->back())->name(), c.name);
        } else {
            // Unsaved, the preset is still lit but stays out of both the list and the file.
            EXPECT_FALSE(store.presets().contains(created));
            EXPECT_EQ(stored->asArray()->size(), 3);
        }
    }
}

TEST_F(CustomURLSchemeHandlerTest, ANewPresetWhoseTextTheListCannotHoldIsRefusedAndLaterOnesAreSaved) {
    struct Case {
        QString url;
        QString line;
    };
    // The refusal line shows the text with the offending character replaced by the replacement
    // character, then gives that code point as four hexadecimal digits.
    const QString refused = QStringLiteral("unable to create the preset: The string \"%1\" holds the character "
                                           "U+%2, which a property list cannot carry.");
    const QString replacement(QChar::ReplacementCharacter);
    // Control characters and U+FFFE cannot be written to a property list, whether they come in the
    // name or the emoji. Creation therefore stops before anything is lit, added or written.
    const Case cases[] = {
        {"kelvaro://update?name=Form%0CFeed&color=112233&save", refused.arg("Form" + replacement + "Feed", "000C")},
        // Without save too: the preset would still be recorded as the lit one in the sign's state.
        {"kelvaro://u?n=Bell%07&c=112233", refused.arg("Bell" + replacement, "0007")},
        {"kelvaro://u?n=Fine&e=%1B%5B2J&c=112233&save", refused.arg(replacement + "[2J", "001B")},
        {"kelvaro://u?n=Nul%00&c=112233&save", refused.arg("Nul" + replacement, "0000")},
        {"kelvaro://u?n=Bad&e=%EF%BF%BE&c=112233&save", refused.arg(replacement, "FFFE")},
    };
    // The built-ins are written first, so before holds the file that each refused request must
    // leave byte for byte.
    store.presets();
    const QByteArray before = readAll(dataFile("presets.plist"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        target.calls.clear();
        LogCapture capture;
        CustomURLSchemeHandler::shared().openURL(c.url);
        EXPECT_EQ(capture.standardOutput(), QStringList{c.line});
        EXPECT_TRUE(target.calls.isEmpty()) << "nothing is lit";
        EXPECT_EQ(store.presets().size(), 3);
        EXPECT_EQ(readAll(dataFile("presets.plist")), before);
    }

    // Finding is not creating: a lookup with such a name simply finds nothing.
    LogCapture capture;
    CustomURLSchemeHandler::shared().openURL("kelvaro://preset?name=Form%0CFeed");
    EXPECT_EQ(capture.standardOutput(), QStringList{"Success!"});

    // The list stays one that can be saved.
    CustomURLSchemeHandler::shared().openURL("kelvaro://update?name=Form%20Feed&color=112233&save");
    // The same words with an encoded space are accepted and saved as the fourth entry, last in the
    // stored array.
    ASSERT_EQ(readPlist(dataFile("presets.plist"))->asArray()->size(), 4u);
    EXPECT_EQ(SignPreset::fromStoredForm(readPlist(dataFile("presets.plist"))->asArray()->back())->name(),
              QStringLiteral("Form Feed"));
}

TEST_F(CustomURLSchemeHandlerTest, WithoutAnInstalledTargetARequestStillSucceedsQuietly) {
    // With no shared target there is nowhere to send activatePreset, yet the request still creates
    // and saves the preset. The recording target is put back before the checks so later tests find
    // it installed.
    HotKeyActionTarget::setShared(nullptr);
    LogCapture capture;
    CustomURLSchemeHandler::shared().openURL("kelvaro://update?name=Focus&color=00FF00&save");
    HotKeyActionTarget::setShared(&target);
    EXPECT_EQ(capture.standardOutput(), QStringList{"Success!"});
    EXPECT_EQ(store.presets().size(), 4);
}
