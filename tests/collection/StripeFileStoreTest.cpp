// The stripe store on real files in a temporary folder: names, the file layout, refusals of broken
// files and the import of another collection's stripe folder.
#include "FileTypesTest.h"

#include "app/api/ProgressDialog.h"
#include "collection/StripeFileStore.h"
#include "collection/TrackID.h"
#include "gp/src/FileName.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Byte i holds the value i, so a byte that is moved, dropped or doubled shows up in both the
// digest and the stored identifier.
TrackID countingId()
{
    TrackID id;
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(i));
    return id;
}

// Stripe bytes from a text (the array can be neither copied nor moved).
struct Bytes
{
    // The array gets its full size first, because the copy writes straight into its buffer. An
    // empty text copies nothing.
    explicit Bytes(const std::string& text) : array(text.size())
    {
        std::copy(text.begin(), text.end(), array.getWriteBuffer());
    }
    QV::GP::ResizableArray<char> array;
};

// Built from pointer and size, so zero bytes inside the stripe are kept instead of ending the
// string.
std::string text(const QV::GP::ResizableArray<char>& data)
{
    return std::string(data.getReadBuffer(), data.getSize());
}

// Records what the import reports and can cancel it at a chosen step, without any window.
class RecordingDialog : public ProgressDialog
{
public:
    void setProgressLabel(const String& label) override { m_labels.push_back(static_cast<const char*>(label)); }
    void progress() override
    {
        // Steps are counted before the comparison, so a value of 1 cancels at the first progress()
        // call. The default of -1 is never reached, since the count only rises from 0.
        if (++m_steps == m_cancelAfter)
            m_cancelled = true;
    }
    bool isCancelled() override { return m_cancelled; }

    std::vector<std::string> m_labels;
    int m_steps = 0;
    int m_cancelAfter = -1;
    bool m_cancelled = false;
};

// Each test gets its own temporary folder and a store set up on a collection inside it.
class StripeFileStoreTest : public FileTypesTest
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir.path() / "Collection");
        // The collection folder given without its trailing separator.
        ASSERT_TRUE(m_store.init(&m_app, colon(m_dir.path() / "Collection") + ":collection.qrb"));
    }

    // The store takes colon-separated paths while the tests work with system paths, so every path
    // handed to it passes through here.
    static std::string colon(const fs::path& p) { return QV::GP::FileName::POSIX2HFSPath(p.string()); }
    fs::path stripes() const { return m_dir.path() / "Collection" / "Stripes"; }
    // Asks the store for the name, so the other tests need not repeat the naming rule. The first
    // test checks that rule against fixed paths.
    fs::path fileOf(const TrackID& id)
    {
        QV::GP::FileName name;
        m_store.createFileName(id, name, false);
        return name.getSystemPath(false);
    }

    // Declared first and therefore destroyed last: the store and the application object are gone
    // before the folder is.
    testsupport::TempDir m_dir;
    SettingsApp m_app;
    StripeFileStore m_store;
};

// The expected digests and paths are written out as constants. Stripes on disk are found again by
// these names, so a change to the digest or the naming would lose the ones already stored.
TEST_F(StripeFileStoreTest, NamesFollowTheDigestOfTheIdentifier)
{
    struct Case
    {
        TrackID id;
        uint32_t digest[4];
        const char* path;
    };
    const Case cases[] = {
        {countingId(), {0x0c12be62, 0x7f0f0212, 0x6220b711, 0x161b8482}, "098/CTPFBGASQA4Q5BRYNBCRBCEBXBLA"},
        {TrackID(), {0x272db99f, 0x0479dd1e, 0xc6ab61bd, 0x3ae1448a}, "031/5MO1STA4IXTHCA3NYWKDDKERCO3A"},
    };
    for (const Case& c : cases)
    {
        uint32_t words[4];
        StripeFileStore::digest(c.id, words);
        // Wrapped in vectors because comparing the bare arrays would compare their addresses.
        EXPECT_EQ(std::vector<uint32_t>(words, words + 4), std::vector<uint32_t>(c.digest, c.digest + 4));
        EXPECT_EQ(fileOf(c.id), stripes() / c.path);
    }
    // No stripe has been written in this test, so the folder must come from setting up the store
    // or from asking for a name.
    EXPECT_TRUE(fs::is_directory(stripes()));
}

