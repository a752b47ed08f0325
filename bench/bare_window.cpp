// The floor of start-up: a bare Qt window of a given size, shown and nothing else.
//   bare_window WIDTH HEIGHT
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(argc > 2 ? std::atoi(argv[1]) : 800, argc > 2 ? std::atoi(argv[2]) : 600);
    window.show();
    return QApplication::exec();
}
