// Precompiled for the test binaries: app.h and the test framework.
#pragma once
#include "app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
