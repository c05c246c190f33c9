#pragma once
// The two forms of morvane-xinfo's report: indented text for reading, JSON for scripts and tests.

#include "RigSummary.h"

#include <string>

namespace morvane::xinfo {

std::string FormatText(const RigSummary& summary);
std::string FormatJson(const RigSummary& summary);

} // namespace morvane::xinfo
