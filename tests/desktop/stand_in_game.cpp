// A game as the desktop sees one: a fullscreen window painted solid green that takes the focus
// when it starts. It says on standard output whenever it gains or loses the focus ("active",
// "inactive"), so a test knows whether something took the focus from it. Run with
// `-platform xcb` it is an X11 game (as under Wine or Proton), with `-platform wayland` a native
// Wayland one.
#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace {

class Game : public QWidget {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            std::printf("%s\n", event->type() == QEvent::WindowActivate ? "active" : "inactive");
            std::fflush(stdout);
        }
        return QWidget::event(event);
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Game game;
    game.setWindowTitle(QStringLiteral("Stand-in game"));
    game.setAutoFillBackground(true);
    game.setPalette(QPalette(Qt::green));
    game.showFullScreen();
    game.activateWindow();
    return QApplication::exec();
}
