#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <QIODevice>
#include <QString>
#include <QXmlStreamAttributes>

// A whole XML document read into memory so that elements can be looked up by name in any
// order. Comments, processing instructions and the white space between nodes are left out.
// Stored flat, so even a maliciously deep document is built and freed without recursion.
// Names passed in are Latin-1.
class XmlTree {
public:
    // Reads the document; nullopt with *error set when it is not well-formed.
    static std::optional<XmlTree> read(QIODevice& device, QString* error);

    class Element {
    public:
        QString name() const;
        std::optional<QString> attribute(const char* name) const;
        // All text inside the element, its descendants' included, in document order.
        QString text() const;
        std::optional<Element> firstChild(const char* name) const;
        std::vector<Element> children(const char* name) const;
        // Names from the root down to this element, for messages: "Root/Child/Leaf".
        QString path() const;

    private:
        friend class XmlTree;
        Element(const XmlTree& tree, std::size_t index) : tree_(&tree), index_(index) {}
        const XmlTree* tree_;
        std::size_t index_;
    };

    Element root() const { return Element(*this, 0); }

private:
    struct Node {
        QString name;
        QXmlStreamAttributes attributes;
        qsizetype textBegin = 0;  // range of `text_` written while the element was open
        qsizetype textEnd = 0;
        std::optional<std::size_t> parent;
        std::vector<std::size_t> children;
    };

    XmlTree() = default;

    std::vector<Node> nodes_;  // in the order of their start tags; the root first
    QString text_;             // every text node of the document, one after another
};
