/*
 * Plays WAV sounds through an audio module loaded at the first sound. The bytes are checked by
 * ParseWav, the data chunk is copied into a QBuffer, and the module's QvStartAudio makes an output
 * that reads that buffer. The player holds the bytes, the buffer and the output together; Stop
 * releases the output before the buffer it reads. Scripted mode, kept in a State shared by the
 * static members, turns PlayMemory, PlayFile and Stop into log entries before any check is made.
 */
#include "CSoundPlayer.h"

#include "CAudioOutput.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cstring>

namespace {
struct State {
    bool scripted = false;
    std::vector<CSoundPlayer::Request> log;
    QString modulePath; // empty: beside the program
};

State& S() {
    static State s;
    return s;
}

// Sound files by path are read whole; larger ones are not sounds we play.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Reads little-endian whatever the host's byte order, one byte at a time, so any alignment is
// fine.
quint32 Le32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | (quint32(u[1]) << 8) | (quint32(u[2]) << 16) | (quint32(u[3]) << 24);
}

quint16 Le16(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | (u[1] << 8));
}

// The audio module's entry point, loaded at the first sound and kept for the
// rest of the run; null when the module is missing (no sound, as without an
// audio device).
QvStartAudioFn AudioModule() {
    // Resolved once per run: the module path is read at the first sound, so SetAudioModulePath
    // must come before it, and a module missing then stays missing. Destroying the QLibrary does
    // not unload the library, so the resolved function stays usable.
    static const QvStartAudioFn start = [] {
        QLibrary module(S().modulePath.isEmpty()
                            ? QCoreApplication::applicationDirPath() + QStringLiteral("/quorvane_audio")
                            : S().modulePath);
        return reinterpret_cast<QvStartAudioFn>(module.resolve("QvStartAudio"));
    }();
    return start;
}
} // namespace

CSoundPlayer& CSoundPlayer::Instance() {
    static CSoundPlayer player;
    return player;
}

CSoundPlayer::CSoundPlayer() = default;

CSoundPlayer::~CSoundPlayer() {
    // At exit the audio system may already be gone with the application object:
    // leave the sink alone then rather than stop it.
    if (QCoreApplication::instance() == nullptr) {
        (void)m_output.release();
        (void)m_buffer.release();
    }
}

bool CSoundPlayer::ParseWav(const QByteArray& bytes, WavInfo& info) {
    // Defaults on every call; a false result may still leave fields read before the failure.
    info = WavInfo();
    const qsizetype n = bytes.size();
    const char* d = bytes.constData();
    if (n < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool haveFmt = false;
    qsizetype pos = 12;
    // Walks the chunks while a full 8-byte header fits; chunks other than "fmt " and "data" are
    // skipped.
    while (n - pos >= 8) {
        const char* chunk = d + pos;
        // The size is held in 64 bits, so body + size + pad below cannot overflow.
        const quint64 size = Le32(chunk + 4);
        const qsizetype body = pos + 8;
        const qsizetype avail = n - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The 16 format bytes must be both declared and present.
            if (size < 16 || static_cast<quint64>(avail) < 16) {
                return false;
            }
            info.formatTag = Le16(d + body);
            info.channels = Le16(d + body + 2);
            // Clamped to the largest int, so a huge rate fails the range check below instead of
            // wrapping negative.
            info.sampleRate = static_cast<int>(std::min<quint32>(Le32(d + body + 4), 0x7FFFFFFF));
            info.bitsPerSample = Le16(d + body + 14);
            if (info.formatTag == 0xFFFE && size >= 40 && avail >= 40) {
                // Extensible: the sub-format's first two bytes are the real tag.
                info.formatTag = Le16(d + body + 24);
            }
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFmt) {
                return false;
            }
            info.dataOffset = body;
            // Cut to the bytes present: a data chunk that declares 1000 bytes with 600 left gives
            // 600. Chunks after the data are never read.
            info.dataSize = static_cast<qsizetype>(std::min<quint64>(size, static_cast<quint64>(avail)));
            break;
        }
        // Chunks are padded to even sizes.
        const quint64 next = static_cast<quint64>(body) + size + (size & 1);
        // Example: a "fmt " chunk of size 17 at offset 12 has its body at 20 and the next chunk at
        // 20 + 17 + 1 = 38; a next offset past the end fails.
        if (next > static_cast<quint64>(n)) {
            return false;
        }
        pos = static_cast<qsizetype>(next);
    }
    // Accepted: 1 to 8 channels at 1000 to 384000 Hz.
    if (!haveFmt || info.dataOffset == 0 || info.channels < 1 || info.channels > 8 ||
        info.sampleRate < 1000 || info.sampleRate > 384000) {
        return false;
    }
    // 24-bit PCM and 64-bit float fail here.
    const bool pcm = info.formatTag == 1 &&
                     (info.bitsPerSample == 8 || info.bitsPerSample == 16 || info.bitsPerSample == 32);
    const bool flt = info.formatTag == 3 && info.bitsPerSample == 32;
    return pcm || flt;
}

