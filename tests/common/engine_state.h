// What the checks' fixtures share about the engine's records: the results pane's text and a
// quiet engine to start each check from.
#pragma once

#include <string>

namespace checks {

// WithLineFeeds: text with each CR LF pair turned into a plain line feed.
std::string WithLineFeeds(const std::string& text);
// PaneText: the results pane's text with plain line feeds.
std::string PaneText();
// ClearPane: the results pane and the score displays emptied, the pane's character count at 0.
void ClearPane();
// ResetEngineState: the real clock; no test selected; no halt, composite or debug output; the
// test table reset and every parameter and run option at the program's default (SetDefaultFields:
// no pause, one repetition, the cache bypassed, no log, the drives "C:" and "A:", ...); the pane
// cleared.
void ResetEngineState();

} // namespace checks
