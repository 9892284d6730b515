/*
 * Turns a Replay into its byte form and back. encode sends the fields through a Writer and closes
 * with a checksum; decode checks size, mark, version and checksum before a Reader walks the body.
 * The bytes carry no field names, so the order of writes in encode and of reads in decode must
 * stay the same. The Reader keeps its first error and yields zeros from then on, which lets decode
 * read many fields and test for failure once.
 */
#include "replay/Replay.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <limits>

namespace replay {

namespace {

constexpr std::string_view mark = "STRP";
constexpr std::uint8_t continuedFlag = 1;
// The low 48 bits, which are the six bytes encode writes for the generator's state.
constexpr std::uint64_t generatorMask = (std::uint64_t { 1 } << 48) - 1;

// Each entry is what one byte value does to the checksum after its eight bits are shifted out, low
// bit first, so crc32 can take a whole byte per lookup.
std::array<std::uint32_t, 256> makeCrcTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
        table[i] = value;
    }
    return table;
}

// The CRC-32 of zlib and PNG, so that any tool can check a file.
std::uint32_t crc32(std::string_view bytes)
{
    static const std::array<std::uint32_t, 256> table = makeCrcTable();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char byte : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    // The start from all ones and this final inversion both belong to the standard CRC-32; without
    // either, other tools would compute a different sum.
    return crc ^ 0xFFFFFFFFu;
}

