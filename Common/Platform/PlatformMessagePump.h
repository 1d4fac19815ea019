#pragma once
// Lets long operations of the data library (a save) give the application a
// chance to repaint and run its timers. The application sets the hook once at
// start-up; without a hook, pump() does nothing.
class PlatformMessagePump {
public:
    using Hook = void (*)(void* context);

    static void setHook(Hook hook, void* context = nullptr);
    static Hook getHook();
    // Runs the hook once, when one is set.
    static void pump();
};