TEST_F(StripeFileStoreTest, WritesTheLayoutAndReadsItBack)
{
    const TrackID id = countingId();
    // The same identifier is written three times, with 4, 0 and 5000 bytes. The empty stripe must
    // shrink the file to its bare header, and the long one must make it grow again.
    for (const std::string& data : {std::string("\x7f\x80\x01\xff", 4), std::string(), std::string(5000, 'x')})
    {
        ASSERT_TRUE(m_store.createStripeData(id, Bytes(data).array));
        const std::string file = testsupport::readFile(fileOf(id));
        // The header takes 265 bytes: 1 for the version, 4 for a fixed number, 256 for the
        // identifier and 4 for the data size. The 5000-byte stripe therefore gives a file of 5265
        // bytes.
        ASSERT_EQ(file.size(), 265 + data.size());
        EXPECT_EQ(file[0], 4);
        // The length is passed because the literal begins with a zero byte and would otherwise
        // make an empty string. Read low byte first, the four bytes give 256, as many as the
        // identifier bytes that follow.
        EXPECT_EQ(file.substr(1, 4), std::string("\x00\x01\x00\x00", 4));
        EXPECT_EQ(file.substr(5, 256), std::string(id.getBytes(), 256));
        const uint32_t n = static_cast<uint32_t>(data.size());
        // Compares with the number as it lies in this machine's memory, so the check follows the
        // byte order of the host.
        EXPECT_EQ(file.substr(261, 4), std::string(reinterpret_cast<const char*>(&n), 4));

        // Starts with 3 places, a size none of the three stripes has, so the read must set the
        // size itself.
        QV::GP::ResizableArray<char> read(3);
        TrackID stored;
        ASSERT_TRUE(m_store.getStripeData(id, read, &stored));
        EXPECT_EQ(text(read), data); // the last write replaced the earlier ones
        EXPECT_EQ(stored, id);
        EXPECT_TRUE(m_store.existsStripeFile(id));
    }
    // No temporary file is left beside the stripe.
    EXPECT_EQ(std::distance(fs::directory_iterator(fileOf(id).parent_path()), fs::directory_iterator()), 1);
}

TEST_F(StripeFileStoreTest, TheAllZeroIdentifierIsWrittenButNotRead)
{
    const TrackID zero;
    EXPECT_TRUE(m_store.createStripeData(zero, Bytes("ab").array));
    EXPECT_TRUE(m_store.existsStripeFile(zero));
    // Starts with 4 places, so the size of 0 checked below shows that a refused read empties the
    // caller's array.
    QV::GP::ResizableArray<char> read(4);
    EXPECT_FALSE(m_store.getStripeData(zero, read, nullptr));
    EXPECT_EQ(read.getSize(), 0u);
}

TEST_F(StripeFileStoreTest, RefusesBrokenFilesAndKeepsWorking)
{
    const TrackID id = countingId();
    ASSERT_TRUE(m_store.createStripeData(id, Bytes("good stripe").array));
    const std::string good = testsupport::readFile(fileOf(id));
    // Changes only the stated size at offset 261. The file itself keeps its length, so the two
    // disagree.
    auto withSize = [&](uint32_t n)
    {
        std::string f = good;
        f.replace(261, 4, reinterpret_cast<const char*>(&n), 4);
        return f;
    };
    struct Case
    {
        const char* what;
        std::string file;
    };
    // The good file has 276 bytes, 265 of header and 11 of data. The cut at 200 falls inside the
    // identifier, and the size one beyond states 12 bytes where 11 follow. The huge size plus the
    // header would wrap to 249 in 32 bits, less than the file's length, so a check on such a sum
    // would accept it.
    const Case cases[] = {
        {"version 3", std::string(1, '\x03') + good.substr(1)},
        {"version 5", std::string(1, '\x05') + good.substr(1)},
        {"cut in the header", good.substr(0, 200)},
        {"cut in the data", good.substr(0, good.size() - 3)},
        {"huge stated size", withSize(0xfffffff0u)},
        {"size one beyond", withSize(static_cast<uint32_t>(good.size() - 265 + 1))},
        {"empty", std::string()},
    };
    for (const Case& c : cases)
    {
        testsupport::writeFile(fileOf(id), c.file);
        QV::GP::ResizableArray<char> read(8);
        EXPECT_FALSE(m_store.getStripeData(id, read, nullptr)) << c.what;
        EXPECT_EQ(read.getSize(), 0u) << c.what;
    }
    // The last case left an empty file under this name. A new write must replace it and make the
    // stripe readable again.
    ASSERT_TRUE(m_store.createStripeData(id, Bytes("again").array));
    QV::GP::ResizableArray<char> read;
    ASSERT_TRUE(m_store.getStripeData(id, read, nullptr));
    EXPECT_EQ(text(read), "again");
}

