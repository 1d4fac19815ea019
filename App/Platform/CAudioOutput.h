#pragma once
// The audio output behind CSoundPlayer. It lives in a module of its own
// (quorvane_audio, beside the program) that the player loads when it first
// plays a sound: the audio system's libraries (Qt Multimedia, the sound
// server's client and its codecs, some twenty in all) would otherwise be
// loaded and relocated at every start of the program, before main() runs.

#include "CSoundPlayer.h"

class QIODevice;

class CAudioOutput {
public:
    virtual ~CAudioOutput() = default;
    virtual bool IsPlaying() const = 0;
    virtual void Stop() = 0;
};

// The module's entry point, QvStartAudio: plays source (open for reading,
// the PCM samples that info describes; it must outlive the output) on the
// default audio device, *started telling whether the output started without
// an error. Null where there is no device or the device takes no such format.
using QvStartAudioFn = CAudioOutput* (*)(QIODevice* source, const CSoundPlayer::WavInfo& info, bool* started);
