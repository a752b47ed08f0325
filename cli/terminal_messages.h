#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "message_sink.h"

// The window's message boxes as lines on standard error. A yes/no question is answered by
// `answerYes` when set, otherwise on the terminal; without a terminal the answer is no.
class TerminalMessages : public MessageSink {
public:
    // No `errors` (the window's watcher): the notes go to `alsoLog` only.
    TerminalMessages(std::FILE* errors, std::FILE* answers);

    MessageAnswer showMessage(const std::string& text, const std::string& caption = {},
                              MessageButtons buttons = MessageButtons::Ok) override;

    bool answerYes = false;
    // What was said last, and whether a question got no for an answer.
    const std::string& lastMessage() const { return lastMessage_; }
    bool declined() const { return declined_; }

    // Plain notes of tunewell's own, in the same place.
    void note(const std::string& text);
    // Also told every note, when set: the action log of run and auto.
    std::function<void(const std::string&)> alsoLog;

private:
    std::FILE* errors_;
    std::FILE* answers_;
    std::string lastMessage_;
    bool declined_ = false;
};

// The messages of one file's load or transfer, each saying which file it is about (unless it
// names the file itself): a line on the terminal may stand far from the command that caused it.
class FileMessages : public MessageSink {
public:
    FileMessages(MessageSink& messages, std::string path);

    MessageAnswer showMessage(const std::string& text, const std::string& caption = {},
                              MessageButtons buttons = MessageButtons::Ok) override;

private:
    MessageSink& messages_;
    std::string path_;
};

// "\r\n" as the system writes line breaks, turned into the terminal's.
std::string terminalText(const std::string& text);
