#pragma once

// Readable GoogleTest failure messages for Qt's text types (found by argument-dependent lookup).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* out) {
    *out << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '{';
    for (qsizetype index = 0; index < list.size(); ++index) {
        *out << (index == 0 ? "" : ", ");
        PrintTo(list.at(index), out);
    }
    *out << '}';
}
