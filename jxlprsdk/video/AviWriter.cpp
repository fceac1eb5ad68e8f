/*
 * Writes an AVI file with OpenDML extensions as chunks arrive. Open reserves a zero-filled header
 * area of kHeaderBytes. SetVideo and AddAudioTrack rebuild that area through BuildHeader and write
 * it in place. WriteVideoFrame and WriteAudio append chunks through WriteChunk, which records
 * index entries and starts a new "AVIX" part through BeginPart when a chunk would cross the part
 * boundary. Close writes the last standard indexes and the legacy index, rewrites the header with
 * the final counts and sizes, then patches the size fields of every later part.
 */
#include "video/AviWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/Files.h"
#include "platform/Sync.h"

namespace jxlpr {

namespace {

// The stdio buffer size (0x80000 = 524,288 bytes); it lives in m_buffer for as long as the file is
// open, because setvbuf keeps using it.
constexpr size_t kStreamBuffer = 0x80000;
constexpr uint32_t kKeyFlag = 0x10;
// In a standard index entry, the top bit of the size word marks a chunk that is not a key frame;
// WriteChunk caps lengths at 0x7FFFFFF0, so a real size never reaches this bit.
constexpr uint32_t kNonKeySizeBit = 0x80000000u;
constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kInterleaved = 0x100;
constexpr uint32_t kDmlhBytes = 248;
constexpr const char kSoftware[] = "9527-1514";
// "LIST" size "movi" close the header.
constexpr uint64_t kFirstMovi = CAviWriter::kHeaderBytes - 4;

// Appends little-endian values to the caller's vector; a chunk's size is patched by Close once its
// content is in, so nested chunks are closed inner first.
class Builder {
public:
    explicit Builder(std::vector<uint8_t>& out) : m_out(out) {}
    void U8(uint32_t v) { m_out.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(uint64_t v)
    {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Fcc(const char* f) { m_out.insert(m_out.end(), f, f + 4); }
    void Zeros(size_t n) { m_out.insert(m_out.end(), n, 0); }
    // Opens a chunk (or a list with its type): returns where its size goes.
    size_t Open(const char* id, const char* listType = nullptr)
    {
        Fcc(id);
        size_t at = m_out.size();
        U32(0);
        if (listType)
            Fcc(listType);
        return at;
    }
    // The size counts the bytes after the size field, so for a list it includes the 4-byte type.
    // Example: at = 104 and 56 payload bytes leave Size() at 164, giving 164 - 104 - 4 = 56.
    void Close(size_t at)
    {
        uint32_t size = static_cast<uint32_t>(m_out.size() - at - 4);
        for (int i = 0; i < 4; ++i)
            m_out[at + i] = static_cast<uint8_t>(size >> (8 * i));
    }
    size_t Size() const { return m_out.size(); }

private:
    std::vector<uint8_t>& m_out;
};

void PutLE32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// "w+b" truncates an existing file; otherwise the platform helper creates the file.
FILE* OpenNewFile(const char* path, bool overwrite)
{
    return overwrite ? std::fopen(path, "w+b") : kplat::CreateNewFile(path);
}

} // namespace

CAviWriter::CAviWriter() = default;

CAviWriter::~CAviWriter()
{
    if (m_file)
        Close();
}

// Elapsed times are taken as uint32 differences of two readings, so a wrap of the counter between
// them still gives the right difference.
uint32_t CAviWriter::Now() const { return m_clock ? m_clock() : kplat::TickCount(); }

bool CAviWriter::Fail(int error)
{
    m_lastError = error;
    return false;
}

// m_position is the logical end of the file, where the next chunk starts; it advances only after a
// full write, and a zero length writes nothing, so data may then be null.
bool CAviWriter::Put(const void* data, size_t length)
{
    if (length && std::fwrite(data, 1, length, m_file) != length)
        return Fail(kWriteFailed);
    m_position += length;
    return true;
}

// Takes the full 64-bit offset rather than fseek's long, for header rewrites and part-size patches
// far into the file.
bool CAviWriter::Seek(uint64_t position)
{
#ifdef _WIN32
    return _fseeki64(m_file, static_cast<__int64>(position), SEEK_SET) == 0;
#else
    return fseeko(m_file, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

bool CAviWriter::Open(const char* path, bool overwrite)
{
    // Reopening first finishes and closes the previous file.
    if (m_file)
        Close();
    m_lastError = kNoError;
    m_position = 0;
    m_videoFrames = 0;
    m_streams.clear();
    m_legacy.clear();
    m_legacyWritten = m_legacyFailed = false;
    m_parts.clear();
    m_paused = false;
    m_pausedMs = 0;
    // The allocations come before the file is created, so running out of memory leaves no file
    // behind.
    try {
        m_buffer.assign(kStreamBuffer, 0);
        Stream video{};
        std::memcpy(video.chunkId, "00db", 4);
        std::memcpy(video.indexId, "ix00", 4);
        m_streams.push_back(video);
        // Part 0 has "RIFF" at offset 0 and its "movi" fourcc at 1020, the end of the header area;
        // its end offsets stay 0 until the part closes.
        m_parts.push_back(Part{0, kFirstMovi, 0});
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }
    if (!path || !(m_file = OpenNewFile(path, overwrite)))
        return Fail(kOpenFailed);
    // setvbuf must come before any other I/O on the stream, so it follows the open directly.
    std::setvbuf(m_file, m_buffer.data(), _IOFBF, m_buffer.size());
    // The zeros reserve the header area, so the first chunk lands at offset 1024; WriteHeader
    // later overwrites the area in place.
    static const uint8_t kZeros[kHeaderBytes] = {};
    if (!Put(kZeros, sizeof kZeros)) {
        std::fclose(m_file);
        m_file = nullptr;
        return Fail(kWriteFailed);
    }
    // ApplyFrameRateRule measures the recording time from this tick.
    m_openTick = Now();
    return true;
}

bool CAviWriter::SetVideo(int width, int height, double frameRate, const char* fourcc)
{
    m_width = width;
    m_height = height;
    m_frameRate = frameRate;
    std::memset(m_fourcc, 0, sizeof m_fourcc);
    // Example: "H264" is copied whole, "MJ" becomes 'M','J',0,0, and longer codes are cut to 4
    // characters.
    if (fourcc && std::strcmp(fourcc, "RGB") != 0)
        std::memcpy(m_fourcc, fourcc, std::min<size_t>(4, std::strlen(fourcc)));
    return WriteHeader();
}

int CAviWriter::AddAudioTrack()
{
    // Stream 0 is the video, so the track number is one less than the stream count. The first
    // call, with only video, gives track 0 and the ids "01wb" and "ix01".
    int track = static_cast<int>(m_streams.size()) - 1;
    if (track >= kMaxAudioTracks)
        return -1;
    Stream audio{};
    char id[16];
    std::snprintf(id, sizeof id, "%02dwb", track + 1);
    std::memcpy(audio.chunkId, id, 4);
    std::snprintf(id, sizeof id, "ix%02d", track + 1);
    std::memcpy(audio.indexId, id, 4);
    m_streams.push_back(audio);
    // Every stream's list takes room in the header area, which never grows:
    // a track it cannot describe is refused before any data of it is
    // written, so the file keeps a header that fits.
    std::vector<uint8_t> header;
    if (!BuildHeader(header)) {
        m_streams.pop_back();
        return -1;
    }
    WriteHeader();
    return track;
}

bool CAviWriter::WriteVideoFrame(const uint8_t* data, size_t length, bool key)
{
    if (!m_file)
        return Fail(kReadMode);
    if (!WriteChunk(0, data, length, key))
        return false;
    ++m_videoFrames;
    // A frame written during a pause ends it: the pause's length goes into m_pausedMs, which
    // ApplyFrameRateRule leaves out of the recording time.
    if (m_paused) {
        m_pausedMs += Now() - m_pauseStart;
        m_paused = false;
    }
    return true;
}

bool CAviWriter::WriteAudio(int track, const uint8_t* data, size_t length)
{
    if (!m_file)
        return Fail(kReadMode);
    // The stream index is track + 1; an unknown track returns false without setting an error code.
    if (track < 0 || track + 1 >= static_cast<int>(m_streams.size()))
        return false;
    return WriteChunk(track + 1, data, length, true);
}

bool CAviWriter::WriteChunk(int stream, const uint8_t* data, size_t length, bool key)
{
    if (length > 0x7FFFFFF0u)
        return Fail(kWriteFailed);
    // Chunk header, data and a pad byte for odd lengths. Example: 101 bytes take 8 + 101 + 1 =
    // 110.
    const uint64_t total = 8 + length + (length & 1);
    // Part n (counting from 1) must end by n × m_partSize as an absolute file offset. Example:
    // with a part size of 4096, one part, position 4000 and a 110-byte chunk, 4110 > 4096, so a
    // new part starts at 4000 and the chunk goes into it.
    if (m_position + total > m_parts.size() * m_partSize && !BeginPart())
        return false;
    Stream& s = m_streams[static_cast<size_t>(stream)];
    try {
        s.current.push_back(IndexEntry{m_position, static_cast<uint32_t>(length), key});
        // Legacy entries are kept only in the first part and only until idx1 is written. Their
        // offsets count from the "movi" fourcc at 1020, so a chunk at 1024 has offset 4.
        if (m_parts.size() == 1 && !m_legacyWritten)
            m_legacy.push_back(Legacy{{s.chunkId[0], s.chunkId[1], s.chunkId[2], s.chunkId[3]},
                                      key ? kKeyFlag : 0u,
                                      static_cast<uint32_t>(m_position - kFirstMovi),
                                      static_cast<uint32_t>(length)});
    } catch (const std::bad_alloc&) {
        return Fail(kNoMemory);
    }
    uint8_t head[8];
    std::memcpy(head, s.chunkId, 4);
    PutLE32(head + 4, static_cast<uint32_t>(length));
    static const uint8_t kPad = 0;
    // The size field holds the unpadded length; the pad byte keeps every chunk on an even offset.
    if (!Put(head, sizeof head) || !Put(data, length) || ((length & 1) && !Put(&kPad, 1)))
        return false;
    // BuildHeader reads these totals: largest becomes the suggested buffer size, and an audio
    // stream's bytes / 2 becomes its sample count.
    ++s.chunks;
    s.bytes += length;
    if (length > s.largest)
        s.largest = static_cast<uint32_t>(length);
    return true;
}

// The standard index chunks land at the current position, inside the part's movi list, because
// callers set moviEnd only after this returns.
bool CAviWriter::EndPartIndexes()
{
    for (Stream& s : m_streams) {
        if (s.current.empty())
            continue;
        if (s.super.size() >= static_cast<size_t>(kSuperIndexEntries)) {
            std::fputs("AVI: the super index is full\n", stderr);
            return Fail(kTooManyParts);
        }
        std::vector<uint8_t> chunk;
        Builder b(chunk);
        size_t at = b.Open(s.indexId);
        // 2 longs per entry, subtype 0, type 1.
        b.U16(2);
        b.U8(0);
        b.U8(1); // an index of chunks
        b.U32(static_cast<uint32_t>(s.current.size()));
        b.Fcc(s.chunkId);
        // Entry offsets count from the first chunk's data (its header offset + 8). Example: chunk
        // headers at 1024 and 2000 give a base of 1032 and entries 0 and 976.
        const uint64_t base = s.current.front().offset + 8;
        b.U64(base);
        b.U32(0);
        for (const IndexEntry& e : s.current) {
            b.U32(static_cast<uint32_t>(e.offset + 8 - base));
            b.U32(e.size | (e.key ? 0u : kNonKeySizeBit));
        }
        b.Close(at);
        // A super-index entry holds where this index chunk starts (m_position before the Put), its
        // size including the 8-byte chunk header, and a duration equal to its entry count.
        s.super.push_back(
            Stream::Super{m_position, static_cast<uint32_t>(chunk.size()), static_cast<uint32_t>(s.current.size())});
        s.current.clear();
        if (!Put(chunk.data(), chunk.size()))
            return false;
    }
    return true;
}

// idx1 holds 16 bytes per entry and follows the first part's movi list.
bool CAviWriter::WriteLegacyIndex()
{
    std::vector<uint8_t> chunk;
    Builder b(chunk);
    size_t at = b.Open("idx1");
    for (const Legacy& e : m_legacy) {
        b.Fcc(e.id);
        b.U32(e.flags);
        b.U32(e.offset);
        b.U32(e.size);
    }
    b.Close(at);
    // The index is marked written and its entries freed before the write, so no more entries are
    // queued even if the write fails; m_legacyFailed then drops kHasIndex from the avih flags.
    m_legacyWritten = true;
    m_legacy.clear();
    m_legacy.shrink_to_fit();
    if (!Put(chunk.data(), chunk.size())) {
        m_legacyFailed = true;
        return Fail(kIndexFailed);
    }
    return true;
}

bool CAviWriter::BeginPart()
{
    // The part that ends and the one that begins each need an entry in the
    // super index of every stream that has chunks.
    for (const Stream& s : m_streams)
        if (s.chunks > 0 && s.super.size() + (s.current.empty() ? 0 : 1) + 1 > static_cast<size_t>(kSuperIndexEntries)) {
            std::fputs("AVI: the super index is full\n", stderr);
            return Fail(kTooManyParts);
        }
    // The capacity check above runs before anything is written. Example: with 7 super entries and
    // chunks pending, 7 + 1 + 1 = 9 > 8, so the part is refused.
    if (!EndPartIndexes())
        return false;
    Part& last = m_parts.back();
    // moviEnd is set after the index chunks, so they fall inside the movi list; idx1 follows
    // outside it.
    last.moviEnd = m_position;
    if (m_parts.size() == 1 && !WriteLegacyIndex())
        return false;
    last.end = m_position;
    std::fprintf(stderr, "Adding a new RIFF chunk: %d\n", static_cast<int>(m_parts.size()));
    // The new part's "movi" fourcc sits 20 bytes in: "RIFF", size, "AVIX", "LIST", size. Both
    // sizes stay 0 here and are patched in Close.
    Part part{m_position, m_position + 20, 0};
    m_parts.push_back(part);
    std::vector<uint8_t> head;
    Builder b(head);
    b.Open("RIFF", "AVIX");
    b.Open("LIST", "movi");
    return Put(head.data(), head.size());
}

void CAviWriter::BeginPause()
{
    // A repeated call keeps the first start time.
    if (m_paused)
        return;
    m_paused = true;
    m_pauseStart = Now();
}

void CAviWriter::ApplyFrameRateRule()
{
    // A pause still running is counted up to now.
    uint64_t paused = m_pausedMs + (m_paused ? Now() - m_pauseStart : 0);
    long long elapsedMs = static_cast<long long>(Now() - m_openTick) - static_cast<long long>(paused);
    long long seconds = (elapsedMs < 0 ? -elapsedMs : elapsedMs) / 1000;
    // Example: 3000 frames over 100 s with pauses removed gives 30.0; 60 s or less keeps the rate
    // from SetVideo. The new rate reaches the file at the next header write.
    if (seconds > 60)
        m_frameRate = static_cast<double>(m_videoFrames) / static_cast<double>(seconds);
}

bool CAviWriter::BuildHeader(std::vector<uint8_t>& h) const
{
    h.clear();
    h.reserve(kHeaderBytes);
    Builder b(h);
    const Part& first = m_parts.front();
    b.Fcc("RIFF");
    // The RIFF size stays 0 until the first part's end is known.
    b.U32(first.end ? static_cast<uint32_t>(first.end - 8) : 0);
    b.Fcc("AVI ");
    size_t hdrl = b.Open("LIST", "hdrl");
    size_t avih = b.Open("avih");
    // Microseconds per frame: 25 fps gives 40000.
    b.U32(m_frameRate > 0.001 ? static_cast<uint32_t>(std::lround(1000000.0 / m_frameRate)) : 0);
    b.U32(0);
    b.U32(0);
    uint32_t flags = kInterleaved | (m_legacyFailed ? 0 : kHasIndex);
    b.U32(flags);
    b.U32(m_videoFrames);
    b.U32(0);
    b.U32(static_cast<uint32_t>(m_streams.size()));
    b.U32(0);
    b.U32(static_cast<uint32_t>(m_width));
    b.U32(static_cast<uint32_t>(m_height));
    b.Zeros(16);
    b.Close(avih);
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const Stream& s = m_streams[i];
        const bool video = i == 0;
        size_t strl = b.Open("LIST", "strl");
        size_t strh = b.Open("strh");
        b.Fcc(video ? "vids" : "auds");
        if (video)
            b.Fcc(m_fourcc);
        else
            b.U32(0);
        b.U32(0);
        b.U16(0);
        b.U16(0);
        b.U32(0);
        if (video) {
            b.U32(1000000);
            // The scale is 1000000 and the rate is fps × 1000000, so 29.97 fps gives 29970000 and
            // rate / scale is the frame rate.
            b.U32(static_cast<uint32_t>(std::llround(m_frameRate * 1000000.0)));
            b.U32(0);
            b.U32(m_videoFrames);
        } else {
            // A scale of 2 with a rate of 16000 gives 8000 samples per second; the length counts
            // 2-byte samples.
            b.U32(2);     // block align
            b.U32(16000); // bytes per second
            b.U32(0);
            b.U32(static_cast<uint32_t>(s.bytes / 2));
        }
        // The largest chunk is the suggested buffer size; for video the sample size is 0 and for
        // audio it is 2.
        b.U32(s.largest);
        b.U32(0xFFFFFFFFu);
        b.U32(video ? 0 : 2);
        b.U16(0);
        b.U16(0);
        b.U16(video ? static_cast<uint32_t>(m_width) : 0);
        b.U16(video ? static_cast<uint32_t>(m_height) : 0);
        b.Close(strh);
        size_t strf = b.Open("strf");
        if (video) {
            // A 40-byte bitmap header with 24 bits and an image size of width × height × 3.
            b.U32(40);
            b.U32(static_cast<uint32_t>(m_width));
            b.U32(static_cast<uint32_t>(m_height));
            b.U16(1);
            b.U16(24);
            b.Fcc(m_fourcc);
            b.U32(static_cast<uint32_t>(m_width) * static_cast<uint32_t>(m_height) * 3);
            b.Zeros(16);
        } else {
            b.U16(1);     // PCM
            b.U16(1);     // channels
            b.U32(8000);  // samples per second
            b.U32(16000); // bytes per second
            b.U16(2);     // block align
            b.U16(16);    // bits
            b.U16(0);
        }
        b.Close(strf);
        // The super index: 4 longs per entry, type 0.
        size_t indx = b.Open("indx");
        b.U16(4);
        b.U8(0);
        b.U8(0); // an index of indexes
        b.U32(static_cast<uint32_t>(s.super.size()));
        b.Fcc(s.chunkId);
        b.Zeros(12);
        // Every slot is written, used or not, so each stream list has a fixed size; a header that
        // fit when the last track was added fits at every later rewrite.
        for (int e = 0; e < kSuperIndexEntries; ++e) {
            if (static_cast<size_t>(e) < s.super.size()) {
                b.U64(s.super[e].offset);
                b.U32(s.super[e].size);
                b.U32(s.super[e].duration);
            } else {
                b.Zeros(16);
            }
        }
        b.Close(indx);
        b.Close(strl);
    }
    size_t odml = b.Open("LIST", "odml");
    size_t dmlh = b.Open("dmlh");
    // The total frame count across all parts, padded to kDmlhBytes.
    b.U32(m_videoFrames);
    b.Zeros(kDmlhBytes - 4);
    b.Close(dmlh);
    b.Close(odml);
    b.Close(hdrl);
    size_t info = b.Open("LIST", "INFO");
    size_t isft = b.Open("ISFT");
    for (const char* p = kSoftware; *p; ++p)
        b.U8(static_cast<uint8_t>(*p));
    b.U8(0);
    // sizeof counts the terminating NUL; when that total is odd, a pad byte keeps the chunk even.
    if ((sizeof kSoftware) & 1)
        b.U8(0);
    b.Close(isft);
    b.Close(info);
    // Room is needed for the 8-byte JUNK header and the 12 bytes of "LIST", size and "movi".
    if (b.Size() + 8 + 12 > static_cast<size_t>(kHeaderBytes))
        return false;
    // JUNK fills up to 1012, so "LIST" sits at 1012, its size at 1016 and "movi" at 1020, which is
    // kFirstMovi.
    size_t junk = b.Open("JUNK");
    b.Zeros(kHeaderBytes - 12 - b.Size());
    b.Close(junk);
    b.Fcc("LIST");
    // The movi list size runs from the "movi" fourcc to moviEnd, so it includes the type, as every
    // LIST size does.
    b.U32(first.moviEnd ? static_cast<uint32_t>(first.moviEnd - first.moviStart) : 0);
    b.Fcc("movi");
    return true;
}

bool CAviWriter::WriteHeader()
{
    if (!m_file)
        return Fail(kReadMode);
    std::vector<uint8_t> h;
    if (!BuildHeader(h)) {
        std::fputs("AVI_close_output_file: # of header bytes too small\n", stderr);
        return Fail(kHeaderTooSmall);
    }
    // Writing with fwrite rather than Put leaves m_position alone; seeking back there lets the
    // next chunk append.
    const uint64_t back = m_position;
    if (!Seek(0) || std::fwrite(h.data(), 1, h.size(), m_file) != h.size() || !Seek(back))
        return Fail(kWriteFailed);
    return true;
}

bool CAviWriter::Close()
{
    if (!m_file)
        return Fail(kReadMode);
    // Each failure clears ok, but the later steps still run, so the header and the file are always
    // finished.
    bool ok = EndPartIndexes();
    Part& last = m_parts.back();
    last.moviEnd = m_position;
    // A single-part file gets idx1 here; a multi-part file got it in BeginPart.
    if (ok && m_parts.size() == 1 && !WriteLegacyIndex())
        ok = false;
    last.end = m_position;
    if (!WriteHeader())
        ok = false;
    // Example: a part with riffStart 4000 and end 9000 gets a RIFF size of 4992 at offset 4004.
    for (size_t i = 1; i < m_parts.size(); ++i) {
        const Part& p = m_parts[i];
        uint8_t size[4];
        PutLE32(size, static_cast<uint32_t>(p.end - p.riffStart - 8));
        bool fixed = Seek(p.riffStart + 4) && std::fwrite(size, 1, 4, m_file) == 4;
        PutLE32(size, static_cast<uint32_t>(p.moviEnd - p.moviStart));
        fixed = fixed && Seek(p.moviStart - 4) && std::fwrite(size, 1, 4, m_file) == 4;
        if (!fixed)
            ok = Fail(kWriteFailed);
    }
    if (std::fclose(m_file) != 0)
        ok = Fail(kWriteFailed);
    m_file = nullptr;
    m_streams.clear();
    m_legacy.clear();
    return ok;
}

} // namespace jxlpr
