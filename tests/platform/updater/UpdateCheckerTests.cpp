// The update check against a real HTTP server on 127.0.0.1.
#include "platform/network/QtNetworkServices.h"
#include "platform/updater/Appcast.h"
#include "platform/updater/UpdateChecker.h"
#include "tests/networking/LoopbackHttpServer.h"
#include "tests/networking/SessionWaits.h"
#include "tests/networking/TricklingHttpServer.h"
#include "tests/support/QtPrinters.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int waitMs = 10000;

/// Names whatever address the test sets.
class FixedFeed final : public UpdateCheckerDelegate {
public:
    std::optional<QString> address;
    std::optional<QString> feedURLString(QObject* /*updater*/) const override { return address; }
};

// The release entries of a feed stand in a namespace of the feed's choosing; they are read by
// their local names.
std::string appcast(const std::string& items) {
    return R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:upd="https://example.org/xml-namespaces/update">
  <channel><title>Kelvaro</title>)" +
           items + "</channel></rss>";
}

std::string item(const std::string& version, const std::string& notes) {
    return "<item><title>Version " + version + "</title><upd:releaseNotesLink>" + notes +
           "</upd:releaseNotesLink><enclosure url=\"https://example.org/kelvaro.zip\" upd:version=\"" + version +
           "\" length=\"1\" type=\"application/octet-stream\"/></item>";
}

std::string withDoctype(const std::string& doctype, std::string feed) {
    return feed.insert(feed.find("<rss"), doctype);
}

// Entities within the reader's limit for one entity, whose uses expand to 40 million characters.
std::string entityBomb() {
    std::string uses;
    for (int use = 0; use < 10000; ++use) {
        uses += "&a;";
    }
    return "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"" + std::string(4000, '9') +
           "\">]><rss version=\"2.0\" xmlns:upd=\"https://example.org/xml-namespaces/update\"><channel><item>"
           "<upd:version>2.&a;</upd:version><upd:releaseNotesLink>https://kelvaro.app/" +
           uses + "</upd:releaseNotesLink></item></channel></rss>";
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    UpdateCheckerTest() : checker(QStringLiteral("1.4.0")) {
        feed.address = server.baseUrl().toString() + "/apps/kelvaro-mac/release/appcast.xml";
        checker.setDelegate(&feed);
    }
    UpdateCheckResult check() {
        QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
        checker.checkForUpdates();
        EXPECT_TRUE(checker.isChecking());
        EXPECT_TRUE(finished.wait(waitMs));
        EXPECT_EQ(finished.size(), 1);
        EXPECT_FALSE(checker.isChecking());
        return finished.isEmpty() ? UpdateCheckResult{} : finished.first().first().value<UpdateCheckResult>();
    }

    LoopbackHttpServer server;
    FixedFeed feed;
    UpdateChecker checker;
};

struct FeedCase {
    const char* name;
    int status;
    std::string body;
    UpdateCheckResult::Kind kind;
    QString version;
    QString releasePage;
    QString message;
};

void PrintTo(const FeedCase& feedCase, std::ostream* out) {
    *out << feedCase.name;
}

class UpdateCheckerFeedTest : public UpdateCheckerTest, public ::testing::WithParamInterface<FeedCase> {};

TEST_P(UpdateCheckerFeedTest, TellsWhatTheFeedSays) {
    const FeedCase& c = GetParam();
    server.setReply({c.status, c.body, "application/rss+xml"});

    const UpdateCheckResult result = check();

    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.version, c.version);
    EXPECT_EQ(result.releasePage, QUrl(c.releasePage));
    EXPECT_EQ(result.message, c.message);
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(server.requests().front().method, "GET");
    EXPECT_EQ(server.requests().front().path, "/apps/kelvaro-mac/release/appcast.xml");
}

