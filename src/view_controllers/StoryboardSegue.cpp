/*
 * Runs named segues for a scene. connectSegue stores how to build and present each destination,
 * and performSegue asks shouldPerformSegue, builds the destination, passes the segue to prepare,
 * then presents it.
 */
#include "view_controllers/StoryboardSegue.h"

void SegueSource::connectSegue(const QString& identifier, Connection connection) {
    // Inserting under an identifier that is already connected replaces the earlier connection.
    m_segues.insert(identifier, std::move(connection));
}

bool SegueSource::performSegue(const QString& identifier, QObject* sender) {
    if (!shouldPerformSegue(identifier, sender)) {
        return false;
    }
    const auto connection = m_segues.constFind(identifier);
    if (connection == m_segues.constEnd() || !connection->instantiateDestination) {
        return false;
    }
    const StoryboardSegue segue(identifier, segueSourceObject(), connection->instantiateDestination());
    prepare(segue, sender);
    if (connection->present) {
        connection->present(segue);
    }
    return true;
}

void SegueSource::prepare(const StoryboardSegue& /*segue*/, QObject* /*sender*/) {}

bool SegueSource::shouldPerformSegue(const QString& /*identifier*/, QObject* /*sender*/) {
    return true;
}
