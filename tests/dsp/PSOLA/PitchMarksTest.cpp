/*
 * Exercises the list of pitch marks that analysis and synthesis share: searching, dropping marks
 * from either end, growing, and replacing the whole content. Positions are in samples, and a
 * mark's pitch is the distance to the next one. Questions without an answer give -1, while refused
 * changes return a non-zero code.
 */
#include "dsp/PSOLA/PitchMarks.h"

#include <gtest/gtest.h>

namespace
{

// Creates and destroys an instance through the interface. It must not be copied, since both copies
// would destroy the same instance.
struct Store
{
    CPitchMarksIf* p = nullptr;
    Store() { CPitchMarksIf::CreateInstance(p); }
    ~Store() { CPitchMarksIf::DestroyInstance(p); }
    CPitchMarksIf* operator->() const { return p; }
};

} // namespace

TEST(PitchMarks, EmptyStoreAnswersMinusOne)
{
    Store marks;
    EXPECT_EQ(-1, marks->GetLastPitchMark());
    EXPECT_EQ(-1, marks->GetPitch(0));
    EXPECT_EQ(-1, marks->GetClosestPitchMarkIdx(0, 100));
    int i = 0;
    EXPECT_EQ(-1, marks->GetNextDist(i, 10));
    EXPECT_EQ(-1.0f, marks->GetTransientVal(0));
}

TEST(PitchMarks, SearchesOverFourMarks)
{
    Store marks;
    ASSERT_EQ(0, marks->GenerateInitialBuffers(4096));
    EXPECT_EQ(5000002, marks->GenerateInitialBuffers(4096));
    for (int pos : {0, 100, 200, 300})
        marks->AddPitchMark(pos, 0.5f, 0.1f, 0.9f, 0.2f, 441.0f);
    EXPECT_EQ(4, marks->GetNumOfMarks());
    EXPECT_EQ(300, marks->GetLastPitchMark());
    EXPECT_EQ(100, marks->GetPitch(1));
    // The last mark has no successor to measure a distance to.
    EXPECT_EQ(-1, marks->GetPitch(3));
    EXPECT_EQ(441, marks->GetEstPitch(0));
    EXPECT_EQ(0.9f, marks->GetTransientVal(2));
    EXPECT_EQ(0.5f, marks->GetTonality(2));

    EXPECT_EQ(2, marks->GetClosestPitchMarkIdx(0, 190));
    EXPECT_EQ(-1, marks->GetClosestPitchMarkIdx(0, 290)); // still nearer at the last mark
    // The search starts at the given index and does not look back, so mark 1 is returned although
    // mark 0 matches exactly.
    EXPECT_EQ(1, marks->GetClosestPitchMarkIdx(1, 0));

    int i = 0;
    // From mark 0 the first distance beyond 150 is 200, and i moves to that mark. When nothing is
    // found, as for 300 below, i keeps its value.
    EXPECT_EQ(200, marks->GetNextDist(i, 150));
    EXPECT_EQ(2, i);
    i = 0;
    EXPECT_EQ(-1, marks->GetNextDist(i, 300));
    EXPECT_EQ(0, i);

    // Flushing drops the two oldest marks, so indices held by a caller shift down by two: the mark
    // at 200 becomes index 0.
    EXPECT_EQ(0, marks->FlushPitchMarks(2));
    EXPECT_EQ(200, marks->GetPitchMark(0));
    EXPECT_EQ(0, marks->RemoveLastMark());
    EXPECT_EQ(200, marks->GetLastPitchMark());
    EXPECT_EQ(0, marks->Reset());
    EXPECT_EQ(0, marks->GetNumOfMarks());
}

TEST(PitchMarks, GrowsByOneBeyondCapacity)
{
    CPitchMarks marks;
    marks.GenerateInitialBuffers(2);
    for (int pos = 0; pos < 4; ++pos)
        marks.AddPitchMark(pos * 10, 0, 0, 0, 0);
    EXPECT_EQ(4, marks.GetBufferSize());
    EXPECT_EQ(30, marks.GetLastPitchMark());
}

TEST(PitchMarks, BrokenContractsAreRefusedAndCounted)
{
    CPitchMarks marks;
    marks.AddPitchMark(5, 0, 0, 0, 0);
    // Flushing more marks than exist changes nothing, so the single mark survives.
    EXPECT_NE(0, marks.FlushPitchMarks(3));
    EXPECT_EQ(1, marks.GetNumOfMarks());
    EXPECT_EQ(1u, marks.GetContractViolations());
}

TEST(PitchMarks, PutBuffersReplacesTheContent)
{
    CPitchMarks marks;
    const BSampleInfoEntry entries[2] = {{10, 0, 0, 0, 0, 0}, {50, 0, 0, 0, 0, 0}};
    EXPECT_EQ(0, marks.PutBuffers(entries, 2));
    EXPECT_EQ(40, marks.GetPitch(0));
    EXPECT_EQ(0, marks.PutBuffers(entries, 1)); // initialised: the size follows
    EXPECT_EQ(1, marks.GetNumOfMarks());

    CPitchMarks sized;
    sized.AddPitchMark(1, 0, 0, 0, 0); // grows the buffer to one entry without initialising it
    EXPECT_EQ(5000003, sized.PutBuffers(entries, 2));
}