using Kind = UpdateCheckResult::Kind;

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdateCheckerFeedTest,
    ::testing::Values(
        // The newest item counts, wherever it stands in the feed; 1.10 is newer than 1.9.
        FeedCase{"newer", 200,
                 appcast(item("1.3.0", "https://kelvaro.app/notes/1.3") +
                         item("1.10", "https://kelvaro.app/notes/1.10") + item("1.9", "https://kelvaro.app/notes/1.9")),
                 Kind::UpdateAvailable, "1.10", "https://kelvaro.app/notes/1.10", "Kelvaro 1.10 is available."},
        FeedCase{"same", 200, appcast(item("1.4", "https://kelvaro.app/notes/1.4")), Kind::UpToDate, "1.4",
                 "https://kelvaro.app/notes/1.4", "You're up to date."},
        FeedCase{"older", 200, appcast(item("1.3.9", "https://kelvaro.app/notes/1.3.9")), Kind::UpToDate, "1.3.9",
                 "https://kelvaro.app/notes/1.3.9", "You're up to date."},
        // The version people see wins over the build number; the item's link serves without release notes.
        FeedCase{"element-versions", 200,
                 appcast("<item><link>https://kelvaro.app/2</link><upd:version>900</upd:version>"
                         "<upd:shortVersionString>2.0</upd:shortVersionString></item>"),
                 Kind::UpdateAvailable, "2.0", "https://kelvaro.app/2", "Kelvaro 2.0 is available."},
        // Entries in a namespace of their own, named by a default namespace, and an enclosure
        // attribute in yet another one.
        FeedCase{"other-namespace", 200,
                 appcast("<item><link>https://kelvaro.app/5</link>"
                         "<shortVersionString xmlns=\"urn:example:releases\">5.1</shortVersionString>"
                         "<releaseNotesLink xmlns=\"urn:example:releases\">https://kelvaro.app/notes/5.1"
                         "</releaseNotesLink></item>"
                         "<item><enclosure xmlns:r=\"urn:example:other\" url=\"https://kelvaro.app/k.zip\" "
                         "r:version=\"5.0\"/></item>"),
                 Kind::UpdateAvailable, "5.1", "https://kelvaro.app/notes/5.1", "Kelvaro 5.1 is available."},
        // What is not a version is never announced, however large its numbers: only the real
        // version among them counts.
        FeedCase{
            "not-versions", 200,
            appcast(item("-5", "https://kelvaro.app/a") + item("1.4.0-rc1 (build 99999)", "https://kelvaro.app/b") +
                    item("1.3", "https://kelvaro.app/c") + item("9.0&#x202E;", "https://kelvaro.app/d") +
                    item("v7", "https://kelvaro.app/e") + item("1." + std::string(80, '9'), "https://kelvaro.app/f")),
            Kind::UpToDate, "1.3", "https://kelvaro.app/c", "You're up to date."},
        // A version of 300 KB is no version; a release page of 300 KB is not offered.
        FeedCase{"huge-texts", 200,
                 appcast(item(std::string(300000, '7'), "https://kelvaro.app/1") +
                         item("3.0", "https://kelvaro.app/" + std::string(300000, 'x'))),
                 Kind::UpdateAvailable, "3.0", "", "Kelvaro 3.0 is available."},
        FeedCase{"entity-bomb", 200, entityBomb(), Kind::Failed, "", "",
                 "The update feed could not be read: it declares entities."},
        FeedCase{"small-entity", 200,
                 withDoctype("<!DOCTYPE rss [<!ENTITY v \"2.0\">]>",
                             appcast("<item><upd:version>&v;</upd:version><link>https://kelvaro.app/2</link></item>")),
                 Kind::Failed, "", "", "The update feed could not be read: it declares entities."},
        // A page that is not a web page is never offered for opening.
        FeedCase{"page-not-web", 200, appcast(item("3.0", "file:///etc/passwd")), Kind::UpdateAvailable, "3.0", "",
                 "Kelvaro 3.0 is available."},
        FeedCase{"http-500", 500, "<html>boom</html>", Kind::Failed, "", "",
                 "The update server answered with HTTP status 500."},
        FeedCase{"http-404", 404, "", Kind::Failed, "", "", "The update server answered with HTTP status 404."},
        FeedCase{"not-xml", 200, "{\"version\": \"9.0\"}", Kind::Failed, "", "",
                 "The update feed could not be read: it is not valid XML."},
        FeedCase{"cut-short", 200, appcast(item("2.0", "https://kelvaro.app/2")).substr(0, 150), Kind::Failed, "", "",
                 "The update feed could not be read: it is not valid XML."},
        FeedCase{"not-rss", 200, "<html><body>Hello</body></html>", Kind::Failed, "", "",
                 "The update feed could not be read: it is not an RSS feed."},
        FeedCase{"no-versions", 200, appcast("<item><title>News</title></item>"), Kind::Failed, "", "",
                 "The update feed lists no version."}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(UpdateCheckerTest, RefusedConnectionIsOneSentence) {
    feed.address = QStringLiteral("http://127.0.0.1:%1/appcast.xml").arg(LoopbackHttpServer::refusingPort());
    EXPECT_EQ(check().message, "The update server could not be reached; check the network connection.");
}

// A server that sends the feed a byte at a time, never quiet for as long as the idle limit, holds
// the transfer for as long as it likes: the whole check has a deadline, shortened here, past which
// the check is given up as one that cannot reach the server.
TEST_F(UpdateCheckerTest, ATricklingFeedIsGivenUpAtTheCheckDeadline) {
    using namespace std::chrono_literals;
    TricklingHttpServer trickling(100ms);
    feed.address = trickling.baseUrl().toString() + "/appcast.xml";
    checker.setCheckDeadline(2s);

    const UpdateCheckResult result = check();

    EXPECT_EQ(result.kind, Kind::Failed);
    EXPECT_EQ(result.message, "The update server could not be reached; check the network connection.");
    EXPECT_EQ(trickling.requests(), 1);
    // The transfer was under way and is abandoned: its connection goes, and nothing more is told.
    EXPECT_TRUE(QTest::qWaitFor([&] { return trickling.openConnections() == 0; }, waitMs));
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    ASSERT_TRUE(waitForNoRequestsInFlight(QtNetworkServices::session()));
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(checker.isChecking());

    // The next check starts afresh, with the deadline it was given.
    server.setReply({200, appcast(item("1.4", "https://kelvaro.app/1.4")), "application/rss+xml"});
    feed.address = server.baseUrl().toString() + "/appcast.xml";
    EXPECT_EQ(check().message, "You're up to date.");
}

TEST_F(UpdateCheckerTest, OnlyHttpsOutsideThisMachine) {
    const struct {
        QString address;
        QString message;
    } cases[] = {
        {"http://updates.kelvaro.app/appcast.xml", "The update feed address must be an https address."},
        {"ftp://127.0.0.1/appcast.xml", "The update feed address must be an https address."},
        {"file:///tmp/appcast.xml", "No valid update feed address is set."},
        {"", "No valid update feed address is set."},
    };
    for (const auto& c : cases) {
        feed.address = c.address;
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, Kind::Failed) << c.address.toStdString();
        EXPECT_EQ(result.message, c.message) << c.address.toStdString();
    }
    feed.address.reset();
    EXPECT_EQ(check().message, "No valid update feed address is set.");
    EXPECT_TRUE(server.requests().empty());

    for (const QString loopback :
         {"http://127.0.0.1/", "http://localhost:8080/a", "http://[::1]/a", "http://127.1.2.3/", "http://127.1/",
          "http://[::ffff:127.0.0.1]/", "http://LOCALHOST/"}) {
        EXPECT_TRUE(UpdateChecker::isAllowedFeedUrl(QUrl(loopback))) << loopback.toStdString();
    }
    EXPECT_TRUE(UpdateChecker::isAllowedFeedUrl(QUrl("https://builds.kelvaro.app/appcast.xml")));
    for (const QString elsewhere :
         {"http://127.0.0.1.example.org/", "http://128.0.0.1/", "http://[::2]/", "http://[fe80::1%25eth0]/",
          "http://[::ffff:10.0.0.1]/", "http://localhost.example/"}) {
        EXPECT_FALSE(UpdateChecker::isAllowedFeedUrl(QUrl(elsewhere))) << elsewhere.toStdString();
    }
}

