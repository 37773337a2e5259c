#pragma once

// A fixture for tests that need the Janus server tests/support/with-janus starts: skipped without one.

#include "tests/voice/CallRig.h"

#include <gtest/gtest.h>

namespace lntest
{
class BesideJanus : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto found = JanusServer::fromEnvironment();
        if (! found.has_value())
            GTEST_SKIP() << "needs a Janus server: run beside tests/support/with-janus";
        server = *found;
    }

    JanusServer server;
};
} // namespace lntest
