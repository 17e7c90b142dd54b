#pragma once
// A socket BIO for TLS whose writes never raise SIGPIPE. OpenSSL's own socket BIO writes with
// write(2), so a peer that closes during or after the handshake would end the whole process with
// SIGPIPE; this one writes with send(2) and MSG_NOSIGNAL and reports EPIPE as a failed write.

#include <openssl/ssl.h>

namespace QV
{
namespace UIA
{

// Gives `ssl` a read and write BIO over `descriptor` (not closed with the BIO), in place of
// SSL_set_fd. False when OpenSSL could not make it.
bool setNoSignalSocket(SSL* ssl, int descriptor);

} // namespace UIA
} // namespace QV
