#pragma once
// The sample screenplay a first-time user finds in "Your First Project": a short guided tour in
// Fountain notation (resources/sample/sample_screenplay.fountain, compiled in at build time).

namespace penlore::workspace {

extern const char* const kSampleScreenplayText;

}  // namespace penlore::workspace
