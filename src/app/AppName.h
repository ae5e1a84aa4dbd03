#pragma once

// The one name of the program: toolkit application name, settings store,
// single-instance name, message captions, window title and About box.
inline constexpr const char* kAppName = "Pellor Manager";
