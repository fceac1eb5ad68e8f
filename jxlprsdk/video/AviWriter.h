// CAviWriter: AVI 1.0 files with the OpenDML 1.02 extensions, written as the
// frames arrive.
//
// The first 1,024 bytes hold the header (written when the format is set and
// again at close), followed by the "movi" list of the first RIFF part. Every
// part ends with a standard index ("ix00", "ix01", ...) per stream, listed in
// the stream's super index ("indx"); the first part also gets the legacy
// "idx1" index. When the data would pass the part size, a new "AVIX" part
// begins. All offsets are 64-bit; a standard index addresses its part's
// chunks relative to the part's first chunk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace jxlpr {

class CAviWriter {
public:
    enum Error : int {
        kNoError = 0,
        kOpenFailed = 2,     // the file could not be created (or exists)
        kWriteFailed = 4,    // a write failed
        kIndexFailed = 5,    // the legacy index could not be written
        kHeaderTooSmall = 6, // the header does not fit its 1,024 bytes
        kReadMode = 7,       // not open for writing
        kNoMemory = 8,
        kTooManyParts = 9,   // the super index is full
    };

    static constexpr int kHeaderBytes = 1024;
    static constexpr int kMaxAudioTracks = 4;
    // Entries of each super index: parts of a file. The header must hold the
    // super indexes of a video and an audio stream with the OpenDML list.
    static constexpr int kSuperIndexEntries = 8;
    static constexpr uint64_t kDefaultPartSize = 0x76C00000;

    CAviWriter();
    ~CAviWriter();
    CAviWriter(const CAviWriter&) = delete;
    CAviWriter& operator=(const CAviWriter&) = delete;

    // Creates the file with a 512 KiB stream buffer and the header
    // placeholder. An existing file is left alone (kOpenFailed) unless
    // overwrite is set.
    bool Open(const char* path, bool overwrite = false);
    bool IsOpen() const { return m_file != nullptr; }

    // The video format; "RGB" is stored as code 0. Rewrites the header.
    bool SetVideo(int width, int height, double frameRate, const char* fourcc);
    double FrameRate() const { return m_frameRate; }
    // An audio track (PCM, 1 channel, 8,000 Hz, 16 bits): its number, or -1
    // beyond kMaxAudioTracks or when the header area cannot describe one more
    // stream (it holds the video and one track). Rewrites the header.
    int AddAudioTrack();

    bool WriteVideoFrame(const uint8_t* data, size_t length, bool key);
    bool WriteAudio(int track, const uint8_t* data, size_t length);

    // A pause of the stream (a reconnect) begins now; the next frame ends it.
    void BeginPause();
    bool Paused() const { return m_paused; }
    // Frame-rate rule: over more than 60 s of recording (pauses left out),
    // the header's frame rate becomes the frames written per second.
    void ApplyFrameRateRule();

    // Writes the last indexes and the header, fixes the part sizes, closes.
    bool Close();

    int LastError() const { return m_lastError; }
    uint64_t FileSize() const { return m_position; }
    uint32_t VideoFrames() const { return m_videoFrames; }
    int Parts() const { return static_cast<int>(m_parts.size()); }

    // For tests: the part size and the millisecond clock.
    void SetPartSize(uint64_t bytes) { m_partSize = bytes; }
    void SetClock(std::function<uint32_t()> clock) { m_clock = std::move(clock); }

private:
    struct IndexEntry {
        uint64_t offset; // of the chunk header
        uint32_t size;   // of the data
        bool key;
    };
    struct Stream {
        char chunkId[4];
        char indexId[4];
        std::vector<IndexEntry> current; // entries of the current part
        struct Super {
            uint64_t offset;
            uint32_t size;
            uint32_t duration;
        };
        std::vector<Super> super;
        uint64_t chunks = 0;
        uint64_t bytes = 0;
        uint32_t largest = 0;
    };
    struct Part {
        uint64_t riffStart; // of "RIFF"
        uint64_t moviStart; // of "movi"
        uint64_t moviEnd = 0;
        uint64_t end = 0;
    };
    struct Legacy {
        char id[4];
        uint32_t flags;
        uint32_t offset;
        uint32_t size;
    };

    bool WriteChunk(int stream, const uint8_t* data, size_t length, bool key);
    bool BeginPart();
    bool EndPartIndexes();
    bool WriteLegacyIndex();
    // The header area (kHeaderBytes) as it stands: false when the streams'
    // lists do not fit into it.
    bool BuildHeader(std::vector<uint8_t>& header) const;
    bool WriteHeader();
    bool Put(const void* data, size_t length);
    bool Seek(uint64_t position);
    bool Fail(int error);
    uint32_t Now() const;

    FILE* m_file = nullptr;
    uint64_t m_position = 0;
    int m_width = 0;
    int m_height = 0;
    double m_frameRate = 0;
    char m_fourcc[4] = {};
    uint32_t m_videoFrames = 0;
    std::vector<Stream> m_streams; // video first, then the audio tracks
    std::vector<Legacy> m_legacy;
    bool m_legacyWritten = false;
    bool m_legacyFailed = false;
    std::vector<Part> m_parts;
    uint64_t m_partSize = kDefaultPartSize;
    uint32_t m_openTick = 0;
    bool m_paused = false;
    uint32_t m_pauseStart = 0;
    uint64_t m_pausedMs = 0;
    int m_lastError = kNoError;
    std::function<uint32_t()> m_clock;
    std::vector<char> m_buffer;
};

} // namespace jxlpr
