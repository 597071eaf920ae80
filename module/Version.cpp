#include "MPRAPI.h"

namespace {
// Independent of the version resource on Windows: callers compare against
// these exact values.
constexpr int kSoftwareVersion = 0x101;
constexpr char kSoftwareVersionString[] = "1.0.1.0";
}  // namespace

int GetSoftwareVersion() { return kSoftwareVersion; }

const char* GetSoftwareVersionString() { return kSoftwareVersionString; }
