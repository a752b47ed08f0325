/*
 * Turns message boxes into lines on an error stream. Notes get the "tunewell: " prefix, are
 * flushed and are copied to alsoLog. A question is answered by answerYes, by a reply on the
 * terminal, or with no when there is no terminal. FileMessages wraps another sink and puts the
 * file's path in the caption place when the message does not already name the file.
 */
#include "terminal_messages.h"

#include <unistd.h>

#include <utility>

TerminalMessages::TerminalMessages(std::FILE* errors, std::FILE* answers)
    : errors_(errors), answers_(answers) {}

std::string terminalText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A \r is dropped only when a \n directly follows it, and a lone \r stays: "a\r\nb"
        // becomes "a\nb".
        if (text[i] != '\r' || i + 1 >= text.size() || text[i + 1] != '\n') {
            plain += text[i];
        }
    }
    return plain;
}

void TerminalMessages::note(const std::string& text) {
    if (errors_) {
        std::fprintf(errors_, "tunewell: %s\n", text.c_str());
        std::fflush(errors_);
    }
    if (alsoLog) {
        alsoLog(text);
    }
}

MessageAnswer TerminalMessages::showMessage(const std::string& text, const std::string& caption,
                                            MessageButtons buttons) {
    // The load follows this box with the full description of the same fault, which says more
    // (where in the file): one message on the terminal.
    if (text.rfind("Numeric convert error ", 0) == 0) {
        // rfind at position 0 is a prefix test. Such messages come back Ok without being shown or
        // becoming lastMessage.
        return MessageAnswer::Ok;
    }
    lastMessage_ = text;
    const std::string shown = (caption.empty() ? "" : caption + " ") + terminalText(text);
    if (buttons == MessageButtons::Ok) {
        note(shown);
        return MessageAnswer::Ok;
    }
    if (answerYes) {
        note(shown + " yes (--yes)");
        return MessageAnswer::Yes;
    }
    if (!answers_ || !isatty(fileno(answers_))) {
        note(shown + "\nNo terminal to answer on; give --yes to go ahead.");
        // declined_ lets the caller tell a refusal from a plain failure.
        declined_ = true;
        return MessageAnswer::No;
    }
    std::fprintf(errors_, "tunewell: %s [y/N] ", shown.c_str());
    std::fflush(errors_);
    char answer[16] = {};
    // Only a reply that starts with y or Y counts as yes; an empty line, end of input or anything
    // else is no.
    const bool yes = std::fgets(answer, sizeof answer, answers_) && (answer[0] == 'y' || answer[0] == 'Y');
    declined_ = !yes;
    return yes ? MessageAnswer::Yes : MessageAnswer::No;
}

FileMessages::FileMessages(MessageSink& messages, std::string path)
    : messages_(messages), path_(std::move(path)) {}

MessageAnswer FileMessages::showMessage(const std::string& text, const std::string& caption,
                                        MessageButtons buttons) {
    // The file goes where a caption stands, so the text stays the system's own.
    const bool named = !caption.empty() || text.find(path_) != std::string::npos;
    // A caption that is given is kept as it is; otherwise the path followed by ":" takes its
    // place.
    return messages_.showMessage(text, named ? caption : path_ + ":", buttons);
}
