// The one instance of a class that exists once per process, reached through a static pointer
// that the class itself sets in its constructor and clears in its destructor.
#pragma once

namespace QV::PAT
{

template <class T> struct Singleton
{
    static inline T* m_pIAmTheOnlyOne = nullptr;
};

} // namespace QV::PAT