TEST_F(UpdateCheckerTest, RedirectsFollowTheSameRule) {
    LoopbackHttpServer target;
    target.setReply({200, appcast(item("2.0", "https://kelvaro.app/2")), "application/rss+xml"});
    server.setReply({302, "", "text/plain", {{"Location", target.baseUrl().toString().toStdString() + "/feed.xml"}}});
    EXPECT_EQ(check().message, "Kelvaro 2.0 is available.");
    EXPECT_EQ(target.requests().size(), 1U);

    server.setReply({302, "", "text/plain", {{"Location", "http://updates.kelvaro.app/feed.xml"}}});
    const UpdateCheckResult refused = check();
    EXPECT_EQ(refused.kind, Kind::Failed);
    EXPECT_EQ(refused.message, "The update server sent the check to an address that is not https.");

    // A feed that redirects to itself is asked a few times, not endlessly.
    const std::size_t before = server.requests().size();
    server.setReply({302, "", "text/plain", {{"Location", feed.address->toStdString()}}});
    const UpdateCheckResult looped = check();
    EXPECT_EQ(looped.kind, Kind::Failed);
    EXPECT_EQ(looped.message, "The update server redirected the check too many times.");
    EXPECT_EQ(server.requests().size() - before, 6U) << "the first request and five redirects";
}

