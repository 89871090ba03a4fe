#pragma once

// The JSON texts of a project file: its indented text and the integrity digest.
//
// The digest is the SHA-256 of a document in Qt's compact JSON format, taken
// over one canonical form of the document, so that the editor computes the
// same digest before it writes a file and after it has parsed it again:
// - every object's keys in UTF-16 code-unit order, whatever order the parser
//   kept them in (Qt 6.4 keeps keys read as raw UTF-8 in code-point order and
//   keys read from "\u" escapes, or inserted in memory, in code-unit order);
// - every whole number in 64-bit range written as an integer (Qt writes a
//   whole double beyond 2^53 as "1e+16" and reads it back as an integer);
// - strings as they are.
// Where none of these cases occur the canonical form is exactly Qt's compact
// text of the document, so files saved before it existed keep their digest.

#include <QByteArray>
#include <QJsonObject>

namespace Studio {

// The canonical compact text of a document (see above).
QByteArray canonicalJson(const QJsonObject& document);
// Lower-case hex SHA-256 of the canonical compact text.
QByteArray documentDigest(const QJsonObject& document);

// A project file's content with its integrity member, that member's digest,
// and the SHA-256 of the content itself (what the project lock remembers).
struct ProjectFileText {
    QByteArray bytes;
    QByteArray digest;
    QByteArray sha256;
};

// The indented text of document as the project file holds it, with the member
// "integrity" = {"algorithm": "sha256", "digest": its documentDigest}; any
// "integrity" member of document itself is left out. One walk over the
// document writes the text and hashes both it and the canonical form.
ProjectFileText projectFileText(const QJsonObject& document);

// Indented JSON as Qt writes it (four spaces a level, a line feed at the end),
// with keys and numbers in the canonical form, and U+FEFF written as "\ufeff":
// Qt's parser drops a raw U+FEFF at the start of a string or key, so a raw one
// would not survive the next load.
QByteArray indentedJson(const QJsonObject& object);

} // namespace Studio
