// The help texts of the tool and of each command (README and vellum.1 say the same).
#pragma once
#include <string>

// The whole usage: every command and the options.
std::string ToolUsage();
// The usage of one command, or empty for an unknown command.
std::string CommandUsage(const std::string& command);
