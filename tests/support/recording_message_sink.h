#pragma once

#include <string>
#include <vector>

#include "message_sink.h"

// Records every message box and answers Yes/No questions with a preset answer.
class RecordingMessageSink : public MessageSink {
public:
    MessageAnswer showMessage(const std::string& text, const std::string& caption,
                              MessageButtons buttons) override {
        texts.push_back(text);
        captions.push_back(caption);
        return buttons == MessageButtons::YesNo ? answer : MessageAnswer::Ok;
    }

    std::vector<std::string> texts;
    std::vector<std::string> captions;
    MessageAnswer answer = MessageAnswer::Yes;
};
