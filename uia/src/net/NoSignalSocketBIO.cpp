/*
 * Builds an OpenSSL BIO type that sends with MSG_NOSIGNAL and borrows its other operations from
 * the plain socket BIO. setNoSignalSocket creates one such BIO per connection over the caller's
 * descriptor and hands it to the SSL object.
 */
#include "uia/src/net/NoSignalSocketBIO.h"

#include <openssl/bio.h>

#include <cstring>
#include <sys/socket.h>

namespace QV
{
namespace UIA
{

namespace
{

int writeNoSignal(BIO* bio, const char* bytes, int count)
{
    if (bytes == nullptr || count <= 0)
        return 0;
    int result = static_cast<int>(::send(static_cast<int>(BIO_get_fd(bio, nullptr)), bytes,
                                         static_cast<size_t>(count), MSG_NOSIGNAL));
    // A retry mark left by an earlier call would make a real failure look temporary. Only errors
    // such as a full send buffer set it again, which OpenSSL reports as a wish to write later.
    BIO_clear_retry_flags(bio);
    if (result <= 0 && BIO_sock_should_retry(result))
        BIO_set_retry_write(bio);
    return result;
}

int putsNoSignal(BIO* bio, const char* text)
{
    return writeNoSignal(bio, text, static_cast<int>(std::strlen(text)));
}

// Everything but writing is the plain socket BIO's; made once, shared by every connection.
const BIO_METHOD* noSignalMethod()
{
    static BIO_METHOD* s_pMethod = [] {
        const BIO_METHOD* socket = BIO_s_socket();
        BIO_METHOD* method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                          "socket without SIGPIPE");
        if (method == nullptr)
            return method;
        BIO_meth_set_write(method, writeNoSignal);
        BIO_meth_set_puts(method, putsNoSignal);
        // The borrowed create, ctrl and destroy keep the descriptor the way the socket BIO does,
        // which is why BIO_get_fd works in writeNoSignal.
        BIO_meth_set_read(method, BIO_meth_get_read(socket));
        BIO_meth_set_ctrl(method, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(method, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(method, BIO_meth_get_destroy(socket));
        return method;
    }();
    return s_pMethod;
}

} // namespace

bool setNoSignalSocket(SSL* ssl, int descriptor)
{
    const BIO_METHOD* method = noSignalMethod();
    BIO* bio = method == nullptr ? nullptr : BIO_new(method);
    if (bio == nullptr)
        return false;
    BIO_set_fd(bio, descriptor, BIO_NOCLOSE);
    // One BIO both ways: SSL_set_bio takes the one reference.
    SSL_set_bio(ssl, bio, bio);
    return true;
}

} // namespace UIA
} // namespace QV
