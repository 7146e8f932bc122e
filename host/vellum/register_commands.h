// Registering the server and looking at the registry: vellum register, unregister, reg query.
#pragma once
#include <string>
#include <vector>

// register / unregister [--user | /i:user] [MODULE]: loads the module through the platform
// and calls its DllInstall. MODULE defaults to the Quenbrook.so installed beside the host.
int RegisterCommand(bool install, const std::vector<std::string>& arguments);
// reg query KEY: the key's values and subkeys.
int RegQueryCommand(const std::string& key);
