/*
 * Checks how audio blocks and arrays of blocks copy, shift, resize and clear their samples, and
 * how a copy carries position map entries along. The blocks start with values that encode channel
 * and frame, so a wrong offset or channel shows up in the number that is read back. Single blocks
 * belong to the test that made them, while blocks handed to an array through append are not
 * deleted here.
 */
#include "ab/src/AudioBlock.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <vector>

using QV::AB::AudioBlock;
using QV::AB::AudioBlockArray;
using QV::AB::SourceTargetMap;

namespace
{
// A sample is base + 100 * channel + frame, so from base 0 channel 1 holds 105 at frame 5. Values
// are distinct across channels only below 100 frames. The caller owns the returned block.
AudioBlock* filled(unsigned int channels, unsigned int frames, float base)
{
    auto* block = new AudioBlock;
    block->allocate(channels, frames);
    for (unsigned int c = 0; c < channels; ++c)
        for (unsigned int i = 0; i < frames; ++i)
            block->m_ppChannels[c][i] = base + c * 100.0f + i;
    return block;
}
} // namespace

TEST(AudioBlock, SilentSourceMarksTargetSilentAndKeepsItsSamples)
{
    std::unique_ptr<AudioBlock> source(filled(2, 16, 0.0f));
    std::unique_ptr<AudioBlock> target(filled(2, 16, 1000.0f));
    source->m_bSilent = true;
    // Lowered from 16 so that the growth to 6 + 5 = 11 can be seen.
    target->m_uNumFrames = 4;
    target->copy(*source, 6, 0, 5);
    EXPECT_TRUE(target->m_bSilent);
    // Silence is a flag, not zeros: the old sample 1000 + 6 is still there.
    EXPECT_EQ(target->m_ppChannels[0][6], 1006.0f);
    EXPECT_EQ(target->m_uNumFrames, 11u);

    // A count of 0 still raises the frame count to the target offset.
    target->m_uNumFrames = 2;
    target->copy(*source, 9, 0, 0);
    EXPECT_EQ(target->m_uNumFrames, 9u);
}

TEST(AudioBlock, ChannelsSwitchedOffInTheSourceAreNotWritten)
{
    std::unique_ptr<AudioBlock> source(filled(2, 8, 0.0f));
    std::unique_ptr<AudioBlock> target(filled(2, 8, 1000.0f));
    // Bit 1 stands for channel 1, so only channel 0 is copied: source frames 1 to 4 land on target
    // frames 2 to 5.
    source->m_uChannelOffMask = 0x2;
    target->copy(*source, 2, 1, 4);
    EXPECT_FALSE(target->m_bSilent);
    EXPECT_EQ(target->m_uChannelOffMask, 0x2);
    EXPECT_EQ(target->m_ppChannels[0][2], 1.0f);
    EXPECT_EQ(target->m_ppChannels[0][5], 4.0f);
    EXPECT_EQ(target->m_ppChannels[0][6], 1006.0f);
    // The target's own 1000 + 100 + 2, since the channel was skipped.
    EXPECT_EQ(target->m_ppChannels[1][2], 1102.0f);
}

TEST(AudioBlockArray, CopySkipsSilentTargetsAndTakesTheFirstBlocksFrameCount)
{
    AudioBlockArray source, target;
    for (int b = 0; b < 3; ++b)
    {
        source.append(filled(1, 8, 10.0f * b));
        target.append(filled(1, 8, 1000.0f));
        // A count of 2 lets the skipped block be told from those the copy raises to 6.
        target.m_ppBlocks[b]->m_uNumFrames = 2;
    }
    target.m_ppBlocks[1]->m_bSilent = true;
    target.copy(source, 0, 0, 6);
    EXPECT_EQ(target.m_ppBlocks[0]->m_ppChannels[0][3], 3.0f);
    EXPECT_EQ(target.m_ppBlocks[1]->m_ppChannels[0][3], 1003.0f);
    EXPECT_EQ(target.m_ppBlocks[1]->m_uNumFrames, 2u);
    EXPECT_EQ(target.m_ppBlocks[2]->m_ppChannels[0][3], 23.0f);
    EXPECT_EQ(target.m_uNumFrames, 6u);
}