class Writer {
public:
    void byte(std::uint8_t value) { out_ += static_cast<char>(value); }
    // Seven bits a byte, low first; the high bit says another byte follows.
    void unsignedNumber(std::uint64_t value)
    {
        // 300 becomes 0xAC 0x02: its low seven bits, 0x2C, go out with the high bit set, then the
        // remaining 2 goes out alone. Zero still takes one byte.
        while (value >= 0x80) {
            byte(static_cast<std::uint8_t>(value | 0x80));
            value >>= 7;
        }
        byte(static_cast<std::uint8_t>(value));
    }
    // Zigzag, so that small negative numbers stay short too.
    void signedNumber(std::int64_t value)
    {
        // The right shift gives all ones for a negative number and zero otherwise, so 0, -1, 1, -2
        // become 0, 1, 2, 3. The left shift is done unsigned so that the sign bit can drop out
        // without overflow.
        unsignedNumber((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    void text(std::string_view value)
    {
        unsignedNumber(value.size());
        out_ += value;
    }
    // Low byte first, whatever the machine's own byte order: 0x01020304 in four bytes goes out as
    // 04 03 02 01.
    void fixed(std::uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::string& bytes() { return out_; }

private:
    std::string out_;
};

// Reads what Writer wrote. It holds only a view, so the bytes must outlive it. The position never
// passes the end, and a failed read returns zero or an empty text, so a caller must ask failed()
// before trusting a value.
class Reader {
public:
    explicit Reader(std::string_view bytes)
        : bytes_(bytes)
    {
    }

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    bool atEnd() const { return position_ == bytes_.size(); }

    std::uint8_t byte(const char* what)
    {
        if (failed())
            return 0;
        if (position_ >= bytes_.size()) {
            fail(std::string("ends inside ") + what);
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[position_++]);
    }
    std::uint64_t unsignedNumber(const char* what)
    {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            std::uint8_t next = byte(what);
            if (failed())
                return 0;
            // The tenth byte lands at bit 63 and has room for that one bit. Anything above 1 would
            // lose bits or announce an eleventh byte.
            if (shift == 63 && next > 1) {
                fail(std::string(what) + " is too large");
                return 0;
            }
            value |= static_cast<std::uint64_t>(next & 0x7F) << shift;
            if (!(next & 0x80))
                return value;
        }
        fail(std::string(what) + " is too large");
        return 0;
    }
    std::int64_t signedNumber(const char* what)
    {
        std::uint64_t raw = unsignedNumber(what);
        // Undoes the zigzag: the low bit is the sign and the rest the size. For 3, 1 ^ -1 gives
        // -2.
        return static_cast<std::int64_t>(raw >> 1) ^ -static_cast<std::int64_t>(raw & 1);
    }
    // A signed number that must fit an int.
    int intNumber(const char* what)
    {
        std::int64_t value = signedNumber(what);
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            fail(std::string(what) + " is out of range");
            return 0;
        }
        return static_cast<int>(value);
    }
    std::string text(const char* what, std::size_t longest)
    {
        std::uint64_t size = unsignedNumber(what);
        if (failed())
            return {};
        if (size > longest) {
            fail(std::string(what) + " is longer than " + std::to_string(longest) + " bytes");
            return {};
        }
        // Compared with what is left rather than by adding to the position, since a sum with a
        // huge size could wrap round and pass.
        if (size > bytes_.size() - position_) {
            fail(std::string("ends inside ") + what);
            return {};
        }
        std::string value(bytes_.substr(position_, size));
        position_ += size;
        return value;
    }
    std::uint64_t fixed(int bytes, const char* what)
    {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<std::uint64_t>(byte(what)) << (8 * i);
        return value;
    }
    void fail(std::string message)
    {
        // Only the first failure is kept: later ones merely follow from the zeros it left behind.
        if (error_.empty())
            error_ = "replay: " + std::move(message);
    }

private:
    std::string_view bytes_;
    std::size_t position_ = 0;
    std::string error_;
};

bool isKeyCode(int code)
{
    return (code >= 1 && code <= 9) || (code >= -8 && code <= -1);
}

// Five texts in a row with nothing to tell them apart: readRecord must take them in this same
// order, or one field would silently land in another.
void writeRecord(Writer& out, const ContinuedRecord& record)
{
    out.text(record.snake);
    out.text(record.target);
    out.text(record.btarget);
    out.text(record.score);
    out.text(record.countTarget);
}

ContinuedRecord readRecord(Reader& in)
{
    ContinuedRecord record;
    record.snake = in.text("the saved snake", longestRecordText);
    record.target = in.text("the saved food", longestRecordText);
    record.btarget = in.text("the saved bonus", longestRecordText);
    record.score = in.text("the saved score", longestRecordText);
    record.countTarget = in.text("the saved food count", longestRecordText);
    return record;
}

void readInputs(Reader& in, Replay& replay)
{
    std::uint64_t count = in.unsignedNumber("the number of inputs");
    if (in.failed())
        return;
    if (count > mostInputs) {
        in.fail("holds " + std::to_string(count) + " inputs, more than " + std::to_string(mostInputs));
        return;
    }
    // Each input takes at least two bytes: no more can follow than that.
    replay.inputs.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
    std::uint64_t step = 0;
    for (std::uint64_t i = 0; i < count && !in.failed(); ++i) {
        step += in.unsignedNumber("an input's step");
        // Tested while the sum is still 64 bits wide, as the cast below would cut a larger one
        // down to a wrong step.
        if (step > lastStep) {
            in.fail("an input's step is past the last step a replay can hold");
            return;
        }
        Input input;
        input.step = static_cast<std::uint32_t>(step);
        std::uint8_t kind = in.byte("an input");
        if (kind == static_cast<std::uint8_t>(InputKind::Key)) {
            // The cast to a signed byte brings negative codes back: 0xFF is -1 and 0xF8 is -8.
            // Without it they would read as 255 and 248.
            input.code = static_cast<int>(static_cast<std::int8_t>(in.byte("a key")));
            if (!in.failed() && !isKeyCode(input.code)) {
                in.fail("input " + std::to_string(i) + " has the key code " + std::to_string(input.code)
                    + ", which no key sends");
                return;
            }
        } else if (kind == static_cast<std::uint8_t>(InputKind::Background)
            || kind == static_cast<std::uint8_t>(InputKind::FocusLost)) {
            // No code byte follows these two kinds, so the code stays 0.
            input.kind = static_cast<InputKind>(kind);
        } else if (!in.failed()) {
            in.fail("input " + std::to_string(i) + " is of an unknown kind " + std::to_string(kind));
            return;
        }
        // When a read has just failed, the zeros it gave may be added here as a key with code 0.
        // The loop then stops, and decode returns the error instead of the replay.
        replay.inputs.push_back(input);
    }
}

} // namespace

std::string encode(const Replay& replay)
{
    Writer out;
    out.bytes() += mark;
    out.byte(static_cast<std::uint8_t>(formatVersion));
    out.text(replay.gameVersion);
    out.fixed(replay.generatorState & generatorMask, 6);
    out.signedNumber(replay.level);
    out.signedNumber(replay.gameType);
    out.byte(replay.continued ? continuedFlag : 0);
    if (replay.continued)
        writeRecord(out, *replay.continued);
    out.unsignedNumber(replay.inputs.size());
    std::uint32_t previous = 0;
    for (const Input& input : replay.inputs) {
        // Steps must not go down, because the unsigned difference below would wrap to a huge
        // number. The check is gone in builds with NDEBUG.
        assert(input.step >= previous && "inputs are recorded in the order of their steps");
        // Only the distance from the previous input is stored, which keeps most numbers to one
        // byte: steps 10, 10 and 25 go out as 10, 0 and 15.
        out.unsignedNumber(input.step - previous);
        previous = input.step;
        out.byte(static_cast<std::uint8_t>(input.kind));
        if (input.kind == InputKind::Key)
            out.byte(static_cast<std::uint8_t>(static_cast<std::int8_t>(input.code)));
    }
    out.unsignedNumber(replay.finalStep);
    out.signedNumber(replay.finalScore);
    out.byte(static_cast<std::uint8_t>(replay.ending));
    // The sum is computed before its own four bytes are appended, so it covers everything from the
    // mark to the ending.
    out.fixed(crc32(out.bytes()), 4);
    return std::move(out.bytes());
}

engine::Result<Replay> decode(std::string_view bytes)
{
    if (bytes.size() > largestEncoding)
        return engine::makeError("replay: " + std::to_string(bytes.size()) + " bytes is larger than any game ("
            + std::to_string(largestEncoding) + ")");
    if (bytes.size() < mark.size() + 1 || bytes.substr(0, mark.size()) != mark)
        return engine::makeError("replay: not a replay (it does not begin with \"STRP\")");
    int version = static_cast<unsigned char>(bytes[mark.size()]);
    // The version is judged before the checksum, so a newer format is reported by its number even
    // if it keeps its checksum in another way.
    if (version > formatVersion)
        return engine::makeError("replay: format version " + std::to_string(version)
            + " is newer than this game reads (" + std::to_string(formatVersion) + ")");
    if (version < 1)
        return engine::makeError("replay: format version 0 does not exist");
    // Four bytes of mark, one of version and four of checksum make nine, the least that the cuts
    // below need.
    if (bytes.size() < mark.size() + 1 + 4)
        return engine::makeError("replay: ends before its checksum");
    std::string_view body = bytes.substr(0, bytes.size() - 4);
    Reader checksum(bytes.substr(bytes.size() - 4));
    if (checksum.fixed(4, "the checksum") != crc32(body))
        return engine::makeError("replay: the checksum does not match (the file is damaged or cut short)");

    Reader in(body.substr(mark.size() + 1));
    Replay replay;
    replay.gameVersion = in.text("the game's version", longestGameVersion);
    replay.generatorState = in.fixed(6, "the generator's state");
    replay.level = in.intNumber("the level");
    replay.gameType = in.intNumber("the game type");
    std::uint8_t flags = in.byte("the flags");
    // An unknown flag may stand for fields this reader cannot skip, so it is refused. Flags of 3,
    // for example, leave 2 after the mask.
    if (!in.failed() && (flags & ~continuedFlag))
        in.fail("has flags this game does not know");
    if (!in.failed() && (flags & continuedFlag))
        replay.continued = readRecord(in);
    readInputs(in, replay);
    std::uint64_t finalStep = in.unsignedNumber("the final step");
    replay.finalScore = in.intNumber("the final score");
    std::uint8_t ending = in.byte("the ending");
    // The one test for all the reads above; the checks after it can rely on real values instead of
    // a failed read's zeros.
    if (in.failed())
        return engine::makeError(in.error());
    // The empty test must come first, since back() needs an input to return. An end at the same
    // step as the last input is allowed.
    if (finalStep > lastStep || (!replay.inputs.empty() && finalStep < replay.inputs.back().step))
        return engine::makeError("replay: the game ends before its last input");
    replay.finalStep = static_cast<std::uint32_t>(finalStep);
    // Left is the highest ending there is; one added after it must take its place here, or decode
    // will refuse it.
    if (ending > static_cast<std::uint8_t>(Ending::Left))
        return engine::makeError("replay: the ending " + std::to_string(ending) + " is unknown");
    replay.ending = static_cast<Ending>(ending);
    if (replay.finalScore < 0 || replay.finalScore > highestScore)
        return engine::makeError(
            "replay: the score " + std::to_string(replay.finalScore) + " is out of a game's reach");
    // A matching checksum does not rule out extra bytes between the ending and the sum.
    if (!in.atEnd())
        return engine::makeError("replay: bytes follow the end of the game");
    return replay;
}

} // namespace replay
