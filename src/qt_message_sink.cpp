#include "qt_message_sink.h"

#include <QMessageBox>

QString displayText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

MessageAnswer QtMessageSink::showMessage(const std::string& text, const std::string& caption,
                                         MessageButtons buttons) {
    QMessageBox box(parent_);
    // The system's boxes without a caption would show an empty title bar; the program's name
    // says whose box it is.
    box.setWindowTitle(caption.empty() ? QStringLiteral("Quorvane Tunewell")
                                       : QString::fromStdString(caption));
    box.setText(displayText(text));
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}
