#pragma once

#include <string>

enum class MessageButtons { Ok, YesNo };
enum class MessageAnswer { Ok, Yes, No };

// Where the system's message boxes go: real modal boxes in the program, a recorder in tests.
// Texts are UTF-8 and use "\r\n" for line breaks, as the system writes them.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual MessageAnswer showMessage(const std::string& text, const std::string& caption = {},
                                      MessageButtons buttons = MessageButtons::Ok) = 0;
};
