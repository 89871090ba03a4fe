#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

struct evp_md_ctx_st;

namespace Studio::platform {

// SHA-256 through OpenSSL's libcrypto, which runs several times faster here
// than Qt's own hash on the same bytes. Every digest the program keeps (the
// project's integrity digest, the content of a project file, its history
// copies) is made by this class, in lower-case hexadecimal.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(QByteArrayView bytes);
    // The digest of everything added, in lower-case hex (64 characters); the
    // hash starts afresh afterwards.
    QByteArray hex();

    static QByteArray hex(QByteArrayView bytes);
    // The digest of a file's content, read in chunks of 1 MiB; empty, with the
    // device's error text in error, when the file cannot be opened or read.
    static QByteArray ofFile(const QString& path, QString* error);

private:
    evp_md_ctx_st* context;
};

} // namespace Studio::platform
