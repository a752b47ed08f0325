#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "message_sink.h"

// Real modal message boxes over a window.
class QtMessageSink : public MessageSink {
public:
    void setParentWindow(QWidget* parent) { parent_ = parent; }
    MessageAnswer showMessage(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override;

private:
    QPointer<QWidget> parent_;
};

// The system writes line breaks as "\r\n"; Qt's widgets want "\n".
QString displayText(const std::string& text);
