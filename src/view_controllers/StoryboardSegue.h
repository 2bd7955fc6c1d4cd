#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

/// One transition between two scenes, named by its identifier: handed to the source's prepare()
/// before the destination is shown or embedded.
class StoryboardSegue final {
public:
    StoryboardSegue(QString identifier, QObject* sourceController, QObject* destinationController)
        : m_identifier(std::move(identifier)), m_source(sourceController), m_destination(destinationController) {}

    const QString& identifier() const { return m_identifier; }
    QObject* sourceController() const { return m_source; }
    QObject* destinationController() const { return m_destination; }

private:
    QString m_identifier;
    QPointer<QObject> m_source;
    QPointer<QObject> m_destination;
};

/// The segues that leave one scene. The scene's builder connects each identifier to a way of
/// making the destination and presenting it; performSegue() then runs should-perform, prepare
/// and the presentation in that order. An identifier with no connection yet does nothing: its
/// destination scene has not been built.
class SegueSource {
public:
    struct Connection {
        std::function<QObject*()> instantiateDestination;
        std::function<void(const StoryboardSegue&)> present;
    };

    virtual ~SegueSource() = default;

    void connectSegue(const QString& identifier, Connection connection);
    bool hasSegue(const QString& identifier) const { return m_segues.contains(identifier); }
    /// Returns whether the segue ran.
    bool performSegue(const QString& identifier, QObject* sender);

    virtual void prepare(const StoryboardSegue& segue, QObject* sender);
    virtual bool shouldPerformSegue(const QString& identifier, QObject* sender);

protected:
    /// The controller that appears as the segue's source.
    virtual QObject* segueSourceObject() = 0;

private:
    QHash<QString, Connection> m_segues;
};