TEST_F(UpdateCheckerTest, AFeedLargerThanTheLimitIsRefusedAsItArrives) {
    const std::string unit = item("9.9", "https://kelvaro.app/9.9");
    std::string items;
    while (items.size() <= static_cast<std::size_t>(Appcast::maximumFeedSize)) {
        items += unit;
    }
    const std::string oversized = appcast(items);
    // Pieces of 16 KiB, as a server streams them.
    std::string piece;
    while (piece.size() < 16 * 1024) {
        piece += unit;
    }
    const struct {
        const char* name;
        LoopbackHttpServer::Reply reply;
    } cases[] = {
        // With its length announced, and sent in chunks with no length and no end.
        {"oversized", {200, oversized, "application/rss+xml"}},
        {"endless", {200, piece, "application/rss+xml", {}, true}},
    };
    for (const auto& c : cases) {
        server.setReply(c.reply);
        const UpdateCheckResult result = check();
        EXPECT_EQ(result.kind, Kind::Failed) << c.name;
        EXPECT_EQ(result.message, "The update feed is larger than 1 MiB; it was not read.") << c.name;
    }
    // The endless body was cut off after the limit: beyond it, only what the connection's
    // buffers took before the check gave up went out.
    EXPECT_LT(server.endlessBytesSent(), 32U * static_cast<std::size_t>(Appcast::maximumFeedSize));

    // Just within the limit is read.
    std::string largest = appcast(item("2.5", "https://kelvaro.app/2.5"));
    largest.insert(largest.size() - std::string("</channel></rss>").size(),
                   "<!--" + std::string(static_cast<std::size_t>(Appcast::maximumFeedSize) - largest.size() - 7, 'x') +
                       "-->");
    ASSERT_EQ(largest.size(), static_cast<std::size_t>(Appcast::maximumFeedSize));
    server.setReply({200, largest, "application/rss+xml"});
    EXPECT_EQ(check().message, "Kelvaro 2.5 is available.");
}

TEST(UpdateCheckerText, ShownTextsAreBoundedAndHoldNoHiddenCharacters) {
    const struct {
        QString text;
        QString shown;
    } cases[] = {
        {"Kelvaro 2.0 is available.", "Kelvaro 2.0 is available."},
        {QString::fromUtf8("The update check failed: \u202Egnp.exe\u202C\r\nsecond line\u2028\u200F."),
         "The update check failed: gnp.exesecond line."},
        {QString::fromUtf8("\xF0\x9F\x98\x80 stays, a lone ") + QChar(0xD800) + "half does not",
         QString::fromUtf8("\xF0\x9F\x98\x80 stays, a lone half does not")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpdateChecker::displayText(c.text), c.shown) << c.text.toStdString();
    }
    const QString cut = UpdateChecker::displayText(QString(400000, QLatin1Char('7')));
    EXPECT_LE(cut.size(), 300);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    // A pair of surrogates is never cut in half.
    const QString faces = UpdateChecker::displayText(QString::fromUtf8("\xF0\x9F\x98\x80").repeated(1000));
    EXPECT_FALSE(faces.chopped(1).back().isHighSurrogate());
}

TEST_F(UpdateCheckerTest, OneCheckAtATime) {
    server.setReply({200, appcast(item("1.4", "https://kelvaro.app/1.4")), "application/rss+xml"});
    const QNetworkAccessManager& network = QtNetworkServices::session();
    QSignalSpy finished(&checker, &UpdateChecker::checkFinished);
    checker.checkForUpdates();
    checker.checkForUpdates();
    // The services answer from the event loop, so the request goes out later: what counts is
    // that the server saw one request and the checker finished once.
    ASSERT_TRUE(finished.wait(waitMs));
    ASSERT_TRUE(waitForNoRequestsInFlight(network));
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(server.requests().size(), 1U);
}

TEST(AppcastVersions, OnlyNumbersAndDotsAreVersions) {
    const struct {
        QString text;
        bool isVersion;
    } cases[] = {
        {"2", true},
        {"1.10.3", true},
        {"0.0.1", true},
        {QString(64, QLatin1Char('1')), true},
        {QString(65, QLatin1Char('1')), false},
        {"", false},
        {"-5", false},
        {"1.0.0-rc1 (build 99999)", false},
        {"2.0-beta", false},
        {"v1.2", false},
        {"1..2", false},
        {".1", false},
        {"1.", false},
        {"1 .2", false},
        {QString::fromUtf8("\uFF11.\uFF12"), false}, // full-width digits
        {QString::fromUtf8("\u0661.\u0662"), false}, // Arabic-Indic digits
        {QString::fromUtf8("1.2\u202E"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Appcast::isVersion(c.text), c.isVersion) << c.text.toStdString();
    }
}

TEST(AppcastVersions, CompareByNumbers) {
    const struct {
        const char* left;
        const char* right;
        int order;
    } cases[] = {
        {"1.0", "1.0.0", 0}, {"1.10", "1.9", 1}, {"2", "10", -1},
        {"1.0.1", "1.0", 1}, {"v1.2", "1.2", 0}, {"99999999999999999999999", "1", 1},
    };
    for (const auto& c : cases) {
        const int order = Appcast::compareVersions(c.left, c.right);
        EXPECT_EQ((order > 0) - (order < 0), c.order) << c.left << " vs " << c.right;
        const int reverse = Appcast::compareVersions(c.right, c.left);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order) << c.right << " vs " << c.left;
    }
}

} // namespace
