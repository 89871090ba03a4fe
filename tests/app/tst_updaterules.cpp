// The updater's own rules: the signed manifest, origins, versions and the
// installer's command line.
#include "app/updaterules.h"
#include "platform/signature.h"
#include "app/updatefixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <limits>
#include <memory>

using namespace Studio;

namespace {

constexpr qint64 kNow = 1750000000;
const QUrl kPrimary(QStringLiteral("https://updates.example/updates/suite.json"));
const QUrl kFallback(QStringLiteral("https://mirror.example/updates/suite.json"));

QJsonObject payloadAt(qint64 issued, qint64 expires, const QString& purpose = QStringLiteral("vornhelm-updates/1"))
{
    const QJsonArray apps{fixtures::studioEntry(QStringLiteral("0.4.18"),
                                                QUrl(QStringLiteral("https://mirror.example/s.exe")),
                                                QByteArray(64, 'a'))};
    return QJsonObject{
        {"purpose", purpose}, {"issued_at", issued}, {"expires_at", expires}, {"catalog", QJsonObject{{"apps", apps}}}};
}

QByteArray envelope(const QByteArray& payloadPart, const QByteArray& signaturePart)
{
    return QJsonDocument(QJsonObject{{"signed_update", QString::fromLatin1(payloadPart + '.' + signaturePart)}})
        .toJson(QJsonDocument::Compact);
}

// The envelope padded with white space to exactly size bytes.
QByteArray padded(const QByteArray& body, qsizetype size)
{
    return body + QByteArray(size - body.size(), ' ');
}

} // namespace

class UpdateRulesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void verifiesSignedUpdate_data();
    void verifiesSignedUpdate();
    void defaultsToTheCurrentTime();
    void refusesPointsOffTheCurve();
    void findsTheEntry_data();
    void findsTheEntry();
    void comparesOrigins_data();
    void comparesOrigins();
    void replacesTheHost_data();
    void replacesTheHost();
    void comparesVersions_data();
    void comparesVersions();
    void matchesTheVersionPattern_data();
    void matchesTheVersionPattern();
    void matchesDigests_data();
    void matchesDigests();
    void buildsTheInstallerCommandLine();

private:
    std::unique_ptr<fixtures::SigningKey> key;
};

void UpdateRulesTest::initTestCase()
{
    key = std::make_unique<fixtures::SigningKey>();
}

