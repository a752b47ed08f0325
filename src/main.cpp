#include <QApplication>
#include <QStyleFactory>

#include "hid_environment.h"
#include "layout_fonts.h"
#include "main_form.h"
#include "qt_message_sink.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);  // the arguments themselves change nothing
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    substituteLayoutFonts();

    HidEnvironment environment = HidEnvironment::fromEnvironment();
    QtMessageSink messages;
    int result = 0;
    {
        MainForm form(environment.backend, messages, HotkeyServices::fromEnvironment());
        messages.setParentWindow(&form);
        form.show();
        result = QApplication::exec();
        MainForm::stopUnitThreads();
    }
    return result;
}
