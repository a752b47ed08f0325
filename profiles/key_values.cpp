/*
 * Turns text into a KeyValues tree in two layers: Tokens cuts the text into braces and strings,
 * quoted or bare, skipping whitespace and // comments, and readBlock pulls tokens, recursing once
 * per open brace. Any malformed token fails the whole parse, so no partial tree is returned.
 * Lookups compare keys without regard to case and return the first match.
 */
#include "key_values.h"

#include <algorithm>
#include <cctype>

namespace {

struct Token {
    // End is the default, so the empty Token returned at the end of the text reads as End.
    enum Kind { End, Text, Open, Close, Invalid } kind = End;
    std::string text;
};

class Tokens {
public:
    explicit Tokens(std::string_view text) : text_(text) {}

    Token next() {
        skipSpaceAndComments();
        if (at_ >= text_.size()) {
            return {};
        }
        const char c = text_[at_];
        if (c == '{' || c == '}') {
            ++at_;
            return {c == '{' ? Token::Open : Token::Close, {}};
        }
        return c == '"' ? quoted() : bare();
    }

private:
    void skipSpaceAndComments() {
        while (at_ < text_.size()) {
            if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
                ++at_;
            } else if (text_.substr(at_, 2) == "//") {
                // A comment with no newline after it runs to the end of the text: find returns
                // npos, which min clamps to the size.
                at_ = std::min(text_.find('\n', at_), text_.size());
            } else {
                return;
            }
        }
    }

    Token quoted() {
        std::string value;
        for (++at_; at_ < text_.size(); ++at_) {
            char c = text_[at_];
            if (c == '"') {
                ++at_;
                return {Token::Text, std::move(value)};
            }
            if (c == '\\' && at_ + 1 < text_.size()) {
                const char escaped = text_[++at_];
                // Only n and t after a backslash become newline and tab, and a backslashed
                // backslash or quote yields the bare character. Any other escaped character keeps
                // its backslash, so \q stays as the two characters \q.
                c = escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped;
                if (escaped != 'n' && escaped != 't' && escaped != '\\' && escaped != '"') {
                    value += '\\';
                }
            }
            value += c;
        }
        return {Token::Invalid, {}};  // the quote was never closed
    }

    Token bare() {
        const size_t start = at_;
        // A bare token stops at whitespace, a quote or a brace, so key{ reads as key followed by
        // an open brace.
        while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
               text_[at_] != '"' && text_[at_] != '{' && text_[at_] != '}') {
            ++at_;
        }
        return {Token::Text, std::string(text_.substr(start, at_ - start))};
    }

    std::string_view text_;
    size_t at_ = 0;
};

// A conditional such as [$WIN32] after a value: Steam's own files on Linux have none that matter.
bool isConditional(const Token& token) {
    return token.kind == Token::Text && token.text.size() >= 2 && token.text.front() == '[' &&
           token.text.back() == ']';
}

// Reads the keys of a block up to its closing brace (or the end of the text at the top).
bool readBlock(Tokens& tokens, KeyValues& block, int depth, bool top) {
    // The first token is read before the loop and each later one at its end, because a trailing
    // conditional must be skipped before the next key is looked at.
    Token token = tokens.next();
    for (;;) {
        // The end of the text is well formed only at the top, and a closing brace only inside a
        // block: a stray } at the top fails, and so does a block left open.
        if (token.kind == Token::End) {
            return top;
        }
        if (token.kind == Token::Close) {
            return !top;
        }
        if (token.kind != Token::Text) {
            return false;
        }
        KeyValues entry;
        entry.key = std::move(token.text);
        const Token value = tokens.next();
        if (value.kind == Token::Open) {
            // The root is depth 0, so with a limit of 32 the deepest block read is at depth 31,
            // and opening one more fails the parse.
            if (depth + 1 >= kMaxKeyValuesDepth) {
                return false;
            }
            entry.block = true;
            if (!readBlock(tokens, entry, depth + 1, false)) {
                return false;
            }
        } else if (value.kind == Token::Text) {
            entry.value = value.text;
        } else {
            return false;
        }
        block.children.push_back(std::move(entry));
        token = tokens.next();
        // At most one conditional is skipped after each entry, and it is dropped rather than
        // applied.
        if (isConditional(token)) {
            token = tokens.next();
        }
    }
}

bool sameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

const KeyValues* KeyValues::child(std::string_view name) const {
    const auto found = std::find_if(children.begin(), children.end(),
                                    [&](const KeyValues& c) { return sameKey(c.key, name); });
    return found == children.end() ? nullptr : &*found;
}

std::string KeyValues::childValue(std::string_view name) const {
    const KeyValues* found = child(name);
    return found && !found->block ? found->value : std::string();
}

std::optional<KeyValues> parseKeyValues(std::string_view text) {
    Tokens tokens(text);
    KeyValues root;
    root.block = true;
    if (!readBlock(tokens, root, 0, true)) {
        return std::nullopt;
    }
    return root;
}