void UpdateRulesTest::verifiesSignedUpdate_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("keyText");
    QTest::addColumn<bool>("accepted");

    const QByteArray keyText = key->publicKeyText();
    const QByteArray payload = QJsonDocument(payloadAt(kNow - 60, kNow + 3600)).toJson(QJsonDocument::Compact);
    const QByteArray signature = key->sign(payload);
    const QByteArray valid = envelope(fixtures::base64Url(payload), fixtures::base64Url(signature));
    auto signedAt = [&](const QJsonObject& content) { return fixtures::signedManifest(*key, content); };

    QTest::newRow("valid") << valid << keyText << true;
    QTest::newRow("padded base64url")
        << envelope(payload.toBase64(QByteArray::Base64UrlEncoding), signature.toBase64(QByteArray::Base64UrlEncoding))
        << keyText << true;

    QByteArray changedPayload = payload;
    changedPayload[10] = char(changedPayload.at(10) ^ 1);
    QTest::newRow("payload byte changed")
        << envelope(fixtures::base64Url(changedPayload), fixtures::base64Url(signature)) << keyText << false;
    QByteArray changedSignature = signature;
    changedSignature[40] = char(changedSignature.at(40) ^ 1);
    QTest::newRow("signature byte changed")
        << envelope(fixtures::base64Url(payload), fixtures::base64Url(changedSignature)) << keyText << false;
    QTest::newRow("63-byte signature")
        << envelope(fixtures::base64Url(payload), fixtures::base64Url(signature.left(63))) << keyText << false;
    QTest::newRow("65-byte signature")
        << envelope(fixtures::base64Url(payload), fixtures::base64Url(signature + 'x')) << keyText << false;
    QTest::newRow("not base64url")
        << envelope(fixtures::base64Url(payload), fixtures::base64Url(signature) + "*") << keyText << false;
    QTest::newRow("three parts") << envelope(fixtures::base64Url(payload), fixtures::base64Url(signature) + ".AA")
                                 << keyText << false;
    QTest::newRow("one part") << QJsonDocument(QJsonObject{{"signed_update", QString::fromLatin1(fixtures::base64Url(payload))}})
                                     .toJson()
                              << keyText << false;
    QTest::newRow("not JSON") << QByteArray("signed_update") << keyText << false;

    QTest::newRow("key of 64 bytes") << valid << key->publicPoint().mid(1).toBase64() << false;
    QByteArray notFour = key->publicPoint();
    notFour[0] = 3;
    QTest::newRow("key not starting with 4") << valid << notFour.toBase64() << false;
    QTest::newRow("key not base64") << valid << QByteArray(keyText).replace(10, 1, "*") << false;
    QTest::newRow("another key") << valid << fixtures::SigningKey().publicKeyText() << false;

    QTest::newRow("body of 524288 bytes") << padded(valid, kManifestLimit) << keyText << true;
    QTest::newRow("body of 524289 bytes") << padded(valid, kManifestLimit + 1) << keyText << false;

    QTest::newRow("another purpose") << signedAt(payloadAt(kNow, kNow + 60, QStringLiteral("vornhelm-updates/2")))
                                     << keyText << false;
    QTest::newRow("issued 300 s ahead") << signedAt(payloadAt(kNow + 300, kNow + 600)) << keyText << true;
    QTest::newRow("issued 301 s ahead") << signedAt(payloadAt(kNow + 301, kNow + 600)) << keyText << false;
    QTest::newRow("expires now") << signedAt(payloadAt(kNow - 60, kNow)) << keyText << false;
    QTest::newRow("expires a second from now") << signedAt(payloadAt(kNow - 60, kNow + 1)) << keyText << true;
    QTest::newRow("valid for 604800 s") << signedAt(payloadAt(kNow - 100, kNow - 100 + 604800)) << keyText << true;
    QTest::newRow("valid for 604801 s") << signedAt(payloadAt(kNow - 100, kNow - 100 + 604801)) << keyText << false;
    // Windows whose length overflows 64 bits when taken as expires - issued.
    constexpr qint64 farAway = qint64(1) << 62;
    QTest::newRow("issued -2^62, expires 2^62") << signedAt(payloadAt(-farAway, farAway)) << keyText << false;
    QTest::newRow("issued -(2^63-1)") << signedAt(payloadAt(-std::numeric_limits<qint64>::max(), kNow + 60)) << keyText
                                     << false;
    QJsonObject noIssue = payloadAt(kNow, kNow + 60);
    noIssue.remove("issued_at");
    QTest::newRow("no issued_at counts as 0") << signedAt(noIssue) << keyText << false;
}

void UpdateRulesTest::verifiesSignedUpdate()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, keyText);
    QFETCH(bool, accepted);

    const QJsonObject catalog = verifySignedUpdate(body, keyText, kNow);
    QCOMPARE(!catalog.isEmpty(), accepted);
    if (accepted)
        QCOMPARE(catalog.value("apps").toArray().at(0).toObject().value("latest").toString(), QStringLiteral("0.4.18"));
}

void UpdateRulesTest::defaultsToTheCurrentTime()
{
    const QByteArray body = fixtures::signedManifest(*key, fixtures::manifestPayload(QJsonArray{1}));
    QVERIFY(!verifySignedUpdate(body, key->publicKeyText()).isEmpty());
    QVERIFY(verifySignedUpdate(body, key->publicKeyText(), QDateTime::currentSecsSinceEpoch() + 86400).isEmpty());
}

void UpdateRulesTest::refusesPointsOffTheCurve()
{
    const QByteArray message("message");
    const QByteArray signature = key->sign(message);
    QVERIFY(platform::verifyP256Signature(key->publicPoint(), message, signature));

    QByteArray offCurve = key->publicPoint();
    offCurve[64] = char(offCurve.at(64) ^ 1);
    QVERIFY(!platform::verifyP256Signature(offCurve, message, signature));
    QVERIFY(!platform::verifyP256Signature(QByteArray(65, '\0').replace(0, 1, "\x04"), message, signature));
    QVERIFY(!platform::verifyP256Signature(key->publicPoint(), message, QByteArray(64, '\0')));

    const QByteArray body = fixtures::signedManifest(*key, payloadAt(kNow, kNow + 60));
    QVERIFY(verifySignedUpdate(body, offCurve.toBase64(), kNow).isEmpty());
}

