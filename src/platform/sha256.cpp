#include "platform/sha256.h"

#include <QFile>

#include <openssl/evp.h>

namespace Studio::platform {

Sha256::Sha256()
    : context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(context);
}

void Sha256::add(QByteArrayView bytes)
{
    if (!bytes.isEmpty())
        EVP_DigestUpdate(context, bytes.data(), size_t(bytes.size()));
}

QByteArray Sha256::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex();
}

QByteArray Sha256::hex(QByteArrayView bytes)
{
    Sha256 hash;
    hash.add(bytes);
    return hash.hex();
}

QByteArray Sha256::ofFile(const QString& path, QString* error)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        Sha256 hash;
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = file.read(chunk.data(), chunk.size());
            if (got < 0)
                break;
            if (got == 0)
                return hash.hex();
            hash.add(QByteArrayView(chunk.constData(), got));
        }
    }
    if (error)
        *error = file.errorString();
    return {};
}

} // namespace Studio::platform
