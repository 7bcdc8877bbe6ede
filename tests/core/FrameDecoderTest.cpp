/*
 * Tests FrameDecoder::decode(), which checks a block of little-endian 16-bit words against an
 * expected size in words. A good block holds a head word, then the counts, then a tail word. On
 * success decode() copies the words between head and tail into the caller's vector and reports
 * their maximum as peak. On a refusal it reports a Status, for which fault() and describe()
 * produce text, and leaves the vector as it was.
 */
#include "protocol/FrameDecoder.h"

#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Frame size in words, so each good frame carries CHUNK - 2 = 3694 counts.
constexpr int CHUNK = 3696;

// Each word is written low byte first at offset 2*i, so 0x1234 becomes the bytes 34 12.
QByteArray wordsToBytes(const QVector<quint16>& words) {
    QByteArray bytes(words.size() * 2, '\0');
    for (int i = 0; i < words.size(); ++i)
        qToLittleEndian<quint16>(words[i], bytes.data() + 2 * i);
    return bytes;
}

// A frame of `words` words: head, counts i % 60000, tail.
QVector<quint16> frameWords(int words, quint16 head = 65534, quint16 tail = 65535) {
    QVector<quint16> w(words);
    for (int i = 0; i < words; ++i)
        w[i] = static_cast<quint16>((i * 37) % 60000);
    w.first() = head;
    w.last() = tail;
    return w;
}

TEST(FrameDecoder, AGoodFrameGivesItsCountsAndTheirPeak) {
    QVector<quint16> words = frameWords(CHUNK);
    // Every other count is under 60000, so 61234 at word 100 must come back as the peak.
    words[100] = 61234;
    QVector<quint16> counts;
    const auto result = FrameDecoder::decode(wordsToBytes(words), CHUNK, counts);
    ASSERT_TRUE(result.good());
    ASSERT_EQ(counts.size(), CHUNK - 2);
    EXPECT_EQ(counts, words.mid(1, CHUNK - 2));
    EXPECT_EQ(result.peak, 61234);
}

// Only the first and last words are tested as markers: 65534 and 65535 placed at words 1 and 6
// come back as ordinary counts, and 65535 becomes the peak.
TEST(FrameDecoder, MarkerValuesInsideTheFrameAreCounts) {
    QVector<quint16> words = frameWords(8);
    words[1] = 65534;
    words[6] = 65535;
    QVector<quint16> counts;
    const auto result = FrameDecoder::decode(wordsToBytes(words), 8, counts);
    ASSERT_TRUE(result.good());
    EXPECT_EQ(counts.first(), 65534);
    EXPECT_EQ(counts.last(), 65535);
    EXPECT_EQ(result.peak, 65535);
}

TEST(FrameDecoder, WordsAreLittleEndian) {
    // Trace: "feff" is head 0xFFFE, "3412" and "00ff" are the counts 0x1234 and 0xff00, and "ffff"
    // is tail 0xFFFF, so a chunk of 4 gives two counts.
    const QByteArray bytes = QByteArray::fromHex("feff"
                                                 "3412"
                                                 "00ff"
                                                 "ffff");
    QVector<quint16> counts;
    ASSERT_TRUE(FrameDecoder::decode(bytes, 4, counts).good());
    EXPECT_EQ(counts, (QVector<quint16>{0x1234, 0xff00}));
}

struct BadCase {
    const char* name;
    QByteArray bytes;
    FrameDecoder::Status status;
};

class BadFrameTest : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFrameTest, IsRefusedAndLeavesTheCountsAlone) {
    const BadCase& c = GetParam();
    // The counts are preset to {1, 2, 3} so that any write by a refused decode shows up. The
    // describe() text must be "Bad frame: " followed by fault().
    QVector<quint16> counts{1, 2, 3};
    const auto result = FrameDecoder::decode(c.bytes, CHUNK, counts);
    EXPECT_FALSE(result.good());
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(counts, (QVector<quint16>{1, 2, 3}));
    const QString fault = FrameDecoder::fault(result, CHUNK);
    EXPECT_FALSE(fault.isEmpty());
    EXPECT_EQ(FrameDecoder::describe(result, CHUNK), QStringLiteral("Bad frame: ") + fault);
}

QByteArray oddFrame() {
    QByteArray bytes = wordsToBytes(frameWords(CHUNK));
    // Dropping one byte leaves 7391 bytes, an odd count.
    bytes.chop(1);
    return bytes;
}

// The rows fix the order of checks. 7391 bytes is OddByteCount rather than WrongLength, so parity
// is judged first. Empty input is WrongLength because zero bytes is even. Head and tail both 0
// gives BadHead, so the head is checked before the tail. The lambda names each instance after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Frames, BadFrameTest,
    ::testing::Values(BadCase{"OneWordShort", wordsToBytes(frameWords(CHUNK - 1)),
                              FrameDecoder::Status::WrongLength},
                      BadCase{"OneWordLong", wordsToBytes(frameWords(CHUNK + 1)),
                              FrameDecoder::Status::WrongLength},
                      BadCase{"Empty", QByteArray(), FrameDecoder::Status::WrongLength},
                      BadCase{"OddByteCount", oddFrame(), FrameDecoder::Status::OddByteCount},
                      BadCase{"OneByte", QByteArray(1, '\xfe'), FrameDecoder::Status::OddByteCount},
                      BadCase{"TailIsHeadMarker", wordsToBytes(frameWords(CHUNK, 65534, 65534)),
                              FrameDecoder::Status::BadTail},
                      BadCase{"HeadIsTailMarker", wordsToBytes(frameWords(CHUNK, 65535, 65535)),
                              FrameDecoder::Status::BadHead},
                      BadCase{"NoMarkers", wordsToBytes(frameWords(CHUNK, 0, 0)),
                              FrameDecoder::Status::BadHead}),
    [](const ::testing::TestParamInfo<BadCase>& tp) { return tp.param.name; });

// Chunks 0 to 2 leave no room for counts, so each is refused even with a two-word frame carrying
// valid markers, and the vector stays empty.
TEST(FrameDecoder, AChunkSizeWithoutRoomForCountsIsNeverGood) {
    QVector<quint16> counts;
    for (int chunk : {0, 1, 2}) {
        const QByteArray bytes = wordsToBytes(frameWords(qMax(chunk, 2)));
        EXPECT_FALSE(FrameDecoder::decode(bytes, chunk, counts).good()) << chunk;
    }
    EXPECT_TRUE(counts.isEmpty());
}

// A second decode of the same size must write into the existing storage, shown by an unchanged
// constData() pointer.
TEST(FrameDecoder, ReusesTheCallersBuffer) {
    const QByteArray bytes = wordsToBytes(frameWords(CHUNK));
    QVector<quint16> counts;
    ASSERT_TRUE(FrameDecoder::decode(bytes, CHUNK, counts).good());
    const quint16* buffer = counts.constData();
    ASSERT_TRUE(FrameDecoder::decode(bytes, CHUNK, counts).good());
    EXPECT_EQ(counts.constData(), buffer);
}

} // namespace
