// The tests that concern the console run once under every host the
// simulation acts (sim_all_hosts: Wine 8, Windows 10's console, Windows 11's,
// Windows Terminal's pseudo console), with this fixture and name.
#ifndef BRINDLEX_TESTS_HOSTS_H
#define BRINDLEX_TESTS_HOSTS_H

#include <string>

#include <gtest/gtest.h>

#include "sim_console.h"

// A test run under one host, given as its parameter; the host is chosen
// before the test and set back to the default after it.
class each_host : public ::testing::TestWithParam<sim_host> {
protected:
    void SetUp() override { sim_use_host(GetParam()); }
    void TearDown() override { sim_use_host(sim_host::wine8); }
};

// The test's name under a host: the host's name.
inline std::string host_test_name(const ::testing::TestParamInfo<sim_host>& info) {
    return sim_host_name(info.param);
}

#endif
