/*
 * Lets the user tie a settings file to each installed Steam game as its profile. The table lists
 * the games it is given, one row each, with the profile the profile library links to each app id;
 * choosing a file test-loads it, adds it to the library and links it to the current game, while
 * clearing unlinks the game. Each change rebuilds the table from the library, and the choose and
 * clear buttons are enabled only while a listed row is current. Library errors go to the message
 * sink.
 */
#include "game_profiles_dialog.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "settings_file.h"
#include "settings_file_commands.h"

namespace {

// Column indices, in the order the header labels are set.
enum Column { GameColumn, AppIdColumn, ProfileColumn };

QPushButton* makeButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

GameProfilesDialog::GameProfilesDialog(ProfileLibrary library, std::vector<InstalledGame> games,
                                       MessageSink& messages, std::function<QString()> chooseFile,
                                       QWidget* parent)
    : QDialog(parent),
      library_(std::move(library)),
      games_(std::move(games)),
      messages_(messages),
      chooseFile_(std::move(chooseFile)),
      table_(new QTableWidget(this)) {
    setObjectName(QStringLiteral("GameProfilesDialog"));
    setWindowTitle(QStringLiteral("Game profiles"));
    table_->setObjectName(QStringLiteral("gameTable"));
    table_->setColumnCount(3);
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("Game"), QStringLiteral("Steam app id"), QStringLiteral("Profile")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->horizontalHeader()->setSectionResizeMode(GameColumn, QHeaderView::Stretch);
    table_->verticalHeader()->hide();

    chooseButton_ = makeButton(this, "chooseProfileButton", QStringLiteral("Choose profile..."));
    clearButton_ = makeButton(this, "clearProfileButton", QStringLiteral("Clear profile"));
    auto* copyButton = makeButton(this, "copyLaunchOptionButton", QStringLiteral("Copy launch option"));
    copyButton->setToolTip(QStringLiteral("Steam: the game's Properties, Launch options: %1")
                               .arg(QString::fromLatin1(kLaunchOption)));
    auto* closeButtons = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(chooseButton_);
    buttons->addWidget(clearButton_);
    buttons->addWidget(copyButton);
    buttons->addStretch();
    buttons->addWidget(closeButtons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
    resize(560, 380);

    connect(chooseButton_, &QPushButton::clicked, this, [this] { chooseProfile(); });
    connect(clearButton_, &QPushButton::clicked, this, [this] { clearProfile(); });
    connect(copyButton, &QPushButton::clicked, this,
            [] { QGuiApplication::clipboard()->setText(QString::fromLatin1(kLaunchOption)); });
    connect(closeButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        chooseButton_->setEnabled(selectedGame() != nullptr);
        clearButton_->setEnabled(selectedGame() != nullptr);
    });
    QString error;
    // A library that cannot be opened is reported, but the dialog still opens and fills its table
    // from whatever `links()` returns.
    if (!library_.open(error)) {
        messages_.showMessage(QStringLiteral("The profile library %1 cannot be used: %2")
                                  .arg(library_.folder(), error)
                                  .toStdString());
    }
    fillTable();
}

void GameProfilesDialog::fillTable() {
    // The current row is kept across the rebuild; `games_` never changes, so the same row is still
    // the same game.
    const int selected = table_->currentRow();
    const std::vector<GameLink> links = library_.links();
    // setItem replaces each old item, which the table deletes, so refilling does not pile up
    // items.
    table_->setRowCount(static_cast<int>(games_.size()));
    for (int row = 0; row < static_cast<int>(games_.size()); ++row) {
        const InstalledGame& game = games_[static_cast<size_t>(row)];
        // A game without a link shows an empty Profile cell; if several links name the app id, the
        // first one is shown.
        const auto link =
            std::find_if(links.begin(), links.end(), [&](const GameLink& l) { return l.game == game.appId; });
        const std::string profile = link == links.end() ? std::string() : link->profile;
        table_->setItem(row, GameColumn, new QTableWidgetItem(QString::fromStdString(game.name)));
        table_->setItem(row, AppIdColumn, new QTableWidgetItem(QString::fromStdString(game.appId)));
        table_->setItem(row, ProfileColumn, new QTableWidgetItem(QString::fromStdString(profile)));
    }
    table_->setCurrentCell(selected, GameColumn);
    chooseButton_->setEnabled(selectedGame() != nullptr);
    clearButton_->setEnabled(selectedGame() != nullptr);
}

const InstalledGame* GameProfilesDialog::selectedGame() const {
    const int row = table_->currentRow();
    // currentRow is -1 when no row is current, which gives nullptr.
    return row >= 0 && row < static_cast<int>(games_.size()) ? &games_[static_cast<size_t>(row)] : nullptr;
}

void GameProfilesDialog::chooseProfile() {
    const InstalledGame* game = selectedGame();
    // The file dialog is only asked for when a game is current; cancelling it gives an empty name
    // and ends here.
    const QString file = game ? chooseFile_() : QString();
    if (file.isEmpty()) {
        return;
    }
    // Only a file the window would load becomes a profile; the load says what is wrong with it.
    Channel clutch(0), brake(1), throttle(2);
    SettingsFileCommands files({[](Channel&) {}, [] {}, [] { return LoadSelection{}; }}, messages_);
    if (files.loadSettingsFromFile(file, clutch, brake, throttle) != LoadResult::Loaded) {
        return;
    }
    QString error;
    const auto profile = library_.addProfile(file, error);
    // Linking runs only when addProfile gave a profile; either failure reports its error, and the
    // table is refilled in every case.
    if (!profile || !library_.link({game->appId, *profile}, error)) {
        messages_.showMessage(QStringLiteral("The profile library %1 cannot be written: %2")
                                  .arg(library_.folder(), error)
                                  .toStdString());
    }
    fillTable();
}

void GameProfilesDialog::clearProfile() {
    if (const InstalledGame* game = selectedGame()) {
        QString error;
        library_.unlink(game->appId, error);  // a game with no profile stays without one
        fillTable();
    }
}

void openGameProfilesDialog(QWidget* parent, MessageSink& messages) {
    auto* dialog = new GameProfilesDialog(
        ProfileLibrary(ProfileLibrary::defaultFolder()),
        SteamLibrary::installedGames(SteamLibrary::steamFolders(QDir::homePath())), messages,
        [parent] {
            // Only XML files are offered; the chosen path is what chooseProfile receives.
            return QFileDialog::getOpenFileName(parent, QStringLiteral("Game profiles"), QString(),
                                                QStringLiteral("XML files (*.xml)"));
        },
        parent);
    // open() shows the dialog window-modal and returns at once, and WA_DeleteOnClose deletes it
    // when closed, so each call makes a fresh dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}
