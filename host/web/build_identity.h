#pragma once
// The identity of one build of the served interface: the version and a digest of every embedded
// resource. The offline worker names its cache after it and the pages carry it, so a browser that
// kept an older build's files drops them as soon as a newer build answers.

#include <string>
#include <string_view>

namespace penlore::host {

class ResourceTable;

// "<version>-<first 16 hex digits of the SHA-256 over every key and its bytes>".
std::string contentBuildId(const ResourceTable& table, std::string_view version);

// Written in place of the placeholder in /sw.js, and sent with every page as this header.
inline constexpr std::string_view kBuildIdPlaceholder = "__PENLORE_BUILD_ID__";
inline constexpr const char* kBuildIdHeader = "X-Penlore-Build";

}  // namespace penlore::host
