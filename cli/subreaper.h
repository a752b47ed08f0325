#pragma once

#include <QEventLoop>

// Makes this process the parent of what its commands leave behind: a launcher that starts the
// game in the background and exits must not end the profile while the game still runs. While
// this lives, orphans among the descendants are reparented here instead of to init.
class Subreaper {
public:
    Subreaper();
    ~Subreaper();
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;

    // Reaps the descendants that have ended; true when none is left. Only called once the
    // command itself has been reaped, as it takes whatever child has ended.
    bool reapEnded();
    // Runs the event loop until every descendant has ended, or until stopWaiting().
    void waitForAll();
    void stopWaiting();

private:
    bool wasSubreaper_ = false;
    bool stopped_ = false;
    QEventLoop loop_;
};
