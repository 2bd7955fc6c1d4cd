#pragma once

class QAccessibleInterface;
class QObject;
class QString;

/// The preset grid as assistive technology sees it: a list named as the view is, with one list
/// item per tile, checked while its preset is lit. A tile's action clicks it exactly as the mouse,
/// Space and Return do, so it lights the tile's preset, or switches the sign off on the lit one.
namespace SignPresetCollectionViewAccessible {

/// An accessibility factory (QAccessible::installFactory): the interface of a
/// SignPresetCollectionView, null for any other object.
QAccessibleInterface* create(const QString& className, QObject* object);

} // namespace SignPresetCollectionViewAccessible
