// The console hosts the simulation acts (sim_use_host), for the tests that
// concern the console: each such test runs once under every host listed here.
#ifndef BRINDLEX_TESTS_HOSTS_H
#define BRINDLEX_TESTS_HOSTS_H

#include <string>

#include <gtest/gtest.h>

#include "sim_console.h"

const sim_host every_host[] = {sim_host::wine8, sim_host::conhost, sim_host::pseudo_console};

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
