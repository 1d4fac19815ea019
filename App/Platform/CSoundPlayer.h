#pragma once
// Plays one sound at a time: WAV bytes from memory (the player keeps its own
// copy for as long as it plays) or a WAV file by path. PCM 8, 16 or 32 bit
// and 32-bit float are played; anything else, a missing audio device or a
// broken file is silently ignored. A new sound stops the previous one.
//
// Scripted mode (tests): nothing reaches the audio system; requests are logged.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class CAudioOutput;
class QBuffer;

class CSoundPlayer {
public:
    struct WavInfo {
        int formatTag = 0; // 1 PCM, 3 float
        int channels = 0;
        int sampleRate = 0;
        int bitsPerSample = 0;
        qsizetype dataOffset = 0;
        qsizetype dataSize = 0; // cut to the bytes present
    };
    struct Request {
        enum Kind { Memory, File, Stop } kind;
        QString path;        // File
        qsizetype bytes = 0; // Memory
    };

    static CSoundPlayer& Instance();

    // True when the sound was handed to an audio device (or logged when scripted).
    bool PlayMemory(const void* data, qsizetype size);
    bool PlayFile(const QString& path);
    void Stop();
    bool IsPlaying() const;

    // Checks every size and offset; false for anything not playable.
    static bool ParseWav(const QByteArray& bytes, WavInfo& info);

    // The audio module (see CAudioOutput.h) is looked for beside the program;
    // tests, whose programs live elsewhere, name it here before the first sound.
    static void SetAudioModulePath(const QString& path);

    static void SetScripted(bool scripted);
    static bool IsScripted();
    static const std::vector<Request>& Log();
    static void ResetLog();

private:
    CSoundPlayer();
    ~CSoundPlayer();
    bool Start(QByteArray bytes);

    QByteArray m_bytes; // the sound being played; owned here
    std::unique_ptr<QBuffer> m_buffer;
    std::unique_ptr<CAudioOutput> m_output;
};
