/*
 * Turns a JSON object into text by one recursive walk that can fill two buffers side by side: an
 * indented one for the file and a compact one for the digest. Both take members from the same
 * sorted list, so key order cannot differ between them. When hashes are supplied, finished
 * stretches are fed to them during the walk. The file's digest is known only after the walk, so
 * its place is first filled with zeros and overwritten before the remaining text is hashed.
 */
#include "project/projectjson.h"

#include "platform/sha256.h"

#include <QJsonArray>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Studio {
namespace {

// A byte buffer that grows by doubling and is written through a plain pointer:
// a document of 10,000 clips is millions of short pieces, and QByteArray's
// append checks its sharing state on every one.
class Buffer
{
public:
    // Returns the write position with at least n bytes free behind it. The size does not move
    // until advance, so a caller may reserve a worst case and claim less. The pointer holds until
    // the next growth.
    char* room(qsizetype n)
    {
        if (used + n > capacity)
            grow(n);
        return base + used;
    }
    void advance(qsizetype n) { used += n; }
    // data must not point into this same buffer, because room may reallocate it before the copy.
    void put(const char* data, qsizetype n)
    {
        std::memcpy(room(n), data, size_t(n));
        used += n;
    }
    template <qsizetype N>
    void put(const char (&literal)[N])
    {
        // N counts the literal's terminating zero, which must not reach the text.
        put(literal, N - 1);
    }
    void put(char c)
    {
        *room(1) = c;
        ++used;
    }
    void fill(char c, qsizetype n)
    {
        std::memset(room(n), c, size_t(n));
        used += n;
    }
    qsizetype size() const { return used; }
    const char* data() const { return base; }
    // A position that has to outlive further writes is kept as an offset and turned into a pointer
    // here, since growth can move the bytes.
    char* at(qsizetype offset) { return base + offset; }
    // Keeps the capacity, so a buffer emptied after each hashed chunk is refilled without a new
    // allocation.
    void clear() { used = 0; }
    QByteArray take()
    {
        // Cuts off the unused capacity, then resets the pointer and both counters so that the
        // buffer can be written again from empty.
        bytes.resize(used);
        QByteArray taken = std::move(bytes);
        bytes = QByteArray();
        base = nullptr;
        used = capacity = 0;
        return taken;
    }

private:
    void grow(qsizetype n)
    {
        // The first growth for 10 bytes gives 65,546. Later ones at least double, and a single
        // piece larger than that still fits because its own size is in the second term.
        capacity = std::max<qsizetype>(capacity * 2, used + n + 65536);
        bytes.resize(capacity);
        base = bytes.data();
    }

    QByteArray bytes;
    char* base = nullptr;
    qsizetype used = 0;
    qsizetype capacity = 0;
};

// Unhashed text is handed on once it reaches 1,048,576 bytes.
constexpr qsizetype kHashChunk = 1 << 20;
const QString kIntegrity = QStringLiteral("integrity");

char hexDigit(unsigned value)
{
    return char(value < 10 ? '0' + value : 'a' + value - 10);
}

// Qt's escaping: '"', '\' and the controls below U+0020 (\b \f \n \r \t by
// name, the others as \u00xx), a lone surrogate as \uxxxx, everything else as
// UTF-8; U+FEFF as "\ufeff" when escapeBom. Returns whether s holds U+FEFF.
bool writeString(Buffer& out, QStringView s, bool escapeBom)
{
    char* const start = out.room(s.size() * 6 + 2);
    char* p = start;
    bool bom = false;
    const char16_t* c = s.utf16();
    const char16_t* const end = c + s.size();
    *p++ = '"';
    while (c != end) {
        const char16_t u = *c++;
        if (u < 0x80) {
            if (u >= 0x20 && u != u'"' && u != u'\\') {
                *p++ = char(u);
                continue;
            }
            *p++ = '\\';
            switch (u) {
            case u'"': *p++ = '"'; break;
            case u'\\': *p++ = '\\'; break;
            case 0x08: *p++ = 'b'; break;
            case 0x0c: *p++ = 'f'; break;
            case 0x0a: *p++ = 'n'; break;
            case 0x0d: *p++ = 'r'; break;
            case 0x09: *p++ = 't'; break;
            default:
                *p++ = 'u';
                *p++ = '0';
                *p++ = '0';
                *p++ = hexDigit(u >> 4);
                *p++ = hexDigit(u & 0xf);
            }
        } else if (u < 0x800) {
            *p++ = char(0xc0 | (u >> 6));
            *p++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && c != end && QChar::isLowSurrogate(*c)) {
            // The pair's second unit is consumed here as well. The units d83d de00 become U+1F600
            // and are written as the four bytes f0 9f 98 80.
            const char32_t code = QChar::surrogateToUcs4(u, *c++);
            *p++ = char(0xf0 | (code >> 18));
            *p++ = char(0x80 | ((code >> 12) & 0x3f));
            *p++ = char(0x80 | ((code >> 6) & 0x3f));
            *p++ = char(0x80 | (code & 0x3f));
        } else if (QChar::isSurrogate(u) || (u == 0xfeff && escapeBom)) {
            bom = bom || u == 0xfeff;
            *p++ = '\\';
            *p++ = 'u';
            for (int shift = 12; shift >= 0; shift -= 4)
                *p++ = hexDigit((u >> shift) & 0xf);
        } else {
            bom = bom || u == 0xfeff;
            *p++ = char(0xe0 | (u >> 12));
            *p++ = char(0x80 | ((u >> 6) & 0x3f));
            *p++ = char(0x80 | (u & 0x3f));
        }
    }
    *p++ = '"';
    out.advance(p - start);
    return bom;
}

// One walk over a document that writes its indented text, its canonical
// compact text, or both at once. The compact text is either kept or, when a
// hash is given, hashed in chunks as it is written.
class Writer
{
public:
    // The buffer and hashes belong to the caller and must outlive the writer. An indentedHash
    // needs an indented buffer, and at least one of the two outputs must be on, since string falls
    // back to the compact one without checking.
    Writer(Buffer* indented, bool compactText, platform::Sha256* compactHash, platform::Sha256* indentedHash = nullptr)
        : text(indented)
        , compactOn(compactText)
        , hash(compactHash)
        , textHash(indentedHash)
    {
    }

