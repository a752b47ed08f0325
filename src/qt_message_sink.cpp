#include "qt_message_sink.h"

#include <QMessageBox>

QString displayText(const std::string& text) {
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

MessageAnswer QtMessageSink::showMessage(const std::string& text, const std::string& caption,
                                         MessageButtons buttons) {
    QMessageBox box(parent_);
    box.setWindowTitle(caption.empty() ? QStringLiteral(" ") : QString::fromStdString(caption));
    box.setText(displayText(text));
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MessageAnswer::Ok;
}
