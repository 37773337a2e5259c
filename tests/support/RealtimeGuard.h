#pragma once

// Catches allocation, locking and sleeping on a thread that promised not to.
//
// Linking lumenook_realtime_guard into a test executable replaces operator new and delete, the
// malloc family, the pthread mutex and condition waits and the sleeps. While a RealtimeScope is alive
// on a thread, every such call from that thread is recorded as a violation (and then carried out).
// Nothing inside a scope may itself allocate, so check the violations after the scope has ended.

namespace ln::test
{

class RealtimeScope
{
public:
    RealtimeScope() noexcept;
    ~RealtimeScope();
    RealtimeScope (const RealtimeScope&) = delete;
    RealtimeScope& operator= (const RealtimeScope&) = delete;
};

// False in a sanitizer build, where the guard records nothing.
bool realtimeGuardActive() noexcept;

int realtimeViolations() noexcept;
const char* firstRealtimeViolation() noexcept;   // the call's name, or "" when none
void forgetRealtimeViolations() noexcept;

} // namespace ln::test
