#include "app/redact.h"

#include <QRegularExpression>

#include <array>

namespace Studio {
namespace {

constexpr qsizetype kMaxLength = 1500;

const std::array<QRegularExpression, 8>& patterns()
{
    using Re = QRegularExpression;
    static const std::array<QRegularExpression, 8> list = {
        // web and socket addresses
        Re(QStringLiteral(R"((?:https?|wss?)://[^\s<>"']+)"), Re::CaseInsensitiveOption),
        // bearer credentials, secret and publishable API keys, JSON web tokens
        Re(QStringLiteral(R"((?:bearer\s+|sk-|pk_|eyJ)[A-Za-z0-9._~+/=-]+)"), Re::CaseInsensitiveOption),
        // key-value secrets
        Re(QStringLiteral(R"((?:api[_-]?key|authorization|token|password|secret)["']?\s*[=:]\s*["']?[^\s,;"']+)"),
           Re::CaseInsensitiveOption),
        // data URIs
        Re(QStringLiteral(R"(data:[^\s]+)"), Re::CaseInsensitiveOption),
        // drive-letter paths, to the end of the line or the next quote
        Re(QStringLiteral(R"([A-Za-z]:[\\/][^\r\n"']+)")),
        // network paths
        Re(QStringLiteral(R"(\\\\[^\s"']+)")),
        // home folders
        Re(QStringLiteral(R"(/(?:home|Users)/[^\s"']+)")),
        // long runs of token characters: base64 text, keys
        Re(QStringLiteral(R"([A-Za-z0-9+/=_-]{48,})")),
    };
    return list;
}

} // namespace

QString redactDiagnosticText(const QString& text)
{
    QString result = text;
    for (const QRegularExpression& pattern : patterns())
        result.replace(pattern, QStringLiteral("[redacted]"));

    result.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\n' && c != u'\t'; });

    if (result.size() > kMaxLength) {
        result.truncate(kMaxLength);
        result.append(QChar(0x2026));
    }
    return result;
}

} // namespace Studio
