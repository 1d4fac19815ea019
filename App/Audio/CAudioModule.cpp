// The quorvane_audio module: CAudioOutput on Qt Multimedia (see CAudioOutput.h).
#include "CAudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

#include <memory>

namespace {
// Plays a WAV stream on the default audio output. The exported QvStartAudio builds a QAudioFormat
// from the header info and rejects formats the device cannot play. It then wraps a QAudioSink in
// CAudioSinkOutput and starts it. The caller owns the returned object, whose destructor stops
// playback.
class CAudioSinkOutput : public CAudioOutput {
public:
    CAudioSinkOutput(const QAudioDevice& device, const QAudioFormat& format)
        : m_sink(std::make_unique<QAudioSink>(device, format)) {}
    ~CAudioSinkOutput() override { Stop(); }
    bool Start(QIODevice* source) {
        m_sink->start(source);
        return m_sink->error() == QAudio::NoError;
    }
    bool IsPlaying() const override { return m_sink->state() == QAudio::ActiveState; }
    void Stop() override { m_sink->stop(); }

private:
    std::unique_ptr<QAudioSink> m_sink;
};
} // namespace

// Returns nullptr without writing *started when no output device exists or the format is
// unsupported.
extern "C" Q_DECL_EXPORT CAudioOutput* QvStartAudio(QIODevice* source, const CSoundPlayer::WavInfo& info,
                                                    bool* started) {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        return nullptr;
    }
    QAudioFormat format;
    format.setSampleRate(info.sampleRate);
    format.setChannelCount(info.channels);
    switch (info.bitsPerSample) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    default:
        // Any other sample width becomes Float when the format tag is 3, otherwise Int32.
        format.setSampleFormat(info.formatTag == 3 ? QAudioFormat::Float : QAudioFormat::Int32);
        break;
    }
    if (!device.isFormatSupported(format)) {
        return nullptr;
    }
    auto output = std::make_unique<CAudioSinkOutput>(device, format);
    *started = output->Start(source);
    // The object is handed over even when Start failed, so the caller still owns and must delete
    // it.
    return output.release();
}
