#pragma once
// Length of one option minute in timer milliseconds: 60000, except in tests,
// which shrink it so the frame's auto-save and auto-lock timers fire quickly.

class CTimerScale {
public:
    // minutes * the scale, clamped to 0 .. INT_MAX.
    static int MinutesToMs(long long minutes);
    static void SetMsPerMinute(int ms);
    static int MsPerMinute();
};
