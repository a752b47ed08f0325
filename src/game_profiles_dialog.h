#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "message_sink.h"
#include "profile_library.h"
#include "steam_library.h"

class QPushButton;
class QTableWidget;

// "Game profiles": the installed Steam games, the profile each gets when it starts, and the
// launch option that applies it from Steam. What is chosen here is what `tunewell game` keeps.
class GameProfilesDialog : public QDialog {
public:
    // `chooseFile` asks for a settings file, empty when the player cancels.
    GameProfilesDialog(ProfileLibrary library, std::vector<InstalledGame> games, MessageSink& messages,
                       std::function<QString()> chooseFile, QWidget* parent = nullptr);

    // The launch option that applies the game's linked profile.
    static constexpr const char* kLaunchOption = "tunewell run -- %command%";

private:
    void fillTable();
    void chooseProfile();
    void clearProfile();
    const InstalledGame* selectedGame() const;

    ProfileLibrary library_;
    std::vector<InstalledGame> games_;
    MessageSink& messages_;
    std::function<QString()> chooseFile_;
    QTableWidget* table_;
    QPushButton* chooseButton_;
    QPushButton* clearButton_;
};

// Opens the dialog over `parent` with the player's library and Steam games; it deletes itself
// once closed.
void openGameProfilesDialog(QWidget* parent, MessageSink& messages);