    // withIntegrity: the top level of a project file, which gains an
    // "integrity" member in the text only; its digest is written at digestAt.
    void object(const QJsonObject& object, int depth, bool withIntegrity = false)
    {
        const qsizetype count = object.size();
        QVarLengthArray<std::pair<QString, qsizetype>, 64> members;
        members.reserve(count + 1);
        qsizetype index = 0;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it, ++index) {
            QString key = it.key();
            // An old digest enters neither output. The loop still advances index past it, so the
            // later indices keep matching positions in object.
            if (withIntegrity && key == kIntegrity)
                continue;
            members.append({std::move(key), index});
        }
        // QString compares by UTF-16 unit, so a key starting with U+1F600 (first unit d83d) comes
        // before one starting with U+FF5E, although its code point is higher.
        const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
        if (!std::is_sorted(members.begin(), members.end(), byKey))
            std::sort(members.begin(), members.end(), byKey);
        if (withIntegrity) {
            const auto place = std::lower_bound(members.begin(), members.end(), std::pair<QString, qsizetype>(kIntegrity, -1), byKey);
            // The index -1 marks a member that has no value in object; the loop below writes it
            // through writeIntegrity.
            members.insert(place, {kIntegrity, -1});
        }

        both("{");
        // An empty object still gets a line break in the indented text but stays {} in the compact
        // one.
        if (members.isEmpty()) {
            if (text) {
                text->put('\n');
                indent(depth);
            }
            both("}");
            return;
        }
        if (text)
            text->put('\n');
        const auto begin = object.constBegin();
        bool firstText = true;
        // Each output needs its own flag because the integrity member exists in the text alone.
        // With the single key "name", integrity comes first in the text and "name" follows a comma
        // there, while the compact form must have none.
        bool firstCompact = true;
        for (const auto& member : members) {
            flush();
            const bool integrity = member.second < 0;
            if (text) {
                if (!firstText)
                    text->put(",\n");
                firstText = false;
                indent(depth + 1);
            }
            if (integrity) {
                writeIntegrity(depth + 1);
                continue;
            }
            if (compactOn) {
                if (!firstCompact)
                    compact.put(',');
                firstCompact = false;
            }
            string(member.first);
            if (text)
                text->put(": ");
            if (compactOn)
                compact.put(':');
            value(*(begin + member.second), depth + 1);
        }
        if (text) {
            text->put('\n');
            indent(depth);
        }
        both("}");
    }

    void array(const QJsonArray& array, int depth)
    {
        both("[");
        if (text)
            text->put('\n');
        bool first = true;
        for (auto it = array.constBegin(); it != array.constEnd(); ++it) {
            flush();
            // The two-argument form writes to text without checking it, hence the test here.
            if (!first)
                text ? both(",\n", ",") : both(",");
            first = false;
            if (text)
                indent(depth + 1);
            value(*it, depth + 1);
        }
        if (text) {
            if (!first)
                text->put('\n');
            indent(depth);
        }
        both("]");
    }

    void value(QJsonValueConstRef value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Bool:
            value.toBool() ? both("true") : both("false");
            break;
        case QJsonValue::Double:
            number(value);
            break;
        case QJsonValue::String:
            string(value.toString());
            break;
        case QJsonValue::Array:
            array(value.toArray(), depth);
            break;
        case QJsonValue::Object:
            object(value.toObject(), depth);
            break;
        default:
            both("null");
            break;
        }
    }

    // The compact text written so far is hashed; the hash is left to the caller.
    void finish()
    {
        // Without a hash the compact text stays in the buffer for takeCompact. With one, the
        // caller must call this after the walk, or the last stretch below the chunk size is
        // missing from the digest.
        if (hash && compact.size() > 0) {
            hash->add(QByteArrayView(compact.data(), compact.size()));
            compact.clear();
        }
    }

    // The indented text is hashed as it is written, up to the digest that is
    // still to be filled in; the caller hashes the rest once it is.
    void hashText()
    {
        // Once digestAt is set, the text holds placeholder zeros. Hashing them would give the sum
        // of content that differs from the finished file.
        if (!textHash || digestAt >= 0)
            return;
        textHash->add(QByteArrayView(text->data() + textHashed, text->size() - textHashed));
        textHashed = text->size();
    }
    // Offset of the first text byte not yet hashed.
    qsizetype textHashed = 0;

    QByteArray takeCompact() { return compact.take(); }
    // Offset of the 64 digest characters in the text, or -1 until the integrity member is written.
    qsizetype digestAt = -1;

