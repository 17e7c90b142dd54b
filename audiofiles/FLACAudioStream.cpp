/*
 * Forwards the deck stream interface to a FLACAudioStreamImpl that this object owns, so libFLAC's
 * types stay out of the class's header.
 */
#include "audiofiles/FLACAudioStream.h"

#include "audiofiles/FLACAudioStreamImpl.h"

FLACAudioStream::FLACAudioStream() : m_impl(new FLACAudioStreamImpl) {}

FLACAudioStream::~FLACAudioStream()
{
    delete m_impl;
}

const char* FLACAudioStream::getTitel()
{
    return m_impl->getTitle();
}

int FLACAudioStream::getSampleRate()
{
    return m_impl->getSampleRate();
}

int FLACAudioStream::getBitRate()
{
    return m_impl->getBitRate();
}

int FLACAudioStream::getNumSamples()
{
    return m_impl->getNumSamples();
}

bool FLACAudioStream::open(const char* path)
{
    return m_impl->open(path);
}

void FLACAudioStream::close()
{
    m_impl->close();
}

int FLACAudioStream::getFrameSize()
{
    return m_impl->getFrameSize();
}

int FLACAudioStream::getMaxFrames()
{
    return m_impl->getMaxFrames();
}

// Returns the frame the stream then stands at; a refused seek, such as one past the end, gives the
// old number.
int FLACAudioStream::seekToFrame(int frame)
{
    return m_impl->seekToFrame(frame);
}

int FLACAudioStream::getCurrentFrame()
{
    return m_impl->getCurrentFrame();
}

float FLACAudioStream::getMSPerFrame()
{
    return m_impl->getMSPerFrame();
}

// Both buffers need room for getFrameSize() floats even at the end, because the samples missing
// from the returned count are zeroed.
int FLACAudioStream::fetchData(float* left, float* right)
{
    return m_impl->fetchData(left, right);
}