TEST_F(StripeFileStoreTest, AFailedWriteIsReportedAndLeavesNoFile)
{
    // A file where the sub-folder belongs: the folder cannot be made, nothing is written.
    const TrackID id = countingId();
    // The sub-folder of countingId(), as the naming test shows.
    testsupport::writeFile(stripes() / "098", "in the way");
    EXPECT_FALSE(m_store.createStripeData(id, Bytes("data").array));
    EXPECT_FALSE(m_store.existsStripeFile(id));
}

// Links are left out of the import without making it fail: only the one regular file arrives, and
// only that file is announced and counted.
TEST_F(StripeFileStoreTest, ImportCopiesRegularFilesIntoTheStore)
{
    const fs::path source = m_dir.path() / "Other" / "Stripes";
    fs::create_directories(source / "031");
    fs::create_directories(source / "098");
    testsupport::writeFile(source / "031" / "5MO1STA4IXTHCA3NYWKDDKERCO3A", "stripe one");
    testsupport::writeFile(m_dir.path() / "secret", "not a stripe");
    // The link bears a proper stripe name, so its name gives no reason to skip it. Following it
    // would copy a file from outside the source folder.
    fs::create_symlink(m_dir.path() / "secret", source / "098" / "CTPFBGASQA4Q5BRYNBCRBCEBXBLA");
    // Points to a folder that contains the source itself, so an import that followed it would come
    // back to where it started.
    fs::create_directory_symlink(m_dir.path(), source / "099");

    RecordingDialog dialog;
    EXPECT_TRUE(m_store.importStripeDir(&dialog, colon(source) + ":"));
    EXPECT_EQ(testsupport::readFile(stripes() / "031" / "5MO1STA4IXTHCA3NYWKDDKERCO3A"), "stripe one");
    EXPECT_FALSE(fs::exists(stripes() / "098" / "CTPFBGASQA4Q5BRYNBCRBCEBXBLA"));
    EXPECT_FALSE(fs::exists(stripes() / "099"));
    ASSERT_EQ(dialog.m_labels.size(), 1u);
    // The label gives the path relative to the source folder, with its leading colon.
    EXPECT_EQ(dialog.m_labels[0], "Copying :031:5MO1STA4IXTHCA3NYWKDDKERCO3A");
    EXPECT_EQ(dialog.m_steps, 1);
}

TEST_F(StripeFileStoreTest, ImportStopsWhenCancelledAndReportsAFolderItCannotMake)
{
    const fs::path source = m_dir.path() / "Other";
    // Each folder's name is also the content of its file. The checks below count on the folders
    // being taken in name order.
    for (const char* sub : {"001", "002", "003"})
    {
        fs::create_directories(source / sub);
        testsupport::writeFile(source / sub / "AAAAAAA", sub);
    }
    RecordingDialog dialog;
    dialog.m_cancelAfter = 1;
    // A cancelled import still returns true; false is kept for a failure such as the one below.
    // The file in progress is completed, and the next folder is not even made.
    EXPECT_TRUE(m_store.importStripeDir(&dialog, colon(source) + ":"));
    EXPECT_EQ(dialog.m_steps, 1);
    EXPECT_TRUE(fs::exists(stripes() / "001" / "AAAAAAA"));
    EXPECT_FALSE(fs::exists(stripes() / "002"));

    testsupport::writeFile(stripes() / "002", "in the way");
    // Runs without a dialog, which the import must allow. The blocked folder 002 makes the result
    // false, but the import goes on and still copies 003.
    EXPECT_FALSE(m_store.importStripeDir(nullptr, colon(source) + ":"));
    EXPECT_TRUE(fs::exists(stripes() / "003" / "AAAAAAA"));
}

} // namespace
