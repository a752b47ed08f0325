/*
 * Parses a whole XML document into a flat vector of nodes in document order, each holding its
 * name, attributes, parent index and the indices of its children. All non-whitespace character
 * data goes into one shared string, and each node records the range of it written between its
 * start and end tags. Element is a view made of the tree and one node index; its lookups walk
 * those indices and never reparse.
 */
#include "xml_tree.h"

#include <QXmlStreamReader>

std::optional<XmlTree> XmlTree::read(QIODevice& device, QString* error) {
    XmlTree tree;
    // Indices of the elements open so far; the back is the element now being read.
    std::vector<std::size_t> open;
    QXmlStreamReader reader(&device);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                Node node;
                node.name = reader.qualifiedName().toString();
                node.attributes = reader.attributes();
                // An element's range covers all text inside it, its children's included: for
                // <a>1<b>2</b>3</a>, a's text is "123" and b's is "2".
                node.textBegin = tree.text_.size();
                if (!open.empty()) {
                    node.parent = open.back();
                    // The new node's index is the vector's size before the push just below.
                    tree.nodes_[open.back()].children.push_back(tree.nodes_.size());
                }
                open.push_back(tree.nodes_.size());
                tree.nodes_.push_back(std::move(node));
                break;
            }
            case QXmlStreamReader::EndElement:
                tree.nodes_[open.back()].textEnd = tree.text_.size();
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Whitespace-only runs are dropped, so the indentation of a formatted file adds
                // nothing to the text; character data outside any element is dropped too.
                if (!open.empty() && !reader.isWhitespace()) {
                    tree.text_ += reader.text();
                }
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) {
        *error = QStringLiteral("%1 Line %2, position %3.")
                     .arg(reader.errorString())
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber());
        return std::nullopt;
    }
    // A document without any element is refused here, so a returned tree always has at least one
    // node.
    if (tree.nodes_.empty()) {
        *error = QStringLiteral("The document has no root element.");
        return std::nullopt;
    }
    return tree;
}

QString XmlTree::Element::name() const {
    return tree_->nodes_[index_].name;
}

std::optional<QString> XmlTree::Element::attribute(const char* name) const {
    const QXmlStreamAttributes& attributes = tree_->nodes_[index_].attributes;
    if (!attributes.hasAttribute(QLatin1StringView(name))) {
        return std::nullopt;
    }
    return attributes.value(QLatin1StringView(name)).toString();
}

QString XmlTree::Element::text() const {
    const Node& node = tree_->nodes_[index_];
    return tree_->text_.mid(node.textBegin, node.textEnd - node.textBegin);
}

std::optional<XmlTree::Element> XmlTree::Element::firstChild(const char* name) const {
    for (std::size_t child : tree_->nodes_[index_].children) {
        // The first match in document order; later children of the same name are reached only
        // through children().
        if (tree_->nodes_[child].name == QLatin1StringView(name)) {
            return Element(*tree_, child);
        }
    }
    return std::nullopt;
}

std::vector<XmlTree::Element> XmlTree::Element::children(const char* name) const {
    std::vector<Element> found;
    for (std::size_t child : tree_->nodes_[index_].children) {
        if (tree_->nodes_[child].name == QLatin1StringView(name)) {
            found.push_back(Element(*tree_, child));
        }
    }
    return found;
}

QString XmlTree::Element::path() const {
    QString path = name();
    // Walks the parent indices up to the root, prepending each name, which gives paths such as
    // "QuorvaneConfig/Brake/MaxBrakeForce".
    for (auto parent = tree_->nodes_[index_].parent; parent; parent = tree_->nodes_[*parent].parent) {
        path.prepend(tree_->nodes_[*parent].name + u'/');
    }
    return path;
}
