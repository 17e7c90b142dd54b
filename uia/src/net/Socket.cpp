/*
 * Gives each socket its own implementation object, deleted along with it.
 */
#include "uia/src/net/Socket.h"

#include "uia/src/net/SocketImplPOSIX.h"

namespace QV::UIA
{

Socket::Socket() : m_pImpl(new DETAIL::SocketImplPOSIX(this)) {}

Socket::~Socket()
{
    delete m_pImpl;
}

} // namespace QV::UIA
