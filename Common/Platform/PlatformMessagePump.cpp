#include "PlatformMessagePump.h"

#include <atomic>

namespace {
std::atomic<PlatformMessagePump::Hook> g_hook{nullptr};
std::atomic<void*> g_context{nullptr};
} // namespace

void PlatformMessagePump::setHook(Hook hook, void* context) {
    g_context.store(context);
    g_hook.store(hook);
}

PlatformMessagePump::Hook PlatformMessagePump::getHook() {
    return g_hook.load();
}

void PlatformMessagePump::pump() {
    if (Hook hook = g_hook.load())
        hook(g_context.load());
}
