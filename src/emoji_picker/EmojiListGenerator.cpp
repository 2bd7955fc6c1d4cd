// Build step: turns Unicode's emoji-test.txt into the keyboard's "EmojisList.plist", keeping only
// the emojis that the installed colour emoji font draws as one glyph, each with its Unicode name.
#include "emoji_picker/EmojiCatalog.h"

#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <cstdio>

int main(int argc, char** argv) {
    // Font and glyph queries need a QGuiApplication, so it is made before anything else; it also
    // supplies the argument list.
    QGuiApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    // Wrong usage exits with 2; every later failure exits with 1.
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: kelvaro-emoji-list <emoji-test.txt> <EmojisList.plist>\n");
        return 2;
    }
    QFile source(arguments.at(1));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(arguments.at(1)));
        return 1;
    }
    QHash<QString, QString> names;
    auto categories = EmojiCatalog::parseEmojiTest(source.readAll(), &names);
    const QFont font = EmojiCatalog::emojiFont();
    qsizetype kept = 0;
    qsizetype dropped = 0;
    for (auto& [name, emojis] : categories) {
        const qsizetype before = emojis.size();
        // Emojis the font cannot draw as one glyph are removed in place, so a category may end up
        // empty but is still listed.
        emojis.removeIf([&](const QString& emoji) { return !EmojiCatalog::rendersAsOneGlyph(emoji, font); });
        dropped += before - emojis.size();
        kept += emojis.size();
    }
    // If nothing at all survives, the font is taken to be missing, and no empty list is written.
    if (kept == 0) {
        std::fprintf(stderr, "no emoji renders in %s; is the font installed?\n", qPrintable(font.family()));
        return 1;
    }
    QString error;
    const std::optional<QByteArray> list = EmojiCatalog::toPropertyList(categories, names, &error);
    if (!list) {
        std::fprintf(stderr, "cannot list the emojis: %s\n", qPrintable(error));
        return 1;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed run
    // leaves any existing list as it was.
    QSaveFile target(arguments.at(2));
    if (!target.open(QIODevice::WriteOnly) || target.write(*list) < 0 || !target.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(arguments.at(2)));
        return 1;
    }
    std::printf("%lld emojis listed, %lld left out for the font\n", static_cast<long long>(kept),
                static_cast<long long>(dropped));
    return 0;
}
