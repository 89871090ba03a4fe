#include "platform/sha256.h"

#include "platform/inputfile.h"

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
    // Hashed on the GUI thread too, of files others may replace (a shared
    // project): a FIFO or a device must not hold it or hash without end.
    QFile file;
    QString refusal;
    if (openInputFile(file, path, &refusal)) {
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
        *error = file.isOpen() ? file.errorString() : refusal;
    return {};
}

} // namespace Studio::platform