TEST(AudioBlock, OffsetMovesPointersAndCapacityAndReleasesAtTheAllocation)
{
    auto* block = filled(2, 128, 0.0f);
    float* const start = block->m_ppChannels[1];
    block->setOffset(5);
    EXPECT_EQ(block->m_uCapacity, 123u);
    EXPECT_EQ(block->m_ppChannels[1], start + 5);
    EXPECT_EQ(block->m_ppChannels[1][0], 105.0f);
    // Offsets count from the start of the allocation, not from the current pointer, so 0 undoes
    // the 5.
    block->setOffset(0);
    EXPECT_EQ(block->m_uCapacity, 128u);
    EXPECT_EQ(block->m_ppChannels[1], start);
    // Destroyed while moved: the sanitizer checks the buffers are freed where they were made.
    block->setOffset(5);
    delete block;
}

TEST(AudioBlockArray, ResizeReallocatesOnlyBlocksThatAreTooSmall)
{
    AudioBlockArray array;
    array.append(filled(1, 64, 0.0f));
    array.append(filled(1, 512, 0.0f));
    // An unchanged address proves that the larger block kept its buffer.
    float* const large = array.m_ppBlocks[1]->m_ppChannels[0];
    array.resize(256);
    EXPECT_EQ(array.m_ppBlocks[0]->m_uCapacity, 256u);
    EXPECT_EQ(array.m_ppBlocks[1]->m_ppChannels[0], large);
    // The block that was big enough still takes the new frame count.
    EXPECT_EQ(array.m_ppBlocks[1]->m_uNumFrames, 256u);
    EXPECT_EQ(array.m_uNumFrames, 256u);
}

TEST(AudioBlockArray, GrowingInsideARealTimeScopeIsCaught)
{
    // What the host once did per pass when a device block outgrew the client's blocks.
    AudioBlockArray array;
    array.append(filled(1, 64, 0.0f));
    QV::RealTimeScope::FaultCatcher catcher;
    {
        // The scope covers only the resize, because building and appending the block allocates as
        // well.
        QV::RealTimeScope scope;
        array.resize(128);
    }
    // It frees the old samples, then allocates the new.
    EXPECT_STREQ(catcher.getFirstCall(), "operator delete");
    EXPECT_GE(catcher.getCount(), 2u);
}

TEST(AudioBlock, ClearSkipsChannelsSwitchedOff)
{
    std::unique_ptr<AudioBlock> block(filled(2, 4, 1.0f));
    // Bit 0 switches off channel 0, which keeps 1 + 2 = 3, while channel 1 drops from 103 to 0.
    block->m_uChannelOffMask = 0x1;
    block->clear();
    EXPECT_EQ(block->m_ppChannels[0][2], 3.0f);
    EXPECT_EQ(block->m_ppChannels[1][2], 0.0f);
}

TEST(AudioBlock, MapEntriesMoveIntoTheTargetsKeySpace)
{
    std::unique_ptr<AudioBlock> source(filled(1, 64, 0.0f));
    std::unique_ptr<AudioBlock> target(filled(1, 64, 0.0f));
    SourceTargetMap sourceMap, targetMap;
    sourceMap.m_map = {{0.0, 500.0}, {20.0, 900.0}};
    sourceMap.m_dFactor = 2.0;
    source->m_pSourceTargetMap = &sourceMap;
    target->m_pSourceTargetMap = &targetMap;
    source->setOffset(0);
    target->m_uNumFrames = 0;
    // Source start 10, target start 4: the entry at source key 20 lands at target key 14.
    target->copy(*source, 4, 10, 30);
    EXPECT_EQ(targetMap.m_map.at(14.0), 900.0);
    // The start key carries the source position at source frame 10, one frame per frame from 500.
    EXPECT_EQ(targetMap.m_map.at(4.0), 510.0);
    // The factor travels with the entries but plays no part in the 510 above, which is 500 plus 10
    // frames, not 20.
    EXPECT_EQ(targetMap.m_dFactor, 2.0);
    // The maps are declared after the blocks and so are destroyed first. Clearing the pointers
    // leaves the block destructors no address of a dead local.
    source->m_pSourceTargetMap = nullptr;
    target->m_pSourceTargetMap = nullptr;
}