void UpdateRulesTest::findsTheEntry_data()
{
    QTest::addColumn<QJsonArray>("apps");
    QTest::addColumn<QString>("latest");

    const QByteArray sha(64, 'a');
    const QUrl onFallback(QStringLiteral("https://mirror.example/installers/s.exe"));
    const QJsonObject entry = fixtures::studioEntry("0.4.18", onFallback, sha);
    QJsonObject withdrawn = entry;
    withdrawn.insert("available", false);
    QJsonObject other = entry;
    other.insert("id", "player");
    other.insert("latest", "9.9.9");

    QTest::newRow("entry") << QJsonArray{entry} << "0.4.18";
    QTest::newRow("available false is overwritten") << QJsonArray{withdrawn} << "0.4.18";
    QTest::newRow("other apps are skipped") << QJsonArray{other, entry} << "0.4.18";
    QTest::newRow("the first studio entry counts")
        << QJsonArray{entry, fixtures::studioEntry("0.5.0", onFallback, sha)} << "0.4.18";
    QTest::newRow("no studio entry") << QJsonArray{other} << "";
    QTest::newRow("installer on the primary origin")
        << QJsonArray{fixtures::studioEntry("0.4.18", QUrl("https://updates.example/installers/s.exe"), sha)} << "";
    QTest::newRow("installer off the service")
        << QJsonArray{fixtures::studioEntry("0.4.18", QUrl("https://elsewhere.example/s.exe"), sha)} << "";
    QTest::newRow("first studio entry off the origin")
        << QJsonArray{fixtures::studioEntry("0.4.18", QUrl("http://mirror.example/s.exe"), sha), entry} << "";
}

void UpdateRulesTest::findsTheEntry()
{
    QFETCH(QJsonArray, apps);
    QFETCH(QString, latest);

    const QByteArray body = fixtures::signedManifest(*key, fixtures::manifestPayload(apps));
    const QJsonObject entry = findUpdateEntry(body, key->publicKeyText(), QStringLiteral("studio"), kFallback);
    QCOMPARE(entry.value("latest").toString(), latest);
    if (!latest.isEmpty())
        QCOMPARE(entry.value("available"), QJsonValue(true));
    QVERIFY(findUpdateEntry(body, fixtures::SigningKey().publicKeyText(), "studio", kFallback).isEmpty());
}

void UpdateRulesTest::comparesOrigins_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    const QString service = QStringLiteral("https://mirror.example/updates/suite.json");
    QTest::newRow("same origin") << "https://mirror.example/installers/s.exe" << service << true;
    QTest::newRow("user name") << "https://user@mirror.example/s.exe" << service << false;
    QTest::newRow("user and password") << "https://user:secret@mirror.example/s.exe" << service << false;
    QTest::newRow("fragment") << "https://mirror.example/s.exe#part" << service << false;
    QTest::newRow("empty fragment") << "https://mirror.example/s.exe#" << service << false;
    QTest::newRow("explicit default port") << "https://mirror.example:443/s.exe" << service << true;
    QTest::newRow("default port on both sides") << "https://mirror.example/s.exe"
                                                << "https://mirror.example:443/updates/suite.json" << true;
    QTest::newRow("other port") << "https://mirror.example:8443/s.exe" << service << false;
    QTest::newRow("same explicit ports") << "https://mirror.example:8443/s.exe" << "https://mirror.example:8443/"
                                         << true;
    QTest::newRow("http against https") << "http://mirror.example/s.exe" << service << false;
    QTest::newRow("http on port 443") << "http://mirror.example:443/s.exe" << service << false;
    QTest::newRow("http default port") << "http://mirror.example:80/s.exe" << "http://mirror.example/" << true;
    QTest::newRow("host case") << "https://MIRROR.Example/s.exe" << service << true;
    QTest::newRow("other host") << "https://updates.example/s.exe" << service << false;
    QTest::newRow("sub-domain") << "https://cdn.mirror.example/s.exe" << service << false;
    QTest::newRow("empty") << "" << service << false;
    QTest::newRow("invalid") << "https://mirror.example:99999/s.exe" << service << false;
}

void UpdateRulesTest::comparesOrigins()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(isSameOrigin(QUrl(a), QUrl(b)), same);
}

void UpdateRulesTest::replacesTheHost_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<bool>("fromFallback");
    QTest::addColumn<QString>("effective");

    QTest::newRow("fallback origin read through the primary")
        << "https://mirror.example/installers/s.exe?v=1" << false << "https://updates.example/installers/s.exe?v=1";
    QTest::newRow("port kept") << "https://mirror.example:443/s.exe" << false << "https://updates.example:443/s.exe";
    QTest::newRow("read through the fallback") << "https://mirror.example/s.exe" << true
                                               << "https://mirror.example/s.exe";
    QTest::newRow("primary origin read through the primary") << "https://updates.example/s.exe" << false << "";
    QTest::newRow("other origin") << "https://elsewhere.example/s.exe" << false << "";
    QTest::newRow("user name") << "https://user@mirror.example/s.exe" << false << "";
}

