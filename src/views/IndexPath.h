#pragma once

#include <QHashFunctions>
#include <QMetaType>

/// A position in a collection view: a section and an item number within it.
struct IndexPath {
    int section = 0;
    int item = 0;

    friend bool operator==(const IndexPath&, const IndexPath&) = default;
};

inline size_t qHash(const IndexPath& indexPath, size_t seed = 0) {
    return qHashMulti(seed, indexPath.section, indexPath.item);
}

Q_DECLARE_METATYPE(IndexPath)
