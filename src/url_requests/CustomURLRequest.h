#pragma once

#include "platform/foundation/URLText.h"
#include "url_requests/ArgumentType.h"

#include <QList>
#include <QString>
#include <optional>

/// The three channels that a hexadecimal colour text stands for.
struct ColorChannels {
    qint64 red = 0;
    qint64 green = 0;
    qint64 blue = 0;
};

/// Reads a colour text of a request: leading white space is skipped, then either one "#" or an
/// optional "0x"/"0X", then the hexadecimal digits that follow (the rest is ignored). A number too
/// large for 64 bits counts as all bits set; only the low 24 bits make the channels. A text without
/// any hexadecimal digit there is no colour.
std::optional<ColorChannels> readHexColor(const QString& text);

/// One parsed kelvaro:// request: the command word and the options that it carries.
class CustomURLRequest final {
public:
    explicit CustomURLRequest(ArgumentType host) : m_host(host) {}

    ArgumentType host() const { return m_host; }
    std::optional<QString> color() const { return m_color; }
    std::optional<QString> emoji() const { return m_emoji; }
    std::optional<QString> name() const { return m_name; }
    std::optional<bool> save() const { return m_save; }
    std::optional<bool> noweb() const { return m_noweb; }

    /// Fills the fields from the URL's query items, in URL order: a later item for a field replaces
    /// an earlier one; unknown names are ignored.
    void updateQueries(const QList<URLText::QueryItem>& queries);

private:
    ArgumentType m_host;
    std::optional<QString> m_color;
    std::optional<QString> m_emoji;
    std::optional<QString> m_name;
    std::optional<bool> m_save;
    std::optional<bool> m_noweb;
};

/// The parts of a URL text that a request is made of. The text must be a well-formed URL; its
/// non-ASCII characters are taken as their UTF-8 percent-encoding.
struct RequestURLParts {
    /// The percent-decoded host, exactly as written (no case folding); none without an authority.
    std::optional<QString> host;
    /// The query items, names and values percent-decoded (a plus sign stays a plus sign); none when
    /// the URL has no query.
    std::optional<QList<URLText::QueryItem>> queryItems;
};

/// Splits a URL text into host and query items, or none when the text is not a well-formed URL.
std::optional<RequestURLParts> parseRequestURL(const QString& text);
