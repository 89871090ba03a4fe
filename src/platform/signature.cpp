/*
 * Checks a raw ECDSA P-256 signature with OpenSSL: the public point becomes a key, the raw r and s
 * become DER, and both go into one call that hashes the message and verifies. Sizes are checked
 * first, because the conversion reads fixed offsets. Owning pointers free the OpenSSL objects on
 * every early return.
 */
#include "platform/signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <memory>

namespace Studio::platform {
namespace {

constexpr int kCoordinateBytes = 32;
constexpr int kPointBytes = 1 + 2 * kCoordinateBytes;

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Signature = std::unique_ptr<ECDSA_SIG, Deleter<ECDSA_SIG, ECDSA_SIG_free>>;
using Number = std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX, EVP_MD_CTX_free>>;

// The import checks that the point lies on the curve.
Key importPublicKey(const QByteArray& point)
{
    // Null library context and property query: the default provider set-up is used.
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1)
        return nullptr;
    char group[] = "prime256v1";
    // The parameters only point at this copy and at group, so both must live until
    // EVP_PKEY_fromdata has returned.
    QByteArray bytes = point;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, bytes.data(), size_t(bytes.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1)
        return nullptr;
    return Key(key);
}

// The DER form that OpenSSL verifies, from the raw r and s.
QByteArray derSignature(const QByteArray& raw)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw.constData());
    Number r(BN_bin2bn(bytes, kCoordinateBytes, nullptr));
    Number s(BN_bin2bn(bytes + kCoordinateBytes, kCoordinateBytes, nullptr));
    Signature signature(ECDSA_SIG_new());
    if (!r || !s || !signature || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1)
        return {};
    // ECDSA_SIG_set0 took both numbers over when it succeeded. Releasing them earlier would leak
    // them on failure; keeping them would free them twice.
    r.release();
    s.release();
    // The call with null only measures. The length varies because DER integers are signed: an r
    // with its top bit set takes 33 bytes, not 32.
    const int length = i2d_ECDSA_SIG(signature.get(), nullptr);
    if (length <= 0)
        return {};
    QByteArray der(length, Qt::Uninitialized);
    // The encoder advances the pointer it is given, so it gets this separate one.
    auto* out = reinterpret_cast<unsigned char*>(der.data());
    if (i2d_ECDSA_SIG(signature.get(), &out) != length)
        return {};
    return der;
}

bool verify(const QByteArray& publicPoint, const QByteArray& message, const QByteArray& signature)
{
    // The size test comes before at(0), which needs a byte to read.
    if (publicPoint.size() != kPointBytes || publicPoint.at(0) != 4 || signature.size() != 2 * kCoordinateBytes)
        return false;
    const Key key = importPublicKey(publicPoint);
    const QByteArray der = derSignature(signature);
    if (!key || der.isEmpty())
        return false;
    DigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key.get(), nullptr) != 1)
        return false;
    // Zero means a mismatch and a negative value an error; both count as not valid.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der.constData()), size_t(der.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()), size_t(message.size()))
           == 1;
}

} // namespace

bool verifyP256Signature(const QByteArray& publicPoint, const QByteArray& message, const QByteArray& signature)
{
    const bool valid = verify(publicPoint, message, signature);
    // Qt's TLS layer reads the same thread's OpenSSL error queue: leave it empty.
    ERR_clear_error();
    return valid;
}

} // namespace Studio::platform
