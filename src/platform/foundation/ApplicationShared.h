#pragma once

#include <QCoreApplication>
#include <QObject>
#include <mutex>
#include <utility>

/// The one instance of a shared object of type T (a QObject) for the run, made at first use by
/// `make`, from any thread. Made while the application object exists, it lives in the
/// application's thread and the application object deletes it as it goes, while Qt still runs,
/// after the event loop and the windows; a use after that makes a new one. Made before there is an
/// application object (or in a process without one), it lasts until the process ends.
template <typename T>
class ApplicationShared {
public:
    template <typename Make>
    static T& instance(Make&& make) {
        std::lock_guard lock(mutex());
        T*& current = pointer();
        if (current == nullptr) {
            current = std::forward<Make>(make)();
            if (QCoreApplication* application = QCoreApplication::instance()) {
                current->moveToThread(application->thread());
                qAddPostRoutine(&destroy);
            }
        }
        return *current;
    }

private:
    static void destroy() {
        T* gone = nullptr;
        {
            std::lock_guard lock(mutex());
            std::swap(gone, pointer());
        }
        delete gone;
    }
    static std::mutex& mutex() {
        static std::mutex lock;
        return lock;
    }
    static T*& pointer() {
        static T* current = nullptr;
        return current;
    }
};
