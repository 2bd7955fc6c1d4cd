#pragma once

#include "model/HotKey.h"
#include "platform/foundation/PropertyList.h"
#include "platform/hotkeys/GlobalHotKey.h"

#include <QColor>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>

/// A colour as its red, green and blue components, each kept as a double so that any component
/// converts to a channel exactly as "times 255, truncated" says (a QColor keeps only 16 bits).
struct ColorComponents {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
};

class SignPreset;
/// Presets are shared by reference: the store's list, the tiles and a status hold the same object.
using SignPresetPtr = std::shared_ptr<SignPreset>;

/// What the user lights the sign with: a name, an emoji, three colour channels and an optional
/// global key. Equality is identity: two presets with the same values are different presets.
///
/// Every assignment through a setter notifies, also when the value is unchanged; a channel change
/// is also reported as a change of `color`. The channels are kept as given (0..255 for every colour
/// the program makes, but not enforced).
class SignPreset final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString emoji READ emoji WRITE setEmoji NOTIFY emojiChanged)
    Q_PROPERTY(qint64 red READ red WRITE setRed NOTIFY redChanged)
    Q_PROPERTY(qint64 blue READ blue WRITE setBlue NOTIFY blueChanged)
    Q_PROPERTY(qint64 green READ green WRITE setGreen NOTIFY greenChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    /// The channels are the colour's components times 255, truncated toward zero. Nobody is notified.
    SignPreset(const QString& name, const QString& emoji, const QColor& color, std::optional<HotKey> hotKey);
    /// The same from components carried as doubles: 127.999/255 gives 127, 0.8 gives 204. A
    /// component whose product with 255 is not finite or beyond 64 bits gives the channel 0.
    SignPreset(const QString& name, const QString& emoji, const ColorComponents& color, std::optional<HotKey> hotKey);

    /// Reads the stored form ("name", "emoji", "red", "blue", "green", optional "hotKey"). A missing
    /// or wrongly typed entry fails the whole preset: the result is null and `error` says why.
    static SignPresetPtr fromStoredForm(const PlistValue& stored, QString* error = nullptr);
    /// The stored form; "hotKey" only when the preset has one.
    PlistDict storedForm() const;

    /// Reads the dictionary form of a share link. Never fails: what cannot be read keeps its default
    /// (empty name and emoji, channels 0, no hot key). Name, emoji and channels are taken only when
    /// "color" holds three numbers whose products with 255 fit a channel; `colorWasRead` tells
    /// whether that was so.
    static SignPresetPtr fromDictionary(const nlohmann::json& dictionary, bool* colorWasRead = nullptr);
    /// The dictionary form: "on", "name", "emoji", "color" (components as doubles, whole values as
    /// integers) and "hotKey" when the preset has one.
    nlohmann::json jsonValue() const;

    /// A channel from a colour component: the component times 255, truncated toward zero; none when
    /// that product is not finite or does not fit a signed 64-bit integer.
    static std::optional<qint64> channelFromComponent(double component);
    /// The component of a channel: the channel divided by 255, as a JSON number (whole values as
    /// integers so that 1.0 is written "1").
    static nlohmann::json componentJson(qint64 channel);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QString emoji() const { return m_emoji; }
    void setEmoji(const QString& emoji);

    /// The name lowercased, in canonical composition: what a request by name is compared with.
    /// Worked out on first use and kept until the name changes, so that finding a preset among
    /// many does no text work per preset.
    const QString& foldedName() const;
    /// The emoji in canonical composition, kept in the same way.
    const QString& canonicalEmoji() const;
    /// The folding of foldedName(), for the text a request carries.
    static QString foldName(const QString& name);
    /// Canonically equivalent texts give the same text.
    static QString canonicalText(const QString& text);
    qint64 red() const { return m_red; }
    void setRed(qint64 red);
    qint64 blue() const { return m_blue; }
    void setBlue(qint64 blue);
    qint64 green() const { return m_green; }
    void setGreen(qint64 green);

    /// The channels divided by 255 with alpha 1; channels outside 0..255 give an extended-range colour.
    QColor color() const;
    /// Sets red, then blue, then green from the colour's components; alpha is ignored.
    void setColor(const QColor& color);
    /// The same from components carried as doubles.
    void setColorComponents(const ColorComponents& color);

    std::optional<HotKey> hotKey() const { return m_hotKey; }
    void setHotKey(std::optional<HotKey> hotKey) { m_hotKey = hotKey; }

    /// The registered global key equal to `hotKey`, or none (also when it is stored but not registered).
    std::optional<GlobalHotKey> registeredHotKey() const;
    /// Sets `hotKey` from a recorded key (none clears it). Neither saves nor registers.
    void setRegisteredHotKey(const std::optional<GlobalHotKey>& key);

signals:
    void nameChanged();
    void emojiChanged();
    void redChanged();
    void blueChanged();
    void greenChanged();
    void colorChanged();
    void registeredHotKeyChanged();

private:
    SignPreset() = default;

    QString m_name;
    QString m_emoji;
    // Derived from the name and the emoji; none until first asked for, and after a change.
    mutable std::optional<QString> m_foldedName;
    mutable std::optional<QString> m_canonicalEmoji;
    qint64 m_red = 0;
    qint64 m_blue = 0;
    qint64 m_green = 0;
    std::optional<HotKey> m_hotKey;
};

Q_DECLARE_METATYPE(SignPresetPtr)