bool CSoundPlayer::PlayMemory(const void* data, qsizetype size) {
    // Scripted: only the size is logged; the data is not read, even when it is null.
    if (S().scripted) {
        S().log.push_back({Request::Memory, {}, size});
        return true;
    }
    // No data stops the current sound and answers false.
    if (data == nullptr || size <= 0) {
        Stop();
        return false;
    }
    return Start(QByteArray(static_cast<const char*>(data), size));
}

bool CSoundPlayer::PlayFile(const QString& path) {
    if (S().scripted) {
        S().log.push_back({Request::File, path, 0});
        return true;
    }
    QFile f(path);
    // A file that cannot be opened or is over 64 MiB stops the current sound and answers false.
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes) {
        Stop();
        return false;
    }
    return Start(f.readAll());
}

bool CSoundPlayer::Start(QByteArray bytes) {
    // Stops first, so a new sound that fails to play still ends the previous one.
    Stop();
    WavInfo info;
    if (!ParseWav(bytes, info)) {
        return false;
    }
    const QvStartAudioFn start = AudioModule();
    if (start == nullptr) {
        return false;
    }
    auto buffer = std::make_unique<QBuffer>();
    // Only the data chunk goes into the buffer, which the output reads until the player drops it.
    buffer->setData(bytes.mid(info.dataOffset, info.dataSize));
    buffer->open(QIODevice::ReadOnly);
    bool started = false;
    std::unique_ptr<CAudioOutput> output(start(buffer.get(), info, &started));
    // No output: the previous sound is already stopped and the new bytes are dropped. An output
    // that exists but did not start is still kept, and the answer is false.
    if (output == nullptr) {
        return false;
    }
    m_bytes = std::move(bytes);
    m_buffer = std::move(buffer);
    m_output = std::move(output);
    return started;
}

void CSoundPlayer::Stop() {
    // Scripted: Stop is logged and nothing else happens; the play calls return before they reach
    // Start, so they never add a Stop entry of their own.
    if (S().scripted) {
        S().log.push_back({Request::Stop, {}, 0});
        return;
    }
    if (m_output) {
        m_output->Stop();
        m_output.reset();
    }
    m_buffer.reset();
    m_bytes.clear();
}

bool CSoundPlayer::IsPlaying() const {
    // False when no output is held; otherwise the output itself tells.
    return m_output && m_output->IsPlaying();
}

void CSoundPlayer::SetAudioModulePath(const QString& path) {
    S().modulePath = path;
}

void CSoundPlayer::SetScripted(bool scripted) {
    S().scripted = scripted;
}
bool CSoundPlayer::IsScripted() {
    return S().scripted;
}
const std::vector<CSoundPlayer::Request>& CSoundPlayer::Log() {
    return S().log;
}
void CSoundPlayer::ResetLog() {
    S().log.clear();
}