void UpdateRulesTest::replacesTheHost()
{
    QFETCH(QString, given);
    QFETCH(bool, fromFallback);
    QFETCH(QString, effective);

    const QUrl url = effectiveInstallerUrl(QUrl(given), fromFallback, kPrimary, kFallback);
    QCOMPARE(url.toString(), effective);
    if (!effective.isEmpty())
        QVERIFY(isSameOrigin(url, fromFallback ? kFallback : kPrimary));
}

void UpdateRulesTest::comparesVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("patch newer") << "0.4.18" << "0.4.17" << 1;
    QTest::newRow("minor newer by number, not text") << "0.10.0" << "0.4.17" << 1;
    QTest::newRow("same") << "0.4.17" << "0.4.17" << 0;
    QTest::newRow("older") << "0.4.16" << "0.4.17" << -1;
    QTest::newRow("major decides") << "1.0.0" << "0.99.99" << 1;
    QTest::newRow("missing part counts as 0") << "0.4" << "0.4.0" << 0;
    QTest::newRow("missing part is older") << "0.4" << "0.4.1" << -1;
    QTest::newRow("fourth part ignored") << "0.4.17.9" << "0.4.17" << 0;
    QTest::newRow("no number counts as 0") << "x.4.17" << "0.4.17" << 0;
    QTest::newRow("empty part counts as 0") << "1..2" << "1.0.2" << 0;
    QTest::newRow("empty text") << "" << "0.0.0" << 0;
    QTest::newRow("nine digits") << "999999999.0.0" << "99999999.0.0" << 1;
}

void UpdateRulesTest::comparesVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(compareVersions(a, b), order);
    QCOMPARE(compareVersions(b, a), -order);
}

void UpdateRulesTest::matchesTheVersionPattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    QTest::newRow("0.4.17") << "0.4.17" << true;
    QTest::newRow("0.10.0") << "0.10.0" << true;
    QTest::newRow("nine digits") << "123456789.0.0" << true;
    QTest::newRow("ten digits") << "1234567890.0.0" << false;
    QTest::newRow("leading zero") << "0.04.17" << false;
    QTest::newRow("leading zero first") << "00.4.17" << false;
    QTest::newRow("two parts") << "0.4" << false;
    QTest::newRow("four parts") << "0.4.17.1" << false;
    QTest::newRow("empty part") << "0..17" << false;
    QTest::newRow("sign") << "+0.4.17" << false;
    QTest::newRow("space") << " 0.4.17" << false;
    QTest::newRow("trailing line feed") << "0.4.17\n" << false;
    QTest::newRow("path") << "0.4.17/../../x" << false;
    QTest::newRow("empty") << "" << false;
}

void UpdateRulesTest::matchesTheVersionPattern()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(isVersionText(text), matches);
}

void UpdateRulesTest::matchesDigests_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matches");

    QTest::newRow("lower case") << QString(64, 'a') << true;
    QTest::newRow("upper case") << QString(32, 'F') + QString(32, '0') << true;
    QTest::newRow("63 digits") << QString(63, 'a') << false;
    QTest::newRow("65 digits") << QString(65, 'a') << false;
    QTest::newRow("not hexadecimal") << QString(63, 'a') + 'g' << false;
    QTest::newRow("trailing line feed") << QString(64, 'a') + '\n' << false;
}

void UpdateRulesTest::matchesDigests()
{
    QFETCH(QString, text);
    QFETCH(bool, matches);
    QCOMPARE(isSha256Text(text), matches);
}

void UpdateRulesTest::buildsTheInstallerCommandLine()
{
    QCOMPARE(installerFileName(QStringLiteral("0.4.18")), QStringLiteral("VornhelmStudio-0.4.18-setup.exe"));
    QCOMPARE(installerArguments(QStringLiteral("/opt/studio"), QStringLiteral("/home/u/.local/share/updates")),
             (QStringList{"/SILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/NOCLOSEAPPLICATIONS", "/DIR=/opt/studio",
                          "/LOG=/home/u/.local/share/updates/install.log", "/AUTOSTART=1"}));
}

QTEST_GUILESS_MAIN(UpdateRulesTest)
#include "tst_updaterules.moc"
