#pragma once

#include <string>

// Tells the player what happened to the pedals while a game has the screen: a desktop
// notification where the desktop shows them, nothing where it does not.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const std::string& summary, const std::string& body) = 0;
};

// Where there is no desktop to tell.
class NoNotifier : public Notifier {
public:
    void notify(const std::string&, const std::string&) override {}
};