private:
    template <qsizetype N>
    void both(const char (&literal)[N])
    {
        if (text)
            text->put(literal);
        if (compactOn)
            compact.put(literal);
    }
    template <qsizetype N, qsizetype M>
    void both(const char (&indented)[N], const char (&compactForm)[M])
    {
        text->put(indented);
        if (compactOn)
            compact.put(compactForm);
    }

    void indent(int depth) { text->fill(' ', 4 * qsizetype(depth)); }

    void flush()
    {
        if (hash && compact.size() >= kHashChunk)
            finish();
        if (textHash && text->size() - textHashed >= kHashChunk)
            hashText();
    }

    void string(const QString& s)
    {
        if (!text) {
            writeString(compact, s, false);
            return;
        }
        // The string is escaped once and its bytes copied to the compact buffer, as both forms
        // agree unless U+FEFF occurs.
        const qsizetype start = text->size();
        const bool bom = writeString(*text, s, true);
        if (!compactOn)
            return;
        // The file escapes U+FEFF; the canonical form keeps strings as they are.
        if (bom)
            writeString(compact, s, false);
        else
            compact.put(text->data() + start, text->size() - start);
    }

    void number(QJsonValueConstRef value)
    {
        // A value that reads as a 64-bit integer is one, whether it is stored
        // as an integer or as a whole double.
        const qint64 whole = value.toInteger(0);
        // toInteger returns its argument when the value is no 64-bit integer. For 0.5 the calls
        // give 0 and 1, so it is written as a double below; a real 0 gives 0 both times and is
        // written as an integer.
        if (whole != 0 || value.toInteger(1) == 0) {
            // The longest case, -9223372036854775808, takes 20 characters.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
            put(digits, end - digits);
            return;
        }
        const double d = value.toDouble();
        // JSON has no infinity or NaN.
        if (!std::isfinite(d)) {
            both("null");
            return;
        }
        // The shortest digits that read back as the same double, so a value keeps its text, and
        // the digest with it, across save and load.
        const QByteArray written = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
        put(written.constData(), written.size());
    }

    void put(const char* data, qsizetype n)
    {
        if (text)
            text->put(data, n);
        if (compactOn)
            compact.put(data, n);
    }

    void writeIntegrity(int depth)
    {
        // Has to run before digestAt is set, because hashText does nothing afterwards.
        hashText();
        text->put("\"integrity\": {\n");
        indent(depth + 1);
        text->put("\"algorithm\": \"sha256\",\n");
        indent(depth + 1);
        text->put("\"digest\": \"");
        digestAt = text->size();
        // Exactly the length of a SHA-256 in hex, so filling in the digest later moves no other
        // byte.
        text->fill('0', 64);
        text->put("\"\n");
        indent(depth);
        text->put('}');
    }

    Buffer* text;
    bool compactOn;
    platform::Sha256* hash;
    platform::Sha256* textHash;
    Buffer compact;
};

} // namespace

QByteArray canonicalJson(const QJsonObject& document)
{
    // With no hash given, flush never empties the compact buffer and the whole text is still there
    // at the end.
    Writer writer(nullptr, true, nullptr);
    writer.object(document, 0);
    return writer.takeCompact();
}

QByteArray documentDigest(const QJsonObject& document)
{
    platform::Sha256 hash;
    Writer writer(nullptr, true, &hash);
    // An "integrity" member is hashed here like any other. To get the digest that projectFileText
    // writes, the document must be passed without it.
    writer.object(document, 0);
    writer.finish();
    return hash.hex();
}

ProjectFileText projectFileText(const QJsonObject& document)
{
    Buffer text;
    platform::Sha256 hash;
    platform::Sha256 fileHash;
    Writer writer(&text, true, &hash, &fileHash);
    writer.object(document, 0, true);
    writer.finish();
    // Added before the last hashing step, so the file's SHA-256 covers the line feed while the
    // canonical digest does not.
    text.put('\n');
    const QByteArray digest = hash.hex();
    std::memcpy(text.at(writer.digestAt), digest.constData(), size_t(digest.size()));
    // Covers everything from the integrity member to the end, now with the real digest in place.
    // This must follow the copy above.
    fileHash.add(QByteArrayView(text.data() + writer.textHashed, text.size() - writer.textHashed));
    return {text.take(), digest, fileHash.hex()};
}

QByteArray indentedJson(const QJsonObject& object)
{
    Buffer text;
    Writer writer(&text, false, nullptr);
    writer.object(object, 0);
    text.put('\n');
    return text.take();
}

} // namespace Studio
