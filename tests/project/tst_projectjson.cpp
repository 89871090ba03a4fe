/*
 * Checks the JSON writers and the SHA-256 used for project files, taking Qt's own JSON writer and
 * hash as the reference. Random documents test that canonicalJson, indentedJson and documentDigest
 * agree with Qt, and a table of hard values tests that the canonical text stays the same after a
 * document is written and parsed again. The free functions make random input or carry text back
 * through Qt's parser, and the slots hold the checks. One generator is passed by reference through
 * the random helpers, so each draw affects what comes after it.
 */
#include "platform/sha256.h"
#include "project/projectjson.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

using namespace Studio;

namespace {

// Text with every kind of character the writer escapes or encodes: controls,
// quotes, backslashes, DEL, two- and three-byte characters, pairs and lone
// surrogates. U+FEFF is left out: the file escapes it where Qt does not.
QString randomText(QRandomGenerator& random)
{
    static const char16_t pool[] = {u'a', u'Z', u' ', u'"', u'\\', u'/', 0x01, 0x08, 0x09, 0x0a, 0x0b, 0x0c,
                                    0x0d, 0x1f, 0x7f, 0xe9, 0x3042, 0x6f22, 0xff01, 0xff76, 0xfffd, 0xe000};
    QString text;
    // Lengths run from 0 to 11, so empty strings, and with them empty keys, turn up too.
    const int length = int(random.bounded(12));
    for (int i = 0; i < length; ++i) {
        // The pool has 22 entries, so picks run from 0 to 24: 0 to 21 index the pool, 22 adds the
        // emoji, 23 and 24 a single surrogate. A 23 followed directly by a 24 puts 0xd83d before
        // 0xde00, which is the same emoji again.
        const quint32 pick = random.bounded(int(std::size(pool)) + 3);
        if (pick < std::size(pool)) {
            text += QChar(pool[pick]);
        } else if (pick == std::size(pool)) {
            text += QString::fromUcs4(U"😀");
        } else if (pick == std::size(pool) + 1) {
            text += QChar(0xd83d); // a high surrogate alone
        } else {
            text += QChar(0xde00); // a low surrogate alone
        }
    }
    return text;
}

// A number Qt writes as the canonical form does: integers, and doubles that
// are not whole or lie beyond 64 bits.
QJsonValue randomNumber(QRandomGenerator& random)
{
    switch (random.bounded(5)) {
    case 0:
        // The shift leaves 53 random bits, so the result lies between -2^52 and 2^52 - 1, where a
        // double holds every integer exactly.
        return qint64(random.generate64() >> 11) - (qint64(1) << 52);
    case 1:
        return int(random.bounded(1000)) - 500;
    case 2:
        return random.generateDouble() * 1000 - 500;
    case 3:
        return std::ldexp(random.generateDouble() + 1, int(random.bounded(60)) - 40) + 0.5;
    default:
        // At least 1e19, above the largest qint64 (about 9.22e18), so the value has to stay a
        // double.
        return 1e300 * random.generateDouble() + 1e19;
    }
}

QJsonValue randomValue(QRandomGenerator& random, int depth)
{
    // Beyond depth 3 only cases 0 to 4 can be drawn, which ends the recursion: at depth 4 the
    // result is null, a bool, a number or text.
    switch (random.bounded(depth > 3 ? 5 : 7)) {
    case 0:
        return QJsonValue();
    case 1:
        return random.bounded(2) == 1;
    case 2:
        return randomNumber(random);
    case 3:
    case 4:
        return randomText(random);
    case 5: {
        QJsonArray array;
        const int count = int(random.bounded(5));
        for (int i = 0; i < count; ++i)
            array.append(randomValue(random, depth + 1));
        return array;
    }
    default: {
        QJsonObject object;
        const int count = int(random.bounded(6));
        // A repeated key replaces the earlier value, so the object can end up with fewer than
        // count entries.
        for (int i = 0; i < count; ++i)
            object.insert(randomText(random), randomValue(random, depth + 1));
        return object;
    }
    }
}

QJsonObject parse(const QByteArray& text)
{
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    // A parse failure becomes an object holding the error text, so the caller's comparison fails
    // and shows the reason instead of comparing an empty object.
    return error.error == QJsonParseError::NoError ? object : QJsonObject{{"parse error", error.errorString()}};
}

// The same JSON text with every character outside ASCII as "\u" escapes.
QByteArray escaped(const QByteArray& raw)
{
    QByteArray out;
    for (const QChar c : QString::fromUtf8(raw)) {
        if (c.unicode() < 0x80)
            out += char(c.unicode());
        else
            out += "\\u" + QByteArray::number(c.unicode(), 16).rightJustified(4, '0');
    }
    return out;
}

} // namespace

class TestProjectJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sha256IsTheStandardOne()
    {
        QCOMPARE(platform::Sha256::hex("abc"), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
        QCOMPARE(platform::Sha256::hex(""), QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
        const QByteArray large(3 << 20, 'x');
        platform::Sha256 hash;
        // SHA-256 works on 64-byte blocks, and 1000 is 15 blocks plus 40 bytes, so the second add
        // has to continue from a partly filled block.
        hash.add(large.left(1000));
        hash.add(large.mid(1000));
        QCOMPARE(hash.hex(), QCryptographicHash::hash(large, QCryptographicHash::Sha256).toHex());
    }

    // Where none of the three cases occur, the canonical form is Qt's own text:
    // files saved before it existed keep their digest.
    void sameTextAsQtElsewhere()
    {
        // The seed is new on each run and appears in the failure message. To replay a failure, put
        // that seed here and run from round 0, since the generator carries on from one round to
        // the next.
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        for (int round = 0; round < 300; ++round) {
            QJsonObject document;
            const int count = int(random.bounded(8));
            for (int i = 0; i < count; ++i)
                document.insert(randomText(random), randomValue(random, 0));
            const QByteArray context = "seed " + QByteArray::number(seed) + " round " + QByteArray::number(round);
            QVERIFY2(canonicalJson(document) == QJsonDocument(document).toJson(QJsonDocument::Compact), context);
            QVERIFY2(indentedJson(document) == QJsonDocument(document).toJson(QJsonDocument::Indented), context);
            QVERIFY2(documentDigest(document)
                         == QCryptographicHash::hash(QJsonDocument(document).toJson(QJsonDocument::Compact),
                                                     QCryptographicHash::Sha256)
                                .toHex(),
                     context);
        }
    }

    // The values and keys Qt changes between memory and its re-parse give one
    // canonical text before the save and after the load.
    void oneFormBeforeAndAfterTheTrip_data()
    {
        QTest::addColumn<QJsonObject>("document");
        QTest::newRow("1e16") << QJsonObject{{"sourceIn", 1e16}};
        // Above 2^53 doubles are two apart, so this is the next one after 2^53 itself.
        QTest::newRow("2^53 + 2") << QJsonObject{{"sourceIn", 9007199254740994.0}};
        QTest::newRow("9.2e18") << QJsonObject{{"sourceIn", 9.2e18}};
        // One more than the largest qint64, so it marks the first positive value with no 64-bit
        // signed integer form.
        QTest::newRow("2^63 stays a double") << QJsonObject{{"sourceIn", 9223372036854775808.0}};
        QTest::newRow("-0.0") << QJsonObject{{"sourceIn", -0.0}};
        QTest::newRow("2.5e-7") << QJsonObject{{"sourceIn", 2.5e-7}};
        QTest::newRow("0.1 + 0.2") << QJsonObject{{"sourceIn", 0.1 + 0.2}};
        // These keys sort differently by UTF-16 unit and by code point: 😀 starts with 0xd83d,
        // below 0xff01, yet its code point U+1F600 is above U+FF01.
        QTest::newRow("fullwidth beside emoji")
            << QJsonObject{{QString::fromUtf8("！注意"), 1}, {QString::fromUtf8("😀笑顔"), 2}};
        QTest::newRow("halfwidth beside emoji") << QJsonObject{{QString::fromUtf8("ｶ"), 1}, {QString::fromUtf8("🎬"), 2}};
        QTest::newRow("nested keys") << QJsonObject{
            {"compositions", QJsonObject{{QString::fromUtf8("！"), QJsonArray{QJsonObject{{QString::fromUtf8("🎬"), 1}, {QString::fromUtf8("ｶ"), 2}}}},
                                         {QString::fromUtf8("😀"), 3}}}};
        QTest::newRow("U+FEFF at the start")
            << QJsonObject{{QString(QChar(0xfeff)) + "key", QString(QChar(0xfeff)) + QString::fromUtf8("題名")}};
    }
    void oneFormBeforeAndAfterTheTrip()
    {
        QFETCH(QJsonObject, document);
        const QByteArray before = canonicalJson(document);
        const QByteArray text = indentedJson(document);
        QCOMPARE(canonicalJson(parse(text)), before);
        // The same document must come back whether the parser reads raw UTF-8 or decodes escapes.
        QCOMPARE(canonicalJson(parse(escaped(text))), before);
        QCOMPARE(documentDigest(parse(text)), documentDigest(document));
    }

    void wholeNumbersAreIntegers()
    {
        // Whole values within qint64 are written out in full and negative zero loses its sign,
        // while 1e19 is too large and keeps its exponent.
        QCOMPARE(canonicalJson(QJsonObject{{"a", 1e16}, {"b", 9.2e18}, {"c", -0.0}, {"d", 1e19}}),
                 QByteArray(R"({"a":10000000000000000,"b":9200000000000000000,"c":0,"d":1e+19})"));
        // U+FEFF stays as its three raw UTF-8 bytes in the canonical text, but the indented text
        // spells it as an ASCII escape.
        QCOMPARE(canonicalJson(QJsonObject{{"k", QString(QChar(0xfeff))}}), QByteArray("{\"k\":\"\xEF\xBB\xBF\"}"));
        QCOMPARE(indentedJson(QJsonObject{{"k", QString(QChar(0xfeff))}}), QByteArray("{\n    \"k\": \"\\ufeff\"\n}\n"));
    }

    void fileTextCarriesItsDigest()
    {
        const QJsonObject document{{"name", "film"},
                                   {"compositions", QJsonObject{{"main", QJsonObject{{"clips", QJsonArray{1, 2}}}}}},
                                   {"width", 1920},
                                   {"integrity", "stale"}};
        const ProjectFileText file = projectFileText(document);
        QJsonObject withoutIntegrity = document;
        withoutIntegrity.remove("integrity");
        // The digest leaves out "integrity", since it is stored there and can't cover itself; the
        // stale entry must therefore have no effect. In contrast, sha256 covers the final bytes,
        // with the new entry included.
        QCOMPARE(file.digest, documentDigest(withoutIntegrity));
        QCOMPARE(file.sha256, platform::Sha256::hex(file.bytes));
        QJsonObject sealed = withoutIntegrity;
        sealed["integrity"] = QJsonObject{{"algorithm", "sha256"}, {"digest", QString::fromLatin1(file.digest)}};
        QCOMPARE(file.bytes, QJsonDocument(sealed).toJson(QJsonDocument::Indented));
        // An empty document still gets an "integrity" entry, holding the digest of the empty
        // object.
        QCOMPARE(projectFileText(QJsonObject{}).bytes,
                 QJsonDocument(QJsonObject{{"integrity", QJsonObject{{"algorithm", "sha256"},
                                                                     {"digest", QString::fromLatin1(documentDigest({}))}}}})
                     .toJson());
    }
};

// Runs the slots without a GUI application. The moc output is included below because the Q_OBJECT
// class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestProjectJson)
#include "tst_projectjson.moc"
